/*
 * Converts between raw bytes and ASCII85 text, four bytes against five digits, through the small
 * mGroup buffer. When reading, FillBuffer collects digits through ReadChar and hands out each
 * decoded group; when writing, PurgeBuffer encodes the bytes between mGroup and mCur. ResetFilter
 * picks the direction, and FinishOutput pushes out the last group and the end marker.
 */
#include "IO/Filters/LPdfASCII85Filter.h"

#include "IO/Filters/LPdfByteCodecs.h"
#include "IO/PdfSyntaxText.h"

#include <cstring>

LPdfASCII85Filter::LPdfASCII85Filter(LPdfPDFStream* inStream)
    : LPdfFilter(inStream, "ASCII85Decode") {}

std::unique_ptr<LPdfFilter> LPdfASCII85Filter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfASCII85Filter>(inStream);
}

std::string LPdfASCII85Filter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "A85" : mName;
}

void LPdfASCII85Filter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    mColumn = 0;
    mWriteStarted = inWrite;
    if (inWrite) {
        mCur = mGroup;
        mEnd = mGroup + 4;
        return;
    }
    // Peeking leaves the first digit unread for FillBuffer. A negative end value is not a space,
    // so empty input stops the loop.
    while (PdfIsCodecSpace(PeekRawByte()))
        ReadRawByte();
}

int LPdfASCII85Filter::ReadChar() {
    for (;;) {
        const int byte = ReadRawByte();
        if (byte == '\r' || byte == '\n') {
            mColumn = 0;
            continue;
        }
        if (PdfIsCodecSpace(byte))
            continue;
        if (byte < 0 || byte == '~') {
            mAtEnd = true;
            return -1;
        }
        ++mColumn;
        return byte;
    }
}

bool LPdfASCII85Filter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    const int first = ReadChar();
    if (first < 0)
        return false;
    if (first == 'z') {
        std::memset(mGroup, 0, sizeof mGroup);
        SetDecodedPiece(mGroup, 4);
        return true;
    }
    uint8_t chars[5] = {uint8_t(first)};
    size_t count = 1;
    while (count < 5) {
        const int next = ReadChar();
        if (next < 0)
            break;
        chars[count++] = uint8_t(next);
    }
    // Three digits give two bytes. ReadChar has already set mAtEnd for such a short group, so no
    // other group follows it.
    const size_t bytes = PdfA85DecodeGroup(chars, count, mGroup);
    if (bytes == 0)
        return false; // a lone digit before the end stands for nothing
    SetDecodedPiece(mGroup, int64_t(bytes));
    return true;
}

bool LPdfASCII85Filter::PurgeBuffer() {
    if (mAtEnd || !mWriting)
        return false;
    const size_t count = mCur != nullptr ? size_t(mCur - mGroup) : 0;
    char digits[5];
    const size_t produced = PdfA85EncodeGroup(mGroup, count, digits);
    char out[16]; // five digits with their line breaks, then "~>"
    char* p = out;
    int column = int(mColumn);
    for (size_t i = 0; i < produced; ++i)
        p = PdfPutLineChar(p, digits[i], column);
    mColumn = column;
    // Fewer than four bytes can only be the last group, so purging a part-filled or empty buffer
    // ends the data.
    if (count < 4) {
        *p++ = '~';
        *p++ = '>';
        mAtEnd = true;
    }
    int64_t length = p - out;
    const bool ok = WriteRaw(reinterpret_cast<const uint8_t*>(out), length) == 0;
    mCur = mGroup;
    mEnd = mGroup + 4;
    return ok;
}

bool LPdfASCII85Filter::FinishOutput() {
    bool ok = true;
    if (mWriteStarted) {
        mWriteStarted = false;
        // Four pending bytes take two passes: the first writes their digits, the second finds
        // count 0 and writes just "~>".
        while (!mAtEnd && ok)
            ok = PurgeBuffer();
    }
    return LPdfFilter::FinishOutput() && ok;
}
