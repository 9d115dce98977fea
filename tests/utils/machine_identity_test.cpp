/*
 * Tests a set of small helpers side by side: the names of user and computer, CRC-32 and RC4 text,
 * a keyed byte chain, the two-letter form of bytes, the header of a binary EPS file, extra font
 * folders and translated problem texts. Expected values come from the system, from published
 * vectors, from literals or from a round trip through the opposite function. The update lookup key
 * and the string table lookup outlive a single test, so the tests that change them set them back
 * at their end. The font folder test in turn needs a list that nothing has filled before.
 */
#include "utils/system/Checksums.h"
#include "utils/system/EpsBinaryHeader.h"
#include "utils/system/ExtraFontFolders.h"
#include "utils/system/MachineIdentity.h"
#include "utils/system/ProblemText.h"
#include "utils/system/Scrambler.h"

#include "utils/record/umessage.h"
#include "utils/string/StringTable.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

TEST(MachineIdentity, NamesComeFromTheSystem) {
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(user_name().str(), entry->pw_name);

    char host[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer is offered, so the zero-filled last byte always ends the name.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string computer = computer_name().str();
    EXPECT_FALSE(computer.empty());
    EXPECT_EQ(computer.find('.'), std::string::npos);
    // rfind from position 0 is a prefix test: a host called alpha.local must give alpha.
    EXPECT_EQ(std::string(host).rfind(computer, 0), 0u);
}

TEST(Checksums, Crc32MatchesPublishedValuesAndChains) {
    struct Case {
        const char* text;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crc32_checksum(c.text, static_cast<std::uint32_t>(std::strlen(c.text)), 0), c.crc)
            << c.text;
    }
    const std::uint32_t first = crc32_checksum("12345", 5, 0);
    // The checksum of the first part is the start value for the next, so 12345 and 6789 give the
    // same as 123456789 in one go.
    EXPECT_EQ(crc32_checksum("6789", 4, first), 0xCBF43926u);
    EXPECT_EQ(crc32_checksum("6789", 0, first), first);
    EXPECT_EQ(crc32_checksum(nullptr, 4, first), 0u);
}

TEST(Scrambler, Rc4TextMatchesPublishedVectorsInBase64) {
    // RC4("Key", "Plaintext") = BB F3 16 E8 D9 40 AF 0A D3;
    // RC4("Wiki", "pedia") = 10 21 BF 04 20.
    EXPECT_EQ(rc4_text_with_key("Plaintext", "Key").str(), "u/MW6NlArwrT");
    EXPECT_EQ(rc4_text_with_key("pedia", "Wiki").str(), "ECG/BCA=");
    EXPECT_EQ(rc4_text_with_key("", "Key").str(), "");
    // A stream cipher: a longer text (past the inline scratch buffer) starts
    // with the same scrambled bytes.
    const std::string longer = "Plaintext" + std::string(300, 'x');
    const ustring long_scrambled = rc4_text_with_key(ustring(std::string_view(longer)), "Key");
    // Nine bytes fill exactly three Base64 groups, so the first 12 characters depend on them
    // alone.
    EXPECT_EQ(long_scrambled.str().substr(0, 12), "u/MW6NlArwrT");
    // 309 bytes make (309 + 2) / 3 = 103 groups, thus 412 characters.
    EXPECT_EQ(long_scrambled.size(), (longer.size() + 2) / 3 * 4);
}

TEST(Scrambler, UpdateLookupKeyIsASettingWithTheBuiltInDefault) {
    EXPECT_EQ(update_lookup_key().str(), kDefaultUpdateLookupKey);
    const ustring with_default = rc4_fixed_key_text("version=1.0&os=linux");
    EXPECT_EQ(with_default, rc4_text_with_key("version=1.0&os=linux", "Pz7qWm2R"));

    set_update_lookup_key("Key");
    EXPECT_EQ(rc4_fixed_key_text("Plaintext").str(), "u/MW6NlArwrT");
    set_update_lookup_key("");
    EXPECT_EQ(update_lookup_key().str(), kDefaultUpdateLookupKey);
    // The same text as before the change shows that no trace of the other key is left for later
    // tests.
    EXPECT_EQ(rc4_fixed_key_text("version=1.0&os=linux"), with_default);
}

