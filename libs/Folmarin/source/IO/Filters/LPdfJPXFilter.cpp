/*
 * Handles a JPXDecode image as a whole rather than piece by piece. When reading, the first
 * FillBuffer collects the coded data, decodes it and hands all samples on as one piece, with the
 * size and colour family taken from the image. When writing, SetupEncoder must have set the
 * expected byte count; PurgeBuffer then only enlarges mSamples, and FinishOutput encodes and
 * writes the result. Failures go through Raise, which may return, so a false result follows it.
 */
#include "IO/Filters/LPdfJPXFilter.h"

#include "Base/UPdfDebugging.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "utils/log/Logger.h"

#include <algorithm>

namespace {

namespace jpx = UPdfJPXFilterHelpers;

jpx::SHandlers HandlersFor(LPdfJPXFilter* inFilter) {
    jpx::SHandlers handlers;
    handlers.mError = &LPdfJPXFilter::Callback_error;
    handlers.mWarning = &LPdfJPXFilter::Callback_warn;
    handlers.mInfo = &LPdfJPXFilter::Callback_info;
    // The codec hands this pointer back to the callbacks, which is how Callback_error finds the
    // filter whose text it extends.
    handlers.mClient = inFilter;
    return handlers;
}

// OpenJPEG ends its messages with a line feed.
std::string_view Trimmed(const char* inMessage) {
    std::string_view text(inMessage);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

void Raise(std::string_view inMessage) {
    // A string_view need not end in a zero byte, so it is copied into a string before c_str is
    // used.
    UPdfDebugging::ThrowFmtMsg(ustring(std::string(inMessage).c_str()));
}

} // namespace

LPdfJPXFilter::LPdfJPXFilter(LPdfPDFStream* inStream) : LPdfFilter(inStream, "JPXDecode") {}

LPdfJPXFilter::~LPdfJPXFilter() = default;

std::unique_ptr<LPdfFilter> LPdfJPXFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfJPXFilter>(inStream);
}

std::string LPdfJPXFilter::GetFilterName(bool inInlineName) const {
    PDF_ASSERT(!inInlineName, "inInlineName");
    return "JPXDecode";
}

void LPdfJPXFilter::Callback_error(const char* inMessage, void* inClient) {
    if (inMessage == nullptr)
        return;
    TS_LOG_ERROR("LPdfJPXFilter::Callback_error") << Trimmed(inMessage);
    // Messages are joined untrimmed; FillBuffer falls back on this text when Decode gives no error
    // of its own.
    if (auto* filter = static_cast<LPdfJPXFilter*>(inClient))
        filter->mErrorText += inMessage;
}

void LPdfJPXFilter::Callback_warn(const char* inMessage, void* /*inClient*/) {
    if (inMessage != nullptr)
        TS_LOG_WARN("LPdfJPXFilter::Callback_warn") << Trimmed(inMessage);
}

void LPdfJPXFilter::Callback_info(const char* inMessage, void* /*inClient*/) {
    if (inMessage != nullptr)
        TS_LOG_WARN("LPdfJPXFilter::Callback_info") << Trimmed(inMessage);
}

bool LPdfJPXFilter::SetupEncoder(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                                 int32_t inBitsPerComponent) {
    if (inWidth < 1 || inHeight < 1 || inComponents < 1 ||
        (inBitsPerComponent != 8 && inBitsPerComponent != 16) || inComponents > jpx::kMaxComponents)
        return false;
    const int64_t bytes = jpx::SampleBytes(inWidth, inHeight, inComponents, inBitsPerComponent);
    if (bytes < 0)
        return false;
    // The fields are set only after every check has passed, so a refused setup leaves the earlier
    // values in place.
    mWidth = inWidth;
    mHeight = inHeight;
    mComponents = inComponents;
    mBitsPerComponent = inBitsPerComponent;
    mExpectedBytes = bytes;
    return true;
}

bool LPdfJPXFilter::SetColorFamily(int32_t inFamily) {
    // The family is stored before it is checked, so one that is answered with false also replaces
    // the old value.
    mColorFamily = inFamily;
    switch (inFamily) {
    case jpx::kFamilyDeviceGray:
    case jpx::kFamilyCalGray:
    case jpx::kFamilyDeviceRGB:
    case jpx::kFamilyCalRGB:
    case jpx::kFamilyDeviceCMYK:
    case jpx::kFamilyLab:
        return true;
    default:
        return false;
    }
}

void LPdfJPXFilter::Release() {
    mSamples.clear();
    // clear alone would keep the capacity, and the samples of a large image can take much memory.
    mSamples.shrink_to_fit();
}

void LPdfJPXFilter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    Release();
}

