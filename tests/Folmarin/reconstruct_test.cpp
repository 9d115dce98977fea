// Rebuilding the cross-reference table of damaged files by a line scan.
#include "document_fixture.h"
#include "peer_page_count.h"
#include "xref_fixture.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "IO/LPdfPDFStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace xreftest;

namespace {

// Bytes with a startxref that leads nowhere, so that the scan runs.
std::string Damaged(std::string inBody) {
    return inBody + "startxref\n999999\n%%EOF\n";
}

TEST(Reconstruct, WrongOffsetOpensThroughTheScan) {
    PdfBuilder b = SimpleFile(4);
    // startxref into the middle of object 2.
    const size_t at = b.mOut.rfind("startxref");
    b.mOut.resize(at);
    b.StartXRef(b.mOffsets[2] + 5);
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0));
    EXPECT_EQ(StringOf(doc, 4), "object 4");
    EXPECT_EQ(SlotOffset(doc, 3), b.mOffsets[3]);
    EXPECT_FALSE(table.HadXRefStreams());
    LPdfXRef* zero = nullptr;
    ASSERT_TRUE(table.FetchXRef(0, 65535, zero)); // no object 0 in the file
    EXPECT_FALSE(zero->IsInUse());
    EXPECT_EQ(zero->GetOffset(), 0);
}

// A header begins an object where it begins a line or follows the "endobj"
// of the object before, and what follows it may begin an object (not the
// ")" of a string it stands in, nor a keyword).
TEST(Reconstruct, HeaderLines) {
    struct Case {
        const char* line;
        int64_t found; // where object 12 begins after the head; -1: nowhere
    };
    const Case cases[] = {
        {"   12 0 obj\n(x)\nendobj\n", 0},
        {"endobj 12 0 obj\n(x)\nendobj\n", 7},
        {"endobj % c\n 12 0 obj (x) endobj\n", 11},
        {"(x) 12 0 obj\n(x)\nendobj\n", -1},
        {"12 0 obj(x)\nendobj\n", 0},
        {"12 0 obj<< /A (x) >>\nendobj\n", 0},
        {"12\t0 obj\r\n(x)\r\nendobj\r\n", 0},
        {"12 0 obj\ntrue\nendobj\n", 0},
        {"12 0 ob\n(x)\n", -1},
        {"12 x obj\n(x)\n", -1},
        {"12 0 obj) Tj\n", -1},
        {"12 0 obj\nendstream\n", -1},
        {"endobj 12 0 obj ) Tj\n", -1},
    };
    for (const Case& c : cases) {
        const std::string head = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
        const std::string bytes = Damaged(head + c.line + "trailer << /Root 1 0 R >>\n");
        LPdfXRefReader doc(bytes);
        EXPECT_EQ(SlotOffset(doc, 12), c.found >= 0 ? int64_t(head.size()) + c.found : -2)
            << c.line;
        if (c.found >= 0) {
            EXPECT_FALSE(Fetch(doc, 12).IsEmpty()) << c.line;
        }
    }
}

TEST(Reconstruct, TrailerLines) {
    struct Case {
        const char* trailer;
        bool root;
    };
    const Case cases[] = {
        {"trailer<< /Root 1 0 R >>\n", true},       {"trailer\n<< /Root 1 0 R >>\n", true},
        {"trailer\r\n<< /Root 1 0 R >>\r\n", true}, {"trailers << /Root 1 0 R >>\n", false},
        {" trailer << /Root 1 0 R >>\n", false},    {"trailer [ /Root 1 0 R ]\n", false},
    };
    for (const Case& c : cases) {
        const std::string bytes =
            Damaged(std::string("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n") + c.trailer);
        if (c.root) {
            LPdfXRefReader doc(bytes);
            EXPECT_EQ(doc.GetTable().GetRoot(), SPdfObjRef(1, 0)) << c.trailer;
        } else {
            try {
                LPdfXRefReader doc(bytes);
                ADD_FAILURE() << "opened: " << c.trailer;
            } catch (const LPdfException& e) {
                EXPECT_EQ(e.text(), "no root object") << c.trailer;
                EXPECT_EQ(e.code(), kPdfErrError);
            }
        }
    }
}

// A "trailer" line whose dictionary a stream's data follows is no trailer:
// the scan goes on from the next line, and finds the objects after it.
TEST(Reconstruct, AStreamIsNoTrailer) {
    const std::string bytes = Damaged("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"
                                      "trailer << /Root 1 0 R >>\n"
                                      "trailer << /Root 3 0 R >> stream\nx\n"
                                      "2 0 obj (two) endobj\n"
                                      "3 0 obj << >>\nstream\ny\nendstream\nendobj\n");
    LPdfXRefReader doc(bytes);
    EXPECT_EQ(doc.GetTable().GetRoot(), SPdfObjRef(1, 0));
    EXPECT_EQ(StringOf(doc, 2), "two");
    EXPECT_TRUE(Fetch(doc, 3).isStream());
}

