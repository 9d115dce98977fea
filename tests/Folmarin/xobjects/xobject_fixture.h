// Small PDF files for the resource, XObject, image and form tests: objects
// given as text from object 1 (the catalog), opened as a document, with
// helpers to make the library objects of numbered objects.
#pragma once

#include "../colour/colour_fixture.h"
#include "../page_tree_fixture.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfImage.h"

#include <memory>
#include <string>
#include <vector>

namespace xobjtest {

using colourtest::Failure;
using colourtest::FailureOf;
using colourtest::Stream;

class XDoc {
  public:
    explicit XDoc(const std::vector<std::string>& inObjects) : mTree(inObjects) {}

    LPdfPDFDoc& Doc() { return mTree.Doc(); }
    LPdfPage& Page(int32_t inIndex) { return mTree.Page(inIndex); }
    StPdfElement Obj(int inNumber) { return doctest::Fetch(mTree.Doc(), inNumber); }
    // Object n as a dictionary or stream dictionary.
    TPdfElement<LPdfDict> Dict(int inNumber) {
        StPdfElement element = Obj(inNumber);
        return element.isStream() ? element.getStream() : element.getDict();
    }
    // Resources over object n (a resource dictionary), owned by nothing.
    std::shared_ptr<LPdfResources> Resources(int inNumber) {
        return LPdfResources::NewResources(&Doc(), Dict(inNumber), TPdfElement<LPdfDict>());
    }
    std::shared_ptr<LPdfXObject> XObject(int inNumber, PdfResourceStack inStack = {}) {
        return LPdfXObject::NewXObject(Dict(inNumber), inStack);
    }
    std::shared_ptr<LPdfImage> Image(int inNumber, PdfResourceStack inStack = {}) {
        return LPdfImage::NewImage(Dict(inNumber), inStack);
    }

  private:
    pagetest::PageTreeTest mTree;
};

// A catalog and an empty page tree, then inObjects from object 3 on.
inline std::vector<std::string> WithTree(std::vector<std::string> inObjects) {
    inObjects.insert(inObjects.begin(),
                     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    return inObjects;
}

} // namespace xobjtest
