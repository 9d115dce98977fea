/*
 * Stores bytes in memory up to kChunkSize and beyond that in a temporary file seen through one
 * movable window, held in mData. SetSize makes the switch through SpillToFile, and mFile tells
 * which of the two states holds. In the file state all access goes through WindowAccess, which
 * writes the old window back before it loads the new one. mHighWater marks the end of the bytes
 * stored so far and limits what is written back or loaded.
 */
#include "IO/Storage/FMFileStorage.h"

#include "Base/UPdfDebugging.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// Largest file position the system calls take.
constexpr uint64_t kMaxFileOffset = uint64_t(std::numeric_limits<off_t>::max());

} // namespace

FMFileStorage::FMFileStorage() = default;

FMFileStorage::~FMFileStorage() {
    if (mFile >= 0)
        ::close(mFile);
    // The file was unlinked when it was opened; remove a name that is still
    // there (a system that could not unlink an open file).
    if (mTempFile.is_valid() && mTempFile.exists())
        mTempFile.remove();
}

// mFailed is set before the error is raised, so HasFailed tells of it even when an exception
// leaves here. Callers also handle a return from this call. An inError of 0 stands for a read that
// met the end of the file.
void FMFileStorage::Fail(const char* inWhat, int inError) {
    mFailed = true;
    const std::string reason =
        inError != 0 ? tsu::file::error_text(inError) : "unexpected end of file";
    TS_LOG_ERROR("FMFileStorage") << "Temporary file " << inWhat << " failed: " << reason;
    UPdfDebugging::ThrowFmtMsg(
        ustring::format("Temporary file %s failed: %s", inWhat, reason.c_str()));
}

