// Engine test-case archives and the ustar writer under them: standard tar
// readers list the entries in order and extract them byte for byte; the
// user's profiles are archived once each, the program's own never; no
// password reaches the archive; block padding, long names and the end of
// the archive follow the ustar format.
#include "app/TarWriter.h"
#include "app/TestCaseArchive.h"

#include "PDFPreflight.h"
#include "app_test_support.h"
#include "tsdb/tsdb_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using tsdbtest::readFile;
using tsdbtest::writeFile;

using apptest::lines;
using apptest::tool;

// Bytes that differ from block to block, so that a misplaced block shows.
std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    // Since 7 * 512 is a multiple of 256, the i * 7 term alone would give every block the same
    // bytes. Adding i / 512 shifts each block by one from the block before, so two swapped
    // neighbours compare unequal.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 512);
    return bytes;
}

// A parse failure is recorded with EXPECT, so the test is marked failed but goes on with whatever
// the message then holds.
umessage record(const std::string& json) {
    umessage message;
    std::istringstream in(json);
    EXPECT_TRUE(message.read(in)) << json;
    return message;
}

// Each test gets its own scratch folder with a data tree of Profiles and Profiles/CustomProfiles.
// The helpers build paths into that tree and a job that points at it; the tests create the profile
// files themselves, so a name the job lists may have no file behind it.
class TestCaseArchive : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitPDFPreflight(); }
    void SetUp() override {
        // The tests judge the archives with these outside programs. A fatal failure here keeps the
        // test body from running, so a missing tool shows as its own message and not as a wrong
        // listing.
        for (const char* program : {"tar", "bsdtar", "cmp", "jq"})
            ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(program))
                << program << " is missing (scripts/setup installs it)";
        // mkdir creates one level at a time, so the parents come first. custom("") yields the
        // CustomProfiles folder itself with a trailing slash, which mkdir accepts.
        ASSERT_EQ(::mkdir(mScratch.file("data").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(mScratch.file("data/Profiles").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(custom("").c_str(), 0755), 0);
    }
    std::string custom(const std::string& name) const {
        return mScratch.file("data/Profiles/CustomProfiles/" + name);
    }
    std::string profiles(const std::string& name) const {
        return mScratch.file("data/Profiles/" + name);
    }
    // An effective profile naming the working-space and output profiles.
    WEffectiveProfileT profileNaming(std::initializer_list<std::string> working,
                                     std::initializer_list<std::string> output) const {
        return apptest::profileOf(
            apptest::mvsWith({{"Setting_WorkingSpaceProfiles", apptest::settingWithNames(working)},
                              {"Setting_LocalOutputProfiles", apptest::settingWithNames(output)}}));
    }
    TestCaseJob job(const std::string& media) const {
        TestCaseJob j;
        j.mediaFile = UFileSpecCore(media.c_str());
        // A password sits at three depths: at the top, in a nested object and in an object inside
        // an array. The "tries" value beside one of them must survive, which shows that only the
        // password is taken out and not the object around it.
        j.options = record(R"({"file":"ad.pdf","password":"s3cret-pw","unlock":{"password":)"
                           R"("s3cret-pw","tries":3},"pages":[{"password":"s3cret-pw"}]})");
        // Shared.icc is named in both lists, yet the archive may hold it only once. Gray.icc gets
        // no file from these tests and must not appear among the entries.
        j.profile = profileNaming({"UserRGB.icc", "Shared.icc", "Gray.icc"},
                                  {"Shared.icc", "UserGray.icc"});
        j.dataFolder = UFileSpecCore(mScratch.file("data").c_str());
        return j;
    }

    tsdbtest::ScratchFolder mScratch;
};