TEST(Reconstruct, IncrementalUpdatesKeepLastDefinitionAndMergeTrailers) {
    std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"
                        "4 0 obj (first) endobj\n"
                        "trailer << /Root 1 0 R /Info 4 0 R /Size 5 >>\n"
                        "4 0 obj (second) endobj\n"
                        "trailer << /Root 1 0 R /Size 6 >>\n"
                        "4 0 obj (third) endobj\n"
                        "5 1 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "trailer << /Root 5 1 R >>\n";
    LPdfXRefReader doc(Damaged(bytes));
    // The newest definition, the one the newest Root goes with.
    EXPECT_EQ(StringOf(doc, 4), "third");
    EXPECT_EQ(doc.GetTable().GetRoot(), SPdfObjRef(5, 1)); // the last trailer wins
    const auto& trailer = doc.GetTable().GetTrailer();
    ASSERT_TRUE(trailer.count("Info") && trailer.count("Size"));
    EXPECT_EQ(trailer.at("Size").getInt(), 6);
    EXPECT_TRUE(trailer.at("Info").isRef());
}

TEST(Reconstruct, TruncatedFiles) {
    // The file is cut inside its last trailer: the earlier trailer holds.
    PdfBuilder b = SimpleFile(3);
    b.mOut.resize(b.mOut.rfind("startxref"));
    b.Raw("3 1 obj (newer) endobj\ntrailer\n<< /Size 4 /Root 1 0 R /Info 3 1");
    LPdfXRefReader doc(b.mOut);
    EXPECT_EQ(doc.GetTable().GetRoot(), SPdfObjRef(1, 0));
    EXPECT_EQ(StringOf(doc, 3, 1), "newer");

    // The file is cut in the middle of a stream: the objects before it
    // still load, and the cut one holds what the file holds of its data,
    // reported as a repair that may have lost the rest.
    PdfBuilder c;
    c.Obj(1, "<< /Type /Catalog >>");
    c.Raw("trailer << /Root 1 0 R >>\n");
    c.Obj(2, "(two)");
    c.Raw("3 0 obj\n<< /Length 100 >>\nstream\nabc");
    LPdfXRefReader cut(c.mOut);
    EXPECT_EQ(StringOf(cut, 2), "two");
    const StPdfElement stream = Fetch(cut, 3);
    ASSERT_TRUE(stream.isStream());
    std::shared_ptr<LPdfPDFStream> data;
    ASSERT_TRUE(stream.getStream()->GetStreamPtr(data));
    EXPECT_EQ(data->GetDecodedBytes(), "abc");
    ASSERT_EQ(cut.GetStreamRepairs().size(), 1u);
    EXPECT_EQ(cut.GetStreamRepairs()[0].mObject, SPdfObjRef(3, 0));
    EXPECT_TRUE(cut.GetStreamRepairs()[0].mEndMissing);
}

TEST(Reconstruct, ManyUnreadableTrailersEndTheScan) {
    // Each trailer runs into an unterminated string up to the end of the
    // file; after a few of them the scan stops re-reading, so the work stays
    // linear. Objects before them are found.
    std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"
                        "trailer << /Root 1 0 R >>\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "trailer << /A (\n";
    bytes += "5 0 obj (late) endobj\n";
    LPdfXRefReader doc(Damaged(bytes));
    EXPECT_EQ(doc.GetTable().GetRoot(), SPdfObjRef(1, 0));
}

TEST(Reconstruct, FilesThatCannotBeRebuilt) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    // Trailer information only inside a cross-reference stream.
    PdfBuilder s;
    s.Obj(1, "<< /Type /Catalog >>");
    s.ObjStream(2, {{3, "(three)"}});
    const int64_t x = s.XRefStream(4, {{1, s.mOffsets[1], 0}}, {1, 4, 2}, "/Size 2 /Index [1 1]");
    s.StartXRef(x);
    const Case cases[] = {
        {"xref stream without Root", s.mOut, "no root object"},
        {"empty", "", "no root object"},
        {"Root not a reference", Damaged("1 0 obj 1 endobj\ntrailer << /Root 1 >>\n"), "Not a Ref"},
        {"huge header numbers", Damaged("2147483647 0 obj 1 endobj\n99999999999 0 obj\n"),
         "no root object"},
    };
    for (const Case& c : cases) {
        try {
            LPdfXRefReader doc(c.bytes.rfind("%PDF-", 0) == 0 ? c.bytes : "%PDF-1.4\n" + c.bytes);
            ADD_FAILURE() << "opened: " << c.name;
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.text(), c.text) << c.name;
            EXPECT_EQ(e.code(), kPdfErrError) << c.name;
        }
    }
}

