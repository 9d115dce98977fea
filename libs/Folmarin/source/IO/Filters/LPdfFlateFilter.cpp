/*
 * Inflates or deflates between a small plain buffer and a larger compressed one. When reading,
 * RefillCoded loads compressed bytes from the filter below, and FillBuffer inflates up to 4096
 * bytes and hands them on with SetDecodedPiece. When writing, plain bytes gather in mPlain up to
 * mCur, and Purge deflates them and passes the result to WriteRaw. ResetFilter has to come first,
 * as it allocates both buffers and starts the zlib state; FinishOutput or FinishInput releases
 * them again.
 */
#include "IO/Filters/LPdfFlateFilter.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfDict.h"
#include "utils/log/Logger.h"

#include <cctype>
#include <zlib.h>

LPdfFlateFilter::LPdfFlateFilter(LPdfPDFStream* inStream,
                                 const TPdfElement<LPdfDict>& inDecodeParms)
    : LPdfPredictorFilter(inStream, "FlateDecode", inDecodeParms) {}

LPdfFlateFilter::LPdfFlateFilter(LPdfPDFStream* inStream, int32_t inPredictor, int32_t inColumns,
                                 int32_t inColors, int32_t inBitsPerComponent)
    : LPdfPredictorFilter(inStream, "FlateDecode", inPredictor, inColumns, inColors,
                          inBitsPerComponent) {}

LPdfFlateFilter::~LPdfFlateFilter() = default;

// Only the predictor settings are copied; the clone has no buffers or zlib state until its own
// ResetFilter.
std::unique_ptr<LPdfFilter> LPdfFlateFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfFlateFilter>(inStream, GetPredictorValue(), GetColumns(),
                                             GetColors(), GetBitsPerComponent());
}

std::string LPdfFlateFilter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "Fl" : mName;
}

void LPdfFlateFilter::ReleaseBuffers() {
    mInflater.End();
    mDeflater.End();
    mPlain.reset();
    mCoded.reset();
    mCodedNext = nullptr;
    mCodedAvail = 0;
    // While writing, mCur and mEnd point into mPlain, so they must not outlive it.
    mCur = nullptr;
    mEnd = nullptr;
}

void LPdfFlateFilter::ResetFilter(bool inWrite) {
    ReleaseBuffers();
    mPlain = std::make_unique<uint8_t[]>(kPlainSize);
    LPdfPredictorFilter::ResetFilter(inWrite);
    mCoded = std::make_unique<uint8_t[]>(kCodedSize);
    mCodedNext = mCoded.get();
    mCodedAvail = 0;
    mInputEnded = false;

    if (inWrite) {
        const int status = mDeflater.Init(kPdfFlateLevel);
        if (status != Z_OK)
            UPdfDebugging::AssertFailed(status, "", "LPdfFlateFilter::ResetFilter", __FILE__,
                                        __LINE__);
        mCur = mPlain.get();
        mEnd = mPlain.get() + kPlainSize;
        return;
    }
    const int status = mInflater.Init();
    if (status != Z_OK) {
        UPdfDebugging::AssertFailed(status, "", "LPdfFlateFilter::ResetFilter", __FILE__, __LINE__);
        mAtEnd = true;
        return;
    }
    ReadHeader();
}

void LPdfFlateFilter::ReadHeader() {
    int cmf = ReadRawByte();
    // The test for a negative value comes first because isspace is not defined for it. Skipping
    // cannot swallow a valid CMF byte: white space is 9 to 13 or 32, and none of these has the low
    // four bits 8.
    while (cmf >= 0 && std::isspace(cmf))
        cmf = ReadRawByte();
    const int flg = cmf >= 0 ? ReadRawByte() : -1;
    if (flg < 0) {
        mAtEnd = true; // no data at all
        return;
    }
    if (const char* problem = PdfCheckZlibHeader(uint8_t(cmf), uint8_t(flg)))
        UPdfDebugging::AssertFailed(kPdfErrAssert, problem, "LPdfFlateFilter::ResetFilter",
                                    __FILE__, __LINE__);
    // When the failure could not be thrown, inflating goes on after the header.
}

bool LPdfFlateFilter::RefillCoded() {
    if (mInputEnded)
        return false;
    // count goes in as the room in the buffer and comes back as the bytes read. Zero or less
    // counts as the end, which mInputEnded remembers so that the source is not read again.
    int64_t count = kCodedSize;
    ReadRaw(mCoded.get(), count);
    if (count <= 0) {
        mInputEnded = true;
        return false;
    }
    mCodedNext = mCoded.get();
    mCodedAvail = size_t(count);
    return true;
}

void LPdfFlateFilter::CheckTrailer() {
    uint8_t trailer[4];
    int have = 0;
    while (have < 4) {
        // The trailer may be split between two loads of the compressed buffer, so each byte can
        // trigger a refill.
        if (mCodedAvail == 0 && !RefillCoded())
            break;
        trailer[have++] = *mCodedNext++;
        --mCodedAvail;
    }
    if (have < 4) {
        TS_LOG_DEBUG("LPdfFlateFilter::FillBuffer") << "Adler-32 checksum missing in flate stream";
        return;
    }
    // The checksum is stored with its high byte first: 00 00 00 01 reads as 1, the Adler-32 of
    // empty data.
    const uint32_t stored = (uint32_t(trailer[0]) << 24) | (uint32_t(trailer[1]) << 16) |
                            (uint32_t(trailer[2]) << 8) | uint32_t(trailer[3]);
    if (stored != mInflater.GetAdler())
        TS_LOG_WARN("LPdfFlateFilter::FillBuffer") << "Adler-32 checksum mismatch in flate stream";
}

