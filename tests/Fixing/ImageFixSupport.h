// What the image fix tests share: small documents with image XObjects
// written in the test, and the image objects read back.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"

#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/XObjects/LPdfImage.h"

#include <memory>
#include <string>
#include <vector>

namespace imagefix {

// An image XObject stream with uncompressed data.
inline std::string ImageObject(int inWidth, int inHeight, const std::string& inSpace, int inBits,
                               const std::string& inData, const std::string& inExtra = "") {
    return testpdf::StreamObject("/Type /XObject /Subtype /Image /Width " +
                                     std::to_string(inWidth) + " /Height " +
                                     std::to_string(inHeight) + " /ColorSpace " + inSpace +
                                     " /BitsPerComponent " + std::to_string(inBits) + " " + inExtra,
                                 inData);
}

// A one-page document whose page (object 3) paints with inContent and has
// the XObject resources inXObjects; extra objects start at number 5
// (object 4 is the content stream).
inline std::string PagePdf(const std::string& inContent, const std::string& inXObjects,
                           const std::vector<std::string>& inExtra,
                           const std::string& inMediaBox = "0 0 612 792") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + inMediaBox +
            "] /Contents 4 0 R /Resources << /XObject << " + inXObjects + " >> >> >>",
        testpdf::StreamObject("", inContent),
    };
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    return testpdf::BuildPdf(objects);
}

inline std::shared_ptr<LPdfImage> ImageAt(LPdfPDFDoc& ioDoc, int inNumber) {
    StPdfElement element = doctest::Fetch(ioDoc, inNumber);
    if (!element.isStream())
        return nullptr;
    return LPdfImage::NewImage(element.getStream(), PdfResourceStack());
}

inline std::shared_ptr<LPdfPDFStream> StreamAt(LPdfPDFDoc& ioDoc, int inNumber) {
    StPdfElement element = doctest::Fetch(ioDoc, inNumber);
    if (!element.isStream())
        return nullptr;
    return std::dynamic_pointer_cast<LPdfPDFStream>(element.getStream()->GetStreamData());
}

inline int32_t IntEntry(LPdfPDFDoc& ioDoc, int inNumber, const char* inKey) {
    int32_t value = -1;
    StPdfElement element = doctest::Fetch(ioDoc, inNumber);
    if (element.isStream())
        element.getStream()->FetchIntWithKey(inKey, value);
    return value;
}

inline std::string Bytes(std::initializer_list<int> inValues) {
    std::string bytes;
    for (int v : inValues)
        bytes.push_back(char(v));
    return bytes;
}

} // namespace imagefix