bool FMFileStorage::WriteFile(uint64_t inOffset, const uint8_t* inBytes, uint64_t inLength) {
    // inLength is tested first so that the subtraction cannot wrap around.
    if (inLength > kMaxFileOffset || inOffset > kMaxFileOffset - inLength) {
        Fail("write", EFBIG);
        return false;
    }
    uint64_t done = 0;
    // pwrite may store only part of the range or be interrupted, so the loop goes on from what is
    // done. A result of 0 sets no errno and is reported as a full disk, which also keeps the loop
    // from running forever.
    while (done < inLength) {
        const ssize_t written =
            ::pwrite(mFile, inBytes + done, size_t(inLength - done), off_t(inOffset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            Fail("write", written < 0 ? errno : ENOSPC);
            return false;
        }
        done += uint64_t(written);
    }
    return true;
}

bool FMFileStorage::ReadFile(uint64_t inOffset, uint8_t* outBytes, uint64_t inLength) {
    if (inLength > kMaxFileOffset || inOffset > kMaxFileOffset - inLength) {
        Fail("read", EFBIG);
        return false;
    }
    uint64_t done = 0;
    while (done < inLength) {
        const ssize_t got =
            ::pread(mFile, outBytes + done, size_t(inLength - done), off_t(inOffset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The range lies below the high-water mark: the file holds it.
            Fail("read", got < 0 ? errno : 0);
            return false;
        }
        done += uint64_t(got);
    }
    return true;
}

// Moves the bytes from memory to a new temporary file. Until this succeeds or mNoFile is set,
// SetSize lets mSize reach at most kChunkSize, so the data fits the new window.
bool FMFileStorage::SpillToFile() {
    UFileSpecCore file = UFileSpecCore::from_folder_id(UFileSpecCore::kTemporaryFolder);
    int fd = -1;
    if (file.is_valid() && file.make_unique_child("", ""))
        fd = file.open_temporary();
    if (fd < 0) {
        // open_temporary has logged why; the bytes stay in memory.
        TS_LOG_ERROR("FMFileStorage::SetSize") << "no temporary file, data kept in memory";
        // Keeps later SetSize calls from trying again.
        mNoFile = true;
        return false;
    }
    mFile = fd;
    mTempFile = file;
    // From here on mCapacity counts the file's length, not a memory buffer. SetSize extends the
    // file right after this returns.
    mCapacity = mSize;
    std::unique_ptr<uint8_t[]> window(new uint8_t[size_t(kChunkSize)]);
    mWindowSize = kChunkSize;
    if (mSize > 0) {
        std::memcpy(window.get(), mData.get(), size_t(mSize));
        mWindowOffset = 0;
        // The high-water mark is not kept up while the data is in memory, so it starts here at the
        // full size.
        mHighWater = std::max(mHighWater, mSize);
        mData = std::move(window);
        WriteFile(0, mData.get(), mSize);
    } else {
        mData = std::move(window);
    }
    return true;
}

void FMFileStorage::ShrinkToFit() {
    if (mFile < 0)
        FMStorage::ShrinkToFit();
}

void FMFileStorage::SetSize(uint64_t inSize) {
    if (mFile < 0) {
        if (inSize <= kChunkSize || mNoFile || !SpillToFile()) {
            GrowInMemory(inSize);
            return;
        }
    }
    if (inSize > mCapacity) {
        // Doubling keeps the number of ftruncate calls low: growing from 4 MB to 5 MB extends the
        // file to 8 MB. The first test keeps the doubling from passing kMaxFileOffset. A smaller
        // inSize changes mSize only, and the file keeps its length.
        uint64_t capacity =
            std::max(mCapacity > kMaxFileOffset / 2 ? kMaxFileOffset : mCapacity * 2, inSize);
        mCapacity = capacity;
        if (capacity > kMaxFileOffset) {
            Fail("extension", EFBIG);
        } else {
            int result;
            do {
                result = ::ftruncate(mFile, off_t(capacity));
            } while (result != 0 && errno == EINTR);
            if (result != 0)
                Fail("extension", errno);
        }
    }
    mSize = inSize;
}

// The returned pointer holds only until the next access that moves the window, whether a read or a
// write. The window starts exactly at inOffset after a move, so going forward in small steps moves
// it rarely.
uint8_t* FMFileStorage::WindowAccess(uint64_t inOffset, uint64_t inLength) {
    // Compares by subtraction so that large offsets cannot overflow. With a 4 MB window at 0, 20
    // bytes at 4 MB - 10 fail the last test, and the window moves.
    const bool inside = inLength <= mWindowSize && inOffset >= mWindowOffset &&
                        inOffset - mWindowOffset <= mWindowSize - inLength;
    if (!inside) {
        // The old window must go out before its buffer is replaced or reloaded. No record is kept
        // of changes, so it is written back even when it was only read.
        if (mWindowOffset < mHighWater)
            WriteFile(mWindowOffset, mData.get(),
                      std::min(mWindowSize, mHighWater - mWindowOffset));
        if (inLength > mWindowSize) {
            // One access larger than the window: a window that covers it.
            mData.reset(new uint8_t[size_t(inLength)]);
            mWindowSize = inLength;
        }
        mWindowOffset = inOffset;
        if (inOffset < mHighWater)
            ReadFile(inOffset, mData.get(), std::min(mWindowSize, mHighWater - inOffset));
    }
    return mData.get() + (inOffset - mWindowOffset);
}

uint8_t* FMFileStorage::WritePtr(uint64_t inOffset, uint64_t inLength) {
    if (mFile < 0)
        return FMStorage::WritePtr(inOffset, inLength);
    if (!CheckRange(inOffset, inLength, "FMFileStorage::WritePtr"))
        return nullptr;
    uint8_t* result = WindowAccess(inOffset, inLength);
    // Raised only after the window has moved: done earlier, the write-back and the load would take
    // in bytes not stored yet. The caller must fill the whole range, as all of it now counts as
    // stored.
    mHighWater = std::max(mHighWater, inOffset + inLength);
    return result;
}

const uint8_t* FMFileStorage::ReadPtr(uint64_t inOffset, uint64_t inLength) {
    if (mFile < 0)
        return FMStorage::ReadPtr(inOffset, inLength);
    if (!CheckRange(inOffset, inLength, "FMFileStorage::ReadPtr"))
        return nullptr;
    return WindowAccess(inOffset, inLength);
}

void FMFileStorage::Write(uint64_t inOffset, const void* inBytes, uint64_t inLength) {
    if (inLength == 0)
        return;
    if (inLength > std::numeric_limits<uint64_t>::max() - inOffset) {
        UPdfDebugging::AssertFailed(kPdfErrRange, "Storage access beyond its size",
                                    "FMFileStorage::Write", __FILE__, __LINE__);
        return;
    }
    if (inOffset + inLength > mSize)
        SetSize(inOffset + inLength);
    // Tested after SetSize, which may just have moved the data to the file.
    if (mFile < 0) {
        std::memcpy(mData.get() + inOffset, inBytes, size_t(inLength));
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(inBytes);
    uint64_t done = 0;
    while (done < inLength) {
        // Pieces of at most kChunkSize fit the window without enlarging it: 10 MB go as 4, 4 and
        // 2. inBytes must not point into this storage's own window, which moves along the way.
        const uint64_t count = std::min(kChunkSize, inLength - done);
        std::memcpy(WindowAccess(inOffset + done, count), bytes + done, size_t(count));
        mHighWater = std::max(mHighWater, inOffset + done + count);
        done += count;
    }
}

std::unique_ptr<FMStorage> FMFileStorage::Clone() {
    auto copy = std::make_unique<FMFileStorage>();
    // Sizing the copy first lets it go to its own file at once and extend it only once. Each
    // storage has its own window, so the pointer from ReadPtr stays good while the copy writes.
    copy->SetSize(mSize);
    for (uint64_t offset = 0; offset < mSize; offset += kChunkSize) {
        const uint64_t count = std::min(kChunkSize, mSize - offset);
        copy->Write(offset, ReadPtr(offset, count), count);
    }
    return copy;
}