TEST_F(TestCaseArchive, ReadersListTheEntriesInOrderAndExtractThemWhole) {
    const std::string media = mScratch.file("ad.pdf");
    // 1500 bytes are two full blocks and 476 bytes, so 36 bytes of padding follow. Together with
    // the profiles of 700, 512 and 0 bytes this covers a partly filled last block, an exactly full
    // one and an entry without data.
    writeFile(media, pattern(1500, 'a'));
    writeFile(custom("UserRGB.icc"), pattern(700, 'r'));
    writeFile(custom("Shared.icc"), pattern(512, 's'));  // working-space CMYK
    // The two files called Shared.icc differ in length and content, so the comparison after
    // extraction tells which one was archived: the one in CustomProfiles.
    writeFile(profiles("Shared.icc"), pattern(90, 'o')); // output CMYK of the same name
    writeFile(profiles("UserGray.icc"), pattern(0, 'g'));
    const umessage report =
        record(R"({"checkReport":{"faults":true,"fixes":false},"status":"finished"})");
    const std::string archive = mScratch.file("case-7.tar");
    ASSERT_TRUE(writeTestCase(archive.c_str(), job(media), report));

    // The folder name comes from the archive's file name without .tar. The order is part of the
    // check: input, options, effective profile, profiles in the order they are first named, then
    // the report.
    const std::vector<std::string> expected = {"case-7/",
                                               "case-7/ad.pdf",
                                               "case-7/context.json",
                                               "case-7/effectiveProfile.json",
                                               "case-7/UserRGB.icc",
                                               "case-7/Shared.icc",
                                               "case-7/UserGray.icc",
                                               "case-7/result.json"};
    for (const char* reader : {"tar", "bsdtar"}) {
        SCOPED_TRACE(reader);
        const auto listed = tool({reader, "-tf", archive});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_EQ(lines(listed.output), expected); // no warning lines either
    }
    // The archive ends with its two zero blocks.
    const std::string bytes = readFile(archive);
    // This has to hold before the next line takes the last two blocks: they can only be compared
    // as blocks when the length is a whole number of them.
    ASSERT_EQ(bytes.size() % kTarBlockSize, 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2 * kTarBlockSize), std::string(2 * kTarBlockSize, '\0'));

    const std::string out = mScratch.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    const auto extracted = tool({"tar", "-xf", archive, "-C", out});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    const std::pair<std::string, std::string> same[] = {
        {media, "ad.pdf"},
        {custom("UserRGB.icc"), "UserRGB.icc"},
        {custom("Shared.icc"), "Shared.icc"},
        {profiles("UserGray.icc"), "UserGray.icc"},
    };
    for (const auto& [original, entry] : same) {
        const auto compared = tool({"cmp", original, out + "/case-7/" + entry});
        EXPECT_EQ(compared.exitCode, 0) << entry << ": " << compared.output;
    }
    std::ostringstream reportText;
    report.write_pretty(reportText);
    EXPECT_EQ(readFile(out + "/case-7/result.json"), reportText.str());

    // The options without any password, still JSON that reads back.
    const std::string context = out + "/case-7/context.json";
    EXPECT_EQ(readFile(context).find("s3cret"), std::string::npos);
    // With -e, jq exits with 0 only if its last result is neither false nor null, so the exit code
    // carries the answer. The filter collects every path whose last key is "password", at whatever
    // depth, and expects none.
    const auto noPassword =
        tool({"jq", "-e", R"([paths | select(.[-1] == "password")] | length == 0)", context});
    EXPECT_EQ(noPassword.exitCode, 0) << noPassword.output;
    const auto tries = tool({"jq", "-e", ".unlock.tries == 3", context});
    EXPECT_EQ(tries.exitCode, 0) << tries.output;
    // Searching the raw archive covers the headers, the padding and the other entries too, not
    // just context.json.
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
}

