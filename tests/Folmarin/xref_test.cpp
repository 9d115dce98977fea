// Cross-reference slots and the reading of classic sections, cross-reference
// streams, hybrid files and Prev chains.
#include "memory_stream_fixture.h"
#include "xref_fixture.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "IO/LPdfOLexer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace xreftest;

namespace {

// ---- slots ---------------------------------------------------------------------------------

TEST(XRefSlot, WritesNumberedObjectAndTakesItsOffset) {
    TestPdfDoc doc;
    LPdfXRef slot(&doc, nullptr, 7, int64_t(-1), 2, true, nullptr);
    auto* value = LPdfSimpleElement::NewInt(&doc, 5, &slot, nullptr);
    slot.SetElement(value);
    std::ostringstream out;
    out << "abc";
    LPdfOLexer lexer(out);
    EXPECT_TRUE(slot.Commit(lexer, false));
    EXPECT_EQ(out.str(), "abc7 2 obj\n5\nendobj\n");
    EXPECT_EQ(slot.GetOffset(), 3);
    EXPECT_EQ(slot.GetRef(), SPdfObjRef(7, 2));
    EXPECT_EQ(value->GetObjectRef(), SPdfObjRef(7, 2));
}

TEST(XRefSlot, FreeAndEmptySlotsWriteNothing) {
    TestPdfDoc doc;
    std::ostringstream out;
    LPdfOLexer lexer(out);
    LPdfXRef freeSlot(&doc, nullptr, 3, int64_t(0), 1, false, nullptr);
    LPdfXRef emptySlot(&doc, nullptr, 4, int64_t(10), 0, true, nullptr);
    EXPECT_TRUE(freeSlot.CommitSelf(lexer, false, 0));
    EXPECT_FALSE(emptySlot.CommitSelf(lexer, false, 0));
    EXPECT_EQ(out.str(), "");
    // Neither can load: one is free, the other has no table to read from.
    std::istringstream in("3 1 obj 1 endobj");
    EXPECT_FALSE(freeSlot.Load(in));
    LPdfXRef newSlot(&doc, nullptr, 5, int64_t(-1), 0, true, nullptr);
    EXPECT_FALSE(newSlot.Load(in));
    EXPECT_EQ(in.tellg(), 0);
}

TEST(XRefSlot, NullDocumentFails) {
    try {
        LPdfXRef slot(nullptr, nullptr, 1, int64_t(0), 0, true, nullptr);
        FAIL() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.text(), "Document is NULL");
    }
}

TEST(XRefSlot, ReloadReplacesElement) {
    PdfBuilder b = SimpleFile(3);
    LPdfXRefReader doc(b.mOut);
    EXPECT_EQ(StringOf(doc, 3), "object 3");
    LPdfXRef* slot = nullptr;
    ASSERT_TRUE(doc.GetTable().FetchXRef(3, 0, slot));
    ASSERT_TRUE(slot->Load(doc.GetInput()));
    EXPECT_NE(slot->GetElement(), nullptr);
    EXPECT_FALSE(slot->IsModified());
    EXPECT_EQ(StringOf(doc, 3), "object 3");
}

// ---- classic sections ---------------------------------------------------------------------------

TEST(XRefClassic, ReadsTableAndFetchesOnDemand) {
    PdfBuilder b = SimpleFile(4);
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(table.GetSize(), 5);
    EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0));
    EXPECT_FALSE(table.HadXRefStreams());
    EXPECT_EQ(SlotOffset(doc, 3), b.mOffsets[3]);
    StPdfElement root;
    ASSERT_TRUE(table.FetchRoot(doc.GetInput(), root));
    EXPECT_TRUE(root->IsDict("Catalog"));
    EXPECT_EQ(StringOf(doc, 4), "object 4");
    // Wrong generation, no such number, negative number.
    EXPECT_TRUE(Fetch(doc, 4, 1).IsEmpty());
    EXPECT_TRUE(Fetch(doc, 5).IsEmpty());
    EXPECT_TRUE(Fetch(doc, -1).IsEmpty());
    EXPECT_TRUE(Fetch(doc, 0, 65535).IsEmpty());
}

