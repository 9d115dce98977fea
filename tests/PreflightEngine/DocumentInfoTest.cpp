// The document facts every run reads: version, XMP and its history, the
// information dictionary with its comment blocks, pages and page labels.
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "Analyse/BDocumentStructure.h"
#include "EngineTestSupport.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/DocumentFacts.h"
#include "Metadata/XmpNamespaces.h"
#include "Output/PageRanges.h"
#include "PDFPreflight.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"

#include "Base/PdfDate.h"
#include "Document/LPdfPDFDoc.h"

#include <gtest/gtest.h>

namespace {

using enginetest::Record;

// A packet written by the collector with one history record and, when
// inMarks is set, a printer-mark size of 3.
std::string XmpWithHistory(bool inMarks) {
    // The engine is set up for this thread before the collector exists. XmpWithConflictingLeaves
    // and the command tests' SetUp keep the same order.
    EnsureEngineThreadInit();
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    // The first record is the current ticket and the braced list holds the earlier ones, so a
    // reader of this packet finds two history entries, with TSVersion 1.9 at index 1. A size of 0
    // stands for no printer marks: the history test then takes the size from the comment block.
    collector.setCorvalenMetadata(Record(R"({"operator":"xmp"})"), inMarks ? 3 : 0, 1, umessage(),
                                  "2.0", "2024-01-01T00:00:00Z",
                                  {Record(R"({"TSVersion":"1.9"})")});
    ustring packet;
    collector.GetMetadataAsString(packet);
    return packet.str();
}

using testsupport::Deflate;

// Pages 10, a catalog with the extra entries, an information dictionary
// (object 4) and the metadata stream (object 5) when given.
std::string Document(const std::string& inVersion, const std::string& inCatalogExtra,
                     const std::string& inInfo, const std::string& inMetadata = "",
                     bool inCompress = false, int inPages = 2) {
    std::string kids;
    // A position in this vector plus one is the object number, so the order is fixed: 1 catalog, 2
    // page tree, 3 unused, 4 information dictionary, 5 metadata. The page tree stays blank until
    // the kids are known. Object 5 is null without a packet, which keeps the first page at number
    // 6 either way.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + inCatalogExtra +
            (inMetadata.empty() ? "" : " /Metadata 5 0 R") + " >>",
        "", "", "<< " + inInfo + " >>",
        inMetadata.empty() ? "null"
                           : testpdf::StreamObject(std::string("/Type /Metadata /Subtype /XML") +
                                                       (inCompress ? " /Filter /FlateDecode" : ""),
                                                   inCompress ? Deflate(inMetadata) : inMetadata)};
    // The number is taken before the page is appended, so size() + 1 is the number that page gets.
    // Two pages after the five fixed objects give "6 0 R 7 0 R ".
    for (int i = 0; i < inPages; ++i) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /TrimBox [10 10 190 90] >>");
    }
    // MediaBox and CropBox stand on the tree node only, so the pages inherit them, while each page
    // carries its own TrimBox.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) +
                 " /MediaBox [0 0 200 100] /CropBox [0 0 200 100] >>";
    // The null fills number 3. Without it the objects behind it would move down and the references
    // to 4 and 5 would miss.
    objects[2] = "null";
    std::string pdf = testpdf::BuildPdf(objects);
    // The version starts behind the five characters "%PDF-". It has to be three characters long,
    // as "1.3" is, or the byte offsets in the cross-reference table would no longer fit.
    pdf.replace(5, 3, inVersion);
    // The trailer follows the objects and the table, so text added here shifts no recorded offset.
    pdf.insert(pdf.find("/Root 1 0 R"), "/Info 4 0 R ");
    return pdf;
}

