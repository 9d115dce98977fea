// Position, raw access, typed reads, copying and devices of the parsed-content
// cache. The element records are in FMStreamCacheElements.cpp.
#include "Gfx/Gfx_Core/FMStreamCache.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElementTypes.h"
#include "IO/LPdfStream.h"
#include "IO/Storage/FMStorage.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace {

// Bytes copied per block by CopyToStream.
constexpr int64_t kCopyBlock = 4096;

} // namespace

// The document pointer is held raw and is not owned. The storage is created here, so the other
// methods use mStorage without a null check.
FMStreamCache::FMStreamCache(LPdfDocServices* inDoc)
    : mDoc(inDoc), mStorage(std::make_unique<FMStorage>()) {}

// Defined here because the header only forward-declares FMStorage, and unique_ptr needs the
// complete type to delete it.
FMStreamCache::~FMStreamCache() = default;

// ---- position and size ---------------------------------------------------------------------

int64_t FMStreamCache::GetSize() const {
    return int64_t(mStorage->GetSize());
}

// Never negative, so callers can cast the result to unsigned for comparisons.
int64_t FMStreamCache::GetRemaining() const {
    const int64_t size = GetSize();
    return mPosition < size ? size - mPosition : 0;
}

// A target equal to the size is valid, since that is where appending starts. With size 100, whence
// 2 and offset -10 give 90, offset 0 gives 100, and offset 1 is refused.
void FMStreamCache::SetMarker(int64_t inOffset, int inWhence) {
    const int64_t size = GetSize();
    int64_t target = -1;
    bool overflow = false;
    switch (inWhence) {
    case 0:
        target = inOffset;
        break;
    case 1:
        // The checked addition keeps a huge offset from being undefined signed overflow; the flag
        // then sends it to the same failure as any other target out of range.
        overflow = __builtin_add_overflow(mPosition, inOffset, &target);
        break;
    case 2:
        overflow = __builtin_add_overflow(size, inOffset, &target);
        break;
    default:
        break;
    }
    if (overflow || target < 0 || target > size) {
        UPdfDebugging::AssertFailed(kPdfErrRange, "Tried to position stream after end",
                                    "FMStreamCache::SetMarker", __FILE__, __LINE__);
        return;
    }
    mPosition = target;
}

// A negative size counts as 0. Growing zeroes the range from the old size up to the target, in
// pieces of at most kChunkSize; the position does not move.
void FMStreamCache::SetSize(int64_t inSize) {
    const int64_t size = GetSize();
    const int64_t target = std::max<int64_t>(inSize, 0);
    if (target != size) {
        mStorage->SetSize(uint64_t(target));
        if (target > size) {
            // New bytes are zero rather than whatever the buffer held.
            for (int64_t at = size; at < target;) {
                const int64_t piece =
                    std::min<int64_t>(int64_t(FMStorage::kChunkSize), target - at);
                std::memset(mStorage->WritePtr(uint64_t(at), uint64_t(piece)), 0, size_t(piece));
                at += piece;
            }
        }
    }
    // Keeps the position within 0..size. Without this a write after a cut would start beyond the
    // end.
    if (mPosition > target)
        mPosition = target;
}

void FMStreamCache::Clear() {
    mPosition = 0;
    mStorage->SetSize(0);
}

// ---- raw access ------------------------------------------------------------------------------

int FMStreamCache::WriteData(const void* inBytes, int64_t& ioCount) {
    if (ioCount <= 0) {
        ioCount = 0;
        return 0;
    }
    // The position advances only after the last piece is stored, so each piece goes to mPosition +
    // done. ioCount is left as asked, and the status here is always 0.
    const auto* bytes = static_cast<const uint8_t*>(inBytes);
    int64_t done = 0;
    while (done < ioCount) {
        const int64_t piece = std::min<int64_t>(int64_t(FMStorage::kChunkSize), ioCount - done);
        mStorage->Write(uint64_t(mPosition + done), bytes + done, uint64_t(piece));
        done += piece;
    }
    mPosition += done;
    return 0;
}

void FMStreamCache::WriteBlock(const void* inBytes, uint64_t inCount) {
    // Capped before the cast: a count above INT64_MAX would turn negative, and WriteData would
    // take it as nothing to write.
    int64_t count = int64_t(std::min<uint64_t>(inCount, uint64_t(INT64_MAX)));
    const int status = WriteData(inBytes, count);
    if (status != 0)
        UPdfDebugging::ThrowStatus(status, "FMStreamCache::WriteBlock", __FILE__, __LINE__);
}

int FMStreamCache::PeekData(void* outBytes, int64_t& ioCount) {
    if (ioCount <= 0) {
        ioCount = 0;
        return 0;
    }
    // With 10 bytes left, a request for 16 copies 10, sets ioCount to 10 and succeeds. Only a
    // request that finds nothing left gives -1, with ioCount set to 0.
    const int64_t count = std::min(ioCount, GetRemaining());
    ioCount = count;
    if (count == 0)
        return -1;
    mStorage->CopyOut(uint64_t(mPosition), outBytes, uint64_t(count));
    return 0;
}

