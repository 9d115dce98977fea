// The engine per thread, the data-folder checks and the exception text.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APDFLAPI_priv.h"
#include "APDFLAPI/APDFLException.h"

#include "utils/file/ResourceFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

using namespace APDFLAPI;

TEST(AdapterEngine, OneEnginePerThread) {
    APDFLENGINE* mine = APDFLENGINE::instance();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(APDFLENGINE::instance(), mine);
    APDFLENGINE* other = nullptr;
    // Joining first makes it sound to read the pointer. It is only compared, never dereferenced,
    // because its thread has already ended.
    std::thread([&] { other = APDFLENGINE::instance(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(AdapterEngine, MissingDataFolderThrowsEveryTime) {
    // A program whose Resources folder lacks Unicode.
    char pattern[] = "/tmp/apdflapi-folders-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array, not a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    for (const char* folder : {"/Resources", "/Resources/Font", "/Resources/CMap"})
        ASSERT_EQ(mkdir((root + folder).c_str(), 0700), 0);
    // Copied at once, since setenv may invalidate the pointer getenv returned.
    const char* old = getenv("TS_PROGRAM_FILE");
    const std::string saved = old ? old : "";
    setenv("TS_PROGRAM_FILE", (root + "/program").c_str(), 1);
    clear_localised_folder_cache();
    ForgetDataFolders();
    std::string first, second;
    // Engines are per thread, so a fresh thread is needed: this one may already hold an engine.
    // The second attempt shows that a failed first one is not taken for success.
    std::thread([&] {
        for (std::string* text : {&first, &second}) {
            try {
                APDFLENGINE::instance();
            } catch (const std::runtime_error& e) {
                *text = e.what();
            }
        }
    }).join();
    // An unset variable is removed again rather than left empty, so later tests find the
    // environment as it was.
    if (old)
        setenv("TS_PROGRAM_FILE", saved.c_str(), 1);
    else
        unsetenv("TS_PROGRAM_FILE");
    clear_localised_folder_cache();
    ForgetDataFolders();
    std::system(("rm -rf " + root).c_str());
    EXPECT_EQ(first, "missing Unicode folder");
    EXPECT_EQ(second, "missing Unicode folder");
}

TEST(AdapterEngine, ExceptionText) {
    EXPECT_STREQ(APDFLException::ASExceptionInfo().what(), "APDFL Exception: APDFLException");
    EXPECT_STREQ(APDFLException::ASExceptionInfo(0x40000001, "bad page").what(),
                 "APDFL Exception: bad page (0x40000001)");
    // A code of zero drops the bracketed number from the text.
    EXPECT_STREQ(APDFLException::ASExceptionInfo(0, "x").what(), "APDFL Exception: x");
    const std::string longText(5000, 'a');
    APDFLException::ASExceptionInfo cut(7, longText.c_str());
    // The message is cut to 1023 characters. With the 17-character prefix that would make 1040, so
    // what() has to cut further to stay below 1024.
    EXPECT_EQ(std::string(cut.message()).size(), 1023u);
    EXPECT_LT(std::string(cut.what()).size(), 1024u);
}