bool LPdfJPXFilter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    // Setting this before the read means that a failed decode also ends the data: the next call
    // returns false instead of reading again.
    mAtEnd = true; // the whole image comes at once
    mErrorText.clear();

    std::vector<uint8_t> coded;
    size_t have = 0;
    for (;;) {
        // Each round makes room for kStepSize bytes behind those already read; the resize after
        // the loop cuts off the unused rest.
        coded.resize(have + size_t(kStepSize));
        int64_t count = kStepSize;
        ReadRaw(coded.data() + have, count);
        if (count <= 0)
            break;
        have += size_t(count);
    }
    coded.resize(have);

    jpx::SDecodedImage image;
    std::string error;
    const jpx::EDecodeResult result =
        jpx::Decode(coded.data(), coded.size(), HandlersFor(this), image, error);
    coded = {};
    switch (result) {
    case jpx::EDecodeResult::kOk:
        break;
    case jpx::EDecodeResult::kNoComponents:
        Raise("LPdfJPXFilter: no components");
        return false;
    case jpx::EDecodeResult::kBadPrecision:
        Raise("LPdfJPXFilter: Cant handle number of bytes per component");
        return false;
    case jpx::EDecodeResult::kTooLarge:
        Raise(error);
        return false;
    case jpx::EDecodeResult::kCodecFailed:
    default: {
        // The decoder's own error text comes first, then the collected callback messages, then a
        // fixed text, so the raised message is not empty.
        std::string_view text =
            !error.empty() ? std::string_view(error) : Trimmed(mErrorText.c_str());
        Raise(!text.empty() ? text : std::string_view("LPdfJPXFilter: could not decode"));
        return false;
    }
    }

    mBitsPerComponent = image.mBitsPerComponent;
    mWidth = image.mWidth;
    mHeight = image.mHeight;
    mComponents = image.mComponents;
    // A YCC (or other) colour space has no PDF family: an assertion failure;
    // when it cannot be thrown, the family stays as it was.
    if (PDF_ASSERT(image.mColorFamily != 0, "true"))
        mColorFamily = image.mColorFamily;
    mSamples = std::move(image.mSamples);
    // The samples are moved into the member first, so the pointer handed over refers to memory
    // that outlives this call.
    SetDecodedPiece(mSamples.data(), int64_t(mSamples.size()));
    return !mSamples.empty();
}

bool LPdfJPXFilter::PurgeBuffer() {
    if (mAtEnd || !mWriting || mExpectedBytes <= 0)
        return false;
    // The fill level is kept as an offset because the resize below may move the samples; mCur and
    // mEnd are then set anew from it.
    const size_t filled = mCur != nullptr ? size_t(mCur - mSamples.data()) : 0;
    if (filled < mSamples.size())
        return true; // room left
    if (int64_t(filled) >= mExpectedBytes)
        return false; // the image is complete; further bytes do not fit
    // The last step is cut to what is missing: with 100 bytes still expected and a larger
    // kStepSize, the buffer grows by 100, so mEnd does not pass the expected size.
    const size_t grow = size_t(std::min<int64_t>(kStepSize, mExpectedBytes - int64_t(filled)));
    mSamples.resize(filled + grow);
    mCur = mSamples.data() + filled;
    mEnd = mSamples.data() + filled + grow;
    return true;
}

bool LPdfJPXFilter::FinishOutput() {
    if (!mWriting || mAtEnd)
        return LPdfFilter::FinishOutput();
    // A repeated call then goes straight to the base class and does not encode again.
    mAtEnd = true;
    mErrorText.clear();
    const size_t filled = mCur != nullptr ? size_t(mCur - mSamples.data()) : 0;
    // The encoder reads a full image, so too few samples are refused before it is called.
    if (mExpectedBytes <= 0 || int64_t(filled) < mExpectedBytes) {
        Release();
        Raise("LPdfJPXFilter: could not encode (missing samples)");
        return false;
    }
    std::vector<uint8_t> coded;
    const bool encoded = jpx::Encode(mSamples.data(), filled, mWidth, mHeight, mComponents,
                                     mBitsPerComponent, mColorFamily, HandlersFor(this), coded);
    Release();
    // Both pointers referred to the samples just released.
    mCur = mEnd = nullptr;
    if (!encoded) {
        Raise("LPdfJPXFilter: could not encode");
        return false;
    }
    int64_t count = int64_t(coded.size());
    // The count is compared as well as the status, so a short write is also reported as a failure.
    if (WriteRaw(coded.data(), count) != 0 || count != int64_t(coded.size())) {
        Raise("LPdfJPXFilter: could not write the encoded data");
        return false;
    }
    return LPdfFilter::FinishOutput();
}