// Writes the bytes to a file, opens it and reads its facts once, in the constructor; the tests
// then only look at the members. The folder is declared before the document so that it is
// destroyed after it, once this hold on the open file is gone.
struct Facts {
    explicit Facts(const std::string& inPdf) {
        doc = doctest::Open(folder.Write("in.pdf", inPdf));
        EXPECT_TRUE(doc);
        // A constructor cannot use ASSERT_TRUE, which returns from its function. A failed open is
        // therefore recorded by the EXPECT and the read skipped, which leaves state and report
        // empty.
        if (doc)
            ReadDocumentInfo(UUnits(UUnits::kMillimetres), *doc, state, report);
        // Fetched after the read, since it is the read that fills the report.
        details = report.get_message("details");
    }
    // A report without history leaves the zero in place, so absent and empty both count as 0.
    uint64_t HistoryCount() const {
        uint64_t count = 0;
        details.value_count("history", count);
        return count;
    }
    doctest::TempFolder folder;
    std::shared_ptr<LPdfPDFDoc> doc;
    BDocumentStructure state;
    umessage report;
    umessage details;
};

// Each entry is one comment line, and \t puts real tab bytes into the PDF string. The tests expect
// the number behind the last letter field: 9 from the PMsz line as the marks' size, 2 from the
// PMof line as their offset.
const char kLegacyBlock[] = "/MRVLcomment1 (%ZVNBeginComments: 2 4.2/Win 7) "
                            "/MRVLcomment2 (%%TSOperatorID: legacy) "
                            "/MRVLcomment3 (%MVSharedData: 1\tStor\tPMsz\tFp06\tS\t9\t) "
                            "/MRVLcomment4 (%MVSharedData: 1\tStor\tPMof\tFp06\tO\t2\t)";

TEST(DocumentInfo, VersionInfoPagesAndLabels) {
    // The creation time 10:22:33 at +01'00' is 09:22:33 UTC, the instant the expected value is
    // built from. That value goes through the same parser and formatter, so the test holds in
    // whatever time zone it runs.
    Facts facts(
        Document("1.3",
                 "/PageLabels << /Nums [0 << /S /r >> 4 << /S /D /P (A-) /St 5 >> "
                 "8 << /S /X >> 9 << >>] >>",
                 "/Title (Spring ad) /Creator (Layout) /CreationDate (D:20240131102233+01'00') "
                 "/ModDate (not a date) /GTS_PDFXVersion (PDF/X-1a:2001)",
                 "", false, 10));
    EXPECT_EQ(facts.details.string_value("version"), "1.3");
    EXPECT_EQ(facts.details.string_value("Title"), "Spring ad");
    // The same instant in the machine's zone.
    EXPECT_EQ(facts.details.string_value("CreationDate"),
              ParsePdfDate("D:20240131092233Z").iso8601(true));
    // A date that does not parse is left out of the details, but its raw text is kept in the
    // state.
    EXPECT_FALSE(facts.details.has_field("ModDate"));
    EXPECT_EQ(facts.state.modificationDate, "not a date");
    EXPECT_EQ(facts.state.pdfxVersion, "PDF/X-1a:2001");
    EXPECT_EQ(facts.state.title, "Spring ad");
    int64_t pages = 0;
    EXPECT_TRUE(facts.report.get_int64("numPages", 0, pages));
    EXPECT_EQ(pages, 10);
    const umessage first = facts.report.message_at("pages", 0);
    EXPECT_TRUE(first.has_field("cropBox")); // inherited
    EXPECT_FALSE(first.has_field("bleedBox"));
    // The box [10 10 190 90] gives 180 at index 2, which is 190 - 10: the entry is a width, not
    // the right edge.
    EXPECT_EQ(first.double_or("trimBox", 2, 0), 180);
    // The keys 0, 4, 8 and 9 split ten pages into runs of 4, 4, 1 and 1. startPage is the number
    // the labels count from, not a page index: 5 comes from /St, and 1 is used where /St is
    // missing. An unknown style such as /X is reported without a style, a dictionary with no /S as
    // "none".
    std::ostringstream labels;
    facts.report.write(labels);
    EXPECT_NE(labels.str().find(
                  R"("pageLabels":[{"pageCount":4,"startPage":1,"style":"lowerRoman"},)"
                  R"({"pageCount":4,"prefix":"A-","startPage":5,"style":"decimal"},)"
                  R"({"pageCount":1,"startPage":1},{"pageCount":1,"startPage":1,"style":"none"}])"),
              std::string::npos)
        << labels.str();
}

