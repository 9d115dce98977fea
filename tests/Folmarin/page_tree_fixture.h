// Small PDF files for the page and catalog tests: the objects are given as
// text (object 1 is the catalog), the file gets a correct cross-reference
// section and is opened as a document.
#pragma once

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Element/PdfRect.h"
#include "document_fixture.h"
#include "element_fixture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pagetest {

// The file text whose object n (from 1) is inObjects[n - 1].
inline std::string MakePdf(const std::vector<std::string>& inObjects) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < inObjects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + inObjects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(inObjects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(inObjects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A document opened on a file of the given objects, kept in its own folder.
class PageTreeTest {
  public:
    explicit PageTreeTest(const std::vector<std::string>& inObjects)
        : mDoc(doctest::Open(mFolder.Write("test.pdf", MakePdf(inObjects)))) {}

    LPdfPDFDoc& Doc() { return *mDoc; }
    // The file the document was opened on.
    std::string FilePath() { return mFolder.Path("test.pdf"); }
    LPdfCatalog& Catalog() { return *mDoc->GetCatalog(); }
    LPdfPage& Page(int32_t inIndex) { return *Catalog().GetPageAt(inIndex); }
    TPdfElement<LPdfDict> Dict(int inNumber) { return doctest::Fetch(*mDoc, inNumber).getDict(); }

  private:
    doctest::TempFolder mFolder;
    std::shared_ptr<LPdfPDFDoc> mDoc;
};

// The rectangle of an array under a key, or the unset rectangle.
inline Rect2D BoxOf(const TPdfElement<LPdfDict>& inDict, const char* inKey) {
    TPdfElement<LPdfArray> array;
    if (!inDict->FetchArrayWithKey(inKey, array))
        return Rect2D();
    return PdfRectFromArray(array);
}

// The four edges x1 y1 x2 y2, for readable comparisons.
inline std::vector<double> Edges(const Rect2D& inBox) {
    return {inBox.left(), inBox.bottom(), inBox.right(), inBox.top()};
}

} // namespace pagetest
