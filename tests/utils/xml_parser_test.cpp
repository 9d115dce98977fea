/*
 * Feeds XML text to a streaming parser built on expat and compares the callbacks it makes with
 * expected values. RecordingParser turns element events into lines of text, joins the character
 * data, and can refuse or throw at a chosen callback. A callback that returns false ends the
 * parse, which then returns false as well. A second helper sits under the input stream and records
 * the size of each bulk read, so that the block strategy can be checked as well as the events.
 */
#include "utils/parse/UAbstractXMLParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Records every event as a line of text; can refuse a chosen event.
class RecordingParser : public UAbstractXMLParser {
  public:
    // Lines have the form "start name {uri} key{uri}=value" and "end name {uri}"; character data
    // is kept apart in text.
    std::vector<std::string> events;
    std::string text; // all character data joined
    int textPieces = 0;
    int starts = 0, documentStarts = 0, documentEnds = 0;
    int refuseStartNumber = 0; // refuse the n-th start (1-based); 0 never
    bool refuseText = false;
    bool throwOnStart = false;

    bool startElement(const ustring& localName, const ustring& namespaceURI,
                      const Attributes& attributes) override {
        if (throwOnStart)
            throw std::runtime_error("callback failed");
        std::string e = "start " + localName.str() + " {" + namespaceURI.str() + "}";
        // Iteration follows the order of the (local name, namespace) keys, not the order in the
        // document, so expected lines list attributes by name.
        for (const auto& [key, value] : attributes)
            e += " " + key.first.str() + "{" + key.second.str() + "}=" + value.str();
        events.push_back(e);
        // The event is recorded before the decision, so a refused element still shows in events.
        // The counter is raised first: 1 refuses the first start, and 0 cannot match.
        return ++starts != refuseStartNumber;
    }
    bool endElement(const ustring& localName, const ustring& namespaceURI) override {
        events.push_back("end " + localName.str() + " {" + namespaceURI.str() + "}");
        return true;
    }
    // One run of text may arrive in several calls, so pieces are appended and counted. A refused
    // piece is stored too.
    bool characters(const ustring& t) override {
        text += t.str();
        ++textPieces;
        return !refuseText;
    }
    void startDocument() override { ++documentStarts; }
    void endDocument() override { ++documentEnds; }
};

bool parseText(RecordingParser& p, const std::string& xml) {
    std::istringstream in(xml);
    return p.parse(in);
}

} // namespace

TEST(XmlParser, NamespacesAreSplitFromLocalNames) {
    RecordingParser p;
    // The prefix a and the default namespace are bound on the root to different URIs, and the
    // start tags that follow use both.
    ASSERT_TRUE(parseText(p, R"(<?xml version="1.0"?>
<!-- comment --><?pi data?>
<a:root xmlns:a="urn:U" xmlns="urn:D"><a:item a:z="1" plain="2" a:b="3"/><child/></a:root>)"));
    // The attribute plain has no prefix and therefore no namespace, although the default one
    // applies to child. The xmlns declarations, the comment and the processing instruction produce
    // no entries.
    const std::vector<std::string> expected = {
        "start root {urn:U}", "start item {urn:U} b{urn:U}=3 plain{}=2 z{urn:U}=1",
        "end item {urn:U}",   "start child {urn:D}",
        "end child {urn:D}",  "end root {urn:U}",
    };
    EXPECT_EQ(p.events, expected);
    EXPECT_EQ(p.documentStarts, 1);
    EXPECT_EQ(p.documentEnds, 1);

    RecordingParser plain;
    ASSERT_TRUE(parseText(plain, "<root x='1'>hi</root>"));
    EXPECT_EQ(plain.events.front(), "start root {} x{}=1");
    EXPECT_EQ(plain.text, "hi");
}

TEST(XmlParser, AttributesAreVisitedInDocumentOrderAndMappedInKeyOrder) {
    struct Visiting : RecordingParser {
        std::vector<std::string> visited, mapped;
        bool startElement(const ustring& localName, const ustring& namespaceURI,
                          const Attributes& attributes) override {
            // The views do not own their characters, so they are copied into strings here.
            attributes.visit([&](std::string_view name, std::string_view uri, std::string_view v) {
                visited.push_back(std::string(name) + "{" + std::string(uri) +
                                  "}=" + std::string(v));
            });
            for (const auto& [key, value] : attributes)
                mapped.push_back(key.first.str() + "{" + key.second.str() + "}=" + value.str());
            // Hands over to the base version, so events and refusal keep working as in the other
            // tests.
            return RecordingParser::startElement(localName, namespaceURI, attributes);
        }
    } p;
    ASSERT_TRUE(parseText(p, R"(<r xmlns:a="urn:A" z="1" a:y="2" b="&amp;3" a:z="4"/>)"));
    // Document order, with &amp; already decoded and the xmlns:a declaration left out. The two z
    // attributes are both kept because the namespace is part of the key.
    EXPECT_EQ(p.visited, (std::vector<std::string>{"z{}=1", "y{urn:A}=2", "b{}=&3", "z{urn:A}=4"}));
    EXPECT_EQ(p.mapped, (std::vector<std::string>{"b{}=&3", "y{urn:A}=2", "z{}=1", "z{urn:A}=4"}));
}

TEST(XmlParser, EveryElementKeepsItsOwnNamespaceAmongMany) {
    // More distinct namespaces than the parser keeps as ready texts, each
    // used twice, interleaved: every event must still name its own URI.
    std::string xml = "<root>";
    std::vector<std::string> expected = {"start root {}"};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i) {
            // The same prefix p is bound to a new URI on each element, so a lookup by prefix alone
            // would report the wrong namespace. Two rounds of 40 give 80 elements.
            const std::string uri = "urn:example:namespace:number:" + std::to_string(i);
            xml += "<p:e" + std::to_string(i) + " xmlns:p='" + uri + "'/>";
            expected.push_back("start e" + std::to_string(i) + " {" + uri + "}");
            expected.push_back("end e" + std::to_string(i) + " {" + uri + "}");
        }
    xml += "</root>";
    expected.push_back("end root {}");
    RecordingParser p;
    ASSERT_TRUE(parseText(p, xml));
    EXPECT_EQ(p.events, expected);
}

