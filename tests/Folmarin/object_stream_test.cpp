// Loading objects from object streams: the cache of decoded streams,
// duplicate entries, unreadable streams, cycles, and locked encrypted
// documents.
#include "xref_fixture.h"

#include "Base/LPdfException.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace xreftest;

namespace {

// Catalog 1; object stream 10 holds 20, 21, 22; object stream 11 holds 30;
// the cross-reference stream is object 12.
PdfBuilder TwoStreams(const std::string& inStream10Extra = "") {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    if (inStream10Extra.empty())
        b.ObjStream(10, {{20, "(twenty)"}, {21, "[21]"}, {22, "<< /V 22 >>"}});
    else
        b.Obj(10, inStream10Extra);
    b.ObjStream(11, {{30, "(thirty)"}});
    const int64_t x = b.XRefStream(12,
                                   {{1, b.mOffsets[1], 0},
                                    {1, b.mOffsets[10], 0},
                                    {1, b.mOffsets[11], 0},
                                    {2, 10, 0},
                                    {2, 10, 1},
                                    {2, 10, 2},
                                    {2, 11, 0}},
                                   {1, 4, 2}, "/Size 31 /Index [1 1 10 2 20 3 30 1] /Root 1 0 R");
    b.StartXRef(x);
    return b;
}

TEST(ObjectStream, EachStreamIsDecodedOnceWhileObjectsAlternate) {
    PdfBuilder b = TwoStreams();
    LPdfXRefReader doc(b.mOut);
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_EQ(StringOf(doc, 20), "twenty");
    EXPECT_TRUE(Fetch(doc, 21).isArray());
    EXPECT_EQ(table.GetObjectStreamDecodeCount(), 1);
    EXPECT_EQ(StringOf(doc, 30), "thirty");
    EXPECT_EQ(table.GetCachedObjectStreamNumber(), 11);
    // Back to the first stream: still decoded.
    StPdfElement v = Fetch(doc, 22);
    ASSERT_TRUE(v.isDict());
    int32_t value = 0;
    EXPECT_TRUE(v.getDict()->FetchIntWithKey("V", value));
    EXPECT_EQ(value, 22);
    EXPECT_EQ(table.GetObjectStreamDecodeCount(), 2);
    EXPECT_EQ(table.GetCachedObjectStreamNumber(), 10);
    // Loaded objects stay loaded: no further decoding.
    EXPECT_EQ(StringOf(doc, 20), "twenty");
    EXPECT_EQ(table.GetObjectStreamDecodeCount(), 2);
    // The element's holder is its slot.
    EXPECT_EQ(Fetch(doc, 21)->GetObjectRef(), SPdfObjRef(21, 0));
    EXPECT_TRUE(Fetch(doc, 21, 1).IsEmpty());
}

TEST(ObjectStream, DuplicateNumberKeepsLaterOffset) {
    const std::string data = "21 0 21 7 (first) (second)";
    PdfBuilder b = TwoStreams("<< /Type /ObjStm /N 2 /First 10 /Length " +
                              std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    LPdfXRefReader doc(b.mOut);
    EXPECT_EQ(StringOf(doc, 21), "second");
    EXPECT_TRUE(Fetch(doc, 20).IsEmpty()); // not listed
}

TEST(ObjectStream, UnreadableStreamsAnswerFalseWithoutErrorAndAreTriedOnce) {
    const std::string data = "20 0 (x)";
    const std::string streams[] = {
        "<< /Type /ObjStm /First 5 /Length 8 >>\nstream\n" + data + "\nendstream", // no N
        "<< /Type /ObjStm /N 1 /Length 8 >>\nstream\n" + data + "\nendstream",     // no First
        "<< /Type /ObjStm /N 3 /First 5 /Length 8 >>\nstream\n" + data + "\nendstream",
        "<< /Type /ObjStm /N 1 /First 900 /Length 8 >>\nstream\n" + data + "\nendstream",
        "(not a stream)",
    };
    for (const std::string& stream : streams) {
        PdfBuilder b = TwoStreams(stream);
        LPdfXRefReader doc(b.mOut);
        // Each object of the stream is unreadable; the stream is tried once.
        for (int number : {20, 21, 22, 20})
            EXPECT_NO_THROW(EXPECT_TRUE(Fetch(doc, number).IsEmpty())) << stream;
        EXPECT_EQ(doc.GetTable().GetObjectStreamDecodeCount(), 1) << stream;
        EXPECT_EQ(StringOf(doc, 30), "thirty") << stream;
        EXPECT_EQ(doc.GetTable().GetObjectStreamDecodeCount(), 2) << stream;
    }
}

TEST(ObjectStream, CyclesEnd) {
    // Stream 10 is said to lie in itself, stream 11 and 13 in each other,
    // and the Length of object 14 is object 14 itself.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Obj(14, "<< /Length 14 0 R >>\nstream\nabc\nendstream");
    const int64_t x = b.XRefStream(12,
                                   {{1, b.mOffsets[1], 0},
                                    {2, 10, 0},
                                    {2, 13, 0},
                                    {1, 0, 0},
                                    {2, 11, 0},
                                    {1, b.mOffsets[14], 0},
                                    {2, 10, 0},
                                    {2, 11, 0}},
                                   {1, 4, 2}, "/Size 22 /Index [1 1 10 5 20 2] /Root 1 0 R");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    EXPECT_TRUE(Fetch(doc, 20).IsEmpty());
    EXPECT_TRUE(Fetch(doc, 21).IsEmpty());
    StPdfElement stream = Fetch(doc, 14);
    ASSERT_TRUE(stream.isStream());
    std::shared_ptr<LPdfPDFStream> data;
    ASSERT_TRUE(stream.getDict()->GetStreamPtr(data));
    EXPECT_EQ(data->GetDecodedBytes().substr(0, 3), "abc");
}

TEST(ObjectStream, LongChainsOfStreamsAreCut) {
    // Object stream n lies in object stream n + 1, for 200 streams.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog >>");
    std::vector<Entry> entries{{1, b.mOffsets[1], 0}};
    for (int n = 100; n < 300; ++n)
        entries.push_back({2, n + 1, 0});
    const int64_t x =
        b.XRefStream(2, entries, {1, 4, 2}, "/Size 300 /Index [1 1 100 200] /Root 1 0 R");
    b.StartXRef(x);
    LPdfXRefReader doc(b.mOut);
    EXPECT_TRUE(Fetch(doc, 100).IsEmpty());
}

TEST(ObjectStream, LockedDocumentRefusesLoads) {
    // An encryption dictionary no handler is made for leaves the document
    // locked; every load fails with the user error before reading.
    PdfBuilder b = SimpleFile(3);
    const size_t root = b.mOut.rfind("/Root 1 0 R");
    b.mOut.insert(root, "/Encrypt << /Filter /Unknown >> ");
    LPdfXRefReader doc(b.mOut);
    EXPECT_TRUE(doc.GetTable().IsEncrypted());
    EXPECT_TRUE(doc.GetTable().IsSecure());
    EXPECT_FALSE(doc.Unlock(""));
    try {
        Fetch(doc, 3);
        FAIL() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.key(), "TSPDFErrDocumentNotUnlocked");
        EXPECT_EQ(e.code(), kPdfErrAssert);
    }
    LPdfXRef* slot = nullptr;
    ASSERT_TRUE(doc.GetTable().FetchXRef(3, 0, slot));
    EXPECT_EQ(slot->GetElement(), nullptr);

    // An Encrypt entry of null is no encryption.
    PdfBuilder plain = SimpleFile(3);
    plain.mOut.insert(plain.mOut.rfind("/Root 1 0 R"), "/Encrypt null ");
    LPdfXRefReader open(plain.mOut);
    EXPECT_FALSE(open.GetTable().IsEncrypted());
    EXPECT_EQ(StringOf(open, 3), "object 3");
}

TEST(ObjectStream, CompressedStreamsWrittenByAnotherProgram) {
    // qpdf's rewrite of xref_classic.pdf: a Flate cross-reference stream with
    // a PNG predictor and the dictionaries in a Flate object stream.
    std::ifstream file(std::string(TS_TEST_DATA_DIR) + "/pdf/xref_objstm.pdf", std::ios::binary);
    ASSERT_TRUE(file.good());
    LPdfXRefReader doc(std::string(std::istreambuf_iterator<char>(file), {}));
    LPdfXRefTable& table = doc.GetTable();
    EXPECT_TRUE(table.HadXRefStreams());
    StPdfElement root;
    ASSERT_TRUE(table.FetchRoot(doc.GetInput(), root));
    ASSERT_TRUE(root->IsDict("Catalog"));
    TPdfElement<LPdfDict> pages;
    ASSERT_TRUE(root.getDict()->FetchDictWithKey("Pages", pages));
    TPdfElement<LPdfArray> kids;
    ASSERT_TRUE(pages->FetchArrayWithKey("Kids", kids));
    TPdfElement<LPdfDict> page;
    ASSERT_TRUE(kids->FetchDictAt(0, page));
    TPdfElement<LPdfDict> contents;
    ASSERT_TRUE(page->FetchStreamWithKey("Contents", contents));
    std::shared_ptr<LPdfPDFStream> data;
    ASSERT_TRUE(contents->GetStreamPtr(data));
    EXPECT_EQ(data->GetDecodedBytes(), "BT ET q ");
    EXPECT_EQ(table.GetObjectStreamDecodeCount(), 1);
}

} // namespace
