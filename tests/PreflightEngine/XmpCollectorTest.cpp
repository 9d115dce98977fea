// The XMP collector's own schema: what is written, what reads back, and the
// rules that differ between the two directions.
#include "EngineTestSupport.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/XmpNamespaces.h"
#include "PDFPreflight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using enginetest::Record;

// Checks the XMP collector in both directions: tickets, problems, history, title and thumbnail go
// into a packet, and a collector reads them back as records. RoundTrip covers what the writer
// produces; shapes it does not produce are built by hand through packet() and then read with
// getCorvalenMetadata. Further tests cover the nesting limit that guards the parser, and the text
// forms of numbers. The engine's thread initialisation comes before any collector is used, in
// SetUp for the fixture and inside each thread of the threaded test.
class XmpCollector : public ::testing::Test {
  protected:
    void SetUp() override { EnsureEngineThreadInit(); }

    // Writes the schema into a fresh collector, serialises it and reads it
    // back through a second one, as a later run finds it in the file.
    std::vector<std::shared_ptr<umessage>> RoundTrip(const umessage& inTicket, double inSize,
                                                     double inOffset, const umessage& inProblems,
                                                     const std::vector<umessage>& inHistory,
                                                     double& outSize, double& outOffset) {
        // Writer and reader are separate objects, so whatever the reader returns can only have
        // come through the packet text.
        AXMPMetaDataCollector writer{UUnits(UUnits::kMillimetres)};
        writer.setCorvalenMetadata(inTicket, inSize, inOffset, inProblems, "3.1",
                                   "2026-12-14T10:00:00", inHistory);
        writer.GetMetadataAsString(packet);
        AXMPMetaDataCollector reader{UUnits(UUnits::kMillimetres)};
        EXPECT_TRUE(reader.SetMetadataFromString(packet));
        std::vector<std::shared_ptr<umessage>> records;
        // outSize and outOffset keep the caller's values when the packet has none, so callers
        // preset them to something recognisable.
        reader.getCorvalenMetadata(records, outSize, outOffset);
        return records;
    }

    ustring packet;
};

TEST_F(XmpCollector, DestinationFieldsFollowTheirWriteAndReadRules) {
    const umessage ticket = Record(R"({"operator":"kim","local":"job.tsticket","destinations":[
        {"country":["","Norway"],"publisher":["P1","Daily"],"ro":false,"exported":true,
         "pair":["a","b"],"bleed":0.5,"width":0.5,"columns":3,"namedSize":"Half page",
         "inner":{"x":1},"empty":""},
        {"ro":true,"section":["S",""]}]})");
    // Neither value is written as -1 here, so a -1 afterwards shows that the reader left the
    // variable alone.
    double size = -1, offset = -1;
    const auto records = RoundTrip(ticket, 0, 5, umessage(), {}, size, offset);
    ASSERT_EQ(records.size(), 1u);
    // A size of 0 writes neither printer-mark value, so neither is read.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(records[0]->string_value("TSVersion"), "3.1");
    const umessage read = records[0]->get_message("ticket");
    EXPECT_EQ(read.string_value("operator"), "kim");
    EXPECT_EQ(read.string_value("local"), "job.tsticket");
    uint64_t count = 0;
    ASSERT_TRUE(read.value_count("destinations", count));
    ASSERT_EQ(count, 2u);

    const umessage first = read.message_at("destinations", 0);
    // An empty entry of a pair has to keep its place, or "Norway" would slide to index 0. The
    // fallback "?" tells a missing entry from an empty one.
    EXPECT_EQ(first.string_or("country", 0, "?"), "");
    EXPECT_EQ(first.string_or("country", 1, "?"), "Norway");
    EXPECT_EQ(first.string_or("publisher", 0, "?"), "P1");
    EXPECT_FALSE(first.has_field("ro"));          // false is not written
    EXPECT_FALSE(first.has_field("exported"));    // never written
    EXPECT_EQ(first.double_or("pair", 0, -1), 0); // [a,b] reads as numbers
    EXPECT_EQ(first.double_or("pair", 1, -1), 0);
    EXPECT_EQ(first.string_value("bleed"), "0.5"); // not a numeric field
    // The ticket gave the same 0.5 for "bleed" and "width"; the name of the field decides which
    // one comes back as a number.
    EXPECT_EQ(first.double_value("width"), 0.5);
    EXPECT_EQ(first.int_value("columns"), 3);
    EXPECT_EQ(first.string_value("namedSize"), "Half page");
    EXPECT_EQ(first.get_message("inner").int_value("x"), 1);
    EXPECT_FALSE(first.has_field("empty"));

    const umessage second = read.message_at("destinations", 1);
    bool ro = false;
    EXPECT_TRUE(second.get_bool("ro", 0, ro) && ro);
    EXPECT_EQ(second.string_or("section", 0, "?"), "S");
    EXPECT_EQ(second.string_or("section", 1, "?"), "");
}

