/*
 * Checks the per-user settings store, the user-interface language code and the lookup of localised
 * resources, using real files in a scratch folder for the first and the last. Settings live in one
 * text file below a root and two identity parts, and readers and writers coordinate through a lock
 * file beside it; the tests look at the answers of the object and at the bytes of the file. Root,
 * identity, language code, folder cache and some environment variables are shared by the whole
 * process, so the fixtures set them first and put them back before the scratch folder is removed.
 */
#include "utils/file/UserSettings.h"

#include "log_sink_guard.h"
#include "unprivileged_files.h"
#include "utils/file/FileTree.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that is missing or cannot be opened reads as empty text, so a failed search in the result
// may also mean that there is no file.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// lstat does not follow links, so a dangling link counts as present too; a path that cannot be
// examined counts as absent.
bool present(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Base of the fixtures that need real files. mkdtemp fills in the name inside the string itself,
// which is why it gets data() and the result is read from pattern. A derived fixture calls this
// SetUp first and this TearDown last, since its own paths lie below m_root.
class ScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = "/tmp/ts-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { tsu::file::remove_tree(m_root.c_str()); }

    std::string m_root;
};

// Settings below a scratch root, with the product's identity.
class UserSettingsStore : public ScratchFolder {
  protected:
    // Nothing is created below m_root yet; the folders appear when a UserSettings object is
    // opened. m_values spells out root, both identity parts and the file name, so it must change
    // together with the root and identity set here.
    void SetUp() override {
        ScratchFolder::SetUp();
        UserSettings::set_store_root(UFileSpecCore(ustring((m_root + "/config").c_str())));
        UserSettings::set_identity("corvalen", "tessarinpro");
        m_values = m_root + "/config/corvalen/tessarinpro/values";
    }
    void TearDown() override {
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
        ScratchFolder::TearDown();
    }
    // Replaces the whole file. The stream makes no folders, so the key folder has to exist first.
    void write_values(const std::string& content) const {
        std::ofstream(m_values, std::ios::binary) << content;
    }

    std::string m_values;
};

// ---- per-user settings -----------------------------------------------------------------------