bool LPdfFlateFilter::FillBuffer() {
    if (mAtEnd || mWriting || mPlain == nullptr || !mInflater.IsActive())
        return false;
    // The unread compressed bytes were taken out of the raw count at the end
    // of the previous call.
    mRawCount += mCodedAvail;
    size_t produced = 0;
    while (produced < size_t(kPlainSize)) {
        if (mCodedAvail == 0 && !RefillCoded()) {
            mAtEnd = true; // truncated data ends at the last byte produced
            break;
        }
        size_t got = 0;
        const size_t availBefore = mCodedAvail;
        const int status = mInflater.Inflate(mCodedNext, mCodedAvail, mPlain.get() + produced,
                                             size_t(kPlainSize) - produced, got);
        produced += got;
        if (status == Z_STREAM_END) {
            mAtEnd = true;
            CheckTrailer();
            break;
        }
        if (status == Z_OK)
            continue;
        // Z_BUF_ERROR alone is no damage. Without any progress while input is at hand, though,
        // repeating the call would loop forever, so that case falls through to the error below.
        if (status == Z_BUF_ERROR && (got > 0 || mCodedAvail < availBefore || mCodedAvail == 0))
            continue; // progress was made, or more input is needed
        // A damaged stream: the data ends here.
        mAtEnd = true;
        // The piece and the raw count are set before the error is raised, so the bytes decoded so
        // far stay available whether or not the raise throws.
        SetDecodedPiece(mPlain.get(), int64_t(produced));
        mRawCount -= mCodedAvail;
        UPdfDebugging::ThrowFmtMsgWithCode(status, ustring::from_cstr(mInflater.GetMessage()));
        return produced > 0;
    }
    if (!mAtEnd && mCodedAvail > 0) {
        // The buffer filled up exactly: the end of the deflate data may follow
        // in the input at hand. Taking it now lets the raw count include the
        // end and the trailer when the consumer stops at the last byte (an
        // inline image of unknown length).
        size_t none = 0;
        // With a capacity of 0 nothing can be written past the full buffer; zlib can only move on
        // to the end mark. Other results are left for the next call.
        if (mInflater.Inflate(mCodedNext, mCodedAvail, mPlain.get() + produced, 0, none) ==
            Z_STREAM_END) {
            mAtEnd = true;
            CheckTrailer();
        }
    }
    SetDecodedPiece(mPlain.get(), int64_t(produced));
    mRawCount -= mCodedAvail;
    return produced > 0;
}

bool LPdfFlateFilter::Purge(bool inFinish) {
    if (!mWriting || mPlain == nullptr || !mDeflater.IsActive())
        return false;
    const uint8_t* in = mPlain.get();
    size_t inCount = mCur != nullptr ? size_t(mCur - mPlain.get()) : 0;
    for (;;) {
        // Without finishing, the work is done once the input is consumed, even if zlib still holds
        // output back. When finishing, the loop goes on with no input until Z_STREAM_END.
        if (!inFinish && inCount == 0)
            break;
        size_t got = 0;
        const int status =
            mDeflater.Deflate(in, inCount, mCoded.get(), size_t(kCodedSize), got, inFinish);
        if (got > 0) {
            int64_t length = int64_t(got);
            const int written = WriteRaw(mCoded.get(), length);
            if (written != 0) {
                UPdfDebugging::AssertFailed(written, "", "LPdfFlateFilter::PurgeBuffer", __FILE__,
                                            __LINE__);
                return false;
            }
        }
        if (status == Z_STREAM_END)
            break;
        if (status == Z_OK || (status == Z_BUF_ERROR && got > 0))
            continue;
        UPdfDebugging::AssertFailed(status, inFinish ? "" : mDeflater.GetMessage(),
                                    "LPdfFlateFilter::PurgeBuffer", __FILE__, __LINE__);
        return false;
    }
    // The buffer is opened for new bytes only after all of it was deflated and written.
    mCur = mPlain.get();
    mEnd = mPlain.get() + kPlainSize;
    return true;
}

bool LPdfFlateFilter::PurgeBuffer() {
    return Purge(false);
}

bool LPdfFlateFilter::FinishOutput() {
    bool ok = true;
    if (mWriting && mPlain != nullptr) {
        // The predictor is flushed first so that the bytes it still holds get into the zlib stream
        // before that is ended. Purge stands left of && so that it runs even if the flush failed.
        ok = FlushPredictor();
        ok = Purge(true) && ok;
        ReleaseBuffers();
    }
    return LPdfPredictorFilter::FinishOutput() && ok;
}

bool LPdfFlateFilter::FinishInput() {
    ReleaseBuffers();
    return LPdfPredictorFilter::FinishInput();
}
