/*
 * Converts between raw bytes and pairs of hexadecimal digits, using the single byte mByte as its
 * whole buffer. FillBuffer builds that byte from two ReadDigit calls, and PurgeBuffer writes it
 * back out as two digits. ResetFilter sets the buffer limits for the chosen direction, and
 * FinishOutput adds the closing ">".
 */
#include "IO/Filters/LPdfASCIIHexFilter.h"

#include "IO/Filters/LPdfByteCodecs.h"
#include "utils/log/Logger.h"

LPdfASCIIHexFilter::LPdfASCIIHexFilter(LPdfPDFStream* inStream)
    : LPdfFilter(inStream, "ASCIIHexDecode") {}

std::unique_ptr<LPdfFilter> LPdfASCIIHexFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfASCIIHexFilter>(inStream);
}

std::string LPdfASCIIHexFilter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "AHx" : mName;
}

void LPdfASCIIHexFilter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    mWriteStarted = inWrite;
    mCur = &mByte;
    // Reading starts with an empty buffer (mCur equals mEnd); writing starts with room for one
    // byte.
    mEnd = inWrite ? &mByte + 1 : &mByte;
}

int LPdfASCIIHexFilter::ReadDigit() {
    int byte = ReadRawByte();
    while (byte >= 0 && PdfIsCodecSpace(byte))
        byte = ReadRawByte();
    return byte;
}

bool LPdfASCIIHexFilter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    const int first = ReadDigit();
    if (first < 0 || first == '>') {
        mAtEnd = true;
        return false;
    }
    const int second = ReadDigit();
    int low = 0;
    // The input "7>" still yields a byte, 0x70; mAtEnd makes the next call return false.
    if (second < 0 || second == '>')
        mAtEnd = true; // the missing digit counts as 0
    else
        low = PdfHexDigitValue(second);
    const int high = PdfHexDigitValue(first);
    if (high < 0 || low < 0) {
        TS_LOG_ERROR("LPdfASCIIHexFilter::FillBuffer") << "Illegal character in ASCIIHex stream";
        mAtEnd = true;
        return false;
    }
    mByte = uint8_t((high << 4) | low);
    SetDecodedPiece(&mByte, 1);
    return true;
}

bool LPdfASCIIHexFilter::PurgeBuffer() {
    if (mAtEnd || !mWriting)
        return false;
    bool ok = true;
    // With no byte pending nothing is written, so an early purge neither adds digits nor ends the
    // data.
    if (mCur != nullptr && mCur > &mByte) {
        char digits[2];
        PdfHexEncodeByte(mByte, digits);
        int64_t length = 2;
        ok = WriteRaw(reinterpret_cast<const uint8_t*>(digits), length) == 0;
    }
    mCur = &mByte;
    mEnd = &mByte + 1;
    return ok;
}

bool LPdfASCIIHexFilter::FinishOutput() {
    bool ok = true;
    if (mWriteStarted) {
        mWriteStarted = false;
        if (!mAtEnd)
            ok = PurgeBuffer();
        const uint8_t marker = '>';
        int64_t length = 1;
        // WriteRaw stands before "&& ok" so that the marker is attempted even if the purge failed.
        ok = WriteRaw(&marker, length) == 0 && ok;
        mAtEnd = true;
    }
    return LPdfFilter::FinishOutput() && ok;
}