TEST(Reconstruct, FindsTheNewestCatalogWhenNoTrailerNamesOne) {
    struct Case {
        const char* name;
        std::string tail;
        SPdfObjRef root;
    };
    const std::string head = "%PDF-1.4\n"
                             "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                             "3 0 obj (not a catalog) endobj\n"
                             "4 0 obj << /Type /Catalog /Pages 2 0 R /Version /1.6 >> endobj\n"
                             "5 0 obj << /Type /Catalog >> endobj\n"
                             // Newer, but its catalog keys are nested.
                             "6 0 obj << /Type [/X] /A << /Type /Catalog /Pages 2 0 R >> >> "
                             "endobj\n";
    const Case cases[] = {
        // Cut before the trailer: the newest catalog with pages.
        {"no trailer", "", SPdfObjRef(4, 0)},
        {"Root not a catalog", "trailer << /Root 3 0 R >>\n", SPdfObjRef(4, 0)},
        {"Root missing from the file", "trailer << /Root 9 0 R >>\n", SPdfObjRef(4, 0)},
        {"Root not a reference", "trailer << /Root 7 >>\n", SPdfObjRef(4, 0)},
        {"Root a catalog", "trailer << /Root 1 0 R >>\n", SPdfObjRef(1, 0)},
    };
    for (const Case& c : cases) {
        LPdfXRefReader doc(Damaged(head + c.tail));
        EXPECT_EQ(doc.GetTable().GetRoot(), c.root) << c.name;
        StPdfElement root;
        ASSERT_TRUE(doc.GetTable().FetchTrailerEntry("Root", root)) << c.name;
        EXPECT_TRUE(root.isRef() && root.getRef() == c.root) << c.name;
        EXPECT_EQ(doc.GetCatalog()->GetPageCount(), 0) << c.name;
    }
}

TEST(Reconstruct, AnEncryptionDictionaryWithoutTrailerKeepsTheFileEncrypted) {
    // Cut before its trailer: the encryption dictionary found by the scan
    // makes the file encrypted (and, without its ID, locked) rather than
    // read as if its encrypted bytes were clear.
    const std::string padding(32, 'x');
    LPdfXRefReader doc("%PDF-1.4\n"
                       "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                       "3 0 obj (encrypted text) endobj\n"
                       "7 0 obj << /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O (" +
                       padding + ") /U <" + std::string(64, '0') + "> >> endobj\n");
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0));
    StPdfElement encrypt;
    ASSERT_TRUE(table.FetchTrailerEntry("Encrypt", encrypt));
    EXPECT_TRUE(encrypt.isRef() && encrypt.getRef() == SPdfObjRef(7, 0));
    EXPECT_TRUE(table.IsEncrypted());
    EXPECT_TRUE(table.IsSecure());
}

TEST(Reconstruct, ACutTrailerStillGivesTheEntriesBeforeTheCut) {
    // An encrypted file cut inside its trailer, before /Encrypt: Root, Info
    // and the file identifier are read from what is left, the encryption
    // dictionary is found by the scan, and the file decrypts.
    std::ifstream in(std::string(TS_TEST_DATA_DIR) + "/encrypted/rc4-128.pdf", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(bytes.rfind("/Encrypt"), std::string::npos);
    bytes.resize(bytes.rfind("/Encrypt"));
    LPdfXRefReader doc(bytes);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0));
    StPdfElement id;
    ASSERT_TRUE(table.FetchTrailerEntry("ID", id));
    EXPECT_TRUE(id.isArray());
    ASSERT_TRUE(table.IsEncrypted());
    ASSERT_TRUE(doc.Unlock("user"));
    StPdfElement info;
    ASSERT_TRUE(table.FetchTrailerEntry("Info", info));
    ASSERT_TRUE(info.isRef());
    const StPdfElement infoDict = Fetch(doc, info.getRef().mObjNum);
    ASSERT_TRUE(infoDict.isDict());
    std::string title;
    EXPECT_TRUE(infoDict.getDict()->FetchStringWithKey("Title", title));
    std::ifstream expected(std::string(TS_TEST_DATA_DIR) + "/encrypted/expected-title.txt",
                           std::ios::binary);
    EXPECT_EQ(title, std::string((std::istreambuf_iterator<char>(expected)),
                                 std::istreambuf_iterator<char>()));
}

