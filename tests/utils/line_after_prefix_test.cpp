// The line after a prefix, found in text fed in pieces, and the form in
// which such a line is shown: split pieces, the first line only, bounds by
// whole characters, control bytes and ill-formed UTF-8.
#include "utils/string/LineAfterPrefix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace line_after_prefix_test {

TEST(LineAfterPrefix, FoundInPiecesAndShownBounded) {
    const std::string longWord(300, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::size_t bound;
        std::string text;
    } cases[] = {
        {"whole", {"GS>\nError: /undefined in foo\nOperand stack:\n"}, 40, "/undefined in foo"},
        {"split inside the prefix and the line",
         {"warn\nErr", "or: /undef", "ined in foo\r\nError: second\n"},
         40,
         "/undefined in foo"},
        {"the prefix not at a line's start", {"   **** Error: repaired\nno error\n"}, 40, ""},
        {"at the very start, without line end", {"Error:/typecheck"}, 40, "/typecheck"},
        {"nothing", {"", "GS>\n"}, 40, ""},
        {"cut at the bound", {"Error: " + longWord + "\n"}, 10, "xxxxxxxxxx\xE2\x80\xA6"},
        {"cut before a character the bound splits",
         {"Error: ab\xC3\xA9\xC3\xA9\n"},
         4,
         "ab\xC3\xA9\xE2\x80\xA6"},
        {"control bytes and ill-formed UTF-8", {"Error: a\tb\x01" "c\xFF" "d\n"}, 40,
         "a b c\xEF\xBF\xBD" "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineAfterPrefixFinder finder("Error:", c.bound);
        for (const std::string& piece : c.pieces)
            finder.feed(piece);
        EXPECT_EQ(finder.found(), !c.text.empty());
        EXPECT_EQ(finder.text(), c.text);
    }
}

// A line far longer than the bound comes back cut at the bound.
TEST(LineAfterPrefix, ALineFarPastTheBoundIsCut) {
    LineAfterPrefixFinder finder("Error:", 16);
    finder.feed("Error: ");
    const std::string block(1 << 16, 'y');
    for (int i = 0; i < 64; ++i)
        finder.feed(block);
    EXPECT_EQ(finder.text(), std::string(16, 'y') + "\xE2\x80\xA6");
}

TEST(LineAfterPrefix, ShownLineTextSaysWhenItWasCutBefore) {
    EXPECT_EQ(shown_line_text("  /undefined in foo ", 40), "/undefined in foo");
    EXPECT_EQ(shown_line_text("/undefined", 40, true), "/undefined\xE2\x80\xA6");
    EXPECT_EQ(shown_line_text("", 40), "");
}

} // namespace line_after_prefix_test
