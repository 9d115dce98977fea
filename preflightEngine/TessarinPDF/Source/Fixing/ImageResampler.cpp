/*
 * Resamples one image to a given size and rewrites its stream and dictionary to match. ResizeImage
 * keeps a strict order: refusals that need no samples, decoding to 8 bits per component, bilinear
 * resampling, finding the new space of an Indexed image, and last the changes to the image itself.
 * An image refused by one of the checks therefore keeps its data and keys. The session lends its
 * two work buffers from one image to the next and gathers timings, the number of images resized
 * and the refusals by reason.
 */
#include "Fixing/ImageResampler.h"

#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Fixing/BilinearResample.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// JPEG's largest side; a larger result is written with Flate.
constexpr double kMaxJpegSide = 65500;

// inReason is the fixed key that refusals are counted under, while inWhy carries details such as
// sizes to the log. The result is false so that callers can return the call itself.
bool Refuse(ResampleSession& ioSession, const char* inReason, const std::string& inWhy) {
    ++ioSession.refused[inReason];
    TS_LOG_WARN("ResizeImage") << "ResizeImage: " << inWhy << " - image left unchanged";
    return false;
}

// The space the samples are resampled in: Indexed and ICCBased layers
// taken off (bounded, as colour spaces nest at most kMaxNesting deep).
std::shared_ptr<LPdfColorSpace> SampleSpace(std::shared_ptr<LPdfColorSpace> inSpace) {
    // Indexed over ICCBased with a DeviceCMYK alternate ends at DeviceCMYK on the third pass. A
    // missing base or too deep a nesting gives null, which ResizeImage turns into 0 channels and a
    // refusal.
    for (int depth = 0; inSpace && depth <= LPdfColorSpace::kMaxNesting; ++depth) {
        const PdfColorFamily family = inSpace->GetCSType();
        if (family != kColorSpace_Indexed && family != kColorSpace_ICCBased)
            return inSpace;
        inSpace = inSpace->GetBaseAltColorSpace();
    }
    return nullptr;
}

int ChannelsOf(PdfColorFamily inFamily) {
    switch (inFamily) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
        return 1;
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
        return 3;
    case kColorSpace_DeviceCMYK:
        return 4;
    default:
        return 0;
    }
}

// The base space of an Indexed image as its new ColorSpace: the colour
// space object and the reference or name the dictionary will hold. A base
// written inside the Indexed array is copied out as a new indirect object,
// so the Indexed array stays whole for whatever else uses it.
struct BaseSpace {
    std::shared_ptr<LPdfColorSpace> space;
};

// Leaves the image's own entries alone; ResizeImage sets the space found here on it later. On
// failure outWhy holds the text for the log.
bool PrepareIndexedBase(LPdfImage& inImage, BaseSpace& outBase, std::string& outWhy) {
    if (inImage.IsInlineImage()) {
        outWhy = "Indexed inline image";
        return false;
    }
    StPdfElement entry;
    TPdfElement<LPdfArray> array;
    if (!inImage.GetElement()->FetchElementWithKey("ColorSpace", entry, true) || !entry.isArray() ||
        (array = entry.getArray())->GetCount() < 2) {
        outWhy = "Indexed colour space is not an array";
        return false;
    }
    StPdfElement base;
    // Fetched with false so that a reference stays a reference: the check below has to tell one
    // from a base written in place.
    if (!array->FetchElementAt(1, base, false) || base.IsEmpty()) {
        outWhy = "Indexed colour space without base";
        return false;
    }
    LPdfPDFDoc* doc = inImage.GetDocument();
    if (doc == nullptr || doc->GetColorSpaceManager() == nullptr) {
        outWhy = "image without document";
        return false;
    }
    StPdfElement element = base;
    if (!base.isName() && !base.isRef()) {
        StPdfElement clone;
        if (!doc->CreateNewClone(base, clone, 0, nullptr) || clone.IsEmpty()) {
            outWhy = "Indexed base could not be copied";
            return false;
        }
        element = clone;
    }
    outBase.space = doc->GetColorSpaceManager()->FetchColorSpace(element);
    if (!outBase.space) {
        outWhy = "Indexed base is not a colour space";
        return false;
    }
    return true;
}

} // namespace

bool ResizeImage(LPdfImage& ioImage, double inWidth, double inHeight, bool inJPEG) {
    // A session for this one call: its buffers serve no other image, and its refusal counts are
    // gone on return.
    ResampleSession session;
    return ResizeImage(ioImage, inWidth, inHeight, inJPEG, session);
}

