// Colour conversion of an image and its ink-weight table.
//
// The converter's policy decides whether the samples are converted, only
// the colour space is converted or re-assigned, or the samples are only
// re-encoded as JPEG. Samples are read in chunks of at most two rows and
// the new data is gathered aside: the stream, its filters and the image
// dictionary change only once every row has been converted, so a failure
// leaves the image as it was.
#include "Resource/XObjects/LPdfImage.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Utility/UPdfInkWeightTable.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cstring>

namespace {

std::shared_ptr<LPdfResources> ResourcesOf(SPdfContext* inContext) {
    return inContext != nullptr ? inContext->GetResources() : nullptr;
}

} // namespace

std::shared_ptr<LPdfColorSpace> LPdfImage::WorkingColorSpace(SPdfContext* inContext,
                                                             bool* outByName) const {
    if (outByName != nullptr)
        *outByName = false;
    if (mColorSpace && mColorSpace->GetCSType() != kColorSpace_Unknown)
        return mColorSpace;
    StPdfElement element;
    StPdfElement resolved;
    std::shared_ptr<LPdfColorSpace> found;
    std::shared_ptr<LPdfResources> resources = ResourcesOf(inContext);
    const bool ok = FetchImageElem("ColorSpace", "CS", element, false) &&
                    element.Resolve(resolved) && resolved.isName() && resources &&
                    resources->FetchColorSpace(resolved.getName(), found) && found;
    if (!PDF_ASSERT(ok, "Unknown Image Color Space"))
        return nullptr;
    if (outByName != nullptr)
        *outByName = true;
    return found;
}

void LPdfImage::ColorConvertXObject(LPdfColorConverter* inConverter, SPdfContext* inContext,
                                    int32_t inObjectNumber) {
    if (mImageMask || inConverter == nullptr)
        return;
    bool byName = false;
    std::shared_ptr<LPdfColorSpace> space = WorkingColorSpace(inContext, &byName);
    if (!space)
        return;
    if (space->GetCSType() == kColorSpace_DeviceGray && mBitsPerComponent == 1 &&
        !inConverter->GetLimitBlackToSmallText())
        return;
    std::shared_ptr<LPdfImage> self = std::static_pointer_cast<LPdfImage>(shared_from_this());
    SPdfImageContext imageContext(self, inContext);
    const std::shared_ptr<LPdfResources> resources = ResourcesOf(inContext);

    bool convert = inConverter->WantColorConversion(space, &imageContext, inObjectNumber);
    std::shared_ptr<LPdfColorConvData> data;
    bool created = false;
    if (!convert && inConverter->WantColorSpaceConversion(space, &imageContext, inObjectNumber)) {
        const bool changed = space->ConvertColorSpace(inConverter, &imageContext);
        const std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
        if (changed && IsInlineImage() && !byName && base && base->GetCSElem().isRef()) {
            // An inline image cannot refer to objects: its converted space
            // moves into the document and the resources name it.
            StPdfElement element = space->GetCSElem();
            bool madeIndirect = false;
            LPdfPDFDoc* doc = GetDocument();
            if (doc != nullptr && doc->GetColorSpaceManager() != nullptr) {
                doc->MakeIndirect(element, madeIndirect);
                std::shared_ptr<LPdfColorSpace> indirect =
                    doc->GetColorSpaceManager()->FetchColorSpace(element);
                if (indirect) {
                    space = indirect;
                    SetColorSpace(space, resources);
                }
            }
        }
    }
    if (convert) {
        const bool smallTextOnly = inConverter->GetLimitBlackToSmallText() &&
                                   !inConverter->GetKeepPureCMYColors() &&
                                   !inConverter->GetConvertListedCMYKImages();
        std::string colorant;
        const bool single = !smallTextOnly && ((inConverter->GetConvertListedCMYKImages() &&
                                                inConverter->IsListedImage(inObjectNumber) &&
                                                (colorant = "Black", true)) ||
                                               FetchSingleColorantName(inContext, colorant));
        if (single && colorant == "Black") {
            if (!inConverter->GetLimitBlackToSmallText())
                created = inConverter->FetchCreateBlackOnlyConvData(space, &imageContext, data);
        } else if (single &&
                   (colorant == "Cyan" || colorant == "Magenta" || colorant == "Yellow")) {
            if (inConverter->GetKeepPureCMYColors() && !inConverter->GetConvertCMYKImages())
                convert = false;
        }
    }
    if (!convert) {
        if (inConverter->WantColorSpaceAssignment(space, &imageContext)) {
            std::shared_ptr<LPdfColorSpace> input, output, desired;
            if (!PDF_ASSERT(inConverter->FetchColorSpaceForAssignment(space, inContext, input,
                                                                      output, desired) &&
                                desired,
                            "!( inColorConverter->FetchColorSpaceForAssignment( theCS, "
                            "inContext, theInputColorSpace, theNewColorSpace, "
                            "theDesiredColorSpace ) )"))
                return;
            SetColorSpace(desired, resources);
            space = mColorSpace;
        }
        if (!inConverter->WantImageConvertToJPEG(*this, space, mBitsPerComponent))
            return;
        RewriteSamples(inConverter, &imageContext, space, nullptr, false, inContext);
        return;
    }
    if (!data)
        created = inConverter->FetchCreateColorConvData(space, &imageContext, data);
    if (!PDF_ASSERT_NOT_NULL(data.get(), "( theColorConvData ) == NULL"))
        return;
    RewriteSamples(inConverter, &imageContext, space, data, true, inContext);
    // Data made for a space written inside this image alone serves no other
    // object.
    const StPdfElement element = space->GetCSElem();
    if (created && !element.isName() && !element.isRef() && !element.IsEmpty() &&
        !element->IsHeldBy() && element->GetHolder() != nullptr &&
        element->GetHolder() ==
            (mXObjectDict->GetHolder() != nullptr ? mXObjectDict->GetHolder() : mXObjectDict.get()))
        inConverter->ReleaseColorConvData(space, &imageContext);
}