TEST(XRefClassic, OffsetsBeforeHeaderLoadAndOffsetsIntoOtherObjectsAreMended) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Raw(" \r\n");
    const int64_t two = b.Obj(2, "(two)");
    b.Obj(3, "(three)");
    const int64_t x = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                                 {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {2, PdfBuilder::Line(two - 3, 0, 'n')},
                                 {3, PdfBuilder::Line(b.mOffsets[1], 0, 'n')}},
                                "<< /Size 4 /Root 1 0 R >>");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    EXPECT_EQ(StringOf(doc, 2), "two");
    EXPECT_EQ(SlotOffset(doc, 3), b.mOffsets[1]);
    // Object 3 is not at its offset: a scan of the file finds it, and the
    // input stays where it was.
    doc.GetInput().seekg(17);
    EXPECT_EQ(StringOf(doc, 3), "three");
    EXPECT_EQ(SlotOffset(doc, 3), b.mOffsets[3]);
    EXPECT_EQ(doc.GetInput().tellg(), 17);
}

TEST(XRefClassic, ObjectsThatCannotBeReadAreReadOnce) {
    // Object 2 is an array left open (its parse fails at the end of the
    // file), object 3 is nowhere to be found, even by the scan. Object 4
    // still loads.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Obj(2, "[1 2");
    b.Obj(4, "(four)");
    const int64_t x = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                                 {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {2, PdfBuilder::Line(b.mOffsets[2], 0, 'n')},
                                 {3, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {4, PdfBuilder::Line(b.mOffsets[4], 0, 'n')}},
                                "<< /Size 5 /Root 1 0 R >>");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    std::string first;
    for (int round = 0; round < 10; ++round) {
        try {
            Fetch(doc, 2);
            ADD_FAILURE() << "the array left open was read";
        } catch (const LPdfException& e) {
            // The same failure every time.
            if (round == 0)
                first = e.what();
            EXPECT_EQ(e.what(), first);
        }
        EXPECT_TRUE(Fetch(doc, 3).IsEmpty());
    }
    EXPECT_FALSE(first.empty());
    // Object 2 read once; object 3 once, then once more after the scan
    // that mends offsets.
    EXPECT_EQ(table.GetObjectLoadCount(), 3);
    EXPECT_EQ(StringOf(doc, 4), "four");
}

TEST(XRefClassic, StartXRefSearchWindow) {
    // startxref within the last 512 bytes, 1234 as its number.
    PdfBuilder near = SimpleFile(3);
    EXPECT_EQ(SlotOffset(*std::make_unique<LPdfXRefReader>(near.mOut), 3), near.mOffsets[3]);

    // Objects whose line starts with blanks: the table gives the header's
    // offset, a rebuild the line's start, which tells the two paths apart.
    auto file = [](const std::string& inTail, int64_t inPadding) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog >>");
        b.Obj(2, "(two)", 0, "   ");
        const int64_t x = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                                     {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                     {2, PdfBuilder::Line(b.mOffsets[2], 0, 'n')}},
                                    "<< /Size 3 /Root 1 0 R >>");
        b.Raw("startxref\n" + std::to_string(x) + "\n%%EOF\n");
        b.Raw(std::string(size_t(inPadding), ' ') + inTail);
        return b;
    };
    struct Case {
        const char* name;
        std::string tail;
        int64_t padding;
        bool rebuilt;
    };
    const Case cases[] = {
        {"found", "", 0, false},
        {"found after 10 kB", "", 10000, false},
        {"too far from the end", "", 16000, true},
        {"ends with the keyword", "startxref", 0, true},
    };
    for (const Case& c : cases) {
        PdfBuilder b = file(c.tail, c.padding);
        LPdfXRefReader doc(b.mOut);
        const int64_t header = b.mOffsets[2];
        EXPECT_EQ(SlotOffset(doc, 2), c.rebuilt ? header - 3 : header) << c.name;
        EXPECT_EQ(StringOf(doc, 2), "two") << c.name;
    }
}

TEST(XRefClassic, SlotRuleAcrossPrevChain) {
    // The newest section lists 5 gen 0 (at A); older ones list 5 at B with
    // the generation under test.
    struct Case {
        int olderGen;
        bool olderWins;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{65535, false}}) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog >>");
        const int64_t older = b.Obj(5, "(older)", c.olderGen);
        const int64_t x1 =
            b.Classic({{5, PdfBuilder::Line(older, c.olderGen, 'n')}}, "<< /Size 6 /Root 1 0 R >>");
        const int64_t newer = b.Obj(5, "(newer)");
        const int64_t x2 = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                                      {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                      {5, PdfBuilder::Line(newer, 0, 'n')}},
                                     "<< /Size 6 /Root 1 0 R /Prev " + std::to_string(x1) + " >>");
        b.StartXRef(x2);
        LPdfXRefReader doc(b.mOut);
        EXPECT_EQ(SlotOffset(doc, 5), c.olderWins ? older : newer) << c.olderGen;
        EXPECT_EQ(StringOf(doc, 5, c.olderWins ? c.olderGen : 0), c.olderWins ? "older" : "newer");
    }
}