TEST_F(TestCaseArchive, OnlyTheUsersReadableProfilesAreArchived) {
    const std::string media = mScratch.file("ad.pdf");
    writeFile(media, "%PDF-1.4\n");
    // The RGB name is a pipe: left out, and never waited on. The CMYK name
    // is a folder. The Gray working space and the output profiles are the
    // program's own.
    ASSERT_EQ(::mkfifo(custom("UserRGB.icc").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(custom("Shared.icc").c_str(), 0755), 0);
    TestCaseJob j = job(media);
    j.profile = profileNaming({"UserRGB.icc", "Shared.icc", "Gray.icc"},
                              {"FOGRA39L_coated.icc", "Gray.icc"});
    const std::string archive = mScratch.file("case.tar");
    // An empty report still produces result.json. Opening a pipe for reading normally blocks until
    // a writer appears, and none ever does here, so waiting on it would hang the test.
    ASSERT_TRUE(writeTestCase(archive.c_str(), j, umessage()));
    const auto listed = tool({"tar", "-tf", archive});
    EXPECT_EQ(lines(listed.output),
              (std::vector<std::string>{"case/", "case/ad.pdf", "case/context.json",
                                        "case/effectiveProfile.json", "case/result.json"}));

    // A pipe as the input, and a missing data folder: the rest is written.
    j.mediaFile = UFileSpecCore(custom("UserRGB.icc").c_str());
    j.dataFolder = UFileSpecCore(mScratch.file("none").c_str());
    // The same archive path is written again, so the listing below also shows that nothing of the
    // earlier, longer archive is left.
    ASSERT_TRUE(writeTestCase(archive.c_str(), j, umessage()));
    EXPECT_EQ(lines(tool({"bsdtar", "-tf", archive}).output),
              (std::vector<std::string>{"case/", "case/context.json", "case/effectiveProfile.json",
                                        "case/result.json"}));

    // An archive that cannot be created answers false and leaves nothing.
    EXPECT_FALSE(writeTestCase(mScratch.file("no/such/folder/case.tar").c_str(), j, umessage()));
}

// Contents of 0, 512 and 513 bytes: no block, one block, two blocks with
// the second holding one byte and zeros.
TEST(TarWriter, ContentsFillWholeBlocks) {
    tsdbtest::ScratchFolder scratch;
    const std::string file513 = scratch.file("five-thirteen.bin");
    writeFile(file513, pattern(513, 'f'));
    std::ostringstream out;
    ASSERT_TRUE(writeTarHeader(out, "d/", kTarFolderMode, 0, kTarFolderType));
    ASSERT_TRUE(writeTarBytes(out, "d/empty", ""));
    ASSERT_TRUE(writeTarBytes(out, "d/block", pattern(512, 'b')));
    ASSERT_TRUE(writeTarEntry(out, "d/", UFileSpecCore(file513.c_str())));
    writeTarEnd(out);
    const std::string bytes = out.str();
    // In blocks: the folder header, the empty file's header, header and data for 512 bytes, header
    // and two data blocks for 513 bytes, and the two end blocks. That makes 9 blocks or 4608
    // bytes.
    ASSERT_EQ(bytes.size(), kTarBlockSize * (1 + 1 + 2 + 3 + 2));

    // An entry's offset is the previous one plus its header and its padded data: 1024 + 512 + 512
    // = 2048. Sizes are octal, so 1000 stands for 512 and 1001 for 513.
    struct Header {
        std::size_t offset;
        const char* mode;
        const char* size;
        char type;
    } headers[] = {
        {0, "000755 ", "00000000000 ", '5'},
        {512, "000644 ", "00000000000 ", '0'},
        {1024, "000644 ", "00000001000 ", '0'},
        {2048, "000644 ", "00000001001 ", '0'},
    };
    for (const Header& h : headers) {
        SCOPED_TRACE(h.offset);
        const std::string header = bytes.substr(h.offset, kTarBlockSize);
        EXPECT_EQ(header.substr(100, 8), std::string(h.mode, 8)); // the NUL after the blank
        // The size field is eleven digits and a blank that fills all 12 bytes; unlike the mode
        // field it has no NUL after the blank.
        EXPECT_EQ(header.substr(124, 12), h.size);
        EXPECT_EQ(header[156], h.type);
        // The literal is split because "\000" would be read as a single octal escape. The explicit
        // length of 8 is needed as the string would otherwise end at the NUL.
        EXPECT_EQ(header.substr(257, 8), std::string("ustar\0"
                                                     "00",
                                                     8));
        // The checksum is taken as if its own eight bytes, 148 to 155, were blanks, so the sum
        // starts at 8 * 32 = 256 and the loop skips them.
        unsigned sum = 8 * ' ';
        for (std::size_t i = 0; i < kTarBlockSize; ++i)
            if (i < 148 || i >= 156)
                sum += static_cast<unsigned char>(header[i]);
        // Six octal digits and a blank are followed by the NUL that snprintf adds, which makes
        // exactly the eight bytes compared below.
        char checksum[16];
        std::snprintf(checksum, sizeof checksum, "%06o ", sum);
        EXPECT_EQ(header.substr(148, 8), std::string(checksum, 8));
    }
    // Data starts one block after its header: 1024 + 512 = 1536 and 2048 + 512 = 2560. The last
    // byte of the 513 is at 3072, so from 3073 on come 511 bytes of padding and the 1024 of the
    // end, up to 4608.
    EXPECT_EQ(bytes.substr(1536, 512), pattern(512, 'b'));
    EXPECT_EQ(bytes.substr(2560, 513), pattern(513, 'f'));
    EXPECT_EQ(bytes.substr(3073, 511 + 1024), std::string(511 + 1024, '\0'));

    const std::string archive = scratch.file("sizes.tar");
    writeFile(archive, bytes);
    const auto listed = tool({"tar", "-tvf", archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const std::vector<std::string> rows = lines(listed.output);
    ASSERT_EQ(rows.size(), 4u) << listed.output;
    EXPECT_NE(rows[1].find(" 0 "), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(" 512 "), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find(" 513 "), std::string::npos) << rows[3];
}

// Long names go whole into prefix and name, or their entry is left out;
// a name is never cut.
TEST(TarWriter, LongNamesUseThePrefixOrAreLeftOut) {
    const std::string n98(98, 'n');
    const std::string p150(150, 'p');
    // The cases sit on both sides of each limit. A name of 100 bytes fits unsplit, 101 after the
    // slash does not, and neither does a prefix of 156. The 120-byte folder has its only slash at
    // the end, where a split would leave no name. An embedded NUL would end the field early and so
    // shorten the name.
    struct Case {
        std::string entry;
        bool fits;
        std::string prefix;
    } cases[] = {
        {std::string(100, 'x'), true, ""},
        {"case/" + n98, true, "case"},
        {p150 + "/" + n98, true, p150},
        {"a/" + p150 + "/" + n98, true, "a/" + p150},
        {std::string(156, 'p') + "/" + n98, false, ""},
        {"case/" + std::string(101, 'n'), false, ""},
        {std::string(120, 'd') + "/", false, ""},
        {std::string(99, 'd') + "/", true, ""},
        {std::string("a\0b", 3), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.size());
        std::string name, prefix;
        ASSERT_EQ(splitTarName(c.entry, name, prefix), c.fits);
        std::ostringstream out;
        EXPECT_EQ(writeTarHeader(out, c.entry, kTarFileMode, 0, kTarFileType), c.fits);
        if (!c.fits) {
            // A refused name must leave the stream untouched, as even part of a header would
            // misalign every entry after it.
            EXPECT_TRUE(out.str().empty());
            continue;
        }
        EXPECT_EQ(prefix, c.prefix);
        // The slash at the split is stored in neither field; readers put it back when they join
        // prefix and name.
        EXPECT_EQ(prefix.empty() ? name : prefix + "/" + name, c.entry);
        EXPECT_LE(name.size(), kTarNameSize);
        EXPECT_LE(prefix.size(), kTarPrefixSize);
    }
}

TEST_F(TestCaseArchive, LongInputNamesAreArchivedWholeOrLeftOut) {
    // With "long-case/" in front the entry has 109 bytes, too many for the name field alone. It
    // fits only when split at the slash, with long-case as prefix and the 99 bytes as name.
    const std::string fits = mScratch.file(std::string(95, 'f') + ".pdf"); // 99 bytes
    const std::string tooLong = mScratch.file(std::string(110, 'l') + ".pdf");
    writeFile(fits, pattern(600, 'x'));
    writeFile(tooLong, pattern(10, 'y'));
    const std::string archive = mScratch.file("long-case.tar");
    ASSERT_TRUE(writeTestCase(archive.c_str(), job(fits), umessage()));
    const auto listed = tool({"bsdtar", "-tf", archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    ASSERT_GE(lines(listed.output).size(), 2u);
    EXPECT_EQ(lines(listed.output)[1], "long-case/" + std::string(95, 'f') + ".pdf");
    const std::string out = mScratch.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(tool({"bsdtar", "-xf", archive, "-C", out}).exitCode, 0);
    EXPECT_EQ(tool({"cmp", fits, out + "/long-case/" + std::string(95, 'f') + ".pdf"}).exitCode, 0);

    // The 114-byte file name has no slash to split at, so it fits in no field. The call still
    // succeeds and writes the other entries.
    ASSERT_TRUE(writeTestCase(archive.c_str(), job(tooLong), umessage()));
    for (const std::string& entry : lines(tool({"tar", "-tf", archive}).output))
        EXPECT_EQ(entry.find("lll"), std::string::npos) << entry; // left out, never cut
}

} // namespace