TEST(Reconstruct, LooksInsideObjectStreamsAndCrossReferenceStreams) {
    // A file of object and cross-reference streams whose startxref is lost:
    // the catalog and the pages lie in an object stream, the trailer
    // entries in the cross-reference stream.
    PdfBuilder b;
    b.Obj(3, "(plain three, older than the stream)");
    b.ObjStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                     {3, "(three from the stream)"},
                     {4, "(four)"}});
    b.Obj(4, "(plain four, newer than the stream)");
    b.Obj(5, "<< /Producer (scan) >>");
    b.XRefStream(12, {{1, b.mOffsets[10], 0}}, {1, 4, 2}, "/Size 13 /Index [10 1] /Info 5 0 R");
    b.Raw("startxref\n999999\n%%EOF\n");
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0));
    EXPECT_EQ(StringOf(doc, 3), "three from the stream");
    EXPECT_EQ(StringOf(doc, 4), "plain four, newer than the stream");
    StPdfElement info;
    ASSERT_TRUE(table.FetchTrailerEntry("Info", info));
    EXPECT_TRUE(info.isRef() && info.getRef() == SPdfObjRef(5, 0));
    EXPECT_EQ(doc.GetCatalog()->GetPageCount(), 0);
    // Decoded once, by the rebuild, and kept for the loads.
    EXPECT_EQ(table.GetObjectStreamDecodeCount(), 1);
}

TEST(Reconstruct, ObjectsBesideTheirOffsetsAreFoundByOneScan) {
    // Bytes inserted after the header (a file edited by hand) move every
    // object away from the offset its cross-reference entry gives; the
    // table itself still parses.
    PdfBuilder b = SimpleFile(5);
    const size_t x = b.mOut.rfind("startxref\n") + 10;
    b.mOut = b.mOut.substr(0, x) + std::to_string(std::stoll(b.mOut.substr(x)) + 8) + "\n%%EOF\n";
    b.mOut.insert(b.mOut.find('\n') + 1, "%edited\n");
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(StringOf(doc, 4), "object 4");
    EXPECT_EQ(SlotOffset(doc, 3), b.mOffsets[3] + 8);
    EXPECT_EQ(StringOf(doc, 3), "object 3");
    EXPECT_EQ(doc.GetCatalog()->GetPageCount(), 0);
    // A number the file lacks stays unreadable, without another scan
    // finding anything.
    EXPECT_TRUE(Fetch(doc, 9).IsEmpty());
    EXPECT_FALSE(table.RepairOffsetsByScan(doc.GetInput()));

    // An entry whose generation was damaged: the object at its offset has
    // another one, so the scan gives the slot the file's generation. A
    // reference to a generation the file does not have stays unresolved.
    PdfBuilder g = SimpleFile(4);
    const std::string entry = PdfBuilder::Line(g.mOffsets[3], 0, 'n');
    g.mOut.replace(g.mOut.find(entry), entry.size(), PdfBuilder::Line(g.mOffsets[3], 4, 'n'));
    LPdfXRefReader damaged(g.mOut);
    EXPECT_TRUE(Fetch(damaged, 4, 2).IsEmpty());
    EXPECT_EQ(StringOf(damaged, 3), "object 3");
    EXPECT_TRUE(Fetch(damaged, 3, 4).IsEmpty());
}

TEST(Reconstruct, StreamsWithoutAUsableLengthEndAtTheirFirstEndstream) {
    struct Case {
        const char* name;
        std::string object;
        std::string data;
    };
    const Case cases[] = {
        {"Length refers to itself", "<< /Length 5 0 R >>\nstream\nabc\nendstream endobj\n",
         "abc\n"},
        {"Length a name", "<< /Length /Ten >>\nstream\r\nabc\r\nendstream\rendobj\n", "abc\r\n"},
        {"Length a real", "<< /Length 3.0 >>\nstream\nabcendstream\nendobj\n", "abc"},
        {"no endstream", "<< /Length (x) >>\nstream\nabc\nendobj\n", "abc\n"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        b.Raw("5 0 obj\n" + c.object);
        b.Obj(6, "(six)");
        b.Raw("trailer << /Root 1 0 R >>\n");
        LPdfXRefReader doc(Damaged(b.mOut));
        const StPdfElement stream = Fetch(doc, 5);
        ASSERT_TRUE(stream.isStream()) << c.name;
        std::shared_ptr<LPdfPDFStream> data;
        ASSERT_TRUE(stream.getDict()->GetStreamPtr(data)) << c.name;
        EXPECT_EQ(data->GetDecodedBytes(), c.data) << c.name;
        int32_t length = 0;
        EXPECT_TRUE(stream.getDict()->FetchIntWithKey("Length", length)) << c.name;
        EXPECT_EQ(length, int32_t(c.data.size())) << c.name;
        EXPECT_EQ(StringOf(doc, 6), "six") << c.name;
    }
}

TEST(Reconstruct, ObjectsLeftOpenAreReadOnce) {
    // 2000 objects whose dictionaries (or a string in them) are never
    // closed: telling what each object is reads only its own bytes, so the
    // rebuild reads the file once however far the tokens would run.
    for (const std::string opener : {"[", "("}) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        for (int k = 10; k < 2010; ++k)
            b.Raw(std::to_string(k) + " 0 obj\n<< /Type /XRef /A " + opener + std::to_string(k) +
                  " 0 R\n");
        b.Raw("trailer\n<< /Root 1 0 R >>\n");
        LPdfXRefReader doc(b.mOut);
        LPdfXRefTable& table = doc.GetTable();
        EXPECT_EQ(table.GetRoot(), SPdfObjRef(1, 0)) << opener;
        EXPECT_EQ(table.GetSize(), 2010) << opener;
        EXPECT_GT(table.GetRebuildPeekBytes(), 0) << opener;
        EXPECT_LE(table.GetRebuildPeekBytes(), int64_t(b.mOut.size())) << opener;
    }
}

