/*
 * Builds zip archives in memory field by field, unpacks them into a temporary folder and checks
 * the files or the error text that result. make_zip lays out the entries, and a Tamper function
 * can alter an entry's values between computing and writing them, which gives archives that
 * contradict their own data. The fixture makes a new folder for each test, and its extract helper
 * writes the archive there and unpacks it into a neighbouring folder. Whether that destination
 * already exists matters: a new one loses the top folder of the names and skips loose files, an
 * existing one keeps full names, so many tests create it first.
 */
#include "utils/file/ZipArchive.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- building archives ---------------------------------------------------------

// Changes applied to an entry after its real values are computed.
using Tamper = std::function<void(std::uint32_t& crc, std::uint32_t& compressed,
                                  std::uint32_t& size, std::string& payload)>;

struct ZipEntry {
    // The parameters have the same names as the members; inside the parentheses the parameter is
    // meant, so the strings are moved from the arguments.
    ZipEntry(std::string name, std::string data, std::uint16_t method = 8, std::uint16_t flags = 0,
             Tamper tamper = {})
        : name(std::move(name)), data(std::move(data)), method(method), flags(flags),
          tamper(std::move(tamper)) {}
    std::string name;
    std::string data;
    std::uint16_t method; // 0 stored, 8 deflated, anything else as given
    // Copied unchanged into both headers. The refusal tests use 0x0001 to mark an entry as
    // encrypted and 0x0008 to announce a data descriptor.
    std::uint16_t flags;
    Tamper tamper;
};

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and trailer, because zip entries
    // hold the bare deflate data.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that a single deflate call with Z_FINISH can complete the
    // stream.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    // zlib declares this pointer without const by default, although deflate does not write to its
    // input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes really produced; total_out has to be read before deflateEnd.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Low byte first, as zip requires. Higher bits are dropped, so a value above 65535 would be
// written wrongly.
void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first: 0x04034B50 comes out as the bytes 50 4B 03 04.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A complete archive: local headers with data, central directory, end record.
std::string make_zip(const std::vector<ZipEntry>& entries, bool with_directory = true) {
    std::string zip, directory;
    for (const ZipEntry& e : entries) {
        // Taken over the uncompressed data, whichever method the entry uses.
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size()));
        // Methods other than 8 keep the data as it is, so an entry can claim an unknown method
        // without being encoded by it.
        std::string payload = e.method == 8 ? raw_deflate(e.data) : e.data;
        std::uint32_t compressed = static_cast<std::uint32_t>(payload.size());
        std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
        if (e.tamper)
            e.tamper(crc, compressed, size, payload);
        // Noted before the header is appended, because the directory record has to point at the
        // header's first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
        put32(zip, 0x04034B50);
        put16(zip, 20);
        put16(zip, e.flags);
        put16(zip, e.method);
        put16(zip, 0);
        put16(zip, 0x21);
        put32(zip, crc);
        put32(zip, compressed);
        put32(zip, size);
        put16(zip, static_cast<unsigned>(e.name.size()));
        // Length of the extra field, which must match the four bytes appended after the name.
        put16(zip, 4);
        zip += e.name;
        zip += std::string("\xFE\xCA\0\0", 4); // an extra field to skip
        zip += payload;

        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, e.method);
        put16(directory, 0);
        put16(directory, 0x21);
        // The directory repeats the altered values, so both headers agree with each other and the
        // contradiction lies between headers and data.
        put32(directory, crc);
        put32(directory, compressed);
        put32(directory, size);
        put16(directory, static_cast<unsigned>(e.name.size()));
        put16(directory, 0);
        // Length of the entry comment, matching the "abc" appended after the name below.
        put16(directory, 3);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += e.name;
        directory += "abc";
    }
    if (!with_directory)
        return zip;
    // The directory starts where the last payload ends, and the end record needs this position as
    // well as the directory's size.
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<unsigned>(entries.size()));
    put16(zip, static_cast<unsigned>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, directory_offset);
    put16(zip, 0);
    return zip;
}