// A page box that is no rectangle is left out of the pages, as a missing
// one; the sound boxes beside it stay.
TEST(DocumentInfo, DamagedPageBoxesAreLeftOut) {
    // The cases are a text among the numbers, twice, an array of three entries, and a box whose
    // width is 0.
    for (const char* box : {"/TrimBox [0 0 (x) 5]", "/BleedBox [0 0 (x) 5]", "/ArtBox [0 0 5]",
                            "/TrimBox [0 0 0 5]"}) {
        SCOPED_TRACE(box);
        Facts facts(testpdf::BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [0 0 150 100] " +
                 std::string(box) + " >>"}));
        const umessage page = facts.report.message_at("pages", 0);
        // Comparing the whole key list shows that the damaged box is missing altogether, not
        // present with an empty or partial value.
        std::vector<ustring> keys = page.names();
        EXPECT_EQ(keys, (std::vector<ustring>{"cropBox", "mediaBox"}));
        EXPECT_EQ(page.double_or("cropBox", 2, 0), 150);
    }
}

TEST(DocumentInfo, MalformedLabelPairsAreSkipped) {
    std::ostringstream log;
    // The guard writes to the stream declared before it, so the stream outlives the guard. The
    // other tests keep this order too.
    testsupport::LogSinkGuard capture(&log);
    // The first pair has a text where its page index belongs and the closing 5 has no dictionary
    // behind it. Only the pair at index 2 is sound, so one label range is left.
    Facts facts(Document("1.7", "/PageLabels << /Nums [(x) << /S /D >> 2 << /S /R >> 5] >>", "", "",
                         false, 4));
    uint64_t count = 0;
    ASSERT_TRUE(facts.report.value_count("pageLabels", count));
    EXPECT_EQ(count, 1u);
    // The version is still reported, so bad labels do not stop the rest of the reading.
    EXPECT_EQ(facts.details.string_value("version"), "1.7");
    EXPECT_NE(log.str().find("left out"), std::string::npos);
}

TEST(DocumentInfo, HistoryFromXmpOrFromLegacyBlocks) {
    {
        // Legacy block only: history and printer marks from its lines.
        Facts facts(Document("1.4", "", kLegacyBlock));
        // An ASSERT, because the next check reads entry 0 and needs it to exist.
        ASSERT_EQ(facts.HistoryCount(), 1u);
        EXPECT_EQ(
            facts.details.message_at("history", 0).get_message("ticket").string_value("operator"),
            "legacy");
        EXPECT_EQ(facts.details.double_value("printerMarksSize"), 9);
        EXPECT_EQ(facts.details.double_value("printerMarksOffset"), 2);
        uint64_t lines = 0;
        EXPECT_TRUE(facts.report.value_count("mvcomments", lines));
        EXPECT_EQ(lines, 4u);
    }
    {
        // XMP history and marks win; the comment lines are still reported.
        Facts facts(Document("1.4", "", kLegacyBlock, XmpWithHistory(true), true));
        EXPECT_TRUE(facts.state.compressedMetaDataDetected);
        EXPECT_FALSE(facts.state.invalidXMP);
        // Two entries are the packet's own ticket and its one earlier record. Had the legacy block
        // been added as well, there would be three.
        ASSERT_EQ(facts.HistoryCount(), 2u);
        EXPECT_EQ(facts.details.message_at("history", 1).string_value("TSVersion"), "1.9");
        EXPECT_EQ(facts.details.double_value("printerMarksSize"), 3);
        EXPECT_TRUE(facts.report.has_field("mvcomments"));
        EXPECT_TRUE(facts.report.has_field("xmpmetadata"));
    }
    {
        // XMP history without marks: marks from the legacy lines, history
        // from XMP only.
        Facts facts(Document("1.4", "", kLegacyBlock, XmpWithHistory(false)));
        // The two sources are chosen separately for history and for marks: the count stays at the
        // packet's two while the size 9 comes from the comment block.
        EXPECT_EQ(facts.HistoryCount(), 2u);
        EXPECT_EQ(facts.details.double_value("printerMarksSize"), 9);
    }
    {
        std::ostringstream log;
        testsupport::LogSinkGuard capture(&log);
        // The broken packet is flagged but still reported word for word. With no comment block to
        // fall back on, the history stays empty.
        Facts facts(Document("1.4", "", "", "<x:xmpmeta broken"));
        EXPECT_TRUE(facts.state.invalidXMP);
        EXPECT_EQ(facts.report.string_value("xmpmetadata"), "<x:xmpmeta broken");
        EXPECT_EQ(facts.HistoryCount(), 0u);
    }
}

