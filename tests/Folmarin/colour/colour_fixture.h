// Small PDF files for the colour-space, function and annotation tests: the
// objects are given as text from object 3 on (1 is the catalog, 2 the page
// tree); the file is written and opened as a document.
#pragma once

#include "../page_tree_fixture.h"
#include "Base/LPdfException.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Functions/LPdfFunction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace colourtest {

// A stream object with its Length.
inline std::string Stream(const std::string& inEntries, const std::string& inData) {
    return "<< " + inEntries + " /Length " + std::to_string(inData.size()) + " >>\nstream\n" +
           inData + "\nendstream";
}

class ColourDoc {
  public:
    explicit ColourDoc(std::vector<std::string> inObjects) : mTree(WithCatalog(inObjects)) {}

    LPdfPDFDoc& Doc() { return mTree.Doc(); }
    StPdfElement Obj(int inNumber) { return doctest::Fetch(mTree.Doc(), inNumber); }
    // The colour space of object n through the document's manager.
    std::shared_ptr<LPdfColorSpace> Space(int inNumber) {
        return Doc().GetColorSpaceManager()->FetchCreateColorSpace(SPdfObjRef(inNumber, 0));
    }
    std::shared_ptr<LPdfFunction> Function(int inNumber) {
        return LPdfFunction::NewFunction(Obj(inNumber));
    }

  private:
    static std::vector<std::string> WithCatalog(std::vector<std::string> inObjects) {
        inObjects.insert(inObjects.begin(), {"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [] /Count 0 >>"});
        return inObjects;
    }

    pagetest::PageTreeTest mTree;
};

// The failure an action raises: code and text; code 0 when nothing failed.
struct Failure {
    int32_t code = 0;
    std::string text;
};

inline Failure FailureOf(const std::function<void()>& inAction) {
    try {
        inAction();
    } catch (const LPdfException& e) {
        return {e.code(), std::string(e.text().view())};
    }
    return {};
}

inline PdfDoubles Values(std::initializer_list<double> inValues) {
    return PdfDoubles(inValues.begin(), inValues.end());
}

} // namespace colourtest