TEST(XRefClassic, PrevLoopsEndAndTrailersMerge) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Obj(2, "(info)");
    // The older section points back at the newer one, which points at it.
    const int64_t x1 = b.Pos();
    const int64_t x2 = x1 + 200;
    std::string older = "xref\n2 1\n" + PdfBuilder::Line(b.mOffsets[2], 0, 'n') +
                        "trailer\n<< /Size 3 /Root 9 0 R /Info 2 0 R /Prev " + std::to_string(x2) +
                        " >>\n";
    older.resize(200, ' ');
    b.Raw(older);
    ASSERT_EQ(b.Pos(), x2);
    b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')}, {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')}},
              "<< /Size 3 /Root 1 0 R /Prev " + std::to_string(x1) + " >>");
    b.StartXRef(x2);
    LPdfXRefReader doc(b.mOut);
    const auto& trailer = doc.GetTable().GetTrailer();
    EXPECT_EQ(doc.GetTable().GetRoot(), SPdfObjRef(1, 0)); // newest section wins
    ASSERT_TRUE(trailer.count("Info"));                    // only the older has it
    EXPECT_EQ(StringOf(doc, 2), "info");
    EXPECT_EQ(SlotOffset(doc, 2), b.mOffsets[2]);
}

TEST(XRefClassic, MoreSectionsThanTheLimitAreReadByTheRebuild) {
    // 1,500 incremental updates, each redefining object 3; the catalog and
    // the page tree lie in the first section only.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.Obj(3, "(original)");
    b.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    int64_t x = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                           {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                           {2, PdfBuilder::Line(b.mOffsets[2], 0, 'n')},
                           {3, PdfBuilder::Line(b.mOffsets[3], 0, 'n')},
                           {4, PdfBuilder::Line(b.mOffsets[4], 0, 'n')}},
                          "<< /Size 5 /Root 1 0 R /Info 3 0 R >>");
    for (int update = 1; update <= 1500; ++update) {
        b.Obj(3, "(update " + std::to_string(update) + ")");
        x = b.Classic({{3, PdfBuilder::Line(b.mOffsets[3], 0, 'n')}},
                      "<< /Size 5 /Root 1 0 R /Info 3 0 R /Prev " + std::to_string(x) + " >>");
    }
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    LPdfCatalog* catalog = doc.GetCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->GetPageCount(), 1);
    EXPECT_NE(catalog->GetPageAt(0), nullptr);
    EXPECT_EQ(StringOf(doc, 3), "update 1500");
}

TEST(XRefClassic, BrokenFreeListIsRebuilt) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    // Free 0 -> 3 -> 0 skips free slot 5.
    const int64_t x = b.Classic({{0, PdfBuilder::Line(3, 65535, 'f')},
                                 {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {2, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {3, PdfBuilder::Line(0, 1, 'f')},
                                 {4, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {5, PdfBuilder::Line(0, 2, 'f')}},
                                "<< /Size 6 /Root 1 0 R >>");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    EXPECT_EQ(SlotOffset(doc, 0), 3);
    EXPECT_EQ(SlotOffset(doc, 3), 5);
    EXPECT_EQ(SlotOffset(doc, 5), 0);
    LPdfXRef* slot = nullptr;
    ASSERT_TRUE(doc.GetTable().FetchXRef(5, 2, slot)); // generations kept
}

TEST(XRefClassic, BadTablesAndRootsLeadToTheRebuild) {
    // Each file has a correct layout but a broken cross-reference part; the
    // rebuild gives the line start of object 2, found after blanks.
    struct Case {
        const char* name;
        std::string section;
    };
    const Case cases[] = {
        {"no Root", "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 3 >>\n"},
        {"Root not a reference", "xref 0 1 0000000000 65535 f\r trailer << /Root 1 >>\n"},
        {"bad entry keyword", "xref\n0 1\n0000000000 65535 x\r\ntrailer\n<< /Root 1 0 R >>\n"},
        {"no trailer keyword", "xref\n0 1\n0000000000 65535 f\r\n<< /Root 1 0 R >>\n"},
        {"not a section", "(hello)\n"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog >>");
        b.Obj(2, "(two)", 0, "  ");
        b.Raw("trailer\n<< /Root 1 0 R /Size 3 >>\n");
        const int64_t x = b.Pos();
        b.Raw(c.section);
        b.StartXRef(x);
        LPdfXRefReader doc(b.mOut);
        EXPECT_EQ(SlotOffset(doc, 2), b.mOffsets[2] - 2) << c.name;
        EXPECT_EQ(StringOf(doc, 2), "two") << c.name;
    }
}

// ---- cross-reference streams
// ----------------------------------------------------------------------

TEST(XRefStream, EntriesWidthsAndTrailerKeys) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Obj(2, "(two)");
    // W [0 2 1]: every entry is type 1; no Index: objects 0 to Size - 1.
    std::vector<Entry> entries(10, Entry{1, 0, 0});
    entries[1] = {1, b.mOffsets[1], 0};
    entries[2] = {1, b.mOffsets[2], 0};
    const int64_t x = b.XRefStream(
        9, entries, {0, 2, 1},
        "/Size 10 /Root 1 0 R /Info 2 0 R /ID [(a)(b)] /DP null /DecodeParms null /Filter []");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_TRUE(table.HadXRefStreams());
    EXPECT_EQ(table.GetSize(), 10);
    EXPECT_EQ(StringOf(doc, 2), "two");
    EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0));
    for (const char* key : {"Size", "Root", "Info", "ID"})
        EXPECT_EQ(table.GetTrailer().count(key), 1u) << key;
    for (const char* key : {"Type", "W", "Index", "Length", "Filter", "DecodeParms", "DP"})
        EXPECT_EQ(table.GetTrailer().count(key), 0u) << key;
}

