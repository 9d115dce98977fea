// Files whose objects lie beyond 4 GiB, and the fixed-width lines of the
// written cross-reference section. NUL bytes are white space in PDF, so a
// sparse file whose objects follow a hole of several GiB is a valid PDF that
// costs no disk.
#include "document_fixture.h"
#include "xref_fixture.h"

#include "Base/LPdfException.h"
#include "Document/LPdfXRefTable.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

using doctest::TempFolder;
using xreftest::Entry;
using xreftest::PdfBuilder;

namespace {

// Past both the 2 GiB and the 4 GiB marks.
constexpr int64_t kHole = int64_t(5) << 30;

// A file with a header at its start and inBytes at inBase, the hole between
// them left unwritten.
std::string WriteSparse(const TempFolder& inDir, const std::string& inName, int64_t inBase,
                        const std::string& inBytes) {
    const std::string path = inDir.Path(inName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "%PDF-1.5\n";
    out.seekp(std::streamoff(inBase));
    out.write(inBytes.data(), std::streamsize(inBytes.size()));
    return path;
}

// qpdf reads the file without a warning.
void ExpectQpdfAccepts(const std::string& inPath) {
    const pdfroundtrip::ProgramResult check = pdfroundtrip::RunProgram({"qpdf", "--check", inPath});
    ASSERT_TRUE(check.started) << "qpdf is installed by scripts/setup";
    EXPECT_EQ(check.exitCode, 0) << inPath << "\n" << check.output;
}

// qpdf reads every object of a file whose objects lie beyond 4 GiB, without
// a warning. Its full check reads the whole hole (about two minutes for
// 5 GiB), so the objects are read through its JSON listing, which finds
// each at the offset its entry gives; a wrong offset makes qpdf warn and
// rebuild the table by scanning the file, which the time limit ends.
void ExpectQpdfReadsObjects(const std::string& inPath, int inCount) {
    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::seconds(30);
    const pdfroundtrip::ProgramResult read =
        pdfroundtrip::RunProgram({"qpdf", "--json=2", "--json-key=qpdf", inPath}, options);
    ASSERT_TRUE(read.started) << "qpdf is installed by scripts/setup";
    EXPECT_FALSE(read.timedOut) << read.output.substr(0, 2000);
    EXPECT_EQ(read.exitCode, 0) << read.output.substr(0, 2000);
    for (int i = 1; i <= inCount; ++i)
        EXPECT_NE(read.output.find("\"obj:" + std::to_string(i) + " 0 R\": {"), std::string::npos)
            << "object " << i << "\n"
            << read.output.substr(0, 2000);
}

std::string StringOf(LPdfPDFDoc& ioDoc, int inNumber) {
    StPdfElement element = doctest::Fetch(ioDoc, inNumber);
    return element.isString() ? element.getString()->GetBytes() : "<none>";
}

TEST(LargeFile, ReadsSectionsAndObjectsBeyondFourGiB) {
    // Each layout keeps every object, section, Prev and XRefStm beyond the
    // hole; object 3 is redefined by a second update.
    enum Layout { kClassicWithPrev, kStream, kHybrid };
    for (Layout layout : {kClassicWithPrev, kStream, kHybrid}) {
        PdfBuilder b;
        b.mBase = kHole;
        b.Obj(1, "<< /Type /Catalog >>");
        b.Obj(2, "(two)");
        b.Obj(3, "(old three)");
        int64_t x = 0;
        if (layout == kStream) {
            // W [1 5 1]: offsets need more than four bytes.
            b.Obj(3, "(three)");
            x = b.XRefStream(4,
                             {{0, 0, 65535},
                              {1, b.mOffsets[1], 0},
                              {1, b.mOffsets[2], 0},
                              {1, b.mOffsets[3], 0},
                              {1, b.Pos(), 0}},
                             {1, 5, 1}, "/Size 5 /Root 1 0 R");
        } else {
            const int64_t first = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                                             {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                             {2, PdfBuilder::Line(b.mOffsets[2], 0, 'n')},
                                             {3, PdfBuilder::Line(b.mOffsets[3], 0, 'n')}},
                                            "<< /Size 4 /Root 1 0 R >>");
            std::string keys = "/Prev " + std::to_string(first);
            std::vector<std::pair<int, std::string>> lines;
            if (layout == kHybrid) {
                b.ObjStream(5, {{3, "(three)"}});
                const int64_t stm =
                    b.XRefStream(4, {{2, 5, 0}, {1, b.Pos(), 0}, {1, b.mOffsets[5], 0}}, {1, 5, 1},
                                 "/Size 6 /Index [3 3]");
                keys += " /XRefStm " + std::to_string(stm);
                lines.emplace_back(3, PdfBuilder::Line(0, 1, 'f'));
            } else {
                b.Obj(3, "(three)");
                lines.emplace_back(3, PdfBuilder::Line(b.mOffsets[3], 0, 'n'));
            }
            x = b.Classic(lines, "<< /Size 6 /Root 1 0 R " + keys + " >>");
        }
        b.StartXRef(x);
        ASSERT_GT(x, int64_t(UINT32_MAX));

        TempFolder dir;
        auto doc = doctest::Open(WriteSparse(dir, "large.pdf", kHole, b.mOut));
        EXPECT_EQ(doc->GetXRefTable()->GetRoot(), SPdfObjRef(1, 0)) << layout;
        EXPECT_EQ(StringOf(*doc, 2), "two") << layout;
        EXPECT_EQ(StringOf(*doc, 3), "three") << layout;
    }
}

// The same write at the start of a file and after the hole: both pass
// qpdf (the small one its full check), and the large one's section lists
// the offsets beyond 4 GiB.
TEST(LargeFile, WritesOffsetsBeyondFourGiBAndReadsThemBack) {
    LPdfXRefReader source(xreftest::SimpleFile(2).mOut);
    TempFolder dir;
    {
        std::ostringstream out;
        out << "%PDF-1.4\n";
        ASSERT_TRUE(source.GetTable().CommitOptimisedToStorage(source.GetInput(), out));
        ExpectQpdfAccepts(dir.Write("small.pdf", out.str()));
    }
    const std::string path = dir.Path("written.pdf");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "%PDF-1.4\n";
        out.seekp(std::streamoff(kHole));
        ASSERT_TRUE(source.GetTable().CommitOptimisedToStorage(source.GetInput(), out));
    }
    ExpectQpdfReadsObjects(path, 2);
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(kHole));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("xref\n");
    const size_t tail = bytes.find("startxref\n");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(tail, std::string::npos);
    EXPECT_EQ(bytes.substr(tail + 10), std::to_string(kHole + int64_t(at)) + "\n%%EOF\n");
    EXPECT_EQ(bytes.substr(at + 5, 4), "0 3\n");
    EXPECT_EQ(bytes.substr(at + 9 + 20, 20),
              std::to_string(kHole + int64_t(bytes.find("1 0 obj"))) + " 00000 n \n");

    auto doc = doctest::Open(path);
    EXPECT_EQ(doc->GetXRefTable()->GetRoot(), SPdfObjRef(1, 0));
    EXPECT_TRUE(doctest::Fetch(*doc, 1)->IsDict("Catalog"));
    EXPECT_TRUE(doctest::Fetch(*doc, 2)->IsDict("Pages"));
}