uint8_t* ResampleSession::Grow(std::unique_ptr<uint8_t[]>& ioBuffer, size_t& ioSize,
                               size_t inBytes) {
    // The buffer only grows: 400 bytes asked for after 1000 get the same block, while a larger
    // request invalidates earlier pointers into it. The null test matters after an allocation that
    // threw, when ioSize still holds the old size with no block behind it.
    if (inBytes > ioSize || !ioBuffer) {
        ioBuffer.reset(); // the old one goes before the new one is made
        ioBuffer.reset(new uint8_t[std::max<size_t>(inBytes, 1)]);
        ioSize = inBytes;
    }
    return ioBuffer.get();
}

void ResampleSession::Release() {
    mSource.reset();
    mResult.reset();
    // The sizes go back to 0 with the buffers, so that they do not claim room that is gone.
    mSourceSize = mResultSize = 0;
}

bool ResizeImage(LPdfImage& ioImage, double inWidth, double inHeight, bool inJPEG,
                 ResampleSession& ioSession) {
    constexpr double kMaxSide = double(std::numeric_limits<int32_t>::max());
    // The negated comparisons refuse NaN too. The upper limit lets the whole part of each side fit
    // the int32_t casts further down.
    if (!(inWidth >= 1) || !(inHeight >= 1) || !(inWidth <= kMaxSide) || !(inHeight <= kMaxSide)) {
        TS_LOG_ERROR("ResizeImage")
            << "ResizeImage: invalid target size " << inWidth << "x" << inHeight;
        ++ioSession.refused["invalid target size"];
        return false;
    }
    const std::shared_ptr<LPdfColorSpace> imageSpace = ioImage.GetColorSpace();
    if (!imageSpace) {
        TS_LOG_ERROR("ResizeImage") << "ResizeImage: null source color space";
        ++ioSession.refused["no colour space"];
        return false;
    }
    const std::shared_ptr<LPdfColorSpace> sampleSpace = SampleSpace(imageSpace);
    const TPdfElement<LPdfDict> dict = ioImage.GetElement();
    if (dict.IsEmpty()) {
        TS_LOG_ERROR("ResizeImage") << "ResizeImage: null XObject dict";
        ++ioSession.refused["no image dictionary"];
        return false;
    }
    auto stream = std::dynamic_pointer_cast<LPdfPDFStream>(dict->GetStreamData());
    if (!stream || !stream->CanDecode()) {
        TS_LOG_DEBUG("ResizeImage") << "ResizeImage: unsupported filter";
        ++ioSession.refused["unsupported filter"];
        return false;
    }
    const bool lossless =
        stream->IsLossless() && !stream->HasDCTFilter() && !stream->HasJPXFilter();
    const int channels = sampleSpace ? ChannelsOf(sampleSpace->GetCSType()) : 0;
    if (channels == 0 || ioImage.IsImageMask()) {
        ++ioSession.refused[channels == 0 ? "colour space not resampled" : "image mask"];
        return false;
    }

    // Everything that would make the result wrong is refused before any
    // sample is read.
    std::string problem;
    if (!ioImage.ValidateImage(problem))
        return Refuse(ioSession, "invalid image", problem);
    // A Mask array names ranges of sample values to leave unpainted; interpolated samples would
    // drift into or out of them.
    if (ioImage.GetMask().isArray())
        return Refuse(ioSession, "colour-key Mask array", "colour-key Mask array");
    // Matte means that the colours were blended beforehand with the soft mask, pixel by pixel, so
    // the image cannot be resized apart from its mask.
    TPdfElement<LPdfArray> matte;
    const TPdfElement<LPdfDict> softMask = ioImage.GetSMask();
    if (!softMask.IsEmpty() && softMask->FetchArrayWithKey("Matte", matte))
        return Refuse(ioSession, "SMask with Matte", "SMask with Matte");
    int32_t maskInData = 0;
    if (stream->HasJPXFilter() && dict->FetchIntWithKey("SMaskInData", maskInData) &&
        maskInData != 0)
        return Refuse(ioSession, "JPEG 2000 soft mask", "JPEG 2000 data with its own soft mask");
    // The buffers are laid out with channels bytes per pixel, so a space that delivers another
    // number would put samples in the wrong place or past the end.
    if (imageSpace->GetMaxComponentCount(true) != channels)
        return Refuse(ioSession, "colour space components",
                      "colour space gives " +
                          std::to_string(imageSpace->GetMaxComponentCount(true)) +
                          " components for a space of " + std::to_string(channels));
    const int64_t width = ioImage.GetWidth();
    const int64_t height = ioImage.GetHeight();
    const int64_t targetWidth = int64_t(inWidth);
    const int64_t targetHeight = int64_t(inHeight);
    // Both factors are below 2^31, so neither product overflows before the
    // comparison.
    if (width * height > kMaxResampleBytes / channels)
        return Refuse(ioSession, "buffer limit",
                      "source of " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels exceeds the resampling buffer limit");
    // With the limit divided by channels, the pixel count times channels stays within
    // kMaxResampleBytes as well, which bounds both buffer sizes computed below.
    if (targetWidth * targetHeight > kMaxResampleBytes / channels)
        return Refuse(ioSession, "buffer limit",
                      "target of " + std::to_string(targetWidth) + "x" +
                          std::to_string(targetHeight) +
                          " pixels exceeds the resampling buffer limit");
    if (stream->GetSize() < ioImage.GetImageBytes())
        return Refuse(ioSession, "image data too short", "image data too short");

    // The source at 8 bits per component in the sample space: Decode
    // applied, Indexed samples looked up, other depths scaled.
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point inFrom) {
        return std::chrono::duration<double>(Clock::now() - inFrom).count();
    };
    const Clock::time_point decodeStart = Clock::now();
    const int64_t pixelRow = width * channels;
    // Every byte is written below (or the image refused): no zero fill.
    uint8_t* source = ioSession.SourceBuffer(size_t(pixelRow * height));
    int64_t row = 0;
    const int32_t bits = ioImage.GetBitsPerComponent();
    // Rows come in batches, and row tells where the next batch starts: for 100 pixels of 3
    // channels pixelRow is 300, so after 16 rows the next one is written at byte 4800.
    const int64_t rows = ioImage.ReadSampleRows(true, [&](uint8_t* ioRows, int64_t inCount) {
        imageSpace->ConvertBitmap(ioRows, true, bits, width, inCount, 8, source + row * pixelRow);
        row += inCount;
        return true;
    });
    // The source buffer is not cleared, so going on after a short read would resample whatever
    // bytes it held before.
    if (rows != height)
        return Refuse(ioSession, "image data too short",
                      "image data too short (" + std::to_string(std::max<int64_t>(rows, 0)) +
                          " of " + std::to_string(height) + " rows)");

    ioSession.decodeSeconds += seconds(decodeStart);

    const Clock::time_point resampleStart = Clock::now();
    const size_t resultBytes = size_t(targetWidth * targetHeight * channels);
    uint8_t* result = ioSession.ResultBuffer(resultBytes);
    if (!BilinearResample(source, width, height, channels, result, targetWidth, targetHeight))
        return Refuse(ioSession, "resampling failed", "resampling failed");
    ioSession.resampleSeconds += seconds(resampleStart);

    BaseSpace base;
    // This may add an object to the document. Coming after the resampling, it leaves none behind
    // for an image refused earlier.
    if (imageSpace->GetCSType() == kColorSpace_Indexed &&
        !PrepareIndexedBase(ioImage, base, problem))
        return Refuse(ioSession, "Indexed base", problem);
    // A lossy source is written as JPEG again whatever inJPEG says, a lossless one only when
    // inJPEG is set. A result 70,000 pixels wide gets Flate in both cases.
    const bool jpeg = (!lossless || inJPEG) && double(targetWidth) <= kMaxJpegSide &&
                      double(targetHeight) <= kMaxJpegSide;

    // The new data goes into a replacement first: a failed write leaves the
    // old data, and nothing else has changed yet.
    StPdfStreamReplacement replacement(*stream);
    stream->WriteBlock(result, int64_t(resultBytes));
    // The samples are now colours and no longer palette indexes, so an Indexed image takes its
    // base as its colour space; other images keep theirs.
    if (base.space)
        ioImage.SetColorSpace(base.space, nullptr);
    replacement.Commit();
    if (jpeg)
        stream->MakeDCT(int32_t(targetWidth), int32_t(targetHeight), channels, 8);
    else
        stream->MakeFlate();
    // Decode was applied while the samples were converted; left in place, an inverting [1 0] would
    // be applied a second time. D is its short form in inline images.
    dict->RemoveKey("Decode");
    dict->RemoveKey("D");
    if (ioImage.IsInlineImage()) {
        // The long keys are read first: they must not stay behind.
        for (const char* key : {"Width", "Height", "BitsPerComponent"})
            dict->RemoveKey(key);
        dict->SetIntWithKey("W", int32_t(targetWidth));
        dict->SetIntWithKey("H", int32_t(targetHeight));
        dict->SetIntWithKey("BPC", 8);
    } else {
        dict->SetIntWithKey("Width", int32_t(targetWidth));
        dict->SetIntWithKey("Height", int32_t(targetHeight));
        dict->SetIntWithKey("BitsPerComponent", 8);
    }
    // Comes after the last key is set, so that the image object starts again from the new size and
    // depth.
    ioImage.ReInitImage();
    ++ioSession.resized;
    return true;
}