TEST_F(XmpCollector, StoredExportedIsReadAsABoolAndValuesAreTrimmed) {
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    // The nested paths below are put together from the prefix that the registration returns, not
    // from the one passed in.
    const std::string prefix = XmpPacket::registerNamespace(xmpns::kTessarin, "corvalen");
    XmpPacket& xmp = collector.packet();
    xmp.setStruct(xmpns::kTessarin, "metadata");
    xmp.setStruct(xmpns::kTessarin, "metadata/" + prefix + "ticket");
    xmp.setBag(xmpns::kTessarin, "metadata/" + prefix + "ticket/" + prefix + "destinations");
    // Items of an XMP array count from 1, while the record read back counts from 0: this item is
    // message_at("destinations", 0).
    const std::string item =
        XmpPacket::Item("metadata/" + prefix + "ticket/" + prefix + "destinations", 1);
    // The writer leaves "exported" out, so a packet that holds it has to be built by hand.
    xmp.set(xmpns::kTessarin, XmpPacket::Field(item, prefix, "exported"), "true");
    // The white space around the text goes and the number ends at the unit, which leaves 12.5.
    xmp.set(xmpns::kTessarin, XmpPacket::Field(item, prefix, "depth"), "\n 12.5mm\t");
    xmp.set(xmpns::kTessarin, XmpPacket::Field(item, prefix, "blank"), "  ");
    std::vector<std::shared_ptr<umessage>> records;
    double size = 0, offset = 0;
    ASSERT_TRUE(collector.getCorvalenMetadata(records, size, offset));
    const umessage destination = records[0]->get_message("ticket").message_at("destinations", 0);
    bool exported = false;
    EXPECT_TRUE(destination.get_bool("exported", 0, exported) && exported);
    EXPECT_EQ(destination.double_value("depth"), 12.5);
    EXPECT_EQ(destination.string_or("blank", 0, "?"), ""); // blank, trimmed, kept
}

TEST_F(XmpCollector, PrinterMarksProblemsAndHistory) {
    const umessage ticket = Record(R"({"operator":"kim"})");
    const umessage problems = Record(R"({"problems":[{"key":"A"},{"key":"B"}]})");
    std::vector<umessage> history;
    // Twenty-five records are more than the limit. The ticket just written comes first, then run0
    // to run19; run20 to run24 are dropped, so a history has to be passed with its newest record
    // in front.
    for (int i = 0; i < 25; ++i)
        history.push_back(Record(R"({"TSVersion":"run)" + std::to_string(i) +
                                 R"(","ticket":{"destinations":[{"width":1}]}})"));
    double size = 0, offset = 0;
    const auto records = RoundTrip(ticket, 12.5, 1234567, problems, history, size, offset);
    EXPECT_EQ(size, 12.5);
    // The offset was written as "1.23457e+06", which reads back as 1234570. The size of 12.5 has
    // few enough digits to survive unchanged.
    EXPECT_EQ(offset, 1234570); // six significant digits
    ASSERT_EQ(records.size(), 1 + AXMPMetaDataCollector::kHistoryLimit);
    uint64_t count = 0;
    ASSERT_TRUE(records[0]->value_count("problems", count));
    EXPECT_EQ(count, 2u);
    // The newest records are kept, and a lone destination reads as an array.
    EXPECT_EQ(records[1]->string_value("TSVersion"), "run0");
    EXPECT_EQ(records.back()->string_value("TSVersion"), "run19");
    std::ostringstream json;
    records[1]->get_message("ticket").write(json);
    // The exact text also shows that the width is a number again, since a string would stand in
    // quotes.
    EXPECT_EQ(json.str(), R"({"destinations":[{"width":1}]})");
}

