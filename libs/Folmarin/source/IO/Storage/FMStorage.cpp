/*
 * Holds the in-memory block and the range checks its accessors share. WritePtr and ReadPtr pass
 * through CheckRange, while Write and SetSize change the size through GrowInMemory, the one place
 * that enlarges the buffer. In a plain storage mSize never exceeds mCapacity. Append and CopyOut
 * go through the virtual Write and ReadPtr, so a derived class that overrides those is served by
 * the same loops.
 */
#include "IO/Storage/FMStorage.h"

#include "Base/UPdfDebugging.h"

#include <algorithm>
#include <cstring>
#include <limits>

FMStorage::FMStorage() = default;
FMStorage::~FMStorage() = default;

std::unique_ptr<FMStorage> FMStorage::Clone() {
    auto copy = std::make_unique<FMStorage>();
    if (mSize > 0)
        copy->Write(0, mData.get(), mSize);
    return copy;
}

bool FMStorage::CheckRange(uint64_t inOffset, uint64_t inLength, const char* inFunction) {
    // Subtracting first keeps inOffset + inLength from wrapping around and passing as a small
    // value; a range that ends exactly at mSize is accepted.
    if (inLength <= std::numeric_limits<uint64_t>::max() - inOffset && inOffset + inLength <= mSize)
        return true;
    UPdfDebugging::AssertFailed(kPdfErrRange, "Storage access beyond its size", inFunction,
                                __FILE__, __LINE__);
    // Only logged: make the range valid so that the caller's pointer is sound.
    if (inLength > std::numeric_limits<uint64_t>::max() - inOffset)
        return false;
    SetSize(inOffset + inLength);
    return true;
}

void FMStorage::GrowInMemory(uint64_t inSize) {
    if (inSize > mCapacity) {
        // The larger of the doubled capacity and the request: with 8 bytes held, asking for 9
        // gives 16 and asking for 100 gives 100.
        uint64_t capacity = std::max(mCapacity > std::numeric_limits<uint64_t>::max() / 2
                                         ? std::numeric_limits<uint64_t>::max()
                                         : mCapacity * 2,
                                     inSize);
        if (capacity > std::numeric_limits<size_t>::max())
            throw std::bad_alloc();
        // Allocated before mData is replaced, so a failed allocation leaves the old bytes, size
        // and capacity as they were.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(capacity)]);
        if (mSize > 0)
            std::memcpy(buffer.get(), mData.get(), size_t(mSize));
        mData = std::move(buffer);
        mCapacity = capacity;
    }
    mSize = inSize;
}

uint8_t* FMStorage::WritePtr(uint64_t inOffset, uint64_t inLength) {
    if (!CheckRange(inOffset, inLength, "FMStorage::WritePtr"))
        return nullptr;
    return mData.get() + inOffset;
}

const uint8_t* FMStorage::ReadPtr(uint64_t inOffset, uint64_t inLength) {
    if (!CheckRange(inOffset, inLength, "FMStorage::ReadPtr"))
        return nullptr;
    return mData.get() + inOffset;
}

void FMStorage::ShrinkToFit() {
    if (mCapacity <= mSize)
        return;
    std::unique_ptr<uint8_t[]> buffer;
    if (mSize > 0) {
        buffer.reset(new uint8_t[size_t(mSize)]);
        std::memcpy(buffer.get(), mData.get(), size_t(mSize));
    }
    mData = std::move(buffer);
    mCapacity = mSize;
}

void FMStorage::SetSize(uint64_t inSize) {
    GrowInMemory(inSize);
}

void FMStorage::Write(uint64_t inOffset, const void* inBytes, uint64_t inLength) {
    if (inLength == 0)
        return;
    if (inLength > std::numeric_limits<uint64_t>::max() - inOffset) {
        UPdfDebugging::AssertFailed(kPdfErrRange, "Storage access beyond its size",
                                    "FMStorage::Write", __FILE__, __LINE__);
        return;
    }
    // An offset past the end leaves a gap of undefined bytes. Growth may free the old buffer, so
    // inBytes must not point into this storage.
    if (inOffset + inLength > mSize)
        SetSize(inOffset + inLength);
    std::memcpy(mData.get() + inOffset, inBytes, size_t(inLength));
}

void FMStorage::Append(const void* inBytes, uint64_t inLength) {
    const auto* bytes = static_cast<const uint8_t*>(inBytes);
    uint64_t done = 0;
    while (done < inLength) {
        const uint64_t count = std::min(kChunkSize, inLength - done);
        // Write moves mSize on, so the next piece lands right behind this one: 10 MiB goes as 4, 4
        // and 2 MiB.
        Write(mSize, bytes + done, count);
        done += count;
    }
}

uint64_t FMStorage::CopyOut(uint64_t inOffset, void* outDest, uint64_t inLength) {
    if (inOffset >= mSize)
        return 0;
    const uint64_t total = std::min(inLength, mSize - inOffset);
    auto* dest = static_cast<uint8_t*>(outDest);
    uint64_t done = 0;
    while (done < total) {
        const uint64_t count = std::min(kChunkSize, total - done);
        const uint8_t* src = ReadPtr(inOffset + done, count);
        // A null pointer ends the copy early; the result then counts only the bytes delivered so
        // far.
        if (src == nullptr)
            break;
        std::memcpy(dest + done, src, size_t(count));
        done += count;
    }
    return done;
}