void LPdfImage::RewriteSamples(LPdfColorConverter* inConverter, SPdfContext* inImageContext,
                               const std::shared_ptr<LPdfColorSpace>& inSpace,
                               std::shared_ptr<LPdfColorConvData> inData, bool inConvert,
                               SPdfContext* inContext) {
    std::shared_ptr<LPdfPDFStream> stream;
    if (!PDF_ASSERT_NOT_NULL(StreamOf(stream) ? stream.get() : nullptr,
                             "( theImageStream.get() ) == NULL"))
        return;
    const int64_t width = mWidth;
    const int64_t height = mHeight;
    const int32_t bits = mBitsPerComponent;
    const int64_t inRowBytes = GetRowBytes();
    if (inRowBytes <= 0 || width <= 0 || height <= 0) {
        UPdfDebugging::ThrowFmtMsg("Invalid image geometry");
        return;
    }
    std::shared_ptr<LPdfColorSpace> desired = inConvert ? inData->GetDesiredColorSpace() : inSpace;
    if (!PDF_ASSERT_NOT_NULL(desired.get(), "( theDesiredColorSpace ) == NULL"))
        return;
    // The space's own components (a Separation space has one, not its
    // alternate's).
    const int64_t outComponents = desired->GetCSComponentCount();
    const int32_t outBits = inConvert ? 8 : bits;
    const int64_t outRowBytes = (outBits * outComponents * width + 7) / 8;
    // The work rows hold 8-bit (or 16-bit, before the depth is brought down)
    // samples of the widest space of the conversion.
    int64_t workComponents = std::max<int64_t>(outComponents, inSpace->GetMaxComponentCount(true));
    if (inConvert) {
        for (const auto& s : {inData->GetInputColorSpace(), inData->GetOutputColorSpace(),
                              inData->GetSourceColorSpace()})
            if (s)
                workComponents = std::max<int64_t>(workComponents, s->GetMaxComponentCount(true));
    }
    const int64_t workRowBytes = 2 * workComponents * width;
    // The converted image is gathered before the stream changes; it grows
    // with the rows the data really holds, never with the declared size.
    std::vector<uint8_t> result;
    // Work buffers are made when the first rows arrive, so that their size
    // follows data that is present.
    std::vector<uint8_t> work1, work2, outRows;
    auto emit = [&](uint8_t* ioRows, int64_t inCount) {
        if (outRows.empty()) {
            work1.resize(size_t(2 * workRowBytes));
            work2.resize(size_t(2 * workRowBytes));
            outRows.resize(size_t(2 * std::max(outRowBytes, workRowBytes)));
        }
        if (!inConvert) {
            result.insert(result.end(), ioRows, ioRows + inCount * inRowBytes);
            return true;
        }
        inConverter->ConvertBitmap(inData, ioRows, bits, width, inCount, work1.data(), work2.data(),
                                   outRows.data());
        result.insert(result.end(), outRows.begin(), outRows.begin() + inCount * outRowBytes);
        return true;
    };
    // Samples cut at the size limit are not converted and written back (the
    // rows check below would refuse them too, with a reason that blames the
    // file).
    PdfRequireWholeData({mXObjectDict});
    const int64_t done = ReadSampleRows(true, emit);
    if (done < 0) {
        UPdfDebugging::ThrowFmtMsg("The image data cannot be decoded");
        return;
    }
    // Short data would leave rows undefined: the image is left as it was.
    if (done < height) {
        UPdfDebugging::ThrowFmtMsg("The image data is shorter than the image");
        return;
    }

    // Everything is converted: now the stream and the dictionary change.
    const bool jpeg = inConvert ? inConverter->WantImageConvertToJPEG(*this, desired, 8)
                                : inConverter->WantImageConvertToJPEG(*this, inSpace, bits);
    if (jpeg)
        stream->MakeDCT(int32_t(width), int32_t(height), int32_t(outComponents), outBits);
    else if (IsInlineImage())
        stream->RemoveFilters();
    else
        stream->MakeFlate();
    stream->Open(LPdfPDFStream::kModeWrite);
    stream->SetSize(0);
    int64_t length = int64_t(result.size());
    if (length > 0)
        PDF_CHECK_STATUS(stream->Write(result.data(), length), "LPdfImage::ColorConvertXObject");
    stream->Open(LPdfPDFStream::kModeRead);

    RemoveDecode();
    if (!mSMask.IsEmpty())
        mSMask->RemoveKey("Matte");
    mBitsPerComponent = outBits;
    if (IsInlineImage()) {
        mXObjectDict->SetIntWithKey("BPC", outBits);
        mXObjectDict->RemoveKey("BitsPerComponent");
    } else {
        mXObjectDict->SetIntWithKey("BitsPerComponent", outBits);
    }
    if (inConvert) {
        std::shared_ptr<LPdfResources> resources = inImageContext->GetResources();
        SetColorSpace(desired, resources ? resources : ResourcesOf(inContext));
    }
}

