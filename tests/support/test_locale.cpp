// Runs the tests of a binary under the locale named by TS_TEST_LOCALE, both
// as the C library's locale (what a GUI toolkit sets from the environment)
// and as the global C++ locale (what new streams take). Under "de_DE.UTF-8"
// the C library writes and reads "0,5" and streams group digits as "1.234",
// so a second run there shows that no number read or written follows the
// process locale. A locale that cannot be set ends the run with a failure,
// never a silent run under "C".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <stdexcept>

namespace {

class TestLocaleEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        const char* name = std::getenv("TS_TEST_LOCALE");
        if (!name || !*name)
            return;
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            std::fprintf(stderr, "TS_TEST_LOCALE: the locale \"%s\" is not available\n", name);
            std::exit(EXIT_FAILURE);
        }
        if (!std::setlocale(LC_ALL, name)) {
            std::fprintf(stderr, "TS_TEST_LOCALE: setlocale(LC_ALL, \"%s\") failed\n", name);
            std::exit(EXIT_FAILURE);
        }
    }
};

[[maybe_unused]] testing::Environment* const g_test_locale =
    testing::AddGlobalTestEnvironment(new TestLocaleEnvironment);

} // namespace
