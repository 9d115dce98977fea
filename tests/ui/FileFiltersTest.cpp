// Which extensions a Qt name filter lets the open-file dialogs take.
#include "widgets/TSFileDialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FilterCase {
    const char* extension;
    std::string filter;
    bool accepted;
};

TEST(FileFilters, AcceptExactlyTheFilterExtensions) {
    const FilterCase cases[] = {
        {"pdf", "PDF files (*.pdf)", true},
        // Extensions compare without regard to ASCII case: "AD.PDF" opens.
        {"PDF", "PDF files (*.pdf)", true},
        {"Pdf", "(*.PDF)", true},
        {"htm", "(*.html)", false},
        {"html", "(*.html)", true},
        {"anything", "", true},
        {"", "", true},
        // Pieces without parentheses contribute nothing.
        {"xyz", "PDF files", true},
        {"xyz", "PDF files;text", true},
        {"txt", "PDF files;(*.pdf)", false},
        // Qt's ";;" lists, several patterns in one piece, blanks around them.
        {"htm", "PDF (*.pdf);;HTML (*.html *.htm)", true},
        {"tif", "PDF (*.pdf);;HTML (*.html *.htm)", false},
        {"htm", "HTML (  *.html\t  *.htm )", true},
        // "*.*" accepts everything, also a file without extension.
        {"tif", "PDF (*.pdf);;All files (*.*)", true},
        {"", "(*.*)", true},
        {"", "(*.pdf)", false},
        // Patterns other than "*.EXT" add nothing; "*." alone neither.
        {"pdf", "(*)", true},
        {"pdf", "(*. a?.pdf)", true},
        {"pdf", "(*.txt a?.pdf)", false},
        // First '(' to the last ')' of its line.
        {"pdf", "PDF (*.pdf) (old)", false},
        {"pdf", "X (*.txt) and (*.pdf)", false},
        {"pdf", "X (*.txt);and (*.pdf)", true},
        {"pdf", "(*.txt\n*.pdf)", true},
        {"txt", "x (*.pdf\n) (*.txt)", true},
        {"pdf", "x (*.pdf\n) (*.txt)", false},
        // Non-ASCII letters are compared as they are.
        {"\xC3\xA9", "(*.\xC3\x89)", false},
        {"\xC3\xA9", "(*.\xC3\xA9)", true},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(TSFileDialog::parseFilters(c.extension, ustring(c.filter.c_str())), c.accepted)
            << "extension \"" << c.extension << "\", filter \"" << c.filter << "\"";
}

TEST(FileFilters, LongAndUnbalancedFiltersAreSafe) {
    // A regular-expression search would recurse per character here.
    const std::string longPattern = "(" + std::string(1 << 20, 'x') + " *.pdf)";
    EXPECT_TRUE(TSFileDialog::parseFilters("pdf", ustring(longPattern.c_str())));
    EXPECT_TRUE(TSFileDialog::parseFilters("pdf", ustring(std::string(1 << 20, '(').c_str())));
    EXPECT_FALSE(
        TSFileDialog::parseFilters("pdf", ustring(("(*.txt" + std::string(1 << 16, ')')).c_str())));
}

} // namespace