// Every entry line of a written section has 20 bytes and the written file
// passes qpdf's check. A generation the five digits of an entry cannot hold
// refuses the write before anything is written, since the object's header
// and the references to it would say another generation than its entry.
TEST(LargeFile, GenerationsAreWrittenAsTheyAreOrRefused) {
    const struct {
        int generation;
        bool written;
    } cases[] = {{0, true}, {7, true}, {65534, true}, {65536, false}, {123456, false}};
    TempFolder dir;
    for (const auto& c : cases) {
        const std::string g = std::to_string(c.generation);
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 3 0 R /A 2 " + g + " R >>");
        b.Obj(2, "(two)", c.generation);
        b.Obj(3, "<< /Type /Pages /Kids [] /Count 0 >>");
        const int64_t x = b.Classic({{0, PdfBuilder::Line(0, 65535, 'f')},
                                     {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                     {2, PdfBuilder::Line(b.mOffsets[2], c.generation, 'n')},
                                     {3, PdfBuilder::Line(b.mOffsets[3], 0, 'n')}},
                                    "<< /Size 4 /Root 1 0 R >>");
        b.StartXRef(x);
        LPdfXRefReader doc(b.mOut);
        ASSERT_EQ(xreftest::StringOf(doc, 2, c.generation), "two") << g;
        std::ostringstream out;
        if (!c.written) {
            try {
                doc.GetTable().CommitOptimisedToStorage(doc.GetInput(), out);
                ADD_FAILURE() << "generation " << g << " was written";
            } catch (const LPdfException& e) {
                EXPECT_STREQ(e.what(), ("object 2 has the generation " + g +
                                        ", which a cross-reference table cannot hold")
                                           .c_str());
            }
            EXPECT_TRUE(out.str().empty()) << g;
            continue;
        }
        ASSERT_TRUE(doc.GetTable().CommitOptimisedToStorage(doc.GetInput(), out)) << g;
        const std::string bytes = out.str();
        const size_t from = bytes.find("xref\n0 4\n") + 9;
        const std::string section = bytes.substr(from, bytes.find("trailer\n") - from);
        ASSERT_EQ(section.size(), 4 * 20u) << section;
        const std::regex line("[0-9]{10} [0-9]{5} [fn] \n");
        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE(std::regex_match(section.substr(k * 20, 20), line))
                << section.substr(k * 20, 20);
        char entry[8];
        std::snprintf(entry, sizeof entry, " %05d ", c.generation);
        EXPECT_EQ(section.substr(2 * 20 + 10, 7), entry);
        EXPECT_NE(bytes.find("\n2 " + g + " obj\n"), std::string::npos) << g;
        EXPECT_NE(bytes.find("/A 2 " + g + " R"), std::string::npos) << g;
        ExpectQpdfAccepts(dir.Write("generation-" + g + ".pdf", bytes));
    }
}

// A classic section cannot list an object at an offset of eleven digits:
// the write fails with a clear error before that object (here the second;
// the first still starts below 10^10).
TEST(LargeFile, OffsetsBeyondTenDigitsFailTheWrite) {
    LPdfXRefReader source(xreftest::SimpleFile(2).mOut);
    TempFolder dir;
    std::ofstream out(dir.Path("too-large.pdf"), std::ios::binary | std::ios::trunc);
    out.seekp(std::streamoff(10'000'000'000 - 20));
    try {
        source.GetTable().CommitOptimisedToStorage(source.GetInput(), out);
        ADD_FAILURE() << "the write went through";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "file too large for a cross-reference table");
    }
}

} // namespace
