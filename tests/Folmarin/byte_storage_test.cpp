// Byte storage: growth in memory, the spill of the file-backed storage to its
// temporary file, the window over the file, clones, and the checks of the
// temporary file's operations.
#include "Base/LPdfException.h"
#include "IO/Storage/FMFileStorage.h"
#include "IO/Storage/FMStorage.h"
#include "utils/file/UFileSpecCore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr uint64_t kMB4 = FMStorage::kChunkSize;

// A recognisable byte for every offset (not periodic in 4 MB windows).
uint8_t PatternAt(uint64_t inOffset) {
    return uint8_t((inOffset * 7 + inOffset / 65521) & 0xFF);
}

void FillPattern(FMStorage& ioStorage, uint64_t inFrom, uint64_t inTo) {
    std::vector<uint8_t> chunk;
    for (uint64_t offset = inFrom; offset < inTo;) {
        const uint64_t count = std::min<uint64_t>(kMB4, inTo - offset);
        chunk.resize(count);
        for (uint64_t i = 0; i < count; ++i)
            chunk[i] = PatternAt(offset + i);
        ioStorage.Write(offset, chunk.data(), count);
        offset += count;
    }
}

// Offset of the first byte that differs from the pattern, or -1.
int64_t FirstMismatch(FMStorage& ioStorage, uint64_t inFrom, uint64_t inTo, uint64_t inStep) {
    for (uint64_t offset = inFrom; offset < inTo;) {
        const uint64_t count = std::min(inStep, inTo - offset);
        const uint8_t* bytes = ioStorage.ReadPtr(offset, count);
        for (uint64_t i = 0; i < count; ++i)
            if (bytes[i] != PatternAt(offset + i))
                return int64_t(offset + i);
        offset += count;
    }
    return -1;
}

TEST(ByteStorage, MemoryGrowthDoublesAndShrinkKeepsCapacity) {
    FMStorage storage;
    EXPECT_EQ(storage.GetSize(), 0u);
    storage.Write(0, "abc", 3);
    EXPECT_EQ(storage.GetSize(), 3u);
    EXPECT_EQ(storage.GetCapacity(), 3u);
    storage.Write(10, "xy", 2); // past the end: size is exactly offset + length
    EXPECT_EQ(storage.GetSize(), 12u);
    EXPECT_EQ(storage.GetCapacity(), 12u); // larger of 2 * 3 and 12
    storage.SetSize(13);
    EXPECT_EQ(storage.GetCapacity(), 24u);
    EXPECT_EQ(std::memcmp(storage.ReadPtr(0, 3), "abc", 3), 0);
    EXPECT_EQ(std::memcmp(storage.ReadPtr(10, 2), "xy", 2), 0);

    storage.SetSize(1);
    EXPECT_EQ(storage.GetCapacity(), 24u);
    storage.SetSize(20);
    EXPECT_EQ(storage.GetCapacity(), 24u);
    EXPECT_EQ(*storage.ReadPtr(0, 1), 'a');

    auto clone = storage.Clone();
    EXPECT_EQ(clone->GetSize(), 20u);
    EXPECT_EQ(clone->GetCapacity(), 20u);
    EXPECT_EQ(*clone->ReadPtr(0, 1), 'a');
    *clone->WritePtr(0, 1) = 'z'; // the clone has its own bytes
    EXPECT_EQ(*storage.ReadPtr(0, 1), 'a');

    FMStorage empty;
    EXPECT_EQ(empty.Clone()->GetSize(), 0u);

    // Shrinking to fit gives the slack back and keeps the bytes.
    storage.ShrinkToFit();
    EXPECT_EQ(storage.GetCapacity(), 20u);
    EXPECT_EQ(*storage.ReadPtr(0, 1), 'a');
    storage.SetSize(0);
    storage.ShrinkToFit();
    EXPECT_EQ(storage.GetCapacity(), 0u);
}

TEST(ByteStorage, AccessBeyondTheSizeFailsAndGrowsWhenOnlyLogged) {
    FMStorage storage;
    storage.SetSize(4);
    try {
        storage.ReadPtr(2, 5);
        ADD_FAILURE() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.code(), kPdfErrRange);
    }
    {
        StPdfThrowRefused refuse;
        uint8_t* bytes = storage.WritePtr(2, 5);
        ASSERT_NE(bytes, nullptr);
        std::memset(bytes, 1, 5); // the range is valid memory
        EXPECT_EQ(storage.GetSize(), 7u);
    }
}

TEST(ByteStorage, FileStorageStaysInMemoryUpTo4MBThenSpills) {
    FMFileStorage storage;
    FillPattern(storage, 0, kMB4);
    EXPECT_FALSE(storage.IsFileBacked());
    EXPECT_EQ(storage.GetSize(), kMB4);

    storage.SetSize(kMB4 + 1);
    ASSERT_TRUE(storage.IsFileBacked());
    EXPECT_EQ(storage.GetCapacity(), 2 * kMB4); // the file's length
    EXPECT_EQ(storage.GetHighWater(), kMB4);    // the old bytes went to the file
    EXPECT_EQ(storage.GetWindowOffset(), 0u);

    // The temporary file lies in the process's temporary folder.
    const UFileSpecCore folder = UFileSpecCore::from_folder_id(UFileSpecCore::kTemporaryFolder);
    EXPECT_EQ(storage.GetTempFile().path_text().str().rfind(folder.path_text().str(), 0), 0u)
        << storage.GetTempFile().path_text().str();
    EXPECT_EQ(FirstMismatch(storage, 0, kMB4, 65536), -1);
}

