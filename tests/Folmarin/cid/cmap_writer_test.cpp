// The CMap writer: its exact layout for an empty CMap, blocks of at most 100
// entries, and programs that our reader and Ghostscript read back with the
// same mappings.
#include "../memory_stream_fixture.h"
#include "Document/LPdfPDFDoc.h"
#include "Parsing/LPdfLexer.h"
#include "Resource/Font/CMap/LPdfCMap.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "cid_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Turns CMaps into program text with WriteCMap on an in-memory stream, then checks that text whole
// for an empty CMap and by searching it for a filled one. For the filled case a fixture writes a
// CMap program to a temporary folder, makes that the CMap folder and fetches it by name through a
// document's manager. The text written from it is stored beside it as a second CMap and fetched
// the same way, or run by Ghostscript. The folder setting outlives a fixture, so it is put back at
// the end.
std::string Written(const LPdfCMap& inCMap) {
    auto out = std::make_shared<MemoryPdfStream>();
    LPdfLexer lexer(nullptr, out);
    inCMap.WriteCMap(lexer);
    return out->Current();
}

// Moves on one character after each hit, so overlapping hits count too. A hit may also sit inside
// a longer number: "50 begincidchar" is found in "250 begincidchar".
size_t Count(const std::string& inText, const std::string& inWhat) {
    size_t count = 0;
    for (size_t at = inText.find(inWhat); at != std::string::npos; at = inText.find(inWhat, at + 1))
        ++count;
    return count;
}

TEST(CMapWriter, AnEmptyCMapWritesOnlyItsHeaderAndTrailer) {
    LPdfCMap cmap(ustring("Empty"));
    // The title joins name, registry, ordering and supplement with single spaces, so two empty
    // strings leave three spaces before the 0. Sections without entries are left out, not written
    // with a count of 0.
    EXPECT_EQ(Written(cmap), "%!PS-Adobe-3.0 Resource-CMap\n"
                             "%%DocumentNeededResources: ProcSet (CIDInit)\n"
                             "%%IncludeResource: ProcSet (CIDInit)\n"
                             "%%BeginResource: CMap (Empty)\n"
                             "%%Title: (Empty   0)\n"
                             "%%EndComments\n\n"
                             "/CIDInit /ProcSet findresource begin\n\n"
                             "12 dict begin\n\n"
                             "begincmap\n\n"
                             "/CIDSystemInfo 3 dict dup begin\n"
                             "  /Registry () def\n"
                             "  /Ordering () def\n"
                             "  /Supplement 0 def\n"
                             "end def\n\n"
                             "/CMapName /Empty def\n\n"
                             "/CMapType -1 def\n\n"
                             "/WMode 0 def\n\n"
                             "endcmap\n"
                             "CMapName currentdict /CMap defineresource pop\n"
                             "end\n"
                             "end\n\n"
                             "%%EndResource\n"
                             "%%EOF\n");
}

class CMapRoundTrip : public ::testing::Test {
  protected:
    CMapRoundTrip() {
        std::filesystem::create_directory(mFolder.Path("CMap"));
        // The program: 250 one-code CIDs, ranges of every kind, codes of
        // one, two and four bytes, and a bf range in array form.
        std::string chars;
        // Gives <8140> 1000 up to <8239> 1249. As chars they stay 250 separate entries, enough to
        // fill two blocks and start a third.
        for (int i = 0; i < 250; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "<%04X> %d\n", 0x8140 + i, 1000 + i);
            chars += line;
        }
        mProgram = "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n"
                   "12 dict begin\nbegincmap\n"
                   "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def"
                   " /Supplement 6 def end def\n"
                   "/CMapName /Source def\n/CMapVersion 1.5 def\n/CMapType 1 def\n"
                   "/XUID [1 2 3] def\n/WMode 1 def\n"
                   "3 begincodespacerange <00> <80> <8140> <9FFC> <00000000> <0000FFFF>"
                   " endcodespacerange\n"
                   "1 beginnotdefrange <00> <1F> 1 endnotdefrange\n"
                   "250 begincidchar\n" +
                   chars +
                   "endcidchar\n"
                   "2 begincidrange <20> <7E> 1 <00000000> <0000FFFF> 0 endcidrange\n"
                   "1 beginbfrange <01> <02> [<0041> <00420043>] endbfrange\n"
                   "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        mFolder.Write("CMap/Source", mProgram);
        SetCMapFolder(UFileSpecCore(mFolder.Path("CMap").c_str()));
    }
    ~CMapRoundTrip() override { InitFontFolders(); }

    // A failed fetch is recorded but still returns null, because a fatal assertion cannot be used
    // in a function that returns a value. Callers must therefore assert the result before using
    // it.
    std::shared_ptr<LPdfCMap> Fetch(const char* inName) {
        std::shared_ptr<LPdfCMap> cmap;
        EXPECT_TRUE(mDocs.Load({}).GetCMapManager()->FetchCMap(inName, cmap)) << inName;
        return cmap;
    }

    doctest::TempFolder mFolder;
    cidtest::Docs mDocs;
    std::string mProgram;
};