TEST(Reconstruct, LongLinesAreTakenInPieces) {
    // A header after 255 bytes of one line starts a piece of its own.
    std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
    bytes += std::string(255, 'x');
    const size_t at = bytes.size();
    bytes += "7 0 obj (seven) endobj\ntrailer << /Root 1 0 R >>\n";
    LPdfXRefReader doc(Damaged(bytes));
    EXPECT_EQ(SlotOffset(doc, 7), int64_t(at));
    EXPECT_EQ(StringOf(doc, 7), "seven");
}

// A one-page file whose page (object 3, MediaBox 0 0 200 300) draws the
// content stream object 4: inContent with the Length inLength, and object 5
// (an integer object for a Length given by reference) after it. With
// inOffsetsOff every cross-reference entry points 3 bytes beside its object
// (the scan mends the offsets); else startxref leads nowhere (the scan
// rebuilds the table).
std::string OnePageFile(const std::string& inContent, const std::string& inLength,
                        bool inOffsetsOff) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>");
    b.Obj(4, "<< /Length " + inLength + " >>\nstream\n" + inContent + "\nendstream");
    b.Obj(5, std::to_string(inContent.size()));
    if (!inOffsetsOff)
        return Damaged(b.mOut + "trailer\n<< /Size 6 /Root 1 0 R >>\n");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i <= 5; ++i)
        lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i] + 3, 0, 'n'));
    b.StartXRef(b.Classic(lines, "<< /Size 6 /Root 1 0 R >>"));
    return b.mOut;
}

TEST(Reconstruct, HeadersInsideStreamDataWithARightLengthAreNoObjects) {
    // The page's content holds the header of object 3 (the page) followed by
    // a dictionary, where the scan would take it for an object. With a right
    // Length the data is passed over whole and the page stays; with a wrong
    // one the scan still takes the header inside it: the newest definition
    // of 3 is that text, which cannot be read as an object (a ")" follows
    // it), and an empty page takes the page's place. qpdf lists one page in
    // every case.
    const std::string fake = "3 0 obj << /Type /Font >>";
    const std::string text = "BT /F1 12 Tf 10 10 Td (a\n" + fake + "\n) Tj ET";
    const std::string inlineData = std::string("\xff\x00\n", 3) + fake + "\n\x80\x01";
    const struct Case {
        const char* what;
        std::string content;
        std::string length; // "" for the right one
        bool pageRead;      // the page's own dictionary, not an empty page in its place
    } cases[] = {
        {"at a line start in a string", text, "", true},
        {"in a comment, after an endobj", "% endobj " + fake + "\n0 0 m 10 10 l S", "", true},
        {"in a comment, after 255 bytes of one line",
         "%" + std::string(254, 'x') + fake + "\n0 0 m 10 10 l S", "", true},
        {"in the binary data of an inline image",
         "q BI /W " + std::to_string(inlineData.size()) + " /H 1 /CS /G /BPC 8 ID\n" + inlineData +
             "\nEI Q",
         "", true},
        {"with a Length given by reference", text, "5 0 R", true},
        {"with a Length 5 bytes too long", text, std::to_string(text.size() + 5), false},
        {"with a Length 5 bytes too short", text, std::to_string(text.size() - 5), false},
    };
    const doctest::TempFolder folder;
    for (const Case& c : cases) {
        for (const bool offsetsOff : {true, false}) {
            const std::string what =
                std::string(c.what) + (offsetsOff ? ", offsets 3 bytes off" : ", no table");
            const std::string length =
                c.length.empty() ? std::to_string(c.content.size()) : c.length;
            const std::string path =
                folder.Write("page.pdf", OnePageFile(c.content, length, offsetsOff));
            EXPECT_EQ(pdfroundtrip::QpdfPageCount(path), 1)
                << what << ": qpdf is installed by scripts/setup";
            const std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(path);
            ASSERT_NE(doc, nullptr) << what;
            const int32_t pages = doc->GetCatalog()->GetPageCount();
            EXPECT_EQ(pages, 1) << what;
            if (pages != 1)
                continue;
            const int32_t pageObject =
                doc->GetCatalog()->GetPageAt(0)->GetPageDict()->GetObjectRef().mObjNum;
            EXPECT_EQ(pageObject == 3, c.pageRead) << what;
            if (!c.pageRead)
                continue;
            const Rect2D box = doc->GetCatalog()->GetPageAt(0)->GetMediaBox();
            EXPECT_EQ(box.width, 200) << what;
            EXPECT_EQ(box.height, 300) << what;
            // The content is the stream's whole data, header text and all.
            const StPdfElement contents = doctest::Fetch(*doc, 4);
            std::shared_ptr<LPdfPDFStream> data;
            ASSERT_TRUE(contents.isStream() && contents.getDict()->GetStreamPtr(data)) << what;
            EXPECT_EQ(data->GetDecodedBytes(), c.content) << what;
            // The object after the data is still found.
            const StPdfElement after = doctest::Fetch(*doc, 5);
            EXPECT_TRUE(after.isInt() && after.getInt() == int64_t(c.content.size())) << what;
        }
    }
}