TEST(Scrambler, KeyedChainScramblesAndUnscramblesInPiecesOfAnySize) {
    KeyedScrambler scrambler;
    keyed_scrambler_init(scrambler, "k3y");
    unsigned char two[2] = {'A', 'B'};
    keyed_scrambler_scramble(scrambler, two, 2);
    EXPECT_EQ(two[0], 'A' ^ 'k');
    // Each byte is combined with the plain byte before it and the next key byte. Here 0x41 ^ 0x42
    // ^ 0x33 is 0x30; a chain over the scrambled bytes would use 'A' ^ 'k' in place of 'A'.
    EXPECT_EQ(two[1], 'A' ^ 'B' ^ '3');

    std::mt19937 random(7);
    std::vector<unsigned char> plain(1000);
    for (unsigned char& byte : plain) {
        byte = static_cast<unsigned char>(random());
    }
    for (const char* key : {"transaction", "x", ""}) {
        std::vector<unsigned char> data = plain;
        KeyedScrambler writer;
        keyed_scrambler_init(writer, key);
        std::size_t at = 0;
        while (at < data.size()) {
            // Pieces run from 0 to 36 bytes, so empty ones can occur and must leave the state
            // alone; the others still bring the loop to its end.
            const std::size_t piece = std::min<std::size_t>(random() % 37, data.size() - at);
            keyed_scrambler_scramble(writer, data.data() + at, piece);
            at += piece;
        }
        if (*key != '\0') {
            EXPECT_NE(data, plain) << key;
        }
        KeyedScrambler reader;
        keyed_scrambler_init(reader, key);
        for (at = 0; at < data.size();) {
            // Cut differently from the writer, 1 to 53 bytes, since the position in the key and
            // the previous byte are carried in the scrambler from call to call.
            const std::size_t piece = std::min<std::size_t>(random() % 53 + 1, data.size() - at);
            keyed_scrambler_unscramble(reader, data.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(data, plain) << key;
    }
}

TEST(Scrambler, LettersToBytes) {
    struct Case {
        const char* letters;
        std::string bytes;
    };
    // Two letters make a byte, the high half first, with A for 0, B for 1 and P for 15: BAPP is
    // 0x10, 0xFF. One bad letter or an odd count empties the whole result.
    const Case cases[] = {
        {"", ""},
        {"ABC", ""}, // odd length
        {"AP", "\x0F"},
        {"PA", std::string("\xF0")},
        {"BAPP", std::string("\x10\xFF")},
        {"AAAZ", ""}, // Z is not in the alphabet
        {"ap", ""},   // nor are lower-case letters
        {"A1", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letters_to_bytes(c.letters).str(), c.bytes) << c.letters;
    }
    EXPECT_EQ(letters_to_bytes(ustring(std::string_view("A\0", 2))).str(), "");

    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    const ustring letters = bytes_to_letters(all.data(), all.size());
    EXPECT_EQ(letters.size(), 512u);
    EXPECT_EQ(letters_to_bytes(letters).str(), all);
}

TEST(EpsBinaryHeader, DecodesLittleEndianFields) {
    // The low byte comes first: 0x10, 0x27 is 0x2710, or 10000. The PostScript starts right behind
    // the 30 header bytes and the TIFF at 30 + 10000 = 10030.
    const unsigned char raw[EpsBinaryHeader::kSize + 2] = {
        0xC5, 0xD0, 0xD3, 0xC6, // magic
        0x1E, 0x00, 0x00, 0x00, // PostScript at 30
        0x10, 0x27, 0x00, 0x00, // 10000 bytes long
        0x00, 0x00, 0x00, 0x00, // no metafile
        0x00, 0x00, 0x00, 0x00, //
        0x2E, 0x27, 0x00, 0x00, // TIFF at 10030
        0x78, 0x56, 0x34, 0x12, // 0x12345678 bytes long
        0xFF, 0xFF,             // no checksum
        0xAA, 0xBB};            // beyond the header
    EpsBinaryHeader header;
    ASSERT_TRUE(header.assign(raw, sizeof raw));
    EXPECT_TRUE(header.has_magic());
    EXPECT_EQ(header.postscript_offset(), 30u);
    EXPECT_EQ(header.postscript_length(), 10000u);
    EXPECT_EQ(header.metafile_offset(), 0u);
    EXPECT_EQ(header.metafile_length(), 0u);
    EXPECT_EQ(header.tiff_offset(), 10030u);
    EXPECT_EQ(header.tiff_length(), 0x12345678u);
    EXPECT_EQ(header.checksum(), 0xFFFFu);

    header.clear();
    EXPECT_FALSE(header.has_magic());
    EXPECT_EQ(header.tiff_length(), 0u);

    // Built with a length, as the zero bytes would end a C string early.
    std::istringstream stream(std::string(reinterpret_cast<const char*>(raw), sizeof raw));
    EXPECT_TRUE(header.read(stream));
    EXPECT_EQ(header.tiff_offset(), 10030u);
    EXPECT_EQ(stream.get(), 0xAA); // nothing read past the header

    // Too short: refused, and the header does not keep stale values.
    std::istringstream short_stream(std::string(reinterpret_cast<const char*>(raw), 29));
    EXPECT_FALSE(header.read(short_stream));
    EXPECT_FALSE(header.has_magic());
    EXPECT_FALSE(header.assign(raw, 29));
    EXPECT_FALSE(header.assign(nullptr, 30));
    const char plain_postscript[] = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox";
    // assign only asks for enough bytes; whether they are an EPS header is left to has_magic.
    ASSERT_TRUE(header.assign(plain_postscript, 30));
    EXPECT_FALSE(header.has_magic());
}

TEST(ExtraFontFolders, StartsEmptyWithGenerationOne) {
    std::int32_t generation = 0;
    // Holds only while nothing in the process has set folders before; the 0 is overwritten through
    // the reference.
    EXPECT_TRUE(extra_font_folders(generation).empty());
    EXPECT_EQ(generation, 1);
}

TEST(ProblemText, HashNumbers) {
    const std::pair<const char*, bool> cases[] = {
        {"#", true},   {"#12", true},  {"#0099", true}, {"", false},
        {"12", false}, {"#1a", false}, {"# 1", false},  {"#-1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(is_hash_number(text), expected) << text;
    }
}

TEST(ProblemText, DescriptionIsLookedUpInProblemTable) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "problem_text_tables";
    std::filesystem::create_directories(folder);
    const auto table = folder / "Problem.strings";
    // The temporary stream closes at the end of the statement, so the table is complete on disk
    // before it is looked up.
    std::ofstream(table) << "\"Missing font\" = \"Schrift fehlt\";\n"
                            "\"Font %0 is missing\" = \"Schrift %0 fehlt\";\n"
                            "\"#12\" = \"numbered\";\n"
                            "\"%0 %1\" = \"pair\";\n";
    set_string_table_file_lookup([table](const ustring& name) {
        return name == "Problem.strings" ? ustring(std::string_view(table.string())) : ustring();
    });

    const std::pair<const char*, const char*> plain[] = {
        {"Missing font", "Schrift fehlt"},
        {"Not in the table", "Not in the table"},
        {"#12", "#12"},     // hash numbers are shown unchanged
        {"%0 %1", "%0 %1"}, // so is the bare pair template
        {"", ""},
    };
    for (const auto& [desc, shown] : plain) {
        umessage record;
        record.add_string("desc", desc);
        EXPECT_EQ(problem_translated_text(record).str(), shown) << desc;
    }

    umessage composed;
    composed.add_string("t", "Font %0 is missing");
    // The template is translated with %0 in place and the parameter goes in afterwards; with Arial
    // filled in first, no entry would match.
    composed.add_string("p0", "\"Arial\"");
    umessage record;
    record.add_message_copy("desc", composed);
    EXPECT_EQ(problem_translated_text(record).str(), "Schrift \"Arial\" fehlt");

    EXPECT_EQ(problem_translated_text(umessage()).str(), "");
    umessage numeric;
    numeric.append<int>("desc", umessage_details::type_int, 5);
    EXPECT_EQ(problem_translated_text(numeric).str(), "");

    // Reset before the folder goes, or later lookups would be sent to a deleted file.
    set_string_table_file_lookup(nullptr);
    std::filesystem::remove_all(folder);
}
