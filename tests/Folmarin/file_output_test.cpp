// The file output of a save: the bytes and positions it gives for every mix
// of small and large writes and seeks, and the buffer it holds, which grows
// with the output and stays small for a small document.
#include "IO/PdfFileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        // A case of a parameterised test is named "TEST/CASE": one folder,
        // not a folder in a folder that the tear-down would leave behind.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        mFolder = fs::temp_directory_path() /
                  ("file-output-test-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(mFolder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    UFileSpecCore Spec(const char* inName) const {
        return UFileSpecCore((mFolder / inName).string().c_str());
    }
    std::string Read(const char* inName) const {
        std::ifstream in(mFolder / inName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path mFolder;
};

// Bytes of a recognisable pattern.
std::string Pattern(size_t inCount, char inSeed) {
    std::string text(inCount, '\0');
    for (size_t i = 0; i < inCount; ++i)
        text[i] = char(inSeed + char(i % 251));
    return text;
}

// One step of a write sequence: bytes put one at a time or as a block, or a
// seek back by some bytes (the bytes after it are written again).
struct Step {
    enum Kind { kPut, kBlock, kBack } kind;
    size_t count;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

class FileOutputSequence : public FileOutput, public ::testing::WithParamInterface<SequenceCase> {};

// The file holds exactly what a string written the same way holds, and
// the position reported after every step is the string's length.
TEST_P(FileOutputSequence, WritesTheBytesAndCountsThePosition) {
    PdfFileOutput out;
    ASSERT_TRUE(out.Open(Spec("out.pdf")));
    std::string expected;
    char seed = 'a';
    for (const Step& step : GetParam().steps) {
        const std::string bytes = Pattern(step.count, seed++);
        if (step.kind == Step::kPut) {
            for (char c : bytes)
                out.put(c);
            expected += bytes;
        } else if (step.kind == Step::kBlock) {
            out.write(bytes.data(), std::streamsize(bytes.size()));
            expected += bytes;
        } else {
            expected.resize(expected.size() - step.count);
            out.seekp(std::streamoff(expected.size()));
        }
        ASSERT_EQ(int64_t(out.tellp()), int64_t(expected.size()));
    }
    ASSERT_TRUE(out.Close(false));
    EXPECT_EQ(Read("out.pdf"), expected);
}

constexpr size_t kFirst = PdfFileOutputBuf::kFirstBufferSize;
constexpr size_t kMax = PdfFileOutputBuf::kMaxBufferSize;

INSTANTIATE_TEST_SUITE_P(
    Mixes, FileOutputSequence,
    ::testing::Values(
        SequenceCase{"Small", {{Step::kPut, 10}, {Step::kBlock, 100}}},
        SequenceCase{"BytesPastEveryGrowth", {{Step::kPut, kMax * 3 + 7}}},
        SequenceCase{"BlockFillingTheFirstBuffer", {{Step::kBlock, kFirst}, {Step::kPut, 1}}},
        SequenceCase{"BlockLargerThanTheLargestBuffer",
                     {{Step::kPut, 5}, {Step::kBlock, kMax * 4 + 3}, {Step::kPut, 9}}},
        SequenceCase{"BlocksAroundTheLargestSize",
                     {{Step::kBlock, kMax - 1},
                      {Step::kBlock, 2},
                      {Step::kBlock, kMax},
                      {Step::kBlock, kMax + 1},
                      {Step::kPut, 3}}},
        SequenceCase{"SeekBackInsideTheBuffer",
                     {{Step::kBlock, 300}, {Step::kBack, 120}, {Step::kBlock, 50}}},
        SequenceCase{"SeekBackBeforeTheBuffer",
                     {{Step::kBlock, kMax * 2},
                      {Step::kBack, kMax + 10},
                      {Step::kPut, 20},
                      {Step::kBlock, kMax}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// A small document costs a small buffer; a large one a bounded buffer.
TEST_F(FileOutput, BufferFollowsTheOutputUpToItsLargestSize) {
    PdfFileOutput small;
    ASSERT_TRUE(small.Open(Spec("small.pdf")));
    const std::string header = Pattern(2000, 'x');
    small.write(header.data(), std::streamsize(header.size()));
    EXPECT_LE(small.BufferCapacity(), kFirst);
    ASSERT_TRUE(small.Close(false));
    EXPECT_EQ(small.BufferCapacity(), 0u);

    PdfFileOutput large;
    ASSERT_TRUE(large.Open(Spec("large.pdf")));
    const std::string block = Pattern(1 << 20, 'y');
    for (int i = 0; i < 4; ++i)
        large.write(block.data(), std::streamsize(block.size()));
    EXPECT_LE(large.BufferCapacity(), kMax);
    ASSERT_TRUE(large.Close(true));
    EXPECT_EQ(fs::file_size(mFolder / "large.pdf"), 4u << 20);
}

} // namespace