// A file laid out object by object after its catalog (1) and its root (2)
// listing inKids (a number given twice is updated by the later one; number
// 0 is text written as it is). Each "SPANLENGTH" in the
// objects, in order, becomes the Length of a span of inSpans: the data of
// stream `from` (its first definition) then ends where the data of the later
// stream `to` ends, so "endstream" follows it and it spans every object in
// between. With inOffsetsOff every number's last definition is listed 3 bytes
// beside it (the scan mends the offsets); else startxref leads nowhere, after
// a trailer when inTrailer is set.
struct Piece {
    int number;
    std::string body;
};
struct Span {
    int from;
    int to;
};
constexpr std::string_view kSpanLength = "SPANLENGTH";

std::string LaidOut(const std::vector<int>& inKids, const std::vector<Piece>& inPieces,
                    const std::vector<Span>& inSpans, bool inOffsetsOff, bool inTrailer) {
    PdfBuilder b;
    std::string kids;
    for (const int kid : inKids)
        kids += std::to_string(kid) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2,
          "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inKids.size()) + " >>");
    // Where the data of each stream's first definition begins and ends.
    std::map<int, std::pair<size_t, size_t>> data;
    for (const Piece& piece : inPieces) {
        if (piece.number == 0) {
            b.Raw(piece.body);
            continue;
        }
        const auto at = size_t(b.Obj(piece.number, piece.body));
        const size_t body = b.mOut.find('\n', at) + 1;
        const size_t stream = piece.body.find(">>\nstream\n");
        if (stream != std::string::npos && data.count(piece.number) == 0)
            data[piece.number] = {body + stream + 10, body + piece.body.rfind("\nendstream")};
    }
    size_t from = 0;
    for (const Span& span : inSpans) {
        const size_t at = b.mOut.find(kSpanLength, from);
        EXPECT_NE(at, std::string::npos);
        char length[16];
        std::snprintf(length, sizeof length, "%010zu",
                      data.at(span.to).second - data.at(span.from).first);
        b.mOut.replace(at, kSpanLength.size(), length);
        from = at;
    }
    const int size = b.mOffsets.rbegin()->first + 1;
    const std::string trailer = "<< /Size " + std::to_string(size) + " /Root 1 0 R >>";
    if (!inOffsetsOff)
        return Damaged(b.mOut + (inTrailer ? "trailer\n" + trailer + "\n" : ""));
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i < size; ++i)
        lines.emplace_back(i, b.mOffsets.count(i) != 0 ? PdfBuilder::Line(b.mOffsets[i] + 3, 0, 'n')
                                                       : PdfBuilder::Line(0, 0, 'f'));
    b.StartXRef(b.Classic(lines, trailer));
    return b.mOut;
}