TEST(ByteStorage, FileStorageStraightTo10MBWritesNothingYet) {
    FMFileStorage storage;
    storage.SetSize(10 << 20);
    ASSERT_TRUE(storage.IsFileBacked());
    EXPECT_EQ(storage.GetCapacity(), uint64_t(10 << 20));
    EXPECT_EQ(storage.GetHighWater(), 0u);
    storage.SetSize(1);
    storage.SetSize(12 << 20); // shrinking kept the file length
    EXPECT_EQ(storage.GetCapacity(), uint64_t(20 << 20));
    EXPECT_TRUE(storage.IsFileBacked()); // never returns to memory
}

TEST(ByteStorage, LargeDataSurvivesWindowMovesInEveryDirection) {
    FMFileStorage storage;
    const uint64_t size = 3 * kMB4 + 12345;
    FillPattern(storage, 0, size);
    ASSERT_TRUE(storage.IsFileBacked());
    EXPECT_EQ(storage.GetSize(), size);

    // Forward in odd steps, then backward, then ranges that straddle.
    EXPECT_EQ(FirstMismatch(storage, 0, size, 1000003), -1);
    for (uint64_t offset = size; offset > 4096;) {
        offset -= std::min<uint64_t>(offset, 3 * 1048576 + 17);
        EXPECT_EQ(FirstMismatch(storage, offset, std::min(offset + 4096, size), 4096), -1);
    }
    const uint64_t straddle = storage.GetWindowOffset() + kMB4 - 10;
    ASSERT_LT(straddle + 100, size);
    EXPECT_EQ(FirstMismatch(storage, straddle, straddle + 100, 100), -1);
    EXPECT_EQ(storage.GetWindowOffset(), straddle); // the window starts at the range

    // Overwrite in the middle through WritePtr, move away, come back.
    uint8_t* bytes = storage.WritePtr(kMB4 + 5, 3);
    std::memcpy(bytes, "XYZ", 3);
    storage.ReadPtr(0, 16);
    storage.ReadPtr(size - 16, 16);
    EXPECT_EQ(std::memcmp(storage.ReadPtr(kMB4 + 5, 3), "XYZ", 3), 0);
    EXPECT_FALSE(storage.HasFailed());
}

TEST(ByteStorage, FileStorageCloneHasItsOwnFile) {
    FMFileStorage storage;
    const uint64_t size = 9 << 20;
    FillPattern(storage, 0, size);
    auto clone = storage.Clone();
    auto* fileClone = dynamic_cast<FMFileStorage*>(clone.get());
    ASSERT_NE(fileClone, nullptr);
    ASSERT_TRUE(fileClone->IsFileBacked());
    EXPECT_NE(fileClone->GetTempFile().path_text().str(), storage.GetTempFile().path_text().str());
    EXPECT_EQ(clone->GetSize(), size);
    EXPECT_EQ(FirstMismatch(*clone, 0, size, kMB4), -1);
    clone->Write(0, "Q", 1);
    EXPECT_EQ(*storage.ReadPtr(0, 1), PatternAt(0));

    FMFileStorage small;
    small.Write(0, "abc", 3);
    auto smallClone = small.Clone();
    EXPECT_FALSE(dynamic_cast<FMFileStorage&>(*smallClone).IsFileBacked());
    EXPECT_EQ(std::memcmp(smallClone->ReadPtr(0, 3), "abc", 3), 0);
}

TEST(ByteStorage, DestroyingRemovesTheTemporaryFile) {
    UFileSpecCore path;
    {
        FMFileStorage storage;
        storage.SetSize(5 << 20);
        path = storage.GetTempFile();
        ASSERT_TRUE(path.is_valid());
    }
    EXPECT_FALSE(path.exists());
}

// A file size limit makes the extension of the temporary file fail: the
// failure is reported, not ignored.
TEST(ByteStorage, FailedFileOperationsAreReported) {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = old;
    low.rlim_cur = 6 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);

    std::string failure;
    FMFileStorage storage;
    try {
        storage.SetSize(16 << 20);
    } catch (const LPdfException& e) {
        failure = e.what();
    }
    bool loggedOnlyFailed = false;
    {
        FMFileStorage other;
        StPdfThrowRefused refuse;
        other.SetSize(5 << 20); // within the limit
        FillPattern(other, 0, 5 << 20);
        other.Write((7 << 20) - 4, "tail", 4); // beyond it: extending the file fails
        other.ReadPtr(0, 16);
        loggedOnlyFailed = other.HasFailed();
    }

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(failure.find("Temporary file extension failed"), std::string::npos) << failure;
    EXPECT_TRUE(storage.HasFailed());
    EXPECT_TRUE(loggedOnlyFailed);
}

} // namespace