int FMStreamCache::ReadData(void* outBytes, int64_t& ioCount) {
    const int status = PeekData(outBytes, ioCount);
    // Correct on failure too, because PeekData has then set ioCount to 0.
    mPosition += ioCount;
    return status;
}

// The shortened count stays local, so a caller cannot see that fewer than inCount bytes were
// filled in.
void FMStreamCache::PeekObject(void* outBytes, int64_t inCount) {
    int64_t count = inCount;
    const int status = PeekData(outBytes, count);
    if (status != 0)
        UPdfDebugging::ThrowStatus(status, "FMStreamCache::PeekObject", __FILE__, __LINE__);
}

// Tag 0 is a real record (null), so the end is reported as -1, which no byte value can equal.
int FMStreamCache::PeekTag() {
    uint8_t tag = 0;
    int64_t count = 1;
    return PeekData(&tag, count) == 0 ? int(tag) : -1;
}

// A count of zero or less succeeds even at the end of the cache. Callers that need every byte call
// CheckAvailable first, as Get and TransferBlock do.
int64_t FMStreamCache::ReadBlock(void* outBytes, int64_t inCount) {
    if (inCount <= 0)
        return 0;
    int64_t count = inCount;
    const int status = ReadData(outBytes, count);
    if (status != 0)
        UPdfDebugging::ThrowStatus(status, "FMStreamCache::ReadBlock", __FILE__, __LINE__);
    return count;
}

// Any mode other than kTransferWrite reads. A negative count moves nothing in either direction.
void FMStreamCache::TransferBlock(void* inAddress, int64_t inCount) {
    if (mTransferMode == kTransferWrite) {
        WriteBlock(inAddress, uint64_t(std::max<int64_t>(inCount, 0)));
        return;
    }
    // A transfer must move every byte; a short read is a failed one.
    if (CheckAvailable(uint64_t(std::max<int64_t>(inCount, 0))))
        ReadBlock(inAddress, inCount);
}

bool FMStreamCache::CheckAvailable(uint64_t inCount) {
    // Compared as unsigned, so a damaged 64-bit count above INT64_MAX is still seen as too large
    // instead of becoming negative. The return of false matters only when ThrowStatus comes back.
    if (inCount <= uint64_t(GetRemaining()))
        return true;
    UPdfDebugging::ThrowStatus(-1, "FMStreamCache::ReadBlock", __FILE__, __LINE__);
    return false;
}

// Three bytes take 11 in the cache: 8 for the count and 3 for the data. With count 0 only the
// count is written and inBytes is not touched.
void FMStreamCache::PutCounted(const void* inBytes, uint64_t inCount) {
    Put<uint64_t>(inCount);
    if (inCount != 0)
        WriteBlock(inBytes, inCount);
}

void FMStreamCache::ReadCountedBytes(std::string& outBytes) {
    // The count is checked before the resize, so a damaged record cannot ask for a huge
    // allocation. If it claims 100 bytes with 10 left and the failure does not throw, outBytes
    // gets those 10.
    uint64_t count = Get<uint64_t>();
    if (!CheckAvailable(count))
        count = uint64_t(GetRemaining());
    outBytes.resize(size_t(count));
    if (count != 0)
        ReadBlock(outBytes.data(), int64_t(count));
}

std::string FMStreamCache::ReadCountedString() {
    std::string bytes;
    ReadCountedBytes(bytes);
    return bytes;
}

// ---- typed reads -----------------------------------------------------------------------------

int FMStreamCache::ReadTag() {
    uint8_t tag = 0;
    // Tested here rather than left to ReadBlock, so that the end gives -1 and not a tag of 0. The
    // typed reads raise their wrong-tag message only for tag >= 0, so the end is not reported
    // twice.
    if (GetRemaining() == 0) {
        UPdfDebugging::ThrowStatus(-1, "FMStreamCache::ReadBlock", __FILE__, __LINE__);
        return -1;
    }
    ReadBlock(&tag, 1);
    return tag;
}

// Strict: a real or boolean record is refused, unlike in ReadNumber.
int32_t FMStreamCache::ReadInt() {
    const int tag = ReadTag();
    if (tag == kPdfData_Int)
        return Get<int32_t>();
    if (tag >= 0)
        UPdfDebugging::ThrowFmtMsg(ustring::format("Not an integer (%d)", tag));
    return 0;
}

// On a wrong tag outName keeps its former content, so the result must be checked before it is
// used.
bool FMStreamCache::ReadName(std::string& outName) {
    const int tag = ReadTag();
    if (tag == kPdfData_Name) {
        ReadCountedBytes(outName);
        return true;
    }
    if (tag >= 0)
        UPdfDebugging::ThrowFmtMsg(ustring::format("Not a name (%d)", tag));
    return false;
}

