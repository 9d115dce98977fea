// FM::GraphicState: making the XObjects and inline images that content
// names, with the resource stack in force.
#include "Gfx/FMGraphicState.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/PdfMemoryInput.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfImage.h"

#include <algorithm>
#include <string>

namespace FM {

std::shared_ptr<LPdfXObject> GraphicState::FetchXObject(const std::string& inName) const {
    TPdfElement<LPdfDict> element;
    if (!FetchXObjectElement(inName, element))
        return nullptr;
    return LPdfXObject::NewXObject(element, mResources);
}

std::shared_ptr<LPdfImage> GraphicState::CreateInlineImage(const PDFObjectPtr& inImage) const {
    const PDFStream* stream = inImage ? inImage->AsStream() : nullptr;
    if (stream == nullptr || mResources.empty() || !mResources.back())
        return nullptr;
    LPdfPDFDoc* doc = mResources.back()->GetDocument();
    StPdfElement element = ValueToElement(inImage, doc);
    if (!element.isStream())
        return nullptr;
    TPdfElement<LPdfDict> dict = element.getStream();
    // The data again, as an inline image's: its filters may use the
    // abbreviated names, and the image is flagged as inline.
    const auto& data = stream->GetData();
    const int64_t size = data ? int64_t(data->size()) : 0;
    int64_t length = stream->GetLength() >= 0 ? std::min(stream->GetLength(), size) : size;
    // The data followed by its end mark, as in content.
    std::string bytes(data ? reinterpret_cast<const char*>(data->data()) : "", size_t(length));
    bytes += "\nEI ";
    PdfMemoryIStream input(bytes.data(), int64_t(bytes.size()));
    dict->SetStream(LPdfPDFStream::NewInlineImage(input, doc, dict.get(), length, -1));
    return LPdfImage::NewImage(dict, mResources);
}

} // namespace FM
