// The settings lock's letter form of a password.
#include "utils/system/Scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace lock_scramble_test {

// What the independent script makes of a password.
std::string scriptLetters(const std::string& password) {
    // The password stands between single quotes in a shell command, so it must hold no single
    // quote itself; spaces and non-ASCII letters pass through unchanged.
    const std::string command =
        "/usr/bin/python3 " TS_TEST_DATA_DIR "/lock/scramble.py '" + password + "'";
    // The deleter runs pclose once the output is read, and is not called on a null pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return "(no python)";
    std::string out;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        out += buffer.data();
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(LockScramble, MatchesTheIndependentScript) {
    ASSERT_EQ(std::string(kLockKey).size(), 11u);
    for (const char* password : {"Geheim-2026", "a", "twelve chars", "ÄÖÜ äöü"}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(scramble_to_letters("", password).str(), scriptLetters(password));
    }
}

TEST(LockScramble, RoundTripsEveryLengthUpTo64) {
    std::string password;
    for (int length = 0; length <= 64; ++length) {
        const ustring letters = scramble_to_letters("", ustring(std::string_view(password)));
        ASSERT_EQ(letters.size(), 2 * password.size());
        for (char c : letters.str())
            ASSERT_NE(std::string(kByteLetters).find(c), std::string::npos);
        EXPECT_EQ(unscramble_from_letters("", letters).str(), password);
        // Appended after the checks, so round 0 tests the empty password. The byte stays in 1 to
        // 255: length 4 gives 1 + 148 = 149, past ASCII, and no NUL occurs.
        password.push_back(static_cast<char>(1 + (length * 37) % 255));
    }
}

TEST(LockScramble, InvalidLetterTextsGiveNoPassword) {
    const std::string good = scramble_to_letters("", "pw").str();
    // Of the four letters of "pw", the first text keeps three, an odd count; the second keeps the
    // length but ends in a letter outside the alphabet.
    for (const std::string& letters :
         {good.substr(1), good.substr(0, 3) + "Z", std::string("abcd")})
        EXPECT_EQ(unscramble_from_letters("", ustring(std::string_view(letters))).str(), "")
            << letters;
}

} // namespace lock_scramble_test
