/*
 * Adapts streams and storages to the read, write and seek calls that PdfDeviceStreamBuf makes when
 * its buffer runs empty or full. The stream devices keep no position of their own and move the
 * stream's marker, while the storage source keeps its own.
 */
#include "IO/LPdfStreamDevices.h"

#include "IO/LPdfStream.h"
#include "IO/Storage/FMStorage.h"

#include <algorithm>

std::streamsize LPdfStream_source::read(char* outBuffer, std::streamsize inCount) {
    int64_t count = inCount;
    mStream->Read(outBuffer, count);
    // The status is dropped; a count of 0 becomes -1, which underflow takes as the end.
    return count > 0 ? std::streamsize(count) : -1;
}

std::streamoff LPdfStream_source::seek(std::streamoff inOffset,
                                       std::ios_base::seekdir inDirection) {
    int status = -1;
    if (inDirection == std::ios_base::beg)
        status = mStream->SetMarker(mOrigin + inOffset, 0);
    else if (inDirection == std::ios_base::cur)
        status = mStream->SetMarker(inOffset, 1);
    else
        status = mStream->SetMarker(inOffset, 2);
    if (status != 0)
        return -1;
    // The marker counts from the start of the data: with origin 100, seeking to 20 sets marker 120
    // and answers 20.
    return std::streamoff(mStream->GetMarker() - mOrigin);
}

std::streamsize LPdfStream_sink::write(const char* inBuffer, std::streamsize inCount) {
    int64_t count = inCount;
    mStream->Write(inBuffer, count);
    return std::streamsize(count);
}

std::streamsize FMStorage_source::read(char* outBuffer, std::streamsize inCount) {
    const int64_t size = int64_t(mStorage->GetSize());
    if (mPosition >= size || inCount <= 0)
        return -1;
    const uint64_t got = mStorage->CopyOut(uint64_t(mPosition), outBuffer, uint64_t(inCount));
    mPosition += int64_t(got);
    return got > 0 ? std::streamsize(got) : -1;
}

// With size 100 and position 30, +80 from the current position gives 100 and -40 gives 0; -30 from
// the end gives 70.
std::streamoff FMStorage_source::seek(std::streamoff inOffset, std::ios_base::seekdir inDirection) {
    const int64_t size = int64_t(mStorage->GetSize());
    if (inDirection == std::ios_base::beg) {
        mPosition = std::max<int64_t>(inOffset, 0);
    } else if (inDirection == std::ios_base::cur) {
        // Clamped before adding, so that no offset can overflow.
        if (inOffset >= 0)
            mPosition = inOffset > size - mPosition ? size : mPosition + inOffset;
        else
            mPosition = inOffset <= -mPosition ? 0 : mPosition + inOffset;
    } else if (inDirection == std::ios_base::end) {
        mPosition = inOffset >= 0 ? size : (inOffset <= -size ? 0 : size + inOffset);
    }
    // Bounds a seek from the start, which is only kept from going below 0 above.
    mPosition = std::min(mPosition, size);
    return std::streamoff(mPosition);
}
