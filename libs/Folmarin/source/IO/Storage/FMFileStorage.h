// FMFileStorage: an FMStorage that keeps its bytes in memory while it is
// small and, when it grows past kChunkSize (4 MB), moves them into a
// temporary file in the process's temporary folder. From then on it keeps a
// window of the file in memory, so very large stream data never has to fit in
// memory. Every read, write, positioning and extension of the file is checked;
// a failure raises a library error ('erro') and marks the storage failed.
// When the temporary file cannot be made at all, the storage stays in memory.
#pragma once

#include "IO/Storage/FMStorage.h"
#include "utils/file/UFileSpecCore.h"

class FMFileStorage : public FMStorage {
  public:
    FMFileStorage();
    ~FMFileStorage() override;

    std::unique_ptr<FMStorage> Clone() override;
    uint8_t* WritePtr(uint64_t inOffset, uint64_t inLength) override;
    const uint8_t* ReadPtr(uint64_t inOffset, uint64_t inLength) override;
    void SetSize(uint64_t inSize) override;
    // Only data still in memory shrinks; a temporary file keeps its window.
    void ShrinkToFit() override;
    void Write(uint64_t inOffset, const void* inBytes, uint64_t inLength) override;

    bool IsFileBacked() const { return mFile >= 0; }
    const UFileSpecCore& GetTempFile() const { return mTempFile; }
    uint64_t GetWindowOffset() const { return mWindowOffset; }
    uint64_t GetHighWater() const { return mHighWater; }
    // True once an operation on the temporary file failed.
    bool HasFailed() const { return mFailed; }

  private:
    bool SpillToFile();
    // The window positioned over [inOffset, inOffset + inLength).
    uint8_t* WindowAccess(uint64_t inOffset, uint64_t inLength);
    bool WriteFile(uint64_t inOffset, const uint8_t* inBytes, uint64_t inLength);
    bool ReadFile(uint64_t inOffset, uint8_t* outBytes, uint64_t inLength);
    void Fail(const char* inWhat, int inError);

    int mFile = -1;
    UFileSpecCore mTempFile;
    uint64_t mWindowOffset = 0;
    uint64_t mHighWater = 0;
    // Bytes in the window buffer: kChunkSize, more only when one access asks
    // for more.
    uint64_t mWindowSize = 0;
    bool mFailed = false;
    // The temporary file could not be made: the storage stays in memory.
    bool mNoFile = false;
};