TEST_F(XmpCollector, EmptyTicketDeletesTheSchemaAndNumberedCommentsUpToTheFirstGap) {
    XmpPacket::registerNamespace(xmpns::kPdfX, "pdfx");
    // The numbers present before, and those left after; the first comment
    // goes whether or not it is there, the gap after it stops the deletion.
    const std::pair<std::vector<int>, std::vector<int>> cases[] = {
        {{1, 2, 4}, {4}}, {{2, 3}, {}}, {{1, 3}, {3}}, {{2, 3, 5}, {5}}};
    // With 1, 2 and 4 present, 1 and 2 are deleted, the missing 3 ends the run and 4 stays. With 2
    // and 3 present, the missing 1 does not end it, so both go.
    for (const auto& [present, left] : cases) {
        AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
        XmpPacket& xmp = collector.packet();
        for (int n : present)
            xmp.set(xmpns::kPdfX, "MRVLcomment" + std::to_string(n), "c");
        // A ticket with content first puts the schema into the packet, so that the second call has
        // something to delete.
        collector.setCorvalenMetadata(Record(R"({"operator":"kim"})"), 3, 1, umessage(), "1", "d",
                                      {});
        ASSERT_TRUE(xmp.has(xmpns::kTessarin, "metadata"));
        // Size, offset, problems and history are all given here; the empty ticket alone decides
        // that the schema goes.
        collector.setCorvalenMetadata(umessage(), 3, 1, Record(R"({"problems":[{"k":1}]})"), "1",
                                      "d", {Record(R"({"a":1})")});
        EXPECT_FALSE(xmp.has(xmpns::kTessarin, "metadata"));
        std::vector<int> after;
        for (int n = 1; n <= 5; ++n)
            if (xmp.has(xmpns::kPdfX, "MRVLcomment" + std::to_string(n)))
                after.push_back(n);
        EXPECT_EQ(after, left) << "first present: " << present.front();
    }
}