// Booleans count as 1.0 or 0.0, and every int32 converts to double exactly. The value must be read
// with the width its tag states, or the next record would start at the wrong byte.
double FMStreamCache::ReadNumber() {
    const int tag = ReadTag();
    switch (tag) {
    case kPdfData_Bool:
        return Get<uint8_t>() != 0 ? 1.0 : 0.0;
    case kPdfData_Int:
        return double(Get<int32_t>());
    case kPdfData_Real:
        return Get<double>();
    default:
        break;
    }
    if (tag >= 0)
        UPdfDebugging::ThrowFmtMsg(ustring::format("Not a number type (%d)", tag));
    return 0.0;
}

// Plain and hex strings both give their stored bytes with no conversion. A caller that must tell
// them apart has to look with PeekTag first.
bool FMStreamCache::ReadString(std::string& outBytes) {
    const int tag = ReadTag();
    if (tag == kPdfData_String || tag == kPdfData_HexString) {
        ReadCountedBytes(outBytes);
        return true;
    }
    if (tag >= 0)
        UPdfDebugging::ThrowFmtMsg(ustring::format("Not a string (%d)", tag));
    return false;
}

// ---- copying out -----------------------------------------------------------------------------

template <class F>
int64_t FMStreamCache::CopyOut(int64_t inCount, int64_t inPosition, int inWhence, F&& inWrite) {
    // The position is set first because GetRemaining depends on it. It is not put back afterwards:
    // the cache ends up just after the last byte read.
    SetMarker(inPosition, inWhence);
    const int64_t wanted = inCount < 0 ? GetRemaining() : std::min(inCount, GetRemaining());
    char block[kCopyBlock];
    int64_t done = 0;
    while (done < wanted) {
        // A copy of 10000 bytes goes out as 4096, 4096 and 1808. ReadData advances before inWrite
        // runs, so if the write throws, the position is already past that block.
        int64_t count = std::min(kCopyBlock, wanted - done);
        if (ReadData(block, count) != 0 || count == 0)
            break;
        inWrite(block, count);
        done += count;
    }
    return done;
}

int64_t FMStreamCache::CopyToStream(LPdfStream& outStream, int64_t inCount, int64_t inPosition,
                                    int inWhence) {
    return CopyOut(inCount, inPosition, inWhence, [&](const char* inBytes, int64_t inLength) {
        outStream.WriteBlock(inBytes, inLength);
    });
}

int64_t FMStreamCache::CopyToStream(std::ostream& outStream, int64_t inCount, int64_t inPosition,
                                    int inWhence) {
    return CopyOut(inCount, inPosition, inWhence, [&](const char* inBytes, int64_t inLength) {
        outStream.write(inBytes, std::streamsize(inLength));
        if (!outStream)
            UPdfDebugging::ThrowStatus(-1, "FMStreamCache::CopyToStream", __FILE__, __LINE__);
    });
}

// Copies straight from the storage, starting at offset 0, so the position is neither used nor
// moved.
std::string FMStreamCache::GetBytes() const {
    std::string bytes(size_t(GetSize()), '\0');
    mStorage->CopyOut(0, bytes.data(), bytes.size());
    return bytes;
}

// ---- devices and guard -----------------------------------------------------------------------

std::streamsize FMStreamCache_sink::write(const char* inBytes, std::streamsize inCount) {
    int64_t count = inCount;
    return mCache->WriteData(inBytes, count) == 0 ? std::streamsize(count) : 0;
}

std::streamsize FMStreamCache_source::read(char* outBytes, std::streamsize inCount) {
    // The start is taken at the first read or seek, not at construction, so the cache may still be
    // positioned after the device is made.
    if (mStart < 0)
        mStart = mCache->GetMarker();
    int64_t count = inCount;
    // The status can be ignored because count is 0 whenever nothing was read, and that becomes the
    // -1 for the end.
    mCache->ReadData(outBytes, count);
    return count > 0 ? std::streamsize(count) : -1;
}

std::streamoff FMStreamCache_source::seek(std::streamoff inOffset,
                                          std::ios_base::seekdir inDirection) {
    if (mStart < 0)
        mStart = mCache->GetMarker();
    // If the first use found the marker at 20 and 5 bytes were read since, this answers 5. It is a
    // difference of markers, so moves made directly on the cache are counted as well.
    if (inDirection == std::ios_base::cur && inOffset == 0)
        return std::streamoff(mCache->GetMarker() - mStart);
    return -1;
}

// Saves an offset, not an address, so it stays valid when the storage grows. The cache is held by
// reference and must outlive the guard.
StPdfRestoreMarker::StPdfRestoreMarker(FMStreamCache& ioCache)
    : mCache(ioCache), mSaved(ioCache.GetMarker()) {}

StPdfRestoreMarker::~StPdfRestoreMarker() {
    // A cache cut below the saved position ends at its new end; either way
    // the target lies within the cache, so nothing can fail here.
    mCache.SetMarker(std::min(mSaved, mCache.GetSize()), 0);
}