// A page inWidth wide drawing the stream inContents, and that stream: a fill
// of the page's own width, so that each page's content tells whose it is.
Piece PageOf(int inNumber, int inWidth, int inContents) {
    return {inNumber, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(inWidth) +
                          " 300] /Contents " + std::to_string(inContents) + " 0 R >>"};
}
std::string FillOf(int inWidth) {
    return "0 0 0 1 k 0 0 " + std::to_string(inWidth) + " 300 re f";
}
Piece ContentOf(int inNumber, int inWidth, const std::string& inLength = "",
                const std::string& inMore = "") {
    const std::string text = FillOf(inWidth) + inMore;
    return {inNumber, "<< /Length " + (inLength.empty() ? std::to_string(text.size()) : inLength) +
                          " >>\nstream\n" + text + "\nendstream"};
}
TEST(Reconstruct, AWrongLengthEndingAtALaterStreamsEndLosesNoObject) {
    // A Length that is wrong but ends where a later stream's data meets its
    // "endstream" passes for right: the headers it spans are in its data. A
    // header there never replaces one outside such data, and an object
    // whose only header lies there is taken from it, so the pages it spans
    // stay. qpdf, mutool and Ghostscript list the same pages.
    const std::string fakePage = "BT (a\n3 0 obj << /Type /Font >>\n) Tj ET";
    const struct Case {
        const char* what;
        std::vector<int> kids;
        std::vector<Piece> pieces;
        std::vector<Span> spans;
        // The pages in order, by width; each draws the fill of its width.
        std::vector<int> widths;
        // The file's only trailer is among the pieces: no table, no trailer
        // at the end.
        bool trailerInside = false;
        // The Info title, when the file has one.
        std::string title = "";
        // qpdf and Ghostscript refuse the file (mutool lists the pages).
        bool peersRefuse = false;
    } cases[] = {
        {"a whole page inside",
         {3, 5},
         {PageOf(3, 200, 4), ContentOf(4, 200, std::string(kSpanLength)), PageOf(5, 210, 6),
          ContentOf(6, 210)},
         {{4, 6}},
         {200, 210}},
        {"a whole page inside, a page after",
         {3, 5, 7},
         {PageOf(3, 200, 4), ContentOf(4, 200, std::string(kSpanLength)), PageOf(5, 210, 6),
          ContentOf(6, 210), PageOf(7, 220, 8), ContentOf(8, 220)},
         {{4, 6}},
         {200, 210, 220}},
        // Page 2's content gives its Length by reference to an integer
        // object inside the span too.
        {"the Length given by reference, and inside",
         {3, 5},
         {PageOf(3, 200, 4),
          ContentOf(4, 200, "9 0 R"),
          PageOf(5, 210, 6),
          {10, std::to_string(FillOf(210).size())},
          ContentOf(6, 210, "10 0 R"),
          {9, std::string(kSpanLength)}},
         {{4, 6}},
         {200, 210}},
        {"two spans, each over a page",
         {3, 5, 7, 9},
         {PageOf(3, 200, 4), ContentOf(4, 200, std::string(kSpanLength)), PageOf(5, 210, 6),
          ContentOf(6, 210), PageOf(7, 220, 8), ContentOf(8, 220, std::string(kSpanLength)),
          PageOf(9, 230, 10), ContentOf(10, 230)},
         {{4, 6}, {8, 10}},
         {200, 210, 220, 230}},
        {"the page also outside, before: the one outside stays",
         {3, 5},
         {PageOf(5, 205, 12), ContentOf(12, 205), PageOf(3, 200, 4),
          ContentOf(4, 200, std::string(kSpanLength)), PageOf(5, 210, 6), ContentOf(6, 210)},
         {{4, 6}},
         {200, 205}},
        {"the page also outside, after: the one outside stays",
         {3, 5},
         {PageOf(3, 200, 4), ContentOf(4, 200, std::string(kSpanLength)), PageOf(5, 210, 6),
          ContentOf(6, 210), PageOf(5, 215, 12), ContentOf(12, 215)},
         {{4, 6}},
         {200, 215}},
        {"a page's header in the content spanned, the page outside",
         {3, 5},
         {PageOf(3, 200, 4), ContentOf(4, 200, std::string(kSpanLength)), PageOf(5, 210, 6),
          ContentOf(6, 210, "", "\n" + fakePage)},
         {{4, 6}},
         {200, 210}},
        // No span: the Length object of page 1's content (right) is given
        // again in page 2's content, whose Length is right. The table takes
        // the one outside, and so must the pass over page 1's data, whose
        // page header text then stays text.
        {"a Length object given again inside later data",
         {3, 5},
         {PageOf(3, 200, 4),
          ContentOf(4, 200, "9 0 R", "\n" + fakePage),
          {9, std::to_string(FillOf(200).size() + 1 + fakePage.size())},
          PageOf(5, 210, 6),
          ContentOf(6, 210, "", "\nBT (a\n9 0 obj 7 endobj\n) Tj ET")},
         {},
         {200, 210}},
        // No span: page 2's content holds an object stream that gives
        // object 3 (page 1) as a font; being in data passed over, it gives
        // no object that has a definition outside.
        {"an object stream in a page's content",
         {3, 5},
         {PageOf(3, 200, 4), ContentOf(4, 200), PageOf(5, 210, 6),
          ContentOf(6, 210, "",
                    "\nBT (a\n9 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length 21 >>\nstream\n"
                    "3 0 << /Type /Font >>\nendstream\nendobj\nend) Tj ET")},
         {},
         {200, 210}},
        // The file's only trailer lies inside the span: it is taken, its
        // Info with it.
        {"the only trailer inside",
         {3, 5},
         {{11, "<< /Title (spanned) >>"},
          PageOf(3, 200, 4),
          ContentOf(4, 200, std::string(kSpanLength)),
          {0, "trailer\n<< /Size 12 /Root 1 0 R /Info 11 0 R >>\n"},
          PageOf(5, 210, 6),
          ContentOf(6, 210)},
         {{4, 6}},
         {200, 210},
         true,
         "spanned"},
        // Taken so, its Encrypt names no encryption dictionary: the file
        // is not encrypted. qpdf and Ghostscript take the Encrypt and fail.
        {"the only trailer inside, its Encrypt no encryption dictionary",
         {3, 5},
         {{11, "<< /Title (spanned) >>"},
          PageOf(3, 200, 4),
          ContentOf(4, 200, std::string(kSpanLength)),
          {0, "trailer\n<< /Size 12 /Root 1 0 R /Info 11 0 R /Encrypt 3 0 R >>\n"},
          PageOf(5, 210, 6),
          ContentOf(6, 210)},
         {{4, 6}},
         {200, 210},
         true,
         "spanned",
         true},
    };
    const doctest::TempFolder folder;
    for (const Case& c : cases) {
        for (const bool offsetsOff : {true, false}) {
            if (offsetsOff && c.trailerInside)
                continue;
            const std::string what =
                std::string(c.what) + (offsetsOff ? ", offsets 3 bytes off" : ", no table");
            const std::string path = folder.Write(
                "span.pdf", LaidOut(c.kids, c.pieces, c.spans, offsetsOff, !c.trailerInside));
            const int pages = int(c.widths.size());
            EXPECT_EQ(pdfroundtrip::QpdfPageCount(path), c.peersRefuse ? -1 : pages) << what;
            EXPECT_EQ(pdfroundtrip::MutoolPageCount(path), pages) << what;
            EXPECT_EQ(pdfroundtrip::GhostscriptPageCount(path), c.peersRefuse ? -1 : pages) << what;
            const std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(path);
            ASSERT_NE(doc, nullptr) << what;
            EXPECT_FALSE(doc->IsSecure()) << what;
            std::vector<int> widths;
            for (int32_t i = 0; i < doc->GetCatalog()->GetPageCount(); ++i)
                widths.push_back(int(doc->GetCatalog()->GetPageAt(i)->GetMediaBox().width));
            EXPECT_EQ(widths, c.widths) << what;
            if (widths != c.widths)
                continue;
            // Each page draws its own fill first (the spanning content goes on
            // with the text it spans).
            for (int32_t i = 0; i < pages; ++i) {
                StPdfElement contents;
                std::shared_ptr<LPdfPDFStream> data;
                ASSERT_TRUE(doc->GetCatalog()->GetPageAt(i)->GetPageDict()->FetchElementWithKey(
                                "Contents", contents) &&
                            contents.isStream() && contents.getDict()->GetStreamPtr(data))
                    << what << ", page " << i + 1;
                EXPECT_EQ(data->GetDecodedBytes().rfind(FillOf(c.widths[size_t(i)]), 0), 0u)
                    << what << ", page " << i + 1;
            }
            StPdfElement info;
            std::string title;
            if (doc->FetchInfoDict(info) && info.isDict())
                info.getDict()->FetchStringWithKey("Title", title);
            EXPECT_EQ(title, c.title) << what;
        }
    }
}