bool LPdfImage::FetchSingleColorantName(SPdfContext* inContext, std::string& outName) {
    std::shared_ptr<LPdfColorSpace> space = WorkingColorSpace(inContext);
    if (!space)
        return false;
    const int64_t n = space->GetMaxComponentCount(false);
    std::vector<double> table;
    GenerateInkWeightTable(inContext, n * 100 + 1, n * 100 + 1, table);
    // No table: the image's colorants are not known.
    if (table.empty())
        return false;
    const PdfDoubles values(table.begin(), table.end());
    return space->GetBlackTint(values, nullptr, nullptr, nullptr, &outName);
}

void LPdfImage::GenerateInkWeightTable(SPdfContext* inContext, int64_t inLimit, int64_t inFullLimit,
                                       std::vector<double>& outTable) {
    if (mImageMask)
        return;
    std::shared_ptr<LPdfColorSpace> space = WorkingColorSpace(inContext);
    if (!space)
        return;
    SPdfInkWeightTable ink;
    if (!ink.Init(space))
        return;
    const int64_t k = ink.GetColorantCount();
    if (k == 0) {
        outTable.clear();
        return;
    }
    if (!CanDecodeSamples())
        return;
    if (k == 1 && mBitsPerComponent == 1) {
        outTable.assign(1, 1.0);
        return;
    }
    const int64_t width = mWidth;
    const int64_t rowBytes = GetRowBytes();
    if (!PDF_ASSERT(rowBytes > 0 && width > 0, "theImgBufSize == 0"))
        return;
    // Converted pixels carry the base space's components. The buffer is made
    // when the first rows arrive, so that its size follows data that is
    // present rather than the declared width.
    const int64_t pixelBytes = std::max<int64_t>(rowBytes, width * ink.GetComponentCount());
    std::vector<uint8_t> converted;
    const int64_t fullLimit = inFullLimit < 0 ? 100 * k : inFullLimit;
    const int64_t effectiveLimit = inLimit < fullLimit ? inLimit : 100 * k + 1;
    bool ended = false;
    const int64_t rows = ReadSampleRows(true, [&](uint8_t* ioRows, int64_t inCount) {
        if (converted.empty())
            converted.resize(size_t(2 * pixelBytes));
        space->ConvertBitmap(ioRows, false, mBitsPerComponent, width, inCount, 8, converted.data());
        ink.AddRows(converted.data(), width, inCount);
        // The scan may end once nothing can rise any more, unless the caller
        // asked for a limit below full coverage.
        if (effectiveLimit >= 100 * k && ink.IsSaturated()) {
            ended = true;
            return false;
        }
        return true;
    });
    // Rows that are missing or cannot be decoded could hold any colorant:
    // the table is left empty, as not known.
    if (!ended && rows != mHeight) {
        outTable.clear();
        return;
    }
    PdfDoubles table;
    ink.GetTable(table);
    outTable.assign(table.begin(), table.end());
}
