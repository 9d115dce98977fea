/*
 * Moves image samples through a JPEG codec one row at a time, with mRowBuffer as the row between
 * consumer or writer and codec. The filter is itself the codec's IO object, so codec calls come
 * back through ReadCompressed and WriteCompressed to the chain below. ResetFilter starts the codec
 * and sizes the row, FillBuffer or PurgeBuffer then handles a row per call, and FinishInput or
 * FinishOutput ends the pass. An empty mRowBuffer marks that no pass is open.
 */
#include "IO/Filters/LPdfDCTFilter.h"

#include "Base/UPdfDebugging.h"

#include <algorithm>

LPdfDCTFilter::LPdfDCTFilter(LPdfPDFStream* inStream)
    : LPdfFilter(inStream, "DCTDecode"),
      mCodec(std::make_unique<LPdfJpegCodec>(static_cast<LPdfJpegCodec::IO&>(*this))) {}

// The codec is destroyed here, while the guard is in scope and the row buffers still exist. Left
// to member destruction, it would go after both.
LPdfDCTFilter::~LPdfDCTFilter() {
    StPdfThrowRefused refuse;
    mCodec.reset();
}

// Sizes given to SetupEncoder are not carried over; a clone needs its own call before it can
// encode.
std::unique_ptr<LPdfFilter> LPdfDCTFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfDCTFilter>(inStream);
}

std::string LPdfDCTFilter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "DCT" : "DCTDecode";
}

// The sizes are stored here and take effect at the next ResetFilter(true).
bool LPdfDCTFilter::SetupEncoder(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                                 int32_t inBitsPerComponent) {
    if (inWidth < 1 || inHeight < 1 || inComponents < 1 ||
        (inBitsPerComponent != 8 && inBitsPerComponent != 16) || inWidth > JPEG_MAX_DIMENSION ||
        inHeight > JPEG_MAX_DIMENSION || inComponents > MAX_COMPONENTS)
        return false;
    mWidth = inWidth;
    mHeight = inHeight;
    mComponents = inComponents;
    mBitsPerComponent = inBitsPerComponent;
    return true;
}

int LPdfDCTFilter::ReadCompressed(uint8_t* outDest, int64_t& ioLength) {
    return ReadRaw(outDest, ioLength);
}

int LPdfDCTFilter::WriteCompressed(const uint8_t* inData, int64_t& ioLength) {
    return WriteRaw(inData, ioLength);
}

void LPdfDCTFilter::RaiseJpegError() {
    ustring message("invalid jpeg");
    const std::string& text = mCodec->ErrorText();
    if (!text.empty()) {
        message.append_cstr(" : ");
        message.append_cstr(text.c_str());
    }
    UPdfDebugging::ThrowFmtMsg(message);
}

// Keeps the codec object itself, so Exists can still be asked. mCur and mEnd are left alone,
// because the base ResetFilter nulls them right afterwards.
void LPdfDCTFilter::ReleaseCodec() {
    mCodec->Destroy();
    mRowBuffer.clear();
    mRowBuffer.shrink_to_fit();
    mNarrowRow.clear();
    mRowSize = 0;
}

void LPdfDCTFilter::ResetFilter(bool inWrite) {
    ReleaseCodec();
    // This has to precede BeginDecode and BeginEncode: it resets the filters below and zeroes
    // mRawCount before the codec moves bytes through them.
    LPdfFilter::ResetFilter(inWrite);
    if (inWrite) {
        if (!PDF_ASSERT(mWidth != 0 && mHeight != 0, "mWidth == 0 or mHeight == 0") ||
            !PDF_ASSERT(mComponents != 0 && mBitsPerComponent != 0,
                        "mComponentCount == 0 or mBitsPerComponent == 0")) {
            mAtEnd = true;
            return;
        }
        if (!mCodec->BeginEncode(mWidth, mHeight, mComponents)) {
            mAtEnd = true;
            RaiseJpegError();
            return;
        }
        // Bits are rounded up to whole bytes per sample. A row of 100 pixels with 3 components at
        // 16 bits takes 2 * 3 * 100 = 600 bytes, and its narrow copy 300.
        mRowSize = (mBitsPerComponent + 7) / 8 * mComponents * mWidth;
        mRowBuffer.assign(size_t(mRowSize), 0);
        if (mBitsPerComponent > 8)
            mNarrowRow.assign(size_t(mComponents * mWidth), 0);
        mCur = mRowBuffer.data();
        mEnd = mCur + mRowSize;
        return;
    }
    LPdfJpegCodec::SDecodeInfo info;
    if (!mCodec->BeginDecode(info)) {
        mAtEnd = true;
        RaiseJpegError();
        return;
    }
    mRowSize = info.mRowSize;
    mRowBuffer.assign(size_t(mRowSize), 0);
    // An empty window makes the first read call FillBuffer; the encoder above starts with the
    // whole row as free room instead.
    mCur = mEnd = mRowBuffer.data();
}

