/*
 * Decodes run-length records one at a time into mBuffer; when writing, gathers plain bytes in the
 * same buffer, encodes them into mOut and passes that down. ResetFilter chooses the direction and
 * clears the encoder, and FinishOutput closes the written data.
 */
#include "IO/Filters/LPdfRunLengthFilter.h"

#include <cstring>

LPdfRunLengthFilter::LPdfRunLengthFilter(LPdfPDFStream* inStream)
    : LPdfFilter(inStream, "RunLengthDecode") {}

std::unique_ptr<LPdfFilter> LPdfRunLengthFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfRunLengthFilter>(inStream);
}

std::string LPdfRunLengthFilter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "RL" : mName;
}

void LPdfRunLengthFilter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    mWriteStarted = inWrite;
    mEncoder.Reset();
    mOut.clear();
    if (inWrite) {
        mOut.reserve(2 * kBufferSize + 8);
        mCur = mBuffer;
        mEnd = mBuffer + kBufferSize;
    }
}

bool LPdfRunLengthFilter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    const int length = ReadRawByte();
    if (length < 0 || length == 128) {
        mAtEnd = true;
        return false;
    }
    if (length < 128) {
        const int64_t wanted = length + 1;
        int64_t count = wanted;
        ReadRaw(mBuffer, count);
        // A short copy still delivers what was read; mAtEnd makes the next call return false.
        if (count < wanted)
            mAtEnd = true;
        if (count <= 0)
            return false;
        SetDecodedPiece(mBuffer, count);
        return true;
    }
    const int byte = ReadRawByte();
    if (byte < 0) {
        mAtEnd = true;
        return false;
    }
    // A length of 129 gives 128 copies, exactly the buffer size, and 255 gives 2.
    const int64_t count = 257 - length;
    std::memset(mBuffer, byte, size_t(count));
    SetDecodedPiece(mBuffer, count);
    return true;
}

bool LPdfRunLengthFilter::WriteOut() {
    if (mOut.empty())
        return true;
    int64_t length = int64_t(mOut.size());
    const bool ok = WriteRaw(mOut.data(), length) == 0;
    // Cleared even after a failed write, so the same records are not sent twice.
    mOut.clear();
    return ok;
}

bool LPdfRunLengthFilter::PurgeBuffer() {
    if (mAtEnd || !mWriting)
        return false;
    if (mCur != nullptr)
        mEncoder.Encode(mBuffer, size_t(mCur - mBuffer), mOut);
    mCur = mBuffer;
    mEnd = mBuffer + kBufferSize;
    return WriteOut();
}

bool LPdfRunLengthFilter::FinishOutput() {
    bool ok = true;
    if (mWriteStarted) {
        // Clearing the flag first keeps a second call from writing another end.
        mWriteStarted = false;
        ok = PurgeBuffer();
        mEncoder.Finish(mOut);
        ok = WriteOut() && ok;
        // Set only after the purge, because PurgeBuffer refuses to work once mAtEnd is true.
        mAtEnd = true;
    }
    return LPdfFilter::FinishOutput() && ok;
}
