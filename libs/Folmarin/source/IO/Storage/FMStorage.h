// FMStorage: a growable, random-access block of bytes addressed by 64-bit
// offsets, kept in one heap buffer. Capacity grows by doubling; shrinking
// never frees memory.
//
// Users set the size first and then reach the bytes through WritePtr,
// ReadPtr and Write; no single access should cover more than kChunkSize
// bytes (larger transfers are split into chunks).
#pragma once

#include <cstdint>
#include <memory>

class FMStorage {
  public:
    // Largest single access, and the spill threshold of FMFileStorage.
    static constexpr uint64_t kChunkSize = 0x400000;

    FMStorage();
    FMStorage(const FMStorage&) = delete;
    FMStorage& operator=(const FMStorage&) = delete;
    virtual ~FMStorage();

    // A new storage of the same class with the same size and bytes.
    virtual std::unique_ptr<FMStorage> Clone();
    // Pointer to inLength bytes at inOffset, valid until the next access or
    // size change of this storage. A range beyond the size fails ('pRng');
    // when the failure is only logged, the storage grows to cover the range.
    virtual uint8_t* WritePtr(uint64_t inOffset, uint64_t inLength);
    virtual const uint8_t* ReadPtr(uint64_t inOffset, uint64_t inLength);
    // Sets the size, growing the capacity when needed; new bytes are
    // undefined.
    virtual void SetSize(uint64_t inSize);
    // Copies inLength bytes to inOffset, growing the size first when needed.
    virtual void Write(uint64_t inOffset, const void* inBytes, uint64_t inLength);

    // Gives back the capacity beyond the size (data built up piece by piece
    // would otherwise keep up to twice its size, and a small stream a whole
    // piece).
    virtual void ShrinkToFit();
    uint64_t GetSize() const { return mSize; }
    uint64_t GetCapacity() const { return mCapacity; }

    // Appends inLength bytes at the end, in chunks.
    void Append(const void* inBytes, uint64_t inLength);
    // Copies up to inLength bytes from inOffset (clipped to the size) into
    // outDest, in chunks; answers the count copied.
    uint64_t CopyOut(uint64_t inOffset, void* outDest, uint64_t inLength);

  protected:
    // Growth by doubling in memory.
    void GrowInMemory(uint64_t inSize);
    // Checks that [inOffset, inOffset + inLength) lies within the size;
    // on a logged failure grows the size so that the range is valid.
    bool CheckRange(uint64_t inOffset, uint64_t inLength, const char* inFunction);

    std::unique_ptr<uint8_t[]> mData;
    uint64_t mSize = 0;
    uint64_t mCapacity = 0;
};