TEST(XRefStream, IndexRangesWideFieldsAndFreeEntries) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Obj(7, "(seven)", 3);
    // W [1 8 2]: the 8-byte offset is read whole; object 8 lies 2^40 bytes
    // further, beyond the file, and does not load.
    const int64_t x = b.XRefStream(20,
                                   {{0, 0, 65535},
                                    {1, b.mOffsets[1], 0},
                                    {1, b.mOffsets[7], 3},
                                    {1, b.mOffsets[7] + (int64_t(1) << 40), 3}},
                                   {1, 8, 2}, "/Size 9 /Index [0 2 7 2] /Root 1 0 R");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    EXPECT_EQ(StringOf(doc, 7, 3), "seven");
    EXPECT_EQ(SlotOffset(doc, 8), b.mOffsets[7] + (int64_t(1) << 40));
    EXPECT_EQ(StringOf(doc, 8, 3), "<none>");
    LPdfXRef* slot = nullptr;
    ASSERT_TRUE(doc.GetTable().FetchXElementAt(0, slot));
    EXPECT_FALSE(slot->IsInUse());
    EXPECT_EQ(doc.GetTable().GetSize(), 9);
}

// Hybrid files: a classic section that names a cross-reference stream
// (XRefStm) for the objects it keeps in object streams. Free entries for
// those numbers, in the same section or in older ones, give way to the
// stream's objects; a free entry of a newer update still wins.
TEST(XRefStream, HybridFilesTakeObjectStreamEntriesOverFreeOnes) {
    struct Case {
        const char* name;
        bool sameSectionFree; // the hybrid section lists 9 as free
        bool olderFree;       // an older section lists 9 as free, generation 1
        bool newerFree;       // a newer classic update frees 9, generation 1
        bool expectObject;
    };
    const Case cases[] = {
        {"free in the same section", true, false, false, true},
        {"free in an older section", false, true, false, true},
        {"free in both", true, true, false, true},
        {"freed by a newer update", true, false, true, false},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog >>");
        int64_t older = -1;
        if (c.olderFree)
            older = b.Classic({{0, PdfBuilder::Line(9, 65535, 'f')},
                               {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                               {9, PdfBuilder::Line(0, 1, 'f')}},
                              "<< /Size 10 /Root 1 0 R >>");
        b.ObjStream(11, {{9, "(nine)"}});
        const int64_t stm = b.XRefStream(10, {{2, 11, 0}, {1, b.Pos(), 0}, {1, b.mOffsets[11], 0}},
                                         {1, 4, 2}, "/Size 12 /Index [9 3]");
        std::vector<std::pair<int, std::string>> lines{
            {0, PdfBuilder::Line(c.sameSectionFree ? 9 : 0, 65535, 'f')},
            {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')}};
        if (c.sameSectionFree)
            lines.emplace_back(9, PdfBuilder::Line(0, 1, 'f'));
        std::string trailer = "<< /Size 12 /Root 1 0 R /XRefStm " + std::to_string(stm);
        if (older >= 0)
            trailer += " /Prev " + std::to_string(older);
        int64_t x = b.Classic(lines, trailer + " >>");
        if (c.newerFree)
            x = b.Classic({{0, PdfBuilder::Line(9, 65535, 'f')}, {9, PdfBuilder::Line(0, 1, 'f')}},
                          "<< /Size 12 /Root 1 0 R /Prev " + std::to_string(x) + " >>");
        b.StartXRef(x);
        LPdfXRefReader doc(b.mOut);
        LPdfXRef* slot = nullptr;
        ASSERT_TRUE(doc.GetTable().FetchXElementAt(9, slot)) << c.name;
        EXPECT_EQ(slot->IsInUse(), c.expectObject) << c.name;
        EXPECT_EQ(StringOf(doc, 9), c.expectObject ? "nine" : "<none>") << c.name;
        EXPECT_EQ(SlotOffset(doc, 11), b.mOffsets[11]) << c.name;
        EXPECT_TRUE(doc.GetTable().HadXRefStreams()) << c.name;
    }
}

// The same in a file made the way incremental writers make it (see
// tests/data/pdf/make_xref_fixtures.sh): object 6, free in the original
// table, is put into an object stream by a hybrid update whose classic table
// lists it as free again.
TEST(XRefStream, HybridUpdateFixtureFindsTheObjectStreamObject) {
    std::ifstream file(std::string(TS_TEST_DATA_DIR) + "/pdf/xref_hybrid_update.pdf",
                       std::ios::binary);
    ASSERT_TRUE(file);
    LPdfXRefReader doc(std::string(std::istreambuf_iterator<char>(file), {}));
    LPdfXRef* slot = nullptr;
    ASSERT_TRUE(doc.GetTable().FetchXElementAt(6, slot));
    EXPECT_EQ(slot->GetCompressedObjectStreamNumber(), 7);
    StPdfElement font = Fetch(doc, 6);
    ASSERT_FALSE(font.IsEmpty());
    EXPECT_TRUE(font->IsDict("Font"));
}

TEST(XRefStream, HostileSizesCostNoMemory) {
    // Huge Size, Index and classic subsection numbers: the slots stay
    // bounded by what the file could hold and the file still opens.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    const int64_t stm = b.XRefStream(
        2, {{1, b.mOffsets[1], 0}, {1, 5, 0}, {1, 5, 0}}, {1, 4, 2},
        "/Size 2147483647 /Index [1 1 2147483000 2000000000 2000000000 5] /W2 [0 0 0]");
    const int64_t x =
        b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                   {2000000000, PdfBuilder::Line(b.mOffsets[1], 0, 'n')}},
                  "<< /Size 2147483647 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    EXPECT_LE(doc.GetTable().GetSize(), LPdfXRefTable::kMinObjectNumberBound + 1);
    EXPECT_TRUE(Fetch(doc, 2000000000).IsEmpty());
    EXPECT_TRUE(Fetch(doc, 1)->IsDict("Catalog"));

    // W [0 0 0] describes nothing, however large the Size.
    PdfBuilder z;
    z.Obj(1, "<< /Type /Catalog >>");
    const int64_t zx = z.XRefStream(2, {}, {0, 0, 0}, "/Size 2000000000 /Root 1 0 R");
    z.StartXRef(zx);
    LPdfXRefReader zdoc(z.mOut);
    EXPECT_LE(zdoc.GetTable().GetSize(), 2);
}

TEST(XRefStream, BadStreamsLeadToTheRebuild) {
    const char* dicts[] = {
        "<< /Type /XRef /W [1 2 1] /Root 1 0 R /Length 0 >>", // no Size
        "<< /Type /XRef /Size 3 /Root 1 0 R /Length 0 >>",    // no W
        "<< /Type /XRef /Size 3 /W [1 /a 1] /Root 1 0 R /Length 0 >>",
        "<< /Type /XRef /Size 3 /W [1 2 1] /Index [0] /Root 1 0 R /Length 0 >>",
        "<< /Type /XRef /Size 3 /W [1 2 1] /Index [0 (x)] /Root 1 0 R /Length 0 >>",
    };
    for (const char* dict : dicts) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog >>");
        b.Raw("trailer << /Root 1 0 R >>\n");
        const int64_t x = b.Obj(3, std::string(dict) + "\nstream\n\nendstream");
        b.StartXRef(x);
        LPdfXRefReader doc(b.mOut);
        EXPECT_FALSE(doc.GetTable().HadXRefStreams()) << dict;
        EXPECT_TRUE(Fetch(doc, 1)->IsDict("Catalog")) << dict;
    }
}

} // namespace
