// Output file names: the page placeholder, the length limit and plain,
// distinct names in the output folder.
#include "Output/OutputNames.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using enginetest::Record;

// Names with a placeholder are held to 19 bytes, unless long names are allowed.
TEST(OutputNames, PlaceholderAndLimit) {
    struct Case {
        const char* name;
        const char* label;
        // The room kept for the label, which may be wider than the label itself, so that the names
        // of one job are cut at the same place.
        size_t width;
        bool allowLong;
        const char* expected;
    };
    // With width 2 the name keeps 19 - 2 = 17 bytes, so the 20 before the placeholder are cut to A
    // to Q and "1" follows. A name without a placeholder is not cut, even at 30. Ten "é" are 20
    // bytes; with width 1 there is room for 18, which is nine of them.
    const Case cases[] = {
        {"Ad_<PAGE>", "1", 1, false, "Ad_1"},
        {"Ad_<PAGE>", "12", 2, false, "Ad_12"},
        {"ABCDEFGHIJKLMNOP_<PAGE>", "1", 2, false, "ABCDEFGHIJKLMNOP_1"},
        {"ABCDEFGHIJKLMNOPQRS_<PAGE>", "1", 2, false, "ABCDEFGHIJKLMNOPQ1"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "1", 1, false, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
        {"ABCDEFGHIJKLMNOPQRS_<PAGE>", "1", 2, true, "ABCDEFGHIJKLMNOPQRS_1"},
        {"Ad_<PAGE>", "A-3", 3, false, "Ad_A-3"},
        {"<PAGE>-<PAGE>", "7", 1, false, "7-7"},
        // A label wider than the limit keeps nothing of the name.
        {"Ad_<PAGE>", "LLLLLLLLLLLLLLLLLLLLLLLL", 24, false, "LLLLLLLLLLLLLLLLLLL"},
        // Cuts fall between characters: "é" is two bytes.
        {"Annonce_\xC3\xA9t\xC3\xA9_<PAGE>", "1", 1, false, "Annonce_\xC3\xA9t\xC3\xA9_1"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9<PAGE>",
         "1", 1, false,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "1"},
    };
    for (const Case& c : cases) {
        const umessage context = Record(std::string(R"({"AllowLongFilenames":)") +
                                        (c.allowLong ? "true" : "false") + "}");
        ustring name = c.name;
        ApplyPageToFileName(context, name, c.label, c.width);
        EXPECT_EQ(name, c.expected) << c.name << " / " << c.label;
    }
}

TEST(OutputNames, PlainAndDistinctNames) {
    for (const char* hostile : {"../../etc/passwd", "..", " . ", "a/b\\c", ""}) {
        const std::string plain = PlainOutputName(hostile).str();
        EXPECT_EQ(plain.find('/'), std::string::npos) << hostile;
        EXPECT_EQ(plain.find('\\'), std::string::npos) << hostile;
        // Something other than dots and blanks must remain, or ".." could still name the parent
        // folder.
        EXPECT_NE(plain.find_first_not_of(". "), std::string::npos) << hostile;
    }
    OutputNameSet names;
    EXPECT_EQ(names.take("Ad", "pdf"), "Ad.pdf");
    EXPECT_EQ(names.take("Ad", "pdf"), "Ad 2.pdf");
    // "Ad 2.pdf" was given out above, so this request gets a number of its own. The next "Ad"
    // passes over 2 and takes 3, while another extension starts afresh.
    EXPECT_EQ(names.take("Ad 2", "pdf"), "Ad 2 2.pdf");
    EXPECT_EQ(names.take("Ad", "pdf"), "Ad 3.pdf");
    EXPECT_EQ(names.take("Ad", "jpg"), "Ad.jpg");
}

} // namespace