TEST_F(UserSettingsStore, ValuesAreStoredAsTheirTextAndReadBack) {
    {
        UserSettings settings;
        settings.set_bool("flag", true);
        settings.set_int("count", -42);
        settings.set_string("name", "J\xC3\xBCrgen");
        settings.set_file_spec("folder", UFileSpecCore("/data/jobs"));
    }
    // The inner scope has closed the writing object, so this one has to get the values from the
    // store. The defaults passed differ from what was stored, so a failed read cannot pass.
    UserSettings settings;
    EXPECT_TRUE(settings.get_bool("flag", false));
    EXPECT_EQ(settings.get_int("count", 0), -42);
    EXPECT_EQ(settings.get_string("name", ""), "J\xC3\xBCrgen");
    EXPECT_EQ(settings.get_file_spec("folder", UFileSpecCore()).path(), "/data/jobs");
    const std::string file = read_text(m_values);
    // A line is kind, name and value, parted by tabs and ended by a newline. UTF-8 bytes stand in
    // it unescaped.
    for (const char* line : {"binary\tflag\ttrue\n", "binary\tcount\t-42\n",
                             "binary\tname\tJ\xC3\xBCrgen\n", "binary\tfolder\t/data/jobs\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
}

TEST_F(UserSettingsStore, DoublesKeepAtMostTwoDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    // Trailing zeros are dropped as well, so 2.0 becomes "2" and -1.5 stays "-1.5". Reading
    // through get_string shows the stored text itself, without converting it back to a number.
    const Case cases[] = {{2.0, "2"}, {3.14159, "3.14"}, {0.001, "0"}, {-1.5, "-1.5"}};
    UserSettings settings;
    for (const Case& c : cases) {
        settings.set_double("d", c.value);
        EXPECT_EQ(settings.get_string("d", "missing"), c.text) << c.value;
    }
    settings.set_string("d", "1.5");
    EXPECT_DOUBLE_EQ(settings.get_double("d", 0), 1.5);
}

TEST_F(UserSettingsStore, ReadersDecodeTheTextLikeTheCLibrary) {
    UserSettings settings;
    struct Case {
        const char* stored;
        bool as_bool;
        int as_int;
    };
    // The exact text "true" reads as true; "TRUE" and "1" do not. As an integer, leading blanks
    // and trailing letters are ignored, text without a number gives 0, and a number that is too
    // large is held at INT_MAX.
    const Case cases[] = {
        {"true", true, 0},
        {"TRUE", false, 0},
        {"1", false, 1},
        {"12abc", false, 12},
        {"abc", false, 0},
        {" -7", false, -7},
        {"99999999999", false, INT_MAX},
    };
    for (const Case& c : cases) {
        settings.set_string("v", c.stored);
        // The default passed is the opposite of the expected answer, and 5 is expected nowhere in
        // the table, so an answer taken from the default would fail.
        EXPECT_EQ(settings.get_bool("v", !c.as_bool), c.as_bool) << c.stored;
        EXPECT_EQ(settings.get_int("v", 5), c.as_int) << c.stored;
    }
    settings.set_string("text", ustring("a\0b", 3));
    EXPECT_EQ(settings.get_string("text", "default"), "a");

    // A relative path is no path: the empty path, not the default.
    settings.set_string("path", "relative/x");
    EXPECT_EQ(settings.get_file_spec("path", UFileSpecCore("/default")).path(), "");
}

TEST_F(UserSettingsStore, MissingRemovedAndOtherKindsGiveTheDefault) {
    ASSERT_TRUE(UFileSpecCore(ustring((m_root + "/config/corvalen/tessarinpro").c_str())).mkdirs());
    // Percent codes are decoded on reading (%09 tab, %0A newline, %25 percent), the carriage
    // return before the newline is not part of the value, and the line without tabs is passed
    // over.
    write_values("# hand-written\n"
                 "string\tByHand\ttrue\n"
                 "binary\tescaped\ta%09b%0Ac%25\r\n"
                 "no tabs here\n"
                 "binary\tlast\t1\n"
                 "binary\tLAST\t2\n");
    UserSettings settings;
    EXPECT_EQ(settings.get_bool("missing", true), true);
    EXPECT_EQ(settings.get_bool("ByHand", false), false); // another kind counts as missing
    EXPECT_EQ(settings.get_string("escaped", ""), "a\tb\nc%");
    EXPECT_EQ(settings.get_int("last", 0), 2); // names ignore ASCII case, later lines win

    settings.set_int("Other", 1);
    // The hand-written value of another kind survives the rewrite.
    EXPECT_NE(read_text(m_values).find("string\tByHand\ttrue\n"), std::string::npos);

    settings.set_bool("byhand", true); // a write makes it a value of ours
    EXPECT_TRUE(settings.get_bool("ByHand", false));
    settings.remove("BYHAND");
    EXPECT_EQ(settings.get_int("byhand", 77), 77);
    settings.remove("never-there");
}

TEST_F(UserSettingsStore, NamesAndValuesWithControlBytesRoundTrip) {
    // The lengths 9 and 17 count bytes. The percent sign itself must be escaped: "%41" is stored
    // as "%2541", since a plain "%41" would come back as "A".
    const ustring name("tab\there%", 9);
    const ustring value("line1\nline2\r\t%41\x7F", 17);
    {
        UserSettings settings;
        settings.set_string(name, value);
    }
    UserSettings settings;
    EXPECT_EQ(settings.get_string(name, ""), value);
    const std::string file = read_text(m_values);
    EXPECT_NE(file.find("binary\ttab%09here%25\tline1%0Aline2%0D%09%2541%7F\n"), std::string::npos)
        << file;
}

TEST_F(UserSettingsStore, TheKeyIsAPrivateFolderAndOpeningIsLogged) {
    std::ostringstream log;
    testsupport::LogSinkGuard logSink(&log);
    {
        UserSettings settings;
        EXPECT_EQ(settings.folder(), m_root + "/config/corvalen/tessarinpro");
    }
    logSink.restore();
    EXPECT_NE(log.str().find("[INFO]"), std::string::npos);
    EXPECT_NE(log.str().find("platform key:false"), std::string::npos) << log.str();
    struct stat st;
    // This is the outer of the two key folders, so the private mode is required of a parent made
    // on the way, not just of the innermost folder.
    ASSERT_EQ(::stat((m_root + "/config/corvalen").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UserSettingsStore, WithoutAKeyPathReadersGiveDefaultsAndWritersDoNothing) {
    UserSettings::clear_identity();
    UserSettings settings;
    settings.set_int("n", 3);
    EXPECT_EQ(settings.get_int("n", 9), 9);
    // Without an identity, neither opening nor writing may create even the root folder.
    EXPECT_FALSE(present(m_root + "/config"));
}

// A store that cannot be opened throws, naming the file or folder and the
// system's reason (or why there is none to name).
TEST_F(UserSettingsStore, AStoreThatCannotBeOpenedThrowsWithThePathAndTheReason) {
    const std::string config = m_root + "/config";
    // Compares the whole message, so prefix, path and reason are all fixed. The reasons come from
    // generic_category, which gives the system's own text for an error number instead of wording
    // kept in this test.
    const auto expect_cannot_open = [](const char* what, const std::string& why) {
        try {
            UserSettings settings;
            ADD_FAILURE() << what << ": no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "cannot open registry: " + why) << what;
        }
    };
    std::ofstream(m_root + "/file") << "x";
    UserSettings::set_store_root(UFileSpecCore(ustring((m_root + "/file").c_str())));
    expect_cannot_open("root is a file",
                       m_root + "/file: " + std::generic_category().message(ENOTDIR));
    // The message names /file, the part that is no folder, and not the longer path that was asked
    // for.
    UserSettings::set_store_root(UFileSpecCore(ustring((m_root + "/file/below").c_str())));
    expect_cannot_open("root below a file",
                       m_root + "/file: " + std::generic_category().message(ENOTDIR));

    UserSettings::set_store_root(UFileSpecCore("relative/root"));
    expect_cannot_open("relative root",
                       "the settings folder \"relative/root\" is not an absolute path");

    UserSettings::set_store_root(UFileSpecCore(ustring(config.c_str())));
    UserSettings::set_identity("corvalen", "..");
    expect_cannot_open("key part leaving the root",
                       "the settings key part \"..\" is no folder name");

    UserSettings::set_identity("corvalen", "tessarinpro");
    // The stream makes no folders, so the outer key folder must be there by now. The test does not
    // make it itself, so this step depends on the opening attempt before it.
    std::ofstream(config + "/corvalen/tessarinpro-file") << "x";
    UserSettings::set_identity("corvalen", "tessarinpro-file");
    expect_cannot_open("key folder is a file", config + "/corvalen/tessarinpro-file: " +
                                                   std::generic_category().message(ENOTDIR));

    UserSettings::set_identity("corvalen", "tessarinpro");
    // Values that cannot be read.
    ASSERT_TRUE(UFileSpecCore(ustring(m_values.c_str())).mkdirs());
    // A folder in the place of the values file can be opened but not read, which gives EISDIR.
    expect_cannot_open("unreadable values",
                       m_values + ": " + std::generic_category().message(EISDIR));
}

// The names in a folder.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A key folder that cannot be written (read-only media, another user's
// settings) is read as it is: its values, not the defaults. Nothing is made
// in it, and a write says it failed and why.
TEST_F(UserSettingsStore, AFolderThatCannotBeWrittenIsReadAsItIs) {
    struct Case {
        const char* what;
        bool lock_file; // the lock file is there, but cannot be written
    };
    const Case cases[] = {{"no lock file, none can be made", false},
                          {"a lock file that cannot be written", true}};
    const std::string folder = m_root + "/config/corvalen/tessarinpro";
    const std::string lock = folder + "/.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            UserSettings settings;
            settings.set_int("count", 7);
            settings.set_string("name", "kept");
        }
        if (c.lock_file)
            ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
        else
            ASSERT_EQ(::unlink(lock.c_str()), 0);
        // Root may write whatever the mode bits say, so the files go to an ordinary user and the
        // settings are opened as that user. The folder loses its write bit last, because removing
        // the lock file needs it.
        ASSERT_TRUE(testsupport::giveToUnprivilegedUser(m_root));
        ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
        const std::set<std::string> names = names_in(folder);
        const std::string values = read_text(m_values);

        int count = 0;
        std::string name;
        bool failed = false;
        int error = 0;
        std::string failure;
        // The results are carried out through references and checked after the folder's mode is
        // restored. Exceptions are turned into a test failure inside the callback, so they do not
        // pass through the helper.
        const bool ran = testsupport::runUnprivileged([&] {
            try {
                UserSettings settings;
                count = settings.get_int("count", 0);
                name = settings.get_string("name", "default").str();
                settings.set_int("count", 8);
                failed = settings.write_failed();
                error = settings.write_error();
                failure = settings.write_failure();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not opened: " << e.what();
            }
        });
        ::chmod(folder.c_str(), 0700);
        // The folder's mode is restored before this early return, so that TearDown can empty the
        // folder.
        if (!ran)
            GTEST_SKIP() << "running as root, and the file-system identity of an ordinary user "
                            "cannot be taken: a folder that cannot be written cannot be made";
        EXPECT_EQ(count, 7);
        EXPECT_EQ(name, "kept");
        EXPECT_TRUE(failed);
        EXPECT_EQ(error, EACCES);
        EXPECT_EQ(failure, folder + ": " + std::generic_category().message(EACCES))
            << "the folder that refused the file";
        // Equal names show that no lock file or temporary file was left behind, and equal bytes
        // that the failed write changed nothing.
        EXPECT_EQ(names_in(folder), names);
        EXPECT_EQ(read_text(m_values), values);
        ::chmod(lock.c_str(), 0600);
    }
}

// The lock file is only locked, never written: one that cannot be opened
// for writing (here a folder, which even root cannot open so) still lets
// the values be read, and written under its lock.
TEST_F(UserSettingsStore, ALockFileThatCannotBeOpenedForWritingStillServes) {
    {
        UserSettings settings;
        settings.set_int("count", 7);
    }
    const std::string lock = m_root + "/config/corvalen/tessarinpro/.lock";
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    UserSettings settings;
    EXPECT_EQ(settings.get_int("count", 0), 7);
    // Locking needs no write access: flock also takes a descriptor opened for reading, even one of
    // a folder.
    settings.set_int("count", 8);
    EXPECT_FALSE(settings.write_failed());
    EXPECT_EQ(settings.get_int("count", 0), 8);
}

// Whether /proc/locks lists a shared flock request of this process that
// waits (a line "N: -> FLOCK ADVISORY READ <pid> <dev>:<inode> ...").
bool shared_lock_request_waits(ino_t inode) {
    std::ifstream locks("/proc/locks");
    // The blanks and the colon make the search match whole numbers: process 12 is not found in
    // 123, nor inode 45 in 1145.
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find("READ") != std::string::npos && line.find(pid) != std::string::npos &&
            line.find(file) != std::string::npos)
            return true;
    return false;
}

// A reader takes a shared lock of the lock file: while a writer (here the
// test, through a descriptor of its own) holds the exclusive one, the
// reader waits for it.
TEST_F(UserSettingsStore, ReadersWaitForAWriterThatHoldsTheLock) {
    {
        UserSettings settings;
        settings.set_int("count", 7);
    }
    const std::string lock = m_root + "/config/corvalen/tessarinpro/.lock";
    // A flock lock belongs to the open file description, not to the process, so this descriptor
    // conflicts with the reader's even within one process. Read access is enough for LOCK_EX.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    // Opened before the lock is taken: if opening asked for the lock, this thread would wait for
    // itself.
    UserSettings settings;
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::atomic<int> read{-1};
    std::thread reader([&] { read = settings.get_int("count", 0); });
    // Waits (up to a generous ceiling) until the reader either read or asks
    // for its lock.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waits = false;
    while (read == -1 && !(waits = shared_lock_request_waits(st.st_ino)) &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An ASSERT that returned here would destroy a joinable std::thread, which ends the process.
    // The lock is released before join, or a waiting reader would keep join from returning.
    EXPECT_TRUE(waits) << "the reader read while the lock was held";
    EXPECT_EQ(read, -1);
    ::flock(fd, LOCK_UN);
    reader.join();
    ::close(fd);
    EXPECT_EQ(read, 7);
}

TEST_F(UserSettingsStore, TheDefaultRootIsXdgConfigHome) {
    UserSettings::set_store_root(UFileSpecCore());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, because setenv may invalidate the pointer from getenv; an empty optional records
    // that the variable was unset.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (m_root + "/xdg").c_str(), 1);
    {
        UserSettings settings;
        settings.set_bool("b", true);
    }
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(read_text(m_root + "/xdg/corvalen/tessarinpro/values").find("binary\tb\ttrue\n") !=
                  std::string::npos,
              true);
}

TEST_F(UserSettingsStore, ConcurrentWritersLoseNoValue) {
    constexpr int kThreads = 6;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    // Six objects write 25 values each into the same file. A write replaces the content, so two
    // writers starting from the same old content would lose one of the values; the lock has to
    // cover reading and rewriting together.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            UserSettings settings;
            for (int i = 0; i < kValues; ++i)
                settings.set_int(
                    ustring(("v" + std::to_string(t) + "_" + std::to_string(i)).c_str()),
                    t * 1000 + i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    UserSettings settings;
    // Thread 3 stores its value 7 as v3_7 = 3007, so a wrong number shows which writer it came
    // from. The default -1 is not among the stored values and marks a lost one.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(settings.get_int(
                          ustring(("v" + std::to_string(t) + "_" + std::to_string(i)).c_str()), -1),
                      t * 1000 + i);
    // Only the values file and the lock file are left: no temporary files.
    std::vector<UFileSpecCore> entries =
        UFileSpecCore(ustring((m_root + "/config/corvalen/tessarinpro").c_str())).children();
    EXPECT_EQ(entries.size(), 2u);
}

// ---- user-interface language ------------------------------------------------------------------

TEST(UiLanguage, CodeFromTheLocaleName) {
    struct Case {
        const char* locale;
        const char* code;
    };
    // A codeset after the dot and a modifier after the at sign are ignored. The territory counts
    // for en_US, while es_MX gives plain es and en_GB plain en. zh_TW is served by zh_CN, and a
    // language without support gives en.
    const Case cases[] = {
        {"en_GB.UTF-8", "en"}, {"en_US.UTF-8", "en_US"},
        {"en_US", "en_US"},    {"zh_TW.UTF-8", "zh_CN"},
        {"zh_CN", "zh_CN"},    {"it_IT.UTF-8", "en"},
        {"de_DE@euro", "de"},  {"ja_JP.UTF-8", "ja"},
        {"fr", "fr"},          {"es_MX", "es"},
        {"C", "en"},           {"", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui_language_code_from_locale(c.locale), c.code) << c.locale;
}

TEST(UiLanguage, OnlySupportedCodesAreTaken) {
    const ustring previous = ui_language_code();
    // zh_TW can be set directly, although the locale of that name maps to zh_CN. An unsupported
    // code leaves the current one in place.
    set_ui_language_code("zh_TW");
    EXPECT_EQ(ui_language_code(), "zh_TW");
    set_ui_language_code("it");
    EXPECT_EQ(ui_language_code(), "zh_TW");
    set_ui_language_code(previous);
}

// ---- resource lookup ----------------------------------------------------------------------------

// A program file in a scratch folder, with a Resources folder beside it.
class ResourceLookup : public ScratchFolder {
  protected:
    // The program file itself is not created; its folder is what counts. The cache is emptied here
    // and in TearDown because it outlives a fixture, and answers for one scratch folder must not
    // reach other tests.
    void SetUp() override {
        ScratchFolder::SetUp();
        const char* old = std::getenv("TS_PROGRAM_FILE");
        m_saved_program = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TS_PROGRAM_FILE", (m_root + "/bin/tessarin").c_str(), 1);
        m_previous_language = ui_language_code();
        clear_localised_folder_cache();
        make("bin");
        make("bin/Resources");
    }
    void TearDown() override {
        if (m_saved_program)
            ::setenv("TS_PROGRAM_FILE", m_saved_program->c_str(), 1);
        else
            ::unsetenv("TS_PROGRAM_FILE");
        set_ui_language_code(m_previous_language);
        clear_localised_folder_cache();
        ScratchFolder::TearDown();
    }
    // mkdir makes one level, so parents have to be made first. A failed ASSERT returns from make
    // alone, not from the calling test.
    void make(const std::string& folder) const {
        ASSERT_EQ(::mkdir((m_root + "/" + folder).c_str(), 0755), 0) << folder;
    }
    void put(const std::string& file) const { std::ofstream(m_root + "/" + file) << file; }
    UFileSpecCore resources() const {
        return UFileSpecCore(ustring((m_root + "/bin/Resources").c_str()));
    }
    // Gives the path relative to the scratch root, so that expectations can be written out; a
    // resource that is not found gives an empty text.
    std::string found(const char* relative) const {
        std::string path = find_localised_resource(relative).path().str();
        return path.starts_with(m_root) ? path.substr(m_root.size() + 1) : path;
    }

    std::optional<std::string> m_saved_program;
    ustring m_previous_language;
};

TEST_F(ResourceLookup, ResourcesFolderIsBesideTheProgram) {
    EXPECT_EQ(resources_folder().path().str(), m_root + "/bin/Resources");
}

TEST_F(ResourceLookup, LanguageFolderByCodeOrByNameAndCached) {
    make("bin/Resources/German.lproj");
    EXPECT_EQ(find_localised_folder(resources(), "de").name(true), "German.lproj");
    make("bin/Resources/fr.lproj");
    EXPECT_EQ(find_localised_folder(resources(), "fr").name(true), "fr.lproj");
    make("bin/Resources/English.lproj");
    EXPECT_EQ(find_localised_folder(resources(), "English").name(true), "English.lproj");

    // Failed lookups are cached as well as successful ones, so a folder made later stays unseen
    // until the cache is cleared.
    EXPECT_FALSE(find_localised_folder(resources(), "ja").is_valid());
    make("bin/Resources/ja.lproj");
    // Created after the first lookup: the cached answer stays.
    EXPECT_FALSE(find_localised_folder(resources(), "ja").is_valid());
    make("bin/Resources/de.lproj");
    EXPECT_EQ(find_localised_folder(resources(), "de").name(true), "German.lproj");
}

TEST_F(ResourceLookup, LanguageThenEnglishThenTheResourcesFolder) {
    make("bin/Resources/de.lproj");
    make("bin/Resources/en.lproj");
    make("bin/Resources/de.lproj/forms");
    put("bin/Resources/de.lproj/forms/both.ui");
    put("bin/Resources/en.lproj/both.txt");
    put("bin/Resources/de.lproj/both.txt");
    put("bin/Resources/en.lproj/english.txt");
    put("bin/Resources/plain.txt");
    // This file does exist, so the empty answer for ../secret.txt shows that leaving the resources
    // folder is refused, and not that nothing was there.
    put("bin/secret.txt");
    set_ui_language_code("de");

    // both.txt exists in German and English, and the current language wins. english.txt is missing
    // in German, so en.lproj supplies it; plain.txt is in neither and comes from the resources
    // folder itself.
    EXPECT_EQ(found("both.txt"), "bin/Resources/de.lproj/both.txt");
    EXPECT_EQ(found("forms/both.ui"), "bin/Resources/de.lproj/forms/both.ui");
    EXPECT_EQ(found("forms"), "bin/Resources/de.lproj/forms"); // folders are found too
    EXPECT_EQ(found("english.txt"), "bin/Resources/en.lproj/english.txt");
    EXPECT_EQ(found("plain.txt"), "bin/Resources/plain.txt");
    EXPECT_EQ(found("missing.txt"), "");
    EXPECT_EQ(found("../secret.txt"), "");
    EXPECT_EQ(found("/etc/passwd"), "");
}

TEST_F(ResourceLookup, WithoutLanguageFoldersTheResourcesFolderServes) {
    put("bin/Resources/plain.txt");
    // Neither ja.lproj nor en.lproj exists here, so the steps before the plain folder find
    // nothing.
    set_ui_language_code("ja");
    EXPECT_EQ(found("plain.txt"), "bin/Resources/plain.txt");
    EXPECT_EQ(found("missing.txt"), "");
}

} // namespace
