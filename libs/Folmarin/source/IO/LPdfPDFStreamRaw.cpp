// LPdfPDFStream: the raw side the chain's last filter reads and writes:
// encoded bytes from the source input within the raw limit, and appended
// encoded output.

#include "IO/LPdfPDFStream.h"

#include "IO/Storage/FMStorage.h"

#include <algorithm>
#include <istream>

// ---- raw side --------------------------------------------------------------------------------

int LPdfPDFStream::ReadRaw(uint8_t* outDest, int64_t& ioLength) {
    const int64_t available = mRawLimit > mRawCount ? mRawLimit - mRawCount : 0;
    const int64_t wanted = std::min(std::max<int64_t>(ioLength, 0), available);
    ioLength = 0;
    if (wanted <= 0 || mSource == nullptr)
        return -1;
    mSource->read(reinterpret_cast<char*>(outDest), std::streamsize(wanted));
    const int64_t got = int64_t(mSource->gcount());
    if (!*mSource)
        mSource->clear(); // at the end of the input: later reads give 0 bytes
    mRawCount += got;
    ioLength = got;
    return got > 0 ? 0 : -1;
}

int LPdfPDFStream::GetRawByte() {
    uint8_t byte = 0;
    int64_t length = 1;
    ReadRaw(&byte, length);
    return length == 1 ? byte : -1;
}

int LPdfPDFStream::PeekRaw(uint8_t* outDest, int64_t& ioLength) {
    if (mSource == nullptr) {
        ioLength = 0;
        return -1;
    }
    mSource->clear();
    const std::streampos where = mSource->tellg();
    const int64_t count = mRawCount;
    const int status = ReadRaw(outDest, ioLength);
    mRawCount = count;
    mSource->clear();
    if (where != std::streampos(-1))
        mSource->seekg(where);
    return status;
}

int LPdfPDFStream::PeekRawByte() {
    uint8_t byte = 0;
    int64_t length = 1;
    PeekRaw(&byte, length);
    return length == 1 ? byte : -1;
}

int LPdfPDFStream::AppendEncoded(const uint8_t* inBytes, int64_t& ioLength) {
    if (ioLength <= 0) {
        ioLength = 0;
        return 0;
    }
    if (mEncoded == nullptr)
        mEncoded = NewStorage();
    Unshare(mEncoded);
    mEncoded->Append(inBytes, uint64_t(ioLength));
    return 0;
}