TEST(XmlParser, TextAcrossABlockBoundaryArrivesInPieces) {
    const std::string body(6000, 'x');
    RecordingParser p;
    ASSERT_TRUE(parseText(p, "<r>" + body + "</r>"));
    EXPECT_EQ(p.text, body);
    // A lower limit only: the text exceeds one block, and the parser is free to split it further.
    EXPECT_GE(p.textPieces, 2);
    EXPECT_EQ(p.events.back(), "end r {}");
}

// A stream over a text that records the size of every read asked of it.
class RecordingBuffer : public std::stringbuf {
  public:
    explicit RecordingBuffer(const std::string& text) : std::stringbuf(text, std::ios::in) {}
    std::vector<std::streamsize> reads;

  protected:
    // Bulk reads through std::istream end up here. What is recorded is the size asked for, which
    // may exceed the number of characters returned.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        reads.push_back(n);
        return std::stringbuf::xsgetn(s, n);
    }
};

TEST(XmlParser, ALongTokenArrivesInFewBlocksAndShortTokensInSmallOnes) {
    // expat tokenizes an unfinished token again with every block it gets: a
    // token a thousand blocks long must not be handed over a block at a time
    // (the cost would grow with the square of its length), while a document
    // of short tokens is read in small blocks.
    const std::size_t n = std::size_t(1) << 20;
    const std::string value(n, 'v');
    std::string shortTokens = "<root>";
    // Stops at the first size of at least n, so this document is about as long as the three that
    // hold a single long token.
    while (shortTokens.size() < n)
        shortTokens += "<item a='1'>some text</item>\n";
    shortTokens += "</root>";
    struct Case {
        const char* name;
        std::string xml;
        std::string firstEvent;
        bool longToken;
    };
    const Case cases[] = {
        {"attribute value", "<r a='" + value + "'/>", "start r {} a{}=" + value, true},
        {"comment", "<r><!--" + value + "--></r>", "start r {}", true},
        {"element name", "<" + value + "/>", "start " + value + " {}", true},
        {"short tokens", shortTokens, "start root {}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sits under a plain std::istream, so the parser reads as usual while the buffer takes
        // notes.
        RecordingBuffer buffer(c.xml);
        std::istream in(&buffer);
        RecordingParser p;
        ASSERT_TRUE(p.parse(in));
        ASSERT_FALSE(p.events.empty());
        EXPECT_TRUE(p.events.front() == c.firstEvent); // not printed: a megabyte long
        const std::streamsize largest = *std::max_element(buffer.reads.begin(), buffer.reads.end());
        if (c.longToken) {
            // Blocks grow with what expat holds back: about log2(n / block)
            // reads (10 for these), not n / block (256).
            EXPECT_LE(buffer.reads.size(), 16u);
        } else {
            // Twice the block size leaves room for one enlargement while still catching blocks
            // that keep growing.
            EXPECT_LE(static_cast<std::size_t>(largest), 2 * UAbstractXMLParser::kBlockSize);
        }
    }
}

TEST(XmlParser, FailuresStillEndTheDocument) {
    struct Case {
        const char* name;
        std::string xml;
    };
    // The cases fail at different stages: with no input, at the end of the stream with elements
    // still open, or in the middle of a tag or declaration.
    const Case cases[] = {
        {"empty stream", ""},
        {"cut off", "<root><a>text</a>"},
        {"not well-formed", "<root><a></root>"},
        {"unbound prefix", "<p:root/>"},
        {"unsupported encoding", "<?xml version='1.0' encoding='X-NO-SUCH'?><r/>"},
        {"two roots", "<a/><b/>"},
    };
    for (const Case& c : cases) {
        // A fresh parser per case keeps the counters at 0, so exactly one start and one end of
        // document must follow even when the stream is empty.
        RecordingParser p;
        EXPECT_FALSE(parseText(p, c.xml)) << c.name;
        EXPECT_EQ(p.documentStarts, 1) << c.name;
        EXPECT_EQ(p.documentEnds, 1) << c.name;
    }
}

TEST(XmlParser, RefusalStopsAtOnceWithoutReadingFurther) {
    std::string xml = "<root><first/>";
    // Three blocks of input make sure that plenty is left unread when the very first element is
    // refused.
    while (xml.size() < 3 * UAbstractXMLParser::kBlockSize)
        xml += "<item>some text</item>\n";
    xml += "</root>";

    RecordingParser p;
    p.refuseStartNumber = 1;
    std::istringstream in(xml);
    EXPECT_FALSE(p.parse(in));
    EXPECT_EQ(p.starts, 1);
    EXPECT_EQ(p.events.size(), 1u); // nothing after the refused element
    EXPECT_EQ(p.documentEnds, 1);
    // The stream stands exactly one block in, so no second read took place. Had the parser read on
    // to the end, the stream would have failed and tellg would return -1.
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), UAbstractXMLParser::kBlockSize);

    RecordingParser q;
    q.refuseText = true;
    EXPECT_FALSE(parseText(q, "<r>text<a/></r>"));
    // Only the start of r is recorded: the refused text stops the parse before a and before the
    // end of r.
    EXPECT_EQ(q.events.size(), 1u);
}