// A packet that parses but whose record has one destination field name with
// a text and a list of numbers.
std::string XmpWithConflictingLeaves() {
    EnsureEngineThreadInit();
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    // The paths below use the returned prefix, not the suggested one, since a namespace that is
    // already registered can keep another prefix.
    const std::string prefix = XmpPacket::registerNamespace(xmpns::kTessarin, "corvalen");
    XmpPacket& xmp = collector.packet();
    const std::string bag = "metadata/" + prefix + "ticket/" + prefix + "destinations";
    // XMP counts array items from 1, so this is the bag's first item.
    const std::string item = XmpPacket::Item(bag, 1);
    // The nodes are made from the outside in: each struct or bag exists before anything is put
    // inside it.
    xmp.setStruct(xmpns::kTessarin, "metadata");
    // A readable size of 3 is planted so that the test can tell whether parts of a rejected packet
    // are used; it expects 9, from the comment block.
    xmp.set(xmpns::kTessarin, "metadata/" + prefix + "printerMarksSize", "3");
    xmp.setStruct(xmpns::kTessarin, "metadata/" + prefix + "ticket");
    xmp.setBag(xmpns::kTessarin, bag);
    xmp.setStruct(xmpns::kTessarin, item);
    // The text sits at item/x and the list at item/inner/x. As XMP they are two separate
    // properties and the packet parses; they collide only when the record is read and both become
    // the destination field x.
    xmp.set(xmpns::kTessarin, XmpPacket::Field(item, prefix, "x"), "text");
    xmp.setStruct(xmpns::kTessarin, XmpPacket::Field(item, prefix, "inner"));
    xmp.set(xmpns::kTessarin,
            XmpPacket::Field(XmpPacket::Field(item, prefix, "inner"), prefix, "x"), "[1,2]");
    ustring packet;
    collector.GetMetadataAsString(packet);
    return packet.str();
}

// 50,000 struct properties, each inside the one before.
std::string XmpNestedTooDeep() {
    // Every opened element is closed again, so the packet is well formed and its depth is the only
    // thing wrong with it.
    std::string inner;
    for (int i = 0; i < 50000; ++i)
        inner += "<dc:a rdf:parseType='Resource'>";
    for (int i = 0; i < 50000; ++i)
        inner += "</dc:a>";
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
           inner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

TEST(DocumentInfo, PacketsTheRecordCannotBeReadFromAreInvalidAndTheRunGoesOn) {
    // The two packets fail at different points, one in its record and one in its nesting, and must
    // end in the same fallback.
    for (const std::string& packet : {XmpWithConflictingLeaves(), XmpNestedTooDeep()}) {
        std::ostringstream log;
        testsupport::LogSinkGuard capture(&log);
        Facts facts(Document("1.4", "", kLegacyBlock, packet, true));
        EXPECT_TRUE(facts.state.invalidXMP);
        // History and marks come from the comment block instead.
        ASSERT_EQ(facts.HistoryCount(), 1u);
        EXPECT_EQ(
            facts.details.message_at("history", 0).get_message("ticket").string_value("operator"),
            "legacy");
        EXPECT_EQ(facts.details.double_value("printerMarksSize"), 9);
        int64_t pages = 0;
        // The pages are still counted after the packet has failed: two, the default of Document().
        EXPECT_TRUE(facts.report.get_int64("numPages", 0, pages));
        EXPECT_EQ(pages, 2);
    }
}

TEST(DocumentInfo, LongLabelPrefixesAreCut) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    // The 5000 bytes must stay above kMaxLabelPrefixBytes. Otherwise substr() would return the
    // whole prefix and nothing would be cut or logged.
    const std::string prefix(5000, 'p');
    Facts facts(Document("1.4", "/PageLabels << /Nums [0 << /S /D /P (" + prefix + ") >>] >>", "",
                         "", false, 3));
    const umessage labels = facts.report.message_at("pageLabels", 0);
    EXPECT_EQ(labels.string_value("prefix").str(), prefix.substr(0, kMaxLabelPrefixBytes));
    EXPECT_NE(log.str().find("prefix cut"), std::string::npos);
}

