// Tests of EncodedText: decoding to decomposed UTF-8, encoding with '?' for
// characters the code page cannot hold, and the encoding-name errors.
#include "utils/string/EncodedText.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// These values are spelled as raw UTF-8 bytes so that comparisons can tell a base letter plus
// combining mark from the single precomposed character, though both look alike on screen.
const ustring kAUmlautDecomposed("A\xCC\x88"); // A + U+0308
const ustring kEAcuteDecomposed("e\xCC\x81");  // e + U+0301
const ustring kEAcutePrecomposed("\xC3\xA9");  // U+00E9
const ustring kEuro("\xE2\x82\xAC");

// The meaning of a byte depends on the encoding: 0x80 is the euro sign under WINDOWS-1252 and
// LATIN1, but A with diaeresis under MACROMAN.
TEST(EncodedTextDecode, BytesGiveDecomposedUnicode) {
    struct Case {
        std::string bytes;
        const char* encoding;
        ustring text;
    } cases[] = {
        {"\x80", "WINDOWS-1252", kEuro},
        {"\x80", "LATIN1", kEuro},
        {"\x80", "MACROMAN", kAUmlautDecomposed},
        {"\xE9", "WINDOWS-1252", kEAcuteDecomposed},
        {"\x8E", "MACROMAN", kEAcuteDecomposed},
        {"\xDB", "MACROMAN", kEuro},
        {"\x8A", "WINDOWS-1252", "S\xCC\x8C"},            // Š
        {"\x81\x9D", "WINDOWS-1252", "\xC2\x81\xC2\x9D"}, // undefined bytes: same-numbered controls
        {"\xA5", "MACROMAN", "\xE2\x80\xA2"},             // bullet
        {"\xFF", "WINDOWS-1252", "y\xCC\x88"},            // ÿ
        {"plain ASCII", "MACROMAN", "plain ASCII"},
        {"", "LATIN1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodedText(c.bytes, c.encoding).to_ustring(), c.text)
            << c.encoding << " " << c.bytes;
}

// Encoding works character by character and does not compose first: e followed by U+0301 gives
// "e?", while U+00E9 gives the one byte 0xE9.
TEST(EncodedTextEncode, CharactersWithoutAByteBecomeQuestionMarks) {
    struct Case {
        ustring text;
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {kEuro, "LATIN1", "\x80"},
        {kEuro, "MACROMAN", "\xDB"},
        {"\xE6\x97\xA5", "WINDOWS-1252", "?"},     // a Japanese character
        {kEAcuteDecomposed, "WINDOWS-1252", "e?"}, // the mark alone has no byte
        {kEAcutePrecomposed, "WINDOWS-1252", "\xE9"},
        {kEAcutePrecomposed, "MACROMAN", "\x8E"},
        {"\xF0\x9F\x98\x80!", "LATIN1", "?!"}, // one '?' for a character outside the BMP
        {"\xC2\x81", "WINDOWS-1252", "\x81"},
        {"\xC2\xA4", "MACROMAN", "?"}, // currency sign: no exact byte
        {"abc", "MACROMAN", "abc"},
    };
    for (const Case& c : cases) {
        const EncodedText e = EncodedText::from_ustring(c.text, c.encoding);
        EXPECT_EQ(e.bytes, c.bytes) << c.encoding << " " << c.text;
        EXPECT_EQ(e.encoding, c.encoding);
    }
}

TEST(EncodedTextEncode, EveryByteWithoutDiacriticsRoundTrips) {
    for (const char* enc : {"WINDOWS-1252", "MACROMAN"}) {
        // Counts the bytes whose text comes back longer than one byte. The loop cannot compare
        // those, so the minimum below keeps the test from passing if nearly everything fell into
        // that branch.
        int accented = 0;
        for (int b = 0x20; b < 0x100; ++b) {
            // From 0x80 up the value may turn negative where char is signed, but the bit pattern
            // of the byte stays the same.
            const std::string in(1, static_cast<char>(b));
            const ustring text = EncodedText(in, enc).to_ustring();
            const std::string back = EncodedText::from_ustring(text, enc).bytes;
            if (back.size() == 1)
                EXPECT_EQ(back, in) << enc << " byte " << b;
            else
                ++accented; // decomposed: base letter followed by '?'
        }
        EXPECT_GT(accented, 40) << enc;
    }
}

TEST(EncodedTextErrors, OnlyTheThreeUpperCaseNamesAreAccepted) {
    // Returning a text when nothing is thrown turns a missing error into an ordinary failed
    // comparison. Exceptions other than runtime_error pass through.
    auto message = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no exception";
    };
    // Construction and conversion both run inside the lambda, so the error may come from either
    // step.
    EXPECT_EQ(message([] { EncodedText("x", "latin1").to_ustring(); }),
              "invalid character encoding: latin1");
    // An empty name has its own message, since there is no name to quote.
    EXPECT_EQ(message([] { EncodedText("x", "").to_ustring(); }), "unknown character encoding");
    EXPECT_EQ(message([] { EncodedText::from_ustring("x", "UTF-8"); }),
              "invalid character encoding: UTF-8");
    EXPECT_EQ(message([] { EncodedText::from_ustring("x", ""); }), "unknown character encoding");
}

} // namespace
