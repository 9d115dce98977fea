// The outline-failure flag of text runs: set when a glyph the run shows is
// missing from the embedded program, over every page of the run.
#include "Analyse/BPageItem.h"
#include "page_walk_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string SymbolicProgram() {
    const std::string path = std::string(TS_TEST_DATA_DIR) + "/fonts/glyph-symbolic.ttf";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test data " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(TextOutlineFlag, SetForRunsWithGlyphsMissingFromTheProgram) {
    // Object 4 the font, 5 its descriptor, 6 the program (a subset with A
    // but no B), 7 a form showing B again.
    const std::string extra[] = {
        "<< /Type /Font /Subtype /TrueType /BaseFont /Sym /FontDescriptor 5 0 R >>",
        "<< /Type /FontDescriptor /FontName /Sym /Flags 4 /FontBBox [0 0 1000 1000]"
        " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
        analysetest::StreamObject("", SymbolicProgram()),
        analysetest::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100]"
                                  " /Resources << /Font << /F1 4 0 R >> >>",
                                  "BT /F1 9 Tf (B) Tj ET"),
    };
    walktest::Run run(walktest::PagesFile(
        "BT /F1 12 Tf (A) Tj (AB) Tj [(A) 120 (A)] TJ ET /X1 Do",
        "/Font << /F1 4 0 R /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
        " /XObject << /X1 7 0 R >>",
        {extra[0], extra[1], extra[2], extra[3]}, 2));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_TRUE(run.WalkFacts(1));
    std::vector<bool> flags;
    for (const auto& item : run.structure.pageItems)
        if (const auto* text = dynamic_cast<const BTextRunItem*>(item.get()))
            flags.push_back(text->outlineFailure);
    const std::vector<bool> perPage = {false, true, false, true};
    std::vector<bool> expected = perPage;
    expected.insert(expected.end(), perPage.begin(), perPage.end());
    EXPECT_EQ(flags, expected);
    // One program for the whole run, both pages and the form.
    EXPECT_EQ(run.context.GetFontCache().GetFontsMade(), 1u);
}