bool LPdfDCTFilter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    if (!mCodec->Exists() || mRowBuffer.empty()) {
        mAtEnd = true;
        return false;
    }
    const int lines = mCodec->ReadRow(mRowBuffer.data());
    if (lines < 0) {
        mAtEnd = true;
        RaiseJpegError();
        return false;
    }
    if (lines > 0) {
        SetDecodedPiece(mRowBuffer.data(), mRowSize);
        return true;
    }
    // No further line: all were read, or the data ended.
    int64_t unread = 0;
    // The codec may have taken more input than the image used, so the unread bytes come off the
    // raw count. With 4096 counted and 96 unread, 4000 remain; the clamps turn a negative figure
    // into 0 and stop the unsigned count from wrapping.
    const bool finished = mCodec->FinishDecode(unread);
    mRawCount -= std::min<uint64_t>(uint64_t(std::max<int64_t>(unread, 0)), mRawCount);
    mAtEnd = true;
    mCur = mEnd = mRowBuffer.data();
    if (!finished)
        RaiseJpegError();
    return false;
}

bool LPdfDCTFilter::FinishInput() {
    if (!mWriting) {
        // Decode to the end, so that all of the input is consumed.
        uint8_t scrap[4096];
        for (;;) {
            int64_t count = sizeof scrap;
            // A short read gives -1 even when it delivered bytes, so the loop ends at the end of
            // the data or on failure.
            const int status = ReadBytes(scrap, count);
            if (status != 0 || count == 0)
                break;
        }
    }
    return LPdfFilter::FinishInput();
}

// False does not have to mean an error: it is also the answer once the last row is written, and
// WriteBytes then reports -1 for surplus bytes.
bool LPdfDCTFilter::PurgeBuffer() {
    if (mAtEnd || !mWriting || mRowBuffer.empty() || !mCodec->Exists())
        return false;
    if (mCur < mEnd)
        return true; // the row is not full yet
    const uint8_t* row = mRowBuffer.data();
    if (mBitsPerComponent > 8) {
        // Takes the first byte of each pair: the hex bytes 12 34 AB CD become 12 AB.
        for (size_t i = 0; i < mNarrowRow.size(); ++i)
            mNarrowRow[i] = mRowBuffer[2 * i];
        row = mNarrowRow.data();
    }
    if (!mCodec->WriteRow(row)) {
        mAtEnd = true;
        RaiseJpegError();
        return false;
    }
    if (mCodec->AllRowsWritten()) {
        mAtEnd = true; // the image is complete; further bytes do not fit
        return false;
    }
    mCur = mRowBuffer.data();
    return true;
}

bool LPdfDCTFilter::FinishOutput() {
    bool ok = true;
    if (mWriting && !mRowBuffer.empty()) {
        // The result is ignored because writing the final row also answers false; FinishEncode
        // decides whether the output is complete.
        PurgeBuffer();
        if (mCodec->Exists() && !mCodec->FinishEncode()) {
            ok = false;
            RaiseJpegError();
        }
        // With the row gone, a second FinishOutput skips the codec and just forwards.
        mRowBuffer.clear();
        mCur = mEnd = nullptr;
    }
    // The base call stands first so that the filters below are finished even when the encoder
    // failed.
    return LPdfFilter::FinishOutput() && ok;
}