// A packet whose description holds inInner between the property elements.
std::string PacketAround(const std::string& inInner) {
    // Three elements are open around inInner: x:xmpmeta, rdf:RDF and rdf:Description. The nesting
    // tests count on this three, so another wrapper here would shift their limits.
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
           inInner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// inLevels struct properties, each inside the one before.
std::string NestedStructs(size_t inLevels) {
    // An opening tag has 31 characters and a closing one 7, so 40 a level holds both without the
    // string growing on the way.
    std::string inner;
    inner.reserve(inLevels * 40);
    for (size_t i = 0; i < inLevels; ++i)
        inner += "<dc:a rdf:parseType='Resource'>";
    for (size_t i = 0; i < inLevels; ++i)
        inner += "</dc:a>";
    return PacketAround(inner);
}

// Puts a zero byte beside each character and adds no byte order mark: "<" becomes 00 3C in
// big-endian order and 3C 00 in little-endian. This is right for ASCII text only, which is all the
// callers pass.
std::string Utf16(const std::string& inText, bool inBigEndian) {
    std::string out;
    for (char c : inText) {
        out += inBigEndian ? '\0' : c;
        out += inBigEndian ? c : '\0';
    }
    return out;
}

TEST_F(XmpCollector, APacketNestedTooDeepIsRefusedBeforeTheToolkitParsesIt) {
    // Three levels of markup around the properties: the deepest struct
    // allowed is kMaxNesting - 3 levels down.
    const size_t allowed = XmpPacket::kMaxNesting - 3;
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    EXPECT_TRUE(collector.SetMetadataFromString(ustring(NestedStructs(allowed))));
    // One struct more makes the markup kMaxNesting + 1 deep, so the two calls pin the limit from
    // both sides.
    EXPECT_FALSE(collector.SetMetadataFromString(ustring(NestedStructs(allowed + 1))));
    // Deep enough to exhaust the toolkit parser's stack.
    const std::string deep = NestedStructs(50000);
    EXPECT_FALSE(collector.SetMetadataFromString(ustring(deep)));
    // The depth has to be noticed in UTF-16 as well, where a zero byte stands beside each
    // character of the markup.
    for (bool bigEndian : {false, true})
        EXPECT_FALSE(collector.SetMetadataFromString(ustring(Utf16(deep, bigEndian))));
    // The packet that parsed before the refusals is still there.
    EXPECT_TRUE(collector.packet().has(xmpns::kDublinCore, "a"));
}

TEST(XmpNesting, DepthOfTheMarkup) {
    // In the first case the ">" and "/>" inside quotes end no tag, and a, d and e make 3. In the
    // fourth, the stray closing tags take the depth to 0 and no lower, so e and f reach 2; going
    // below zero would give 1, and ignoring them 3. A self-closing tag adds no level.
    const std::pair<std::string, size_t> cases[] = {
        {"<a><b/><c></c><d x='>' y=\"/>\"><e></e></d></a>", 3},
        {"<a><!-- <b><c><d> --><![CDATA[<b><c>]]><?pi <b><c>?></a>", 1},
        {"<!DOCTYPE a [<!ENTITY e 'x'>]><a/>", 0},
        {"<a></b></c></d><e><f></f></e></a>", 2},
        {"<a><b><c>", 3}, // unclosed tags still count
        {"<a x='/'>", 1},
        {"", 0},
    };
    for (const auto& [text, depth] : cases) {
        EXPECT_EQ(XmpPacket::NestingDepth(text.data(), text.size(), 100), depth) << text;
        // The same markup in two-byte characters must give the same depth; the limit of 100 lies
        // well above each of these cases.
        const std::string wide = Utf16(text, true);
        EXPECT_EQ(XmpPacket::NestingDepth(wide.data(), wide.size(), 100), depth) << text;
    }
    // Counting stops past the limit.
    const std::string deep = NestedStructs(1000);
    // The markup is 1003 levels deep, yet the answer is the limit plus one: enough to tell that it
    // was exceeded, without following the rest.
    EXPECT_EQ(XmpPacket::NestingDepth(deep.data(), deep.size(), 10), 11u);
}

TEST_F(XmpCollector, LeavesOfOneNameWithTwoKindsMakeTheRecordUnreadable) {
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    const std::string prefix = XmpPacket::registerNamespace(xmpns::kTessarin, "corvalen");
    XmpPacket& xmp = collector.packet();
    xmp.setStruct(xmpns::kTessarin, "metadata");
    // This value is sound in itself, which lets the test see that it is held back together with
    // the rest of the record.
    xmp.set(xmpns::kTessarin, "metadata/" + prefix + "printerMarksSize", "9");
    xmp.setStruct(xmpns::kTessarin, "metadata/" + prefix + "ticket");
    const std::string bag = "metadata/" + prefix + "ticket/" + prefix + "destinations";
    xmp.setBag(xmpns::kTessarin, bag);
    const std::string item = XmpPacket::Item(bag, 1);
    xmp.setStruct(xmpns::kTessarin, item);
    // "x" as a text, and "x" of a nested struct as a list of numbers.
    xmp.set(xmpns::kTessarin, XmpPacket::Field(item, prefix, "x"), "text");
    xmp.setStruct(xmpns::kTessarin, XmpPacket::Field(item, prefix, "inner"));
    xmp.set(xmpns::kTessarin,
            XmpPacket::Field(XmpPacket::Field(item, prefix, "inner"), prefix, "x"), "[1,2]");
    // The list starts with an entry so that an empty list afterwards proves it was cleared.
    std::vector<std::shared_ptr<umessage>> records{std::make_shared<umessage>()};
    double size = 0, offset = 0;
    EXPECT_FALSE(collector.getCorvalenMetadata(records, size, offset));
    EXPECT_TRUE(collector.recordUnreadable());
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(size, 0); // nothing of an unreadable record is handed out

    // With the nested struct gone, "x" has a single kind. The same collector then reads the record
    // and resets its unreadable flag, so the flag speaks of the latest read only.
    xmp.remove(xmpns::kTessarin, XmpPacket::Field(item, prefix, "inner"));
    EXPECT_TRUE(collector.getCorvalenMetadata(records, size, offset));
    EXPECT_FALSE(collector.recordUnreadable());
    EXPECT_EQ(size, 9);
}

TEST_F(XmpCollector, ReadingWithoutRecordOrWithoutSizeLeavesTheResults) {
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    const std::string prefix = XmpPacket::registerNamespace(xmpns::kTessarin, "corvalen");
    collector.packet().set(xmpns::kTessarin, "other", "x");
    std::vector<std::shared_ptr<umessage>> records{std::make_shared<umessage>()};
    double size = 7, offset = 8;
    // The packet has a property of the schema but no "metadata", which counts as no record: the
    // list is emptied, while size and offset keep their values.
    EXPECT_FALSE(collector.getCorvalenMetadata(records, size, offset));
    EXPECT_TRUE(records.empty());
    collector.packet().setStruct(xmpns::kTessarin, "metadata");
    // An offset counts only together with a size. The 4 is therefore passed over and 8 stays,
    // although the read succeeds because "metadata" exists.
    collector.packet().set(xmpns::kTessarin, "metadata/" + prefix + "printerMarksOffset", "4");
    EXPECT_TRUE(collector.getCorvalenMetadata(records, size, offset));
    EXPECT_EQ(size, 7);
    EXPECT_EQ(offset, 8);
}

TEST_F(XmpCollector, TitleThumbnailAndSerialisedPacket) {
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    collector.setTitle("Spring ad é");
    // The two entries of "size" are width and then height, and the data is stored as the text it
    // already is, without decoding.
    collector.setThumbnail(Record(R"({"size":[120,90],"data":"/9j/4AAQ"})"));
    EXPECT_EQ(collector.packet().get(xmpns::kDublinCore, "title").value_or(""), "Spring ad é");
    ustring text;
    collector.GetMetadataAsString(text);
    AXMPMetaDataCollector reader{UUnits(UUnits::kMillimetres)};
    ASSERT_TRUE(reader.SetMetadataFromString(text));
    // Parsing turns the Dublin Core title into its language alternative.
    EXPECT_EQ(reader.packet().get(xmpns::kDublinCore, "title[1]").value_or(""), "Spring ad é");
    EXPECT_EQ(reader.packet().get(xmpns::kThumbnailImage, "width").value_or(""), "120");
    EXPECT_EQ(reader.packet().get(xmpns::kThumbnailImage, "height").value_or(""), "90");
    EXPECT_EQ(reader.packet().get(xmpns::kThumbnailImage, "format").value_or(""), "JPEG");
    EXPECT_EQ(reader.packet().get(xmpns::kThumbnailImage, "image").value_or(""), "/9j/4AAQ");
    const std::string packet = text.str();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(packet.rfind("<?xpacket begin=", 0), 0u);
    // The "w" marks the packet as writable; with the padding before it, a later program can change
    // the packet in place.
    EXPECT_NE(packet.find("<?xpacket end=\"w\"?>"), std::string::npos);
    EXPECT_GT(packet.size(), 2000u); // the default padding

    // An empty record takes the stored thumbnail away instead of leaving the old one.
    reader.setThumbnail(umessage());
    EXPECT_FALSE(reader.packet().has(xmpns::kThumbnailImage, "image"));
    EXPECT_FALSE(reader.SetMetadataFromString("<x:xmpmeta"));
}

TEST(XmpCollectorThreads, CollectorsOnFourThreadsKeepTheirOwnPackets) {
    // Collectors share only the toolkit's namespace registry; each thread
    // writes and reads back packets of its own.
    std::vector<std::thread> threads;
    // The threads only count their successes and the main thread checks the sum, 4 threads x 25
    // rounds = 100. The counter is atomic because all four add to it.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &good] {
            // These threads do not pass through the fixture's SetUp, so each one initialises
            // itself before its first collector.
            EnsureEngineThreadInit();
            for (int i = 0; i < 25; ++i) {
                // The name is different for each thread and round, so a packet mixed up with
                // another thread's would show as a wrong operator.
                const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                AXMPMetaDataCollector writer{UUnits(UUnits::kMillimetres)};
                writer.setCorvalenMetadata(Record(R"({"operator":")" + name + R"("})"), 0, 0,
                                           umessage(), "1", "d", {});
                writer.setTitle(ustring(std::string_view(name)));
                ustring packet;
                writer.GetMetadataAsString(packet);
                AXMPMetaDataCollector reader{UUnits(UUnits::kMillimetres)};
                std::vector<std::shared_ptr<umessage>> records;
                double size = 0, offset = 0;
                // The order matters: records[0] is looked at only once both the parse and the read
                // have succeeded.
                if (reader.SetMetadataFromString(packet) &&
                    reader.getCorvalenMetadata(records, size, offset) &&
                    records[0]->get_message("ticket").string_value("operator").str() == name)
                    ++good;
            }
        });
    // Joining comes before the check so that all rounds are counted, and before the counter, which
    // the threads hold by reference, goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 100);
}