TEST(DocumentInfo, OversizedXmpIsLeftOut) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    // Ten bytes over the limit once decoded. The stream is compressed and a run of blanks deflates
    // to very little, so the limit has to act on the decoded size, not on the size in the file.
    const std::string huge(kMaxXmpPacketBytes + 10, ' ');
    Facts facts(Document("1.4", "", "", huge, true));
    EXPECT_FALSE(facts.report.has_field("xmpmetadata"));
    // The filter is noted even though the packet itself is dropped.
    EXPECT_TRUE(facts.state.compressedMetaDataDetected);
    EXPECT_NE(log.str().find("left out"), std::string::npos);
}

TEST(DocumentInfo, ACutMetadataStreamIsInvalidXmpAndARepair) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    // The file ends inside the metadata stream, its last object: the packet
    // is what the file holds of it, which is no XMP, and the stream's missing
    // end is one of the file's repairs.
    std::string pdf = testpdf::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>",
         "<< /Type /Page /Parent 2 0 R >>", "<< /Title (t) >>",
         testpdf::StreamObject("/Type /Metadata /Subtype /XML", std::string(400, 'x'))});
    pdf.insert(pdf.find("/Root 1 0 R"), "/Info 4 0 R ");
    // Of the 20 bytes kept, "stream\n" takes 7, which leaves 13 of the 400 x. The cut also removes
    // endstream, the cross-reference table and the trailer.
    pdf.resize(pdf.find("stream\nxxxx") + 20);
    Facts facts(pdf);
    EXPECT_EQ(facts.report.string_value("xmpmetadata").str(), std::string(13, 'x'));
    EXPECT_TRUE(facts.state.invalidXMP);
    // The repairs are read through the document, so the test has to stop here if it did not open.
    ASSERT_TRUE(facts.doc);
    const auto& repairs = facts.doc->GetStreamRepairs();
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(repairs[0].mObject, SPdfObjRef(5, 0));
    EXPECT_TRUE(repairs[0].mEndMissing);
    int64_t pages = 0; // the rest is read
    EXPECT_TRUE(facts.report.get_int64("numPages", 0, pages));
    EXPECT_EQ(pages, 1);
}

TEST(DocumentInfo, ACheckReportKeepsItsPages) {
    doctest::TempFolder folder;
    auto doc = doctest::Open(folder.Write("in.pdf", Document("1.4", "", "")));
    ASSERT_TRUE(doc);
    BDocumentStructure state;
    // The report already holds one page entry while the document has two pages. A count of 1
    // afterwards shows that the list was neither replaced, which would give 2, nor extended, which
    // would give 3.
    umessage report = Record(R"({"pages":[{"mine":1}]})");
    ReadDocumentInfo(UUnits(UUnits::kMillimetres), *doc, state, report);
    uint64_t count = 0;
    ASSERT_TRUE(report.value_count("pages", count));
    EXPECT_EQ(count, 1u);
}

} // namespace