TEST_F(CMapRoundTrip, OurReaderReadsTheSameMappingsBack) {
    auto source = Fetch("Source");
    ASSERT_TRUE(source);
    const std::string text = Written(*source);
    // Char entries come first, in blocks of 100, 100 and 50.
    EXPECT_EQ(Count(text, "100 begincidchar\n"), 2u);
    // The third block starts at entry 200: 0x8140 + 200 is 0x8208 and its CID is 1000 + 200. The
    // code after the count rules out a match on a single block of 250.
    EXPECT_NE(text.find("50 begincidchar\n<8208> 1200\n"), std::string::npos);
    EXPECT_LT(text.find("begincidchar"), text.find("begincidrange"));
    EXPECT_NE(text.find("2 begincidrange\n<20> <7E> 1\n<00000000> <0000FFFF> 0\nendcidrange"),
              std::string::npos);
    // The array form of bfrange comes back as bfchar entries.
    EXPECT_NE(text.find("2 beginbfchar\n<01> <0041>\n<02> <00420043>\nendbfchar"),
              std::string::npos);
    EXPECT_NE(text.find("%%Title: (Source Adobe Japan1 6)"), std::string::npos);
    EXPECT_NE(text.find("/XUID [1 2 3] def"), std::string::npos);

    mFolder.Write("CMap/Copy", text);
    auto copy = Fetch("Copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetWMode(), 1);
    // The name comes from /CMapName in the program, not from the file name Copy.
    EXPECT_EQ(copy->GetName().str(), "Source");
    // Writing the copy again must give the same bytes, which also covers values and order that the
    // size checks below miss.
    EXPECT_EQ(Written(*copy), text);
    // Index n holds the codes of n + 1 bytes.
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(copy->GetCodeSpaceRanges()[n].size(), source->GetCodeSpaceRanges()[n].size());
        EXPECT_EQ(copy->GetCIDMappings()[n].size(), source->GetCIDMappings()[n].size());
        EXPECT_EQ(copy->GetNotDefMappings()[n].size(), source->GetNotDefMappings()[n].size());
    }
    // In turn: the notdef range, the one-byte range (0x41 gives 1 + 0x21 = 34), the first char, a
    // char of the last block (1243), the four-byte range, and a code that nothing maps.
    for (const auto& [code, size] : std::vector<std::pair<uint64_t, size_t>>{
             {0x10, 1}, {0x41, 1}, {0x8140, 2}, {0x8233, 2}, {0x1234, 4}, {0x99, 1}})
        EXPECT_EQ(copy->CodeToCID(code, size), source->CodeToCID(code, size)) << code;
}

TEST_F(CMapRoundTrip, GhostscriptReadsTheWrittenProgram) {
    if (!pdfroundtrip::IsProgramInstalled("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    auto source = Fetch("Source");
    ASSERT_TRUE(source);
    // The path goes into a PostScript string in parentheses, so it must hold no backslash or
    // unbalanced parenthesis.
    const std::string path = mFolder.Write("Written.cmap", Written(*source));
    // Defines the resource and prints its name, writing mode and the code
    // spaces' count as Ghostscript sees them.
    const pdfroundtrip::ProgramResult result = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dNOSAFER", "-c",
         "(" + path +
             ") run /Source /CMap findresource dup /CMapName get == dup /WMode get == "
             "/CIDSystemInfo get /Ordering get == quit"});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Each == prints one line, in the order name, writing mode, ordering. The match is exact, so
    // -q is needed to keep the startup banner out.
    EXPECT_EQ(result.output, "/Source\n1\n(Japan1)\n");
}

} // namespace