TEST(XmpValues, NumbersAreFormattedAndReadWithoutTheLocale) {
    // Six significant digits are kept, so 1234567 turns to an exponent and loses its last digit,
    // while 3 gets no decimal point.
    const std::pair<double, const char*> formatted[] = {
        {3, "3"}, {12.5, "12.5"}, {1234567, "1.23457e+06"}, {-0.25, "-0.25"}};
    for (const auto& [value, text] : formatted)
        EXPECT_EQ(xmpvalue::FormatNumber(value), text);
    // Leading blanks are skipped and reading ends at the first character that cannot belong to the
    // number: "-2.5e1x" is -25. Text without a number, "nan" and a value too large for a double
    // all give 0.
    const std::pair<const char*, double> read[] = {{" 12.5mm", 12.5}, {"abc", 0}, {"nan", 0},
                                                   {"1e999", 0},      {"+3", 3},  {"", 0},
                                                   {"-2.5e1x", -25}};
    for (const auto& [text, value] : read)
        EXPECT_EQ(xmpvalue::ReadNumber(text), value) << text;
    EXPECT_EQ(xmpvalue::ReadInteger(" 42 columns"), 42);
    // This number does not fit into 32 bits; it gives 0 and not the nearest value that would fit.
    EXPECT_EQ(xmpvalue::ReadInteger("99999999999"), 0);
}

} // namespace