TEST(XmlParser, ExceptionFromACallbackReachesTheCaller) {
    RecordingParser p;
    p.throwOnStart = true;
    std::istringstream in("<root/>");
    // The exception must come out of parse with its type intact and not be turned into a false
    // result.
    EXPECT_THROW(p.parse(in), std::runtime_error);
}

TEST(XmlParser, DocumentEncodingsAreDeliveredAsUtf8) {
    RecordingParser latin1;
    ASSERT_TRUE(
        parseText(latin1, "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE9'>\xE9</r>"));
    // The single byte E9 is U+00E9 in ISO-8859-1, which takes the two bytes C3 A9 in UTF-8.
    // Attribute values are converted in the same way.
    EXPECT_EQ(latin1.text, "\xC3\xA9");
    EXPECT_EQ(latin1.events.front(), "start r {} a{}=\xC3\xA9");

    // UTF-16LE with a byte-order mark: <r>é</r>
    static const char kUtf16[] = "\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0";
    // The length is passed explicitly because the text contains NUL bytes. The array has 19 bytes
    // with its terminator: 2 for the mark, 16 for eight characters, and the one subtracted here.
    const std::string utf16(kUtf16, sizeof kUtf16 - 1);
    RecordingParser wide;
    ASSERT_TRUE(parseText(wide, utf16));
    EXPECT_EQ(wide.text, "\xC3\xA9");
}

TEST(XmlParser, HostileDocumentsAreRefusedOrDefused) {
    // Exponential entity expansion is cut off by expat's amplification limit.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY l0 'lollollollollol'>";
    // Each level names the previous one ten times, so l12 stands for 10^12 copies of the 15
    // characters in l0.
    for (int i = 1; i <= 12; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><r>&l12;</r>";
    RecordingParser bomb;
    EXPECT_FALSE(parseText(bomb, laughs));
    EXPECT_LT(bomb.text.size(), 100u * 1000 * 1000);

    // External entities are never loaded.
    RecordingParser external;
    // The result is ignored on purpose: the parser may refuse the document or skip the entity, as
    // long as no text arrives. The same parser takes both documents, so text covers the two
    // together.
    parseText(external, "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e SYSTEM "
                        "'file:///etc/hostname'>]><r>&e;</r>");
    parseText(external, "<?xml version='1.0'?><!DOCTYPE r SYSTEM 'file:///etc/passwd'><r/>");
    EXPECT_EQ(external.text, "");

    // Deep nesting does not exhaust the stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    RecordingParser nested;
    // None of the 200000 elements is closed, so the parse must fail; what counts is that it
    // returns at all.
    EXPECT_FALSE(parseText(nested, deep));
}
