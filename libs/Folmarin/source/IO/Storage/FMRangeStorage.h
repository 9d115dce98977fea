// FMRangeStorage: stream data that still lies in the document's file. It
// keeps only the source, the offset and the length; reads fetch the bytes
// asked for into a window, and the first change copies the whole range into
// memory, after which it behaves as FMStorage. So a document holds no copy
// of the stream data it has not changed, and a save copies that data from
// the file it was read from.
#pragma once

#include "IO/Storage/FMStorage.h"

#include <cstdint>
#include <memory>
#include <vector>

class PdfByteSource;

class FMRangeStorage : public FMStorage {
  public:
    // inLength bytes at inOffset of inSource (clipped to the source's size).
    FMRangeStorage(std::shared_ptr<PdfByteSource> inSource, int64_t inOffset, uint64_t inLength);
    ~FMRangeStorage() override;

    std::unique_ptr<FMStorage> Clone() override;
    uint8_t* WritePtr(uint64_t inOffset, uint64_t inLength) override;
    const uint8_t* ReadPtr(uint64_t inOffset, uint64_t inLength) override;
    void SetSize(uint64_t inSize) override;
    void Write(uint64_t inOffset, const void* inBytes, uint64_t inLength) override;
    // Still in the file: lets the read window go.
    void ShrinkToFit() override;

    // The same bytes now lie at inOffset of inSource (a save wrote them
    // there); the old source is let go.
    void Rebase(std::shared_ptr<PdfByteSource> inSource, int64_t inOffset);
    // True once a change copied the range into memory.
    bool IsInMemory() const { return mSource == nullptr; }

  private:
    // Copies the range into memory; from then on this is a plain storage.
    void Materialize();

    std::shared_ptr<PdfByteSource> mSource;
    int64_t mOffset = 0;
    std::vector<uint8_t> mWindow;
};
