/*
 * Presents a range of a PdfByteSource as storage without copying it until something wants to
 * change it. While mSource is set, ReadPtr loads the asked bytes into mWindow; WritePtr, SetSize
 * and Write first call Materialize, which copies the range into memory and clears mSource. After
 * that the base class does the work.
 */
#include "IO/Storage/FMRangeStorage.h"

#include "IO/Storage/PdfByteSource.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads inCount bytes at inOffset; bytes the source no longer has (a file
// cut short since it was opened) read as zeros.
void ReadRange(PdfByteSource& ioSource, int64_t inOffset, uint8_t* outDest, uint64_t inCount) {
    const int64_t got = ioSource.ReadAt(inOffset, outDest, int64_t(inCount));
    // A negative result counts as nothing read, so the whole range becomes zeros.
    const uint64_t valid = got > 0 ? uint64_t(got) : 0;
    if (valid < inCount)
        std::memset(outDest + valid, 0, size_t(inCount - valid));
}

} // namespace

FMRangeStorage::FMRangeStorage(std::shared_ptr<PdfByteSource> inSource, int64_t inOffset,
                               uint64_t inLength)
    : mSource(std::move(inSource)), mOffset(std::max<int64_t>(inOffset, 0)) {
    // Cuts the range to what the source has: of 1000 bytes, offset 900 and length 500 leave 100,
    // and offset 1200 leaves 0. mSource is asked because inSource has been moved from.
    const int64_t available = mSource != nullptr ? mSource->GetSize() - mOffset : 0;
    mSize = std::min<uint64_t>(inLength, uint64_t(std::max<int64_t>(available, 0)));
}

FMRangeStorage::~FMRangeStorage() = default;

std::unique_ptr<FMStorage> FMRangeStorage::Clone() {
    if (mSource == nullptr)
        return FMStorage::Clone();
    // The copy shares the source, so no bytes are read.
    return std::make_unique<FMRangeStorage>(mSource, mOffset, mSize);
}

uint8_t* FMRangeStorage::WritePtr(uint64_t inOffset, uint64_t inLength) {
    Materialize();
    return FMStorage::WritePtr(inOffset, inLength);
}

const uint8_t* FMRangeStorage::ReadPtr(uint64_t inOffset, uint64_t inLength) {
    if (mSource == nullptr)
        return FMStorage::ReadPtr(inOffset, inLength);
    if (!CheckRange(inOffset, inLength, "FMStorage::ReadPtr"))
        return nullptr;
    if (mSource == nullptr) // the range check grew (and so copied) the data
        return FMStorage::ReadPtr(inOffset, inLength);
    // Each read reuses mWindow, so an earlier pointer ends with the next call. At least one byte
    // is kept so that an empty read still returns a non-null pointer.
    mWindow.resize(std::max<uint64_t>(inLength, 1));
    ReadRange(*mSource, mOffset + int64_t(inOffset), mWindow.data(), inLength);
    return mWindow.data();
}

void FMRangeStorage::SetSize(uint64_t inSize) {
    Materialize();
    FMStorage::SetSize(inSize);
}

void FMRangeStorage::Write(uint64_t inOffset, const void* inBytes, uint64_t inLength) {
    Materialize();
    FMStorage::Write(inOffset, inBytes, inLength);
}

void FMRangeStorage::ShrinkToFit() {
    if (mSource == nullptr) {
        FMStorage::ShrinkToFit();
        return;
    }
    std::vector<uint8_t>().swap(mWindow);
}

void FMRangeStorage::Materialize() {
    if (mSource == nullptr)
        return;
    // Clearing mSource first sends later calls to the base class, while the local pointer keeps
    // the source alive for the copy.
    const std::shared_ptr<PdfByteSource> source = std::move(mSource);
    const uint64_t size = mSize;
    // There is nothing in memory yet for GrowInMemory to keep.
    mSize = 0;
    GrowInMemory(size);
    for (uint64_t done = 0; done < size;) {
        const uint64_t count = std::min(kChunkSize, size - done);
        ReadRange(*source, mOffset + int64_t(done), mData.get() + done, count);
        done += count;
    }
    std::vector<uint8_t>().swap(mWindow);
}

// Moves the view to another source. The bytes are not compared, so the caller must know they are
// the same there. The call does nothing once the data is in memory or when the new range is too
// short: 100 bytes at offset 950 of 1000 are refused.
void FMRangeStorage::Rebase(std::shared_ptr<PdfByteSource> inSource, int64_t inOffset) {
    if (mSource == nullptr || inSource == nullptr || inOffset < 0 ||
        inSource->GetSize() - inOffset < int64_t(mSize))
        return;
    mSource = std::move(inSource);
    mOffset = inOffset;
    std::vector<uint8_t>().swap(mWindow);
}