// Pseudo-random bytes fixed by size and seed, so each run sees the same data. They hardly
// compress, which keeps deflated payloads large.
std::string pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// ---- file system helpers -------------------------------------------------------

class ZipArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array is required, since mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/zip_reader_test_XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_root = templ;
    }
    void TearDown() override { UFileSpecCore(m_root.c_str()).remove(); }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    std::string write_archive(const std::string& bytes, const std::string& name = "in.zip") {
        // The temporary stream is closed at the end of this statement, so the archive is complete
        // on disk before its path is returned.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    // Errors from opening and from unpacking both pass through to the caller. The archive is
    // written under the same name each time, so a loop replaces the previous one.
    void extract(const std::string& bytes, const std::string& destination) {
        ZipArchive archive(UFileSpecCore(write_archive(bytes).c_str()));
        archive.extract_to(UFileSpecCore(path(destination).c_str()));
    }

    // Every file below a folder (relative paths), links and folders left out.
    std::vector<std::string> files_below(const std::string& relative) const {
        std::vector<std::string> found;
        // Held in a std::function so that the lambda can call itself for subfolders. Names are
        // built from the prefix, for example "sub/" plus "b.bin".
        std::function<void(const UFileSpecCore&, const std::string&)> walk =
            [&](const UFileSpecCore& folder, const std::string& prefix) {
                for (const UFileSpecCore& child : folder.children()) {
                    std::string name = prefix + child.name().str();
                    if (child.is_directory())
                        walk(child, name + "/");
                    else
                        found.push_back(name);
                }
            };
        walk(UFileSpecCore(path(relative).c_str()), "");
        // A folder lists its children in no fixed order, so sorting makes the comparison stable.
        std::sort(found.begin(), found.end());
        return found;
    }

    // A missing file reads as empty text here, so a test for an empty file also has to look for
    // its name in files_below.
    std::string read(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_root;
};

const std::string kBig = pattern(70000, 1);

// Covers a folder entry, a deflated file, a stored file in a subfolder with no entry of its own,
// and a file outside the top folder.
std::vector<ZipEntry> plugin_entries() {
    return {{"top/", ""},
            {"top/a.txt", "alpha alpha alpha alpha"},
            {"top/sub/b.bin", kBig, 0},
            {"loose.txt", "no folder"}};
}

// ---- unpacking -----------------------------------------------------------------

TEST_F(ZipArchiveTest, NewDestinationDropsTopFolderAndSkipsLooseEntries) {
    extract(make_zip(plugin_entries()), "fresh");
    // The folder fresh did not exist, so top/a.txt becomes a.txt, and loose.txt, which has no top
    // folder to drop, is skipped.
    EXPECT_EQ(files_below("fresh"), (std::vector<std::string>{"a.txt", "sub/b.bin"}));
    EXPECT_EQ(read("fresh/a.txt"), "alpha alpha alpha alpha");
    EXPECT_EQ(read("fresh/sub/b.bin"), kBig); // stored, copied in three chunks
}

TEST_F(ZipArchiveTest, ExistingDestinationKeepsFullNamesAndOverwrites) {
    ASSERT_EQ(::mkdir(path("dest").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(path("dest/top").c_str(), 0777), 0);
    // The old text has 46 characters and the new one 23, so a file that was overwritten without
    // being cut would show a leftover tail.
    std::ofstream(path("dest/top/a.txt")) << "an old and much longer text that gets replaced";
    extract(make_zip(plugin_entries()), "dest");
    EXPECT_EQ(files_below("dest"),
              (std::vector<std::string>{"loose.txt", "top/a.txt", "top/sub/b.bin"}));
    EXPECT_EQ(read("dest/top/a.txt"), "alpha alpha alpha alpha");
    EXPECT_EQ(read("dest/loose.txt"), "no folder");
}

TEST_F(ZipArchiveTest, UnpacksEdgeShapedEntries) {
    // 200000 bytes that hardly compress are followed by 100000 equal ones that shrink to almost
    // nothing, so the ratio of input to output changes sharply within one entry.
    const std::string big_deflated = pattern(200000, 2) + std::string(100000, 'x');
    std::vector<ZipEntry> entries = {
        {"top\\win\\c.txt", "backslash folders"},
        {"top/empty.txt", ""},
        {"top/empty-stored.txt", "", 0},
        {"top/./dot/d.bin", big_deflated},
        // Bytes after the end of the deflate data are skipped.
        {"top/padded.txt", "padded", 8, 0,
         [](std::uint32_t&, std::uint32_t& compressed, std::uint32_t&, std::string& payload) {
             payload += "JUNK";
             // The recorded size has to grow along with the payload, or the reader would look for
             // the next header inside the added bytes.
             compressed += 4;
         }},
    };
    extract(make_zip(entries), "out");
    // Backslashes count as folder separators, a "." step disappears, and the top folder is dropped
    // because the destination is new.
    EXPECT_EQ(files_below("out"),
              (std::vector<std::string>{"dot/d.bin", "empty-stored.txt", "empty.txt", "padded.txt",
                                        "win/c.txt"}));
    EXPECT_EQ(read("out/win/c.txt"), "backslash folders");
    EXPECT_EQ(read("out/dot/d.bin"), big_deflated);
    EXPECT_EQ(read("out/padded.txt"), "padded");
}

TEST_F(ZipArchiveTest, ArchiveMadeByAnotherTool) {
    // Written by tests/data/zip/make_fixtures.py with Python's zipfile.
    ZipArchive archive(UFileSpecCore(TS_TEST_DATA_DIR "/zip/plugin.zip"));
    archive.extract_to(UFileSpecCore(path("plugin").c_str()));
    EXPECT_EQ(files_below("plugin"),
              (std::vector<std::string>{"Resources/readme.txt", "bin/tool.dat", "manifest.json"}));
    EXPECT_EQ(read("plugin/manifest.json"), "{\"name\": \"sample\", \"version\": 3}\n");
    const std::string tool = read("plugin/bin/tool.dat");
    // An assertion, because the loop below relies on the length being right.
    ASSERT_EQ(tool.size(), 5000u);
    // The period 251 does not divide a power of two, so a block copied to the wrong place would
    // show: offset 4096 must hold 80, not 0.
    for (std::size_t i = 0; i < tool.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(tool[i]), i % 251) << i;
}

TEST_F(ZipArchiveTest, EmptyArchiveUnpacksNothing) {
    // With no entries the archive consists of the 22-byte end record alone.
    extract(make_zip({}), "empty");
    EXPECT_TRUE(files_below("empty").empty());
}

// ---- refusals ------------------------------------------------------------------

struct RefusalCase {
    const char* title;
    std::vector<ZipEntry> entries;
    // Part of the expected message, searched for in the error text, so a case may give just the
    // part that matters.
    const char* error;
};

// Flipping one bit is enough to guarantee a checksum that differs from the right one.
void set_crc(std::uint32_t& crc, std::uint32_t&, std::uint32_t&, std::string&) {
    crc ^= 1;
}
void shrink_size(std::uint32_t&, std::uint32_t&, std::uint32_t& size, std::string&) {
    size -= 1;
}
void grow_size(std::uint32_t&, std::uint32_t&, std::uint32_t& size, std::string&) {
    size += 1;
}
// Needs a payload that is not empty. The low three bits of 0xFF give a final block of type 3,
// which deflate does not define.
void damage_deflate(std::uint32_t&, std::uint32_t&, std::uint32_t&, std::string& payload) {
    payload[0] = static_cast<char>(0xFF); // reserved block type
}
// The recorded size follows the shortened payload, so the archive structure stays intact and the
// failure lies in the deflate data ending early.
void cut_deflate(std::uint32_t&, std::uint32_t& compressed, std::uint32_t&, std::string& payload) {
    payload.resize(payload.size() / 2);
    compressed = static_cast<std::uint32_t>(payload.size());
}
// Zip uses this value to say that the real sizes are in a ZIP64 field, which these archives do not
// contain.
void zip64_sizes(std::uint32_t&, std::uint32_t& compressed, std::uint32_t& size, std::string&) {
    compressed = size = 0xFFFFFFFF;
}

// Each archive holds a good entry first and the bad one second: the good file
// stays, the bad one leaves no file (and no temporary file) behind.
TEST_F(ZipArchiveTest, BadEntriesAreRefusedAndLeaveNoFile) {
    const std::string text = pattern(9000, 3);
    // The NUL case passes the length 12 explicitly, because a plain literal would end at "bad".
    // Titles name the case in the trace output.
    const std::vector<RefusalCase> cases = {
        {"parent", {{"../evil.txt", "x"}}, "leads outside the destination folder: ../evil.txt"},
        {"inner parent", {{"a/../../evil.txt", "x"}}, "leads outside the destination folder"},
        {"backslash parent", {{"..\\evil.txt", "x"}}, "leads outside the destination folder"},
        {"absolute", {{"/tmp/evil.txt", "x"}}, "leads outside the destination folder"},
        {"absolute folder", {{"/tmp/evil/", ""}}, "leads outside the destination folder"},
        {"nul byte", {{std::string("bad\0name.txt", 12), "x"}}, "leads outside"},
        {"data descriptor", {{"dd.txt", text, 8, 0x0008}}, "data descriptor is not supported"},
        {"encrypted", {{"enc.txt", text, 0, 0x0001}}, "encrypted zip entry is not supported"},
        {"unknown method", {{"bz.txt", text, 12}}, "unsupported zip compression method 12"},
        {"crc stored", {{"crc.txt", text, 0, 0, set_crc}}, "checksum mismatch: crc.txt"},
        {"crc deflated", {{"crc.txt", text, 8, 0, set_crc}}, "checksum mismatch: crc.txt"},
        {"stored sizes differ", {{"s.txt", text, 0, 0, grow_size}}, "size mismatch"},
        {"inflates to more", {{"s.txt", text, 8, 0, shrink_size}}, "size mismatch"},
        {"inflates to less", {{"s.txt", text, 8, 0, grow_size}}, "size mismatch"},
        {"damaged deflate",
         {{"dmg.txt", text, 8, 0, damage_deflate}},
         "damaged zip entry: dmg.txt"},
        {"deflate cut short", {{"cut.txt", text, 8, 0, cut_deflate}}, "damaged zip entry"},
        {"zip64", {{"big.bin", text, 0, 0, zip64_sizes}}, "ZIP64"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The distance from the first element is the index of the case, which gives each one a
        // destination of its own.
        const std::string dest = std::string("dest_") + std::to_string(&c - cases.data());
        // Created beforehand so that full names are kept; in a new destination good.txt would be
        // skipped for having no top folder.
        ASSERT_EQ(::mkdir(path(dest).c_str(), 0777), 0);
        std::vector<ZipEntry> entries = {{"good.txt", "fine"}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        try {
            extract(make_zip(entries), dest);
            // Reached only when nothing was thrown. It records a failure, and the checks below
            // still run.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(files_below(dest), std::vector<std::string>{"good.txt"});
        // Walks the whole temporary folder, earlier destinations included. An entry such as
        // ../evil.txt would land next to in.zip and be caught here.
        for (const std::string& file : files_below(""))
            EXPECT_TRUE(file == "in.zip" ||
                        (file.starts_with("dest_") && file.ends_with("/good.txt")))
                << file << " appeared outside its place";
    }
}

TEST_F(ZipArchiveTest, DamagedEntryDoesNotReplaceAnExistingFile) {
    ASSERT_EQ(::mkdir(path("dest").c_str(), 0777), 0);
    std::ofstream(path("dest/keep.txt")) << "previous";
    try {
        // The checksum can be judged only after all the data has been unpacked, so the old file
        // has to stay in place until then.
        extract(make_zip({{"keep.txt", pattern(5000, 4), 8, 0, set_crc}}), "dest");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("checksum mismatch"), std::string::npos);
    }
    EXPECT_EQ(read("dest/keep.txt"), "previous");
}

TEST_F(ZipArchiveTest, EntriesThroughSymbolicLinksAreRefused) {
    ASSERT_EQ(::mkdir(path("dest").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(path("elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("dest/link").c_str()), 0);
    // The names are a file directly behind the link, a file in a folder that would first have to
    // be made there, and a bare folder entry.
    for (const char* name : {"link/x.txt", "link/deeper/x.txt", "link/folder/"}) {
        SCOPED_TRACE(name);
        try {
            extract(make_zip({{name, "payload"}}), "dest");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("passes through a symbolic link"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(files_below("elsewhere").empty());
        // Checked separately because files_below reports files and would miss a folder created
        // behind the link.
        EXPECT_FALSE(UFileSpecCore(path("elsewhere/folder").c_str()).exists());
    }
}

TEST_F(ZipArchiveTest, DamagedArchivesGiveErrors) {
    // The first entry takes 30 + 9 + 4 = 43 bytes before its payload, so a cut at 40 falls in its
    // extra field and one at 80 in the second entry.
    const std::string good = make_zip({{"top/a.txt", "first"}, {"top/b.txt", pattern(3000, 5)}});
    // Ends right after the last payload. The reader expects another header there, so a missing one
    // counts as truncated and unknown bytes count as damaged.
    const std::string no_directory = make_zip({{"top/a.txt", "first"}}, false);
    struct Case {
        const char* title;
        std::string bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "not a zip archive"},
        {"text file", "hello, this is no archive", "not a zip archive"},
        {"cut in the second entry", good.substr(0, 80), "truncated zip archive"},
        {"cut in a header", good.substr(0, 40), "truncated zip archive"},
        {"no central directory", no_directory, "truncated zip archive"},
        {"garbage after an entry", no_directory + "garbage!", "damaged zip archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        try {
            extract(c.bytes, "fresh");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // A case may have unpacked its first entry before failing, so the folder is removed to
        // make the destination new for the next one.
        UFileSpecCore(path("fresh").c_str()).remove();
    }
}

TEST_F(ZipArchiveTest, OpenAndDestinationFailures) {
    // Turns the outcome into text, so an unexpected success appears as "no error" in the
    // comparison. Exceptions other than std::runtime_error are not caught.
    auto error_of = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(error_of([&] { ZipArchive a(UFileSpecCore(path("missing.zip").c_str())); }),
              "cannot open zip archive");
    // A folder can be opened for reading on Linux, so this differs from the missing file and must
    // still be refused.
    EXPECT_EQ(error_of([&] { ZipArchive a(UFileSpecCore(m_root.c_str())); }),
              "cannot open zip archive");

    const std::string zip = write_archive(make_zip({{"top/a.txt", "x"}}));
    std::ofstream(path("plain")) << "a file";
    EXPECT_EQ(
        error_of([&] {
            ZipArchive(UFileSpecCore(zip.c_str())).extract_to(UFileSpecCore(path("plain").c_str()));
        }),
        "invalid destination");
    // A missing destination may be created, but not its missing parents.
    EXPECT_EQ(error_of([&] {
                  ZipArchive(UFileSpecCore(zip.c_str()))
                      .extract_to(UFileSpecCore(path("no/such/parent").c_str()));
              }),
              "invalid destination");
    // The entry's name is taken by a folder.
    ASSERT_EQ(::mkdir(path("dest").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(path("dest/top").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(path("dest/top/a.txt").c_str(), 0777), 0);
    EXPECT_EQ(
        error_of([&] {
            ZipArchive(UFileSpecCore(zip.c_str())).extract_to(UFileSpecCore(path("dest").c_str()));
        }),
        "cannot open file");
    // The folder a.txt is not a file and so is not listed; an empty result also shows that no
    // temporary file was left.
    EXPECT_EQ(files_below("dest"), std::vector<std::string>{});
}

} // namespace