TEST(Reconstruct, TrailersInsideStreamDataWithARightLengthAreNoTrailers) {
    // A file without a table whose page content holds "trailer" lines: taken
    // for trailers they would make the file encrypted (its Encrypt names the
    // Length object) or name another root. Data whose Length is right is
    // passed over whole, trailer lines and all; with a wrong Length the line
    // is read as before.
    const std::string lines = "trailer << /Encrypt 5 0 R >>\ntrailer << /Root 3 0 R >>";
    const std::string inString = "BT /F1 12 Tf 10 10 Td (a\n" + lines + "\n) Tj ET";
    const std::string inComment = "%\n" + lines + "\n0 0 m 10 10 l S";
    const doctest::TempFolder folder;
    for (const std::string& content : {inString, inComment}) {
        const std::string path =
            folder.Write("page.pdf", OnePageFile(content, std::to_string(content.size()), false));
        const std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(path);
        ASSERT_NE(doc, nullptr) << content;
        EXPECT_FALSE(doc->IsSecure()) << content;
        EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 1) << content;
        EXPECT_EQ(doc->GetCatalog()->GetPageAt(0)->GetMediaBox().width, 200) << content;
    }
    // With a Length 5 bytes too long the data is not passed over: the
    // trailer lines count, and the file reads as encrypted.
    const std::string wrong = folder.Write(
        "wrong.pdf", OnePageFile(inString, std::to_string(inString.size() + 5), false));
    const std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(wrong);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsSecure());
}

} // namespace
