/*
 * Checks UFileSpecCore and the tsu::file helpers, first on path text alone through tables of
 * inputs and results, then on real files. The file tests share a fixture that gives each test its
 * own folder under /tmp and prepares files with streams and system calls, so that results are
 * mostly checked by other means than the method under test. The logger's sink and the environment
 * belong to the whole process, so two guard objects change them and put them back when their scope
 * ends. Calls that could block on a named pipe run under a time limit, and one test compares names
 * made by separate child processes.
 */
#include "utils/file/UFileSpecCore.h"

#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"
#include "utils/string/TextHelpers.h"

#include "../support/pipe_watchdog.h"
#include "child_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Captures the global logger's lines for the lifetime of the object.
class LogCapture {
  public:
    // The address of m_lines goes to the logger while m_previous is being initialized. This needs
    // m_lines to be declared first, because members are constructed in the order of declaration.
    LogCapture() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    // The destructor's body runs before the members are destroyed, so the logger lets go of
    // m_lines while it still exists. Captures that overlap must end in reverse order, or an outer
    // sink is put back too early.
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(m_previous); }
    std::string text() const { return m_lines.str(); }

  private:
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

// Sets (or, with nullopt, unsets) environment variables and restores them.
class EnvOverride {
  public:
    // Remembers the present value before changing it, on each call, even when the same name is set
    // again.
    void set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string because the pointer from getenv may become invalid
        // once the environment changes. An unset variable is saved as nullopt, which differs from
        // one set to an empty text.
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride() {
        // Goes backwards so that the oldest saved value is written last. If a variable holding "X"
        // is first unset and then set to "/xdg/data", the saved entries are "X" and nullopt; in
        // reverse they unset it and then restore "X", while forward order would leave it unset.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A fresh folder for one test, removed with everything in it afterwards.
class FileSpecFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string. It then holds the name of the new folder.
        std::string pattern = "/tmp/ts-filespec-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { tsu::file::remove_tree(m_root.c_str()); }

    // An empty argument gives the root with a slash at its end, which is not equal to the plain
    // root. Tests that need the root itself build it from m_root.
    UFileSpecCore at(const std::string& relative) const {
        return UFileSpecCore(ustring((m_root + "/" + relative).c_str()));
    }
    std::string native(const std::string& relative) const { return m_root + "/" + relative; }
    void write(const std::string& relative, const std::string& content) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and later calls see its full content. An existing file is overwritten.
        std::ofstream(native(relative), std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string. Whether a name is gone must therefore
    // be asked of present().
    std::string read(const std::string& relative) const {
        std::ifstream in(native(relative), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void make_folder(const std::string& relative) const {
        // A failed assertion here ends only this helper; the calling test goes on.
        ASSERT_EQ(::mkdir(native(relative).c_str(), 0755), 0);
    }
    // Uses lstat, so a symbolic link counts as present even when its target is missing.
    bool present(const std::string& relative) const {
        struct stat st;
        return ::lstat(native(relative).c_str(), &st) == 0;
    }

    std::string m_root;
};

// Takes the length from the buffer instead of looking for a NUL, so the closing NUL of the saved
// form takes part in comparisons.
std::string saved_bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data()),
                       static_cast<std::size_t>(buffer.size()));
}

// ---- path text ---------------------------------------------------------------------

TEST(FileSpecPathText, AppendResolvesDotsAndRefusesWhatLeavesOrIsAbsolute) {
    struct Case {
        const char* start;
        const char* relative;
        bool ok;
        const char* result;
    };
    // Each ".." removes one part and may reach the root but not pass it. From "/a/b", the relative
    // path "../../.." reaches "/" after two steps and fails on the third. A refused append leaves
    // the path empty instead of keeping the start.
    const Case cases[] = {
        {"/a/b", "../x", true, "/a/x"},
        {"/a", "./x//", true, "/a/x"},
        {"/a/", "x", true, "/a/x"},
        {"/", "x", true, "/x"},
        {"", "x", true, "/x"},
        {"/a", "b\\c", true, "/a/b\\c"}, // a backslash is part of a name
        {"/a", "", true, "/a"},
        {"/a/b", "../../..", false, ""},
        {"/", "..", false, ""},
        {"/a", "/x", false, ""},
        {"/a", "x?", false, ""},
    };
    for (const Case& c : cases) {
        UFileSpecCore spec(c.start);
        EXPECT_EQ(spec.append(c.relative), c.ok) << c.start << " + " << c.relative;
        EXPECT_EQ(spec.path(), c.result) << c.start << " + " << c.relative;
    }
}

TEST(FileSpecPathText, SetAbsoluteStripsTrailingSeparatorsAndUsesTheBase) {
    UFileSpecCore base("/base");
    struct Case {
        const char* text;
        const UFileSpecCore* base;
        bool ok;
        const char* result;
    };
    // Only separators at the end are dropped: "//srv/share//" keeps its two leading ones. A
    // relative text is resolved against the base, so "../x" with "/base" gives "/x"; without a
    // base it is refused.
    const Case cases[] = {
        {"/a/b/", nullptr, true, "/a/b"},
        {"/", nullptr, true, "/"},
        {"//srv/share//", nullptr, true, "//srv/share"},
        {"/a?b", &base, false, ""},
        {"rel/x", &base, true, "/base/rel/x"},
        {"../x", &base, true, "/x"},
        {"rel", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty path shows that a failed call clears the old value.
        UFileSpecCore spec("/previous");
        EXPECT_EQ(spec.set_absolute(c.text, c.base), c.ok) << c.text;
        EXPECT_EQ(spec.path(), c.result) << c.text;
    }
}

TEST(FileSpecPathText, GoUpNeverLeavesTheRoot) {
    struct Case {
        const char* start;
        bool ok;
        const char* result;
    };
    // A lone name has no parent to show, so going up succeeds and leaves an empty path. At the
    // root and on an empty path the call fails and changes nothing.
    const Case cases[] = {
        {"/a/b", true, "/a"}, {"/a", true, "/"}, {"/", false, "/"},
        {"name", true, ""},   {"", false, ""},
    };
    for (const Case& c : cases) {
        UFileSpecCore spec(c.start);
        EXPECT_EQ(spec.go_up(), c.ok) << c.start;
        EXPECT_EQ(spec.path(), c.result) << c.start;
    }
}

TEST(FileSpecPathText, NameExtensionAndSetExtension) {
    UFileSpecCore report("/dir/report.final.pdf");
    EXPECT_EQ(report.name(true), "report.final.pdf");
    EXPECT_EQ(report.name(false), "report.final");
    EXPECT_EQ(report.extension(), "pdf");
    // The extension is taken after the last dot of the whole path.
    EXPECT_EQ(UFileSpecCore("/old.docs/readme").extension(), "docs/readme");
    EXPECT_EQ(UFileSpecCore("/").name(true), "");
    EXPECT_EQ(report.display_name(), "report.final.pdf");
    // The root has no name, so the display name falls back to the path.
    EXPECT_EQ(UFileSpecCore("/").display_name(), "/");

    UFileSpecCore spec("/a/b.txt");
    spec.set_extension("pdf");
    EXPECT_EQ(spec.path(), "/a/b.pdf");
    // An empty extension takes the dot away as well.
    spec.set_extension("");
    EXPECT_EQ(spec.path(), "/a/b");
    // A path without a name has nothing to attach an extension to and stays as it is.
    UFileSpecCore root("/");
    root.set_extension("pdf");
    EXPECT_EQ(root.path(), "/");
}

// The one rule for a file's kind: the name's last extension, without the
// blanks at the name's end, ASCII letters lowered; the path's folders and
// blanks elsewhere count for nothing.
TEST(FileSpecPathText, TypeExtensionLeavesOutBlanksAtTheEndOfTheName) {
    // Unlike extension(), this looks at the name alone, so a dot in a folder counts for nothing:
    // "/old.docs/readme" gives "" here and "docs/readme" there. Blanks are taken off from the end
    // until something else is met: in "ad.pdf", 0xFF, space, the space goes and 0xFF stays as part
    // of the extension.
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/in/ad.pdf", "pdf"},
        {"/in/Ad.PDF", "pdf"},
        {"/in/ad.pdf ", "pdf"},
        {"/in/ad.pdf \t\r\n", "pdf"},
        {"/in/ad.pdf\xE3\x80\x80", "pdf"},                         // U+3000
        {"/in/ad.pdf\xE2\x80\x8B ", "pdf"},                        // U+200B
        {"/in/ad.pdf\xE2\x80\x8A\xE2\x81\x9F\xE2\x80\xAF", "pdf"}, // U+200A, U+205F, U+202F
        {"/in/ad.pdf\xC2\xA0", "pdf\xC2\xA0"},                     // U+00A0 is not among the blanks
        {"/in/ad.pdf\xE2\x80", "pdf\xE2\x80"},                     // a cut sequence ends the blanks
        {"/in/ad.pdf\xFF ", "pdf\xFF"},
        {"/in/ad .pdf", "pdf"},
        {"/in/ad. pdf", " pdf"},
        {"/in/ad.pdf x", "pdf x"},
        {"/in/archive.tar.GZ", "gz"},
        {"/old.docs/readme", ""},
        {"/old.docs/readme ", ""},
        {"/in/.pdf", "pdf"},
        {"/in/   ", ""},
        {"ad.\xC3\x89PS ", "\xC3\x89ps"}, // only ASCII letters are lowered
        {"", ""},
    };
    // Printing through PrintToString puts the path in quotes and shows control characters as
    // escapes, so a failing case with blanks at its end can be recognized.
    for (const auto& c : cases)
        EXPECT_EQ(UFileSpecCore(c.path).type_extension(), c.extension)
            << testing::PrintToString(std::string(c.path));
    EXPECT_EQ(UFileSpecCore("/in/ad.pdf ").path_text(), "/in/ad.pdf ") << "the path is kept";
}

TEST(FileSpecPathText, NativeFormIsThePathUnlessItHoldsANul) {
    EXPECT_EQ(UFileSpecCore("/a/b c/\xC3\xA9.pdf").native_path(), "/a/b c/\xC3\xA9.pdf");
    // The length is given because the text would otherwise end at the NUL. A system call would
    // stop there too and act on "/tmp/a", a different file; the empty native form prevents that.
    UFileSpecCore with_nul(ustring("/tmp/a\0b", 8));
    EXPECT_EQ(with_nul.native_path(), "");
    EXPECT_FALSE(with_nul.exists());
}

TEST(FileSpecPathText, EqualityIsByteForByte) {
    // No normalizing takes place: a separator at the end or a letter in another case makes two
    // paths differ.
    EXPECT_TRUE(UFileSpecCore("/a/b").equals(UFileSpecCore("/a/b")));
    EXPECT_FALSE(UFileSpecCore("/a/b").equals(UFileSpecCore("/a/b/")));
    EXPECT_FALSE(UFileSpecCore("/a/B").equals(UFileSpecCore("/a/b")));
}

// ---- saved form ----------------------------------------------------------------------

TEST(FileSpecSavedForm, WritesPrefixTextAndNulAndReadsItBack) {
    ByteBuffer saved;
    ASSERT_TRUE(UFileSpecCore("/x/y").to_saved(saved));
    // The ten bytes are five for the prefix, four for the text and one for the NUL.
    EXPECT_EQ(saved_bytes(saved), std::string("PATH:/x/y\0", 10));
    EXPECT_EQ(UFileSpecCore::from_saved(saved).path(), "/x/y");

    // An empty path has no saved form. The buffer still holds the ten bytes from above, so its
    // size of zero shows that a refusal empties it.
    EXPECT_FALSE(UFileSpecCore().to_saved(saved));
    EXPECT_EQ(saved.size(), 0u);
}

TEST(FileSpecSavedForm, RelativeToABaseRoundTrips) {
    struct Case {
        const char* path;
        const char* base;
        const char* text;
    };
    // The base counts as a folder. The text has one ".." for each part of the base beyond the
    // common start, then the rest of the path: "/x/y" from "/x/z" shares "/x", goes up once and
    // becomes "../y". Equal paths give an empty text.
    const Case cases[] = {
        {"/x/y", "/x/z", "../y"},  {"/x/y/z", "/x", "y/z"}, {"/x/a", "/x", "a"},
        {"/x", "/x/y/z", "../.."}, {"/x/y", "/x/y", ""},    {"/p/q", "/a/b", "../../p/q"},
    };
    for (const Case& c : cases) {
        UFileSpecCore base(c.base);
        ByteBuffer saved;
        ASSERT_TRUE(UFileSpecCore(c.path).to_saved(saved, &base)) << c.path;
        // The NUL is added as a separate string of length one, since the other pieces come from C
        // strings, which end before it.
        EXPECT_EQ(saved_bytes(saved), std::string("PATH:") + c.text + std::string(1, '\0'))
            << c.path;
        EXPECT_EQ(UFileSpecCore::from_saved(saved, &base).path(), c.path) << c.path;
    }
}

TEST(FileSpecSavedForm, RefusesDamagedBytes) {
    UFileSpecCore base("/b");
    struct Case {
        std::string bytes;
        const UFileSpecCore* base;
        bool ok;
        const char* result;
    };
    // Lengths are written out because some texts go on after a NUL. The prefix alone is refused,
    // although the same prefix followed by a NUL is what an empty relative text is saved as. With
    // base "/b", the text "../../x" reaches the root on the first step and leaves it on the
    // second.
    const Case cases[] = {
        {std::string("PATH:", 5), &base, false, ""},
        {std::string("PATX:/a\0", 8), nullptr, false, ""},
        {std::string("path:/a\0", 8), nullptr, false, ""},
        {std::string("PATH:/a", 7), nullptr, true, "/a"},         // no NUL: all bytes
        {std::string("PATH:/a\0/junk", 13), nullptr, true, "/a"}, // text ends at the NUL
        {std::string("PATH:rel\0", 9), nullptr, false, ""},       // relative without base
        {std::string("PATH:/abs\0", 10), &base, true, "/abs"},    // absolute ignores base
        {std::string("PATH:../../x\0", 13), &base, false, ""},    // leaves the root
    };
    for (const Case& c : cases) {
        UFileSpecCore spec("/previous");
        EXPECT_EQ(spec.set_from_saved(c.bytes.data(), c.bytes.size(), c.base), c.ok) << c.bytes;
        EXPECT_EQ(spec.path(), c.result) << c.bytes;
    }
    // A null pointer with length zero counts as damaged input and gives false.
    UFileSpecCore spec("/previous");
    EXPECT_FALSE(spec.set_from_saved(nullptr, 0));
}

// ---- special folders -------------------------------------------------------------------

TEST(FileSpecSpecialFolders, MapToXdgFoldersWithOverrides) {
    EnvOverride env;
    // The variables that could steer the result are removed first, so the defaults below depend on
    // HOME alone and not on the settings of whoever runs the tests.
    for (const char* name : {"TS_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR", "TS_COMMON_DATA_DIR",
                             "XDG_DATA_HOME", "TS_APPDATA_DIR", "XDG_CONFIG_HOME", "TS_COLOR_DIR",
                             "TS_DESKTOP_DIR", "XDG_DESKTOP_DIR", "TS_PROGRAM_FILE"})
        env.set(name, std::nullopt);
    env.set("HOME", "/home/tester");

    struct Case {
        int id;
        const char* folder;
    };
    // Several ids share a folder: 0 and 9, and likewise 4 and 8. Id 6 lies below the folder of id
    // 4, so it follows when that one is moved.
    const Case defaults[] = {
        {0, "/home/tester/Documents"},    {9, "/home/tester/Documents"},
        {4, "/home/tester/.local/share"}, {8, "/home/tester/.local/share"},
        {5, "/home/tester/.config"},      {6, "/home/tester/.local/share/icc"},
        {7, "/home/tester/Desktop"},
    };
    for (const Case& c : defaults) {
        UFileSpecCore spec;
        EXPECT_TRUE(spec.set_special_folder(c.id)) << c.id;
        EXPECT_EQ(spec.path(), c.folder) << c.id;
    }

    env.set("XDG_DATA_HOME", "/xdg/data");
    // A relative value in this variable is passed over, so id 5 keeps its default below HOME.
    env.set("XDG_CONFIG_HOME", "relative/ignored");
    // The separator at the end is dropped from an override, and the result for id 7 is
    // "/override/desk".
    env.set("TS_DESKTOP_DIR", "/override/desk/");
    env.set("TS_PROGRAM_FILE", "/opt/ts/bin/tessarin");
    // Id 2 is the program file itself and id 3 the folder that holds it, both derived from the one
    // variable.
    const Case overridden[] = {
        {4, "/xdg/data"},      {6, "/xdg/data/icc"},        {5, "/home/tester/.config"},
        {7, "/override/desk"}, {2, "/opt/ts/bin/tessarin"}, {3, "/opt/ts/bin"},
    };
    // The defaults went through set_special_folder; this loop uses the static function, so both
    // ways in are covered.
    for (const Case& c : overridden)
        EXPECT_EQ(UFileSpecCore::from_folder_id(c.id).path(), c.folder) << c.id;
}

TEST(FileSpecSpecialFolders, ProgramWorkingFolderAndUnknownIds) {
    EnvOverride env;
    env.set("TS_PROGRAM_FILE", std::nullopt);
    // Without the override the name of the running program is found, so this line depends on the
    // test binary being called utils_tests.
    EXPECT_EQ(UFileSpecCore::from_folder_id(2).name(true), "utils_tests");

    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(UFileSpecCore::from_folder_id(1).path(), cwd);

    UFileSpecCore spec("/previous");
    // An unknown id reports success but empties the path, so a true result alone does not promise
    // a usable folder.
    EXPECT_TRUE(spec.set_special_folder(11));
    EXPECT_EQ(spec.path(), "");
}

TEST(FileSpecSpecialFolders, TemporaryFolderIsPrivateAndPerProcess) {
    UFileSpecCore folder;
    ASSERT_TRUE(UFileSpecCore::temporary_folder(folder));
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix. The process id in the name keeps processes apart.
    EXPECT_EQ(folder.name(true).str().rfind("tessarin-" + std::to_string(::getpid()) + "-", 0), 0u)
        << folder.name(true).str();
    EXPECT_TRUE(folder.is_directory());
    struct stat st;
    // The entry itself is examined, not the target of a link. Its permissions must be exactly
    // 0700, with nothing for group or others.
    ASSERT_EQ(::lstat(folder.native_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Asking again, this time by id, gives the same folder: within a process it stays the same
    // between these calls.
    EXPECT_TRUE(UFileSpecCore::from_folder_id(10).equals(folder));
}

// ---- unique children ----------------------------------------------------------------------

TEST_F(FileSpecFiles, MakeUniqueChildSkipsTakenNames) {
    // The path from at("") ends in a slash, so the next line replaces it with the plain root.
    UFileSpecCore first = at("");
    first.set_absolute(ustring(m_root.c_str()));
    // The call changes the object itself: first names the folder before it and the new child after
    // it.
    ASSERT_TRUE(first.make_unique_child("img", "tif"));
    const std::string name = first.name(true).str();
    EXPECT_FALSE(first.exists()); // nothing is created
    // "img", the process id, six random characters, the counter, ".tif".
    const std::string id = std::to_string(::getpid());
    ASSERT_TRUE(name.starts_with("img" + id + "-") && name.ends_with(".tif")) << name;
    const std::size_t dash = name.rfind('-');
    // The last dash stands after "img", the digits of the process id, one dash and six characters.
    // For process 1234 that is 3 + 4 + 7 = 14.
    ASSERT_EQ(dash, 3 + id.size() + 7) << name;
    // The tag is the process id, a dash and the random characters. The names made below are
    // expected to carry the same one.
    const std::string tag = name.substr(3, dash - 3);
    // atoi stops at the dot before "tif", so only the counter is read.
    const int counter = std::atoi(name.c_str() + dash + 1);
    // Takes the next two names. If the counter was 5, files 6 and 7 now exist and the next call
    // must skip to 8.
    write("img" + tag + "-" + std::to_string(counter + 1) + ".tif", "x");
    write("img" + tag + "-" + std::to_string(counter + 2) + ".tif", "x");

    UFileSpecCore second = UFileSpecCore::from_absolute(ustring(m_root.c_str()));
    ASSERT_TRUE(second.make_unique_child("img", "tif"));
    EXPECT_EQ(second.name(true).str(), "img" + tag + "-" + std::to_string(counter + 3) + ".tif");

    // The counter is shared by all prefixes in the process, and skipped numbers are used up, so
    // this name gets counter + 4. An empty prefix becomes "t", and an empty extension adds no dot.
    UFileSpecCore plain = UFileSpecCore::from_absolute(ustring(m_root.c_str()));
    ASSERT_TRUE(plain.make_unique_child("", ""));
    EXPECT_EQ(plain.name(true).str(), "t" + tag + "-" + std::to_string(counter + 4));
}

// Names the first unique child "img…tif" of the folder (its first argument)
// and writes the name to standard output.
TS_CHILD_BODY(nameFirstUniqueChild) {
    UFileSpecCore folder = UFileSpecCore::from_absolute(ustring(arguments.at(0).c_str()));
    // Exit code 1 means that no name was made, and 2 that the write came out short. The parent
    // accepts only 0.
    if (!folder.make_unique_child("img", "tif"))
        return 1;
    const std::string name = folder.name(true).str();
    return ::write(STDOUT_FILENO, name.data(), name.size()) == ssize_t(name.size()) ? 0 : 2;
}

// Processes that stage files in one folder each count from the start: their
// names must still differ, or one takes (and may remove) the other's file.
TEST_F(FileSpecFiles, MakeUniqueChildNamesDifferBetweenProcesses) {
    std::vector<std::string> names;
    // The children run one after the other and create no file, so skipping taken names cannot be
    // the reason why their names differ.
    for (int i = 0; i < 3; ++i) {
        int fds[2];
        // Both ends are marked to close on exec, so these descriptors do not leak into a started
        // program and hold the pipe open.
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        tsu::process::ChildSetup setup = childbody::DefaultSetup();
        setup.output = fds[1];
        const pid_t pid = childbody::Start("nameFirstUniqueChild", {m_root}, setup);
        ::close(fds[1]);
        // Reading to the end needs every write end closed, which is why the parent has just closed
        // its own. If no child was started, the read ends at once and the check of pid then fails.
        const std::string name = childbody::ReadToEnd(fds[0]);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(childbody::ExitCode(childbody::Wait(pid)), 0);
        EXPECT_TRUE(name.starts_with("img" + std::to_string(pid) + "-")) << name;
        names.push_back(name);
    }
    // Sorting puts equal names next to each other, where adjacent_find detects them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end())
        << names[0] << " " << names[1] << " " << names[2];
}

TEST_F(FileSpecFiles, MakeUniqueChildRefusesNonFoldersAndEscapingPrefixes) {
    write("file", "x");
    UFileSpecCore file = at("file");
    // A refusal here leaves the path as it was, unlike a refused append or set_absolute, which
    // clear it.
    EXPECT_FALSE(file.make_unique_child("a", ""));
    EXPECT_EQ(file.path(), native("file").c_str());
    UFileSpecCore folder = UFileSpecCore::from_absolute(ustring(m_root.c_str()));
    EXPECT_FALSE(folder.make_unique_child("../x", ""));
    EXPECT_FALSE(folder.make_unique_child("a?", ""));
    // A stem the extension replaces (".x-" becomes ".pdf") gives no name
    // instead of trying the same taken one for ever.
    write(".pdf", "x");
    EXPECT_FALSE(folder.make_unique_child(".x-", "pdf"));
    // After three refusals the object still names the folder and can be used again.
    EXPECT_EQ(folder.path(), m_root.c_str());
}

// ---- queries --------------------------------------------------------------------------------

TEST_F(FileSpecFiles, QueriesOnFilesFoldersLinksAndMissingPaths) {
    write("file.txt", "hello");
    make_folder("dir");
    // The target is never created, so this link leads nowhere.
    ASSERT_EQ(::symlink(native("nowhere").c_str(), native("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(native("dir").c_str(), native("dirlink").c_str()), 0);

    EXPECT_TRUE(at("file.txt").is_file());
    EXPECT_FALSE(at("file.txt").is_directory());
    EXPECT_EQ(at("file.txt").size(), 5u);
    EXPECT_TRUE(at("dir").is_directory());
    // A folder reports size 0, whatever the file system stores for it.
    EXPECT_EQ(at("dir").size(), 0u);
    // The kind is asked of the link's target, but existence of the name itself: the dangling link
    // exists and yet is no file.
    EXPECT_TRUE(at("dirlink").is_directory());
    EXPECT_TRUE(at("dangling").exists()); // the name is taken
    EXPECT_FALSE(at("dangling").is_file());
    EXPECT_FALSE(at("missing").exists());
    // A missing path gives 0 for size and time without an error, so 0 alone does not tell a
    // missing file from an empty one.
    EXPECT_EQ(at("missing").size(), 0u);
    EXPECT_EQ(at("missing").modification_time(), 0);

    // Sizes past 4 GiB are whole (a sparse file takes no disk space).
    write("big.bin", "");
    // 5 GiB does not fit in 32 bits: cut to that width it would read as 1 GiB.
    ASSERT_EQ(::truncate(native("big.bin").c_str(), 5LL << 30), 0);
    EXPECT_EQ(at("big.bin").size(), 5ULL << 30);
}

// A named pipe or a device is no file: it is refused at once, by the query,
// by the opening and by the stream opening, also behind a symbolic link; a
// regular file opens blocking and its stream reads it.
TEST_F(FileSpecFiles, OnlyRegularFilesAreFilesAndOpenAsSuch) {
    write("file.txt", "hello");
    ASSERT_TRUE(testsupport::makePipe(native("pipe")));
    ASSERT_EQ(::symlink(native("pipe").c_str(), native("pipelink").c_str()), 0);
    ASSERT_EQ(::symlink(native("file.txt").c_str(), native("filelink").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        bool regular;
    };
    const Case cases[] = {
        {"regular file", native("file.txt"), true},
        {"link to a regular file", native("filelink"), true},
        {"named pipe", native("pipe"), false},
        {"link to a named pipe", native("pipelink"), false},
        {"endless device", "/dev/zero", false},
        {"folder", m_root, false},
        {"missing", native("missing"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UFileSpecCore path(ustring(c.path.c_str()));
        EXPECT_EQ(path.is_file(), c.regular);
        int fd = -1;
        // Opening a pipe for reading normally waits for a writer, and the test provides none. The
        // time limit turns such a wait into a failed check.
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), native("pipe"), [&] {
            fd = tsu::file::open_regular_file(c.path.c_str());
        }));
        EXPECT_EQ(fd >= 0, c.regular);
        if (fd >= 0) {
            // Status flags and descriptor flags are separate sets, read with F_GETFL and F_GETFD.
            // The descriptor must be in blocking mode and must close on exec.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            char bytes[8] = {};
            // Eight bytes are asked for, but the file ends after five.
            EXPECT_EQ(::read(fd, bytes, sizeof bytes), 5);
            ::close(fd);
        }
        std::ifstream stream;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), native("pipe"), [&] {
            path.open_ifstream(stream, std::ios::binary);
        }));
        // A refused path leaves the stream closed, and the caller learns of it from the stream's
        // state.
        EXPECT_EQ(stream.is_open(), c.regular);
        if (c.regular) {
            const std::string text((std::istreambuf_iterator<char>(stream)), {});
            EXPECT_EQ(text, "hello");
        }
    }
}

// A whole file read through one opening: what is not a regular file (also
// behind a link) is refused at once, and so is a file past the bound; a
// sparse file far past it is refused from its size, before any allocation.
TEST_F(FileSpecFiles, ReadRegularFileOpensOnceAndKeepsToTheBound) {
    write("file.txt", "hello");
    write("empty.txt", "");
    write("big.bin", "");
    ASSERT_EQ(::truncate(native("big.bin").c_str(), 5LL << 30), 0);
    ASSERT_TRUE(testsupport::makePipe(native("pipe")));
    ASSERT_EQ(::symlink(native("pipe").c_str(), native("pipelink").c_str()), 0);
    ASSERT_EQ(::symlink(native("file.txt").c_str(), native("filelink").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        std::uint64_t bound;
        int error;
        const char* bytes;
    };
    // The bound is inclusive: five bytes pass with bound 5 and give EFBIG with bound 4, and an
    // empty file passes with bound 0. The result is 0 or an errno value, with EINVAL for
    // everything that exists but is no regular file. An endless device has no end to wait for, so
    // it must be refused by its kind.
    const Case cases[] = {
        {"regular file", native("file.txt"), 5, 0, "hello"},
        {"link to a regular file", native("filelink"), 100, 0, "hello"},
        {"empty file", native("empty.txt"), 0, 0, ""},
        {"one byte over the bound", native("file.txt"), 4, EFBIG, ""},
        {"far over the bound", native("big.bin"), 1 << 20, EFBIG, ""},
        {"named pipe", native("pipe"), 100, EINVAL, ""},
        {"link to a named pipe", native("pipelink"), 100, EINVAL, ""},
        {"endless device", "/dev/zero", 100, EINVAL, ""},
        {"folder", m_root, 100, EINVAL, ""},
        {"missing", native("missing"), 100, ENOENT, ""},
        {"empty path", "", 100, ENOENT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content shows that a failing call empties the output. The starting error of -1
        // is not among the expected values, so a call that never set it is noticed.
        std::string bytes = "left over";
        int error = -1;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), native("pipe"), [&] {
            error = tsu::file::read_regular_file(c.path.c_str(), c.bound, bytes);
        }));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(FileSpecFiles, ChildrenListEntriesWithFullPaths) {
    make_folder("dir");
    write("dir/a", "");
    write("dir/.hidden", "");
    make_folder("dir/sub");
    // The listing includes hidden names, leaves out "." and "..", and does not go into subfolders.
    // The names are sorted below because a folder gives its entries in no fixed order.
    std::vector<std::string> names;
    for (const UFileSpecCore& child : at("dir").children()) {
        EXPECT_EQ(child.path().str(), native("dir/" + child.name(true).str()));
        names.push_back(child.name(true).str());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "sub"}));
    EXPECT_TRUE(at("dir/sub").isEmptyFolder());
    EXPECT_FALSE(at("dir").isEmptyFolder());
    // True therefore does not mean that the path is a folder; that has to be asked separately.
    EXPECT_TRUE(at("dir/a").isEmptyFolder()); // a file has no children
    EXPECT_TRUE(UFileSpecCore().children().empty());
}

TEST_F(FileSpecFiles, ModificationTimeRoundTrips) {
    write("f", "x");
    // Each at() builds a new object, so the time read back comes from the disk and not from a
    // stored value.
    at("f").set_modification_time(1000000000);
    EXPECT_EQ(at("f").modification_time(), 1000000000);
    // Setting the time of a missing file must not create it.
    at("missing").set_modification_time(1000000000);
    EXPECT_FALSE(at("missing").exists());
}

// ---- copy -------------------------------------------------------------------------------------

TEST_F(FileSpecFiles, CopyMakesAnExclusiveCopyWithTheSourceTime) {
    write("src.pdf", "%PDF-1.4 data");
    // A time long past cannot be mistaken for the moment of copying, so the check on the copy
    // shows that the time was carried over.
    at("src.pdf").set_modification_time(1000000000);
    ASSERT_TRUE(at("src.pdf").copy(at("dst.pdf")));
    EXPECT_EQ(read("dst.pdf"), "%PDF-1.4 data");
    EXPECT_EQ(read("src.pdf"), "%PDF-1.4 data");
    EXPECT_EQ(at("dst.pdf").modification_time(), 1000000000);

    make_folder("out");
    // When the destination is an existing folder, the copy goes inside it under the source's name.
    ASSERT_TRUE(at("src.pdf").copy(at("out")));
    EXPECT_EQ(read("out/src.pdf"), "%PDF-1.4 data");
    EXPECT_TRUE(at("src.pdf").copy(at("src.pdf"))); // same path: nothing to do
}

TEST_F(FileSpecFiles, CopyRefusalsAreLoggedAndKeepExistingFiles) {
    write("src", "new");
    write("existing", "precious");
    struct Case {
        UFileSpecCore source;
        UFileSpecCore destination;
        const char* warning;
    };
    const Case cases[] = {
        {at("src"), UFileSpecCore(), "attempt to copy a file to an invalid destination"},
        {at("src"), at("existing"), "attempt to copy a file to an already existing destination"},
        {at("missing"), at("new"), "attempt to copy a non-existing file"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a warning from an earlier case from satisfying the
        // checks of a later one.
        LogCapture log;
        EXPECT_FALSE(c.source.copy(c.destination)) << c.warning;
        EXPECT_NE(log.text().find("[WARN]"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(c.warning), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("UFileSpecCore::copy"), std::string::npos) << log.text();
    }
    // The refused copies changed neither the file in the way nor created the missing one.
    EXPECT_EQ(read("existing"), "precious");
    EXPECT_FALSE(present("new"));
}

TEST_F(FileSpecFiles, CopyOfAFolderGoesIntoAnExistingFolderUnderItsName) {
    make_folder("tree");
    write("tree/a.txt", "A");
    make_folder("tree/sub");
    write("tree/sub/b.txt", "B");
    // This link points from tree/sub/up back to tree. A copy that followed it would enter the same
    // folders again and again.
    ASSERT_EQ(::symlink("..", native("tree/sub/up").c_str()), 0);
    make_folder("target");

    ASSERT_TRUE(at("tree").copy(at("target")));
    EXPECT_EQ(read("target/tree/a.txt"), "A");
    EXPECT_EQ(read("target/tree/sub/b.txt"), "B");
    // A link inside the tree is copied as a link, not followed.
    char link[64] = {0};
    // readlink adds no closing NUL. The array starts zeroed and its last byte is kept back, so the
    // text is terminated.
    ASSERT_GT(::readlink(native("target/tree/sub/up").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "..");

    LogCapture log;
    // The first copy made target/tree, so the second finds its place taken. Folders are not
    // merged.
    EXPECT_FALSE(at("tree").copy(at("target")));
    EXPECT_NE(log.text().find("already existing destination"), std::string::npos);
}

TEST_F(FileSpecFiles, CopyOfAFolderIntoItselfIsRefused) {
    make_folder("tree");
    make_folder("tree/sub");
    write("tree/a", "A");
    LogCapture log;
    // An existing folder as destination would mean tree/sub/tree, and the next line names a new
    // folder; both lie inside the source, where the walk would meet its own output.
    EXPECT_FALSE(at("tree").copy(at("tree/sub")));
    EXPECT_FALSE(at("tree").copy(at("tree/copy")));
    EXPECT_NE(log.text().find("[WARN]"), std::string::npos);
    // The refusal comes before anything is created, so no partial copy is left.
    EXPECT_FALSE(present("tree/sub/tree"));
    EXPECT_FALSE(present("tree/copy"));
}

TEST_F(FileSpecFiles, CopyOfSomethingOtherThanARegularFileFailsCleanly) {
    // A pipe without a writer would make a plain read wait. The copy must fail and leave no
    // destination behind.
    ASSERT_EQ(::mkfifo(native("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(at("fifo").copy(at("copy")));
    EXPECT_FALSE(present("copy"));
}

// ---- move and rename -------------------------------------------------------------------------

TEST_F(FileSpecFiles, MoveNeverReplacesAnExistingDestination) {
    write("a", "A");
    write("b", "B");
    make_folder("dir");
    struct Case {
        UFileSpecCore source;
        UFileSpecCore destination;
        const char* warning;
    };
    // Unlike copy, move does not place the source inside an existing folder: "dir" is refused as
    // taken, and the full new name "dir/a2" has to be given.
    const Case cases[] = {
        {at("a"), UFileSpecCore(), "attempt to move a file to an invalid destination"},
        {at("a"), at("b"), "attempt to move a file to an already existing destination"},
        {at("a"), at("dir"), "attempt to move a file to an already existing destination"},
        {at("missing"), at("c"), "attempt to move a non-existing file"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(c.source.move(c.destination)) << c.warning;
        EXPECT_NE(log.text().find("[WARN]"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(c.warning), std::string::npos) << log.text();
    }
    EXPECT_EQ(read("a"), "A");
    EXPECT_EQ(read("b"), "B");

    ASSERT_TRUE(at("a").move(at("dir/a2")));
    EXPECT_FALSE(present("a"));
    EXPECT_EQ(read("dir/a2"), "A");
    ASSERT_TRUE(at("dir").move(at("dir2")));
    EXPECT_EQ(read("dir2/a2"), "A");
    // Moving a file onto its own path counts as done, although the destination exists.
    EXPECT_TRUE(at("b").move(at("b")));
}

TEST_F(FileSpecFiles, MoveToAnotherFileSystemCopiesThenRemoves) {
    struct stat here;
    struct stat shm;
    // A rename cannot cross file systems, so the test makes sense only if /dev/shm is on another
    // device than the test folder and can be written.
    if (::stat(m_root.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system at hand";
    write("a", "payload");
    // This file lies outside the test folder, so the clean-up does not reach it; moving it back
    // below removes it. The process id keeps runs at the same time from sharing a name.
    UFileSpecCore elsewhere(ustring(("/dev/shm/ts-move-" + std::to_string(::getpid())).c_str()));
    ASSERT_TRUE(at("a").move(elsewhere));
    EXPECT_FALSE(present("a"));
    EXPECT_EQ(elsewhere.size(), 7u);
    EXPECT_TRUE(elsewhere.move(at("back")));
    EXPECT_EQ(read("back"), "payload");
    EXPECT_FALSE(elsewhere.exists());
}

TEST_F(FileSpecFiles, RenameReplacesTheTargetOnlyOnSuccess) {
    write("a", "A");
    write("b", "B");
    // Here an existing target is replaced, where move would refuse. The argument is a name in the
    // same folder, not a path.
    ASSERT_TRUE(at("a").rename("b"));
    EXPECT_FALSE(present("a"));
    EXPECT_EQ(read("b"), "A");

    make_folder("d1");
    write("d1/x", "1");
    make_folder("d2");
    write("d2/y", "2");
    // The system's own rename does not replace a folder that has content, so the old one has to be
    // put out of the way first. The absence of d2/y shows that d2 was replaced and not merged.
    ASSERT_TRUE(at("d1").rename("d2"));
    EXPECT_EQ(read("d2/x"), "1");
    EXPECT_FALSE(present("d2/y"));
    EXPECT_FALSE(present("d1"));
    std::vector<UFileSpecCore> left =
        UFileSpecCore::from_absolute(ustring(m_root.c_str())).children();
    EXPECT_EQ(left.size(), 2u); // b and d2: nothing set aside is left over

    // A missing source keeps the existing target.
    EXPECT_FALSE(at("missing").rename("b"));
    EXPECT_EQ(read("b"), "A");
}

TEST_F(FileSpecFiles, RenameTakesOnlyAPlainName) {
    make_folder("sub");
    write("a", "A");
    // Names that are empty, mean a folder itself or its parent, hold a separator or contain '?'
    // are refused, so a rename cannot take a file to another folder.
    for (const char* name : {"", ".", "..", "sub/a", "../a", "/tmp/a", "a?"})
        EXPECT_FALSE(at("a").rename(name)) << name;
    EXPECT_EQ(read("a"), "A");
    EXPECT_TRUE(at("a").rename("a"));
    EXPECT_EQ(read("a"), "A");
}

// ---- remove and folders ----------------------------------------------------------------------

TEST_F(FileSpecFiles, RemoveDeletesATreeWithoutFollowingLinks) {
    make_folder("outside");
    write("outside/keep", "K");
    make_folder("tree");
    make_folder("tree/ro");
    write("tree/ro/f", "F");
    // Deleting an entry needs write permission on its folder. For an ordinary user the removal
    // therefore has to restore that permission before it can delete the file inside.
    ASSERT_EQ(::chmod(native("tree/ro").c_str(), 0500), 0);
    ASSERT_EQ(::symlink(native("outside").c_str(), native("tree/link").c_str()), 0);

    EXPECT_TRUE(at("tree").remove());
    EXPECT_FALSE(present("tree"));
    EXPECT_EQ(read("outside/keep"), "K");
    // The tree is already gone, and removing a missing path reports failure.
    EXPECT_FALSE(at("tree").remove());

    // With the link itself as the argument, only the link goes and the folder behind it keeps its
    // content.
    ASSERT_EQ(::symlink(native("outside").c_str(), native("toplink").c_str()), 0);
    EXPECT_TRUE(at("toplink").remove());
    EXPECT_EQ(read("outside/keep"), "K");
}

TEST_F(FileSpecFiles, MkdirAndMkdirs) {
    EXPECT_TRUE(at("one").mkdir());
    EXPECT_TRUE(at("one").mkdir()); // already there
    {
        // The inner block ends the capture before the next one begins, so the sinks are put back
        // in order.
        LogCapture log;
        EXPECT_FALSE(at("x/y").mkdir()); // parents are not made
        EXPECT_NE(log.text().find("[WARN]"), std::string::npos);
        EXPECT_NE(log.text().find("UFileSpecCore::mkdir"), std::string::npos);
    }
    write("file", "");
    {
        // The captured text is not examined; the capture only keeps an expected message out of the
        // normal log.
        LogCapture log;
        EXPECT_FALSE(at("file").mkdir()); // a file is no folder
    }
    EXPECT_TRUE(at("a/b/c").mkdirs());
    EXPECT_TRUE(at("a/b/c").is_directory());
    {
        LogCapture log;
        // A file in place of a parent folder cannot be passed through, so mkdirs fails as well.
        EXPECT_FALSE(at("file/sub").mkdirs());
    }
}

// ---- streams and temporary files -------------------------------------------------------------

TEST_F(FileSpecFiles, StreamsOpenOnThePathOrFail) {
    std::ofstream out;
    // The stream passed in is also returned, so its state can be checked in the same expression.
    ASSERT_FALSE(at("s.txt").open_ofstream(out, std::ios::binary).fail());
    out << "line";
    // Closing writes the buffered text to the file, so that the stream opened next can read it.
    out.close();
    std::ifstream in;
    ASSERT_FALSE(at("s.txt").open_ifstream(in, std::ios::binary).fail());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "line");

    std::ifstream missing;
    EXPECT_TRUE(at("missing").open_ifstream(missing, std::ios::binary).fail());
    std::fstream both;
    // Cut at the NUL, this path would be the existing folder /tmp; opening must fail instead. The
    // length of six includes the NUL and the x.
    EXPECT_TRUE(UFileSpecCore(ustring("/tmp\0x", 6)).open_fstream(both, std::ios::in).fail());

    // The caller owns the returned handle and has to close it.
    std::FILE* file = at("s.txt").open_file("rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(at("missing").open_file("rb"), nullptr);
}

TEST_F(FileSpecFiles, OpenTemporaryGivesAnUnnamedFileAndNeverTakesAnExistingOne) {
    int fd = at("t1").open_temporary();
    ASSERT_GE(fd, 0);
    // The descriptor is open although no name leads to it, so nothing has to be deleted later: the
    // system frees the space after the last close.
    EXPECT_FALSE(present("t1"));
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    char back[3];
    // The write moved the file position to 3. pread reads from offset 0 regardless, and shows that
    // the one descriptor serves for both writing and reading.
    ASSERT_EQ(::pread(fd, back, 3, 0), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    ::close(fd);

    write("taken", "precious");
    LogCapture log;
    // A name already in use is refused with -1 and logged as an error, not just a warning, and the
    // file keeps its content.
    EXPECT_EQ(at("taken").open_temporary(), -1);
    EXPECT_NE(log.text().find("[ERROR]"), std::string::npos);
    EXPECT_NE(log.text().find("UFileSpecCore::open_temporary"), std::string::npos);
    EXPECT_EQ(read("taken"), "precious");
}

} // namespace
