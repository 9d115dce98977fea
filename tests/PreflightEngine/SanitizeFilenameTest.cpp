/*
 * Runs a table of file names through SanitizeFilename, which rewrites the name in place and
 * returns nonzero when it changed it. Each result goes through again in the same mode and must
 * come back with 0.
 */
#include "Output/SanitizeFilename.h"

#include <gtest/gtest.h>

TEST(SanitizeFilename, Table) {
    // A removed character between two digits leaves an underscore, so 12<34 becomes 12_34 and the
    // numbers do not run together; between letters nothing is left, and a<b>c becomes abc.
    struct Case {
        const char* name;
        int mode;
        const char* result;
    } cases[] = {
        {"", kSanitizeStrict, "X.pdf"},
        {"<>?*", kSanitizeStrict, "X.pdf"},
        {"...name.", kSanitizeStrict, "name.pdf"},
        {"a..b.pdf", kSanitizeStrict, "a.b.pdf"},
        {"a....b", kSanitizeStrict, "a.b.pdf"},
        {"report.txt", kSanitizeStrict, "report.txt.pdf"},
        {"Report.PDF", kSanitizeStrict, "Report.PDF"},
        {"Müller Anzeige.pdf", kSanitizeLenient, "Müller Anzeige.pdf"},
        {"Müller Anzeige.pdf", kSanitizeStrict, "MllerAnzeige.pdf"},
        {"a:b", kSanitizeLenient, "ab.pdf"},
        {"12:34", kSanitizeLenient, "12_34.pdf"},
        {"12<34", kSanitizeStrict, "12_34.pdf"},
        {"Ad 2024 05", kSanitizeStrict, "Ad2024_05.pdf"},
        {"a<b>c", kSanitizeStrict, "abc.pdf"},
        {"a<b>c", kSanitizeLenient, "abc.pdf"},
        {"\xF0\x9F\x98\x80x", kSanitizeStrict, "x.pdf"},
        {"\xF0\x9F\x98\x80x.pdf", kSanitizeLenient, "\xF0\x9F\x98\x80x.pdf"},
        {"tab\there", kSanitizeLenient, "tabhere.pdf"},
        {"ok_name-1.pdf", kSanitizeStrict, "ok_name-1.pdf"},
    };
    for (const Case& c : cases) {
        ustring name = c.name;
        int changed = SanitizeFilename(name, c.mode, "pdf");
        EXPECT_EQ(name, c.result) << c.name << " mode " << c.mode;
        EXPECT_EQ(changed != 0, ustring(c.name) != ustring(c.result)) << c.name;
        // A result is accepted as it is.
        EXPECT_EQ(SanitizeFilename(name, c.mode, "pdf"), 0) << c.name;
    }
    // With a null extension none is added to the name, while runs of dots are still reduced.
    ustring plain = "a..b";
    EXPECT_NE(SanitizeFilename(plain, kSanitizeStrict, nullptr), 0);
    EXPECT_EQ(plain, "a.b");
}
