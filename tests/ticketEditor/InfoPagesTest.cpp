// The info pages, the destination page and its size diagram: rows and
// sentences from the fixture's data, stored texts shown as text and never as
// markup (read back by python3's html.parser), the diagram's geometry and
// its drawing by rsvg-convert, and the web view's navigation rule.
#include "editor_fixture.h"

#include "ticketEditor/InfoPages.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketHandling/Destination.h"
#include "tsdb/source/DBRecords.h"

#include <QImage>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <set>

using namespace editortest;

namespace {

std::string str(const QString& text) {
    return text.toStdString();
}
std::string str(const ustring& text) {
    // Built with the size, so a zero byte inside the text survives the conversion; the search for
    // one in StoredTextsAreShownAsText depends on that.
    return std::string(text.c_str(), text.size());
}

// What python3's html.parser reads from a page: the start tags, the
// attributes ("tag name=value") and the text pieces between tags, character
// references resolved.
struct ParsedPage {
    // Stays false unless the script succeeded and its JSON could be read, so an empty result is
    // not taken for an empty page.
    bool ok = false;
    std::set<std::string> tags;
    std::vector<std::string> attributes;
    std::vector<std::string> texts;
    // Compares whole pieces, not parts of them: the expected text must lie between two tags
    // exactly as given.
    bool hasText(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

// With convert_charrefs the parser joins character references to the text around them, so an
// escaped heading is one piece while a <br> splits it in two. close() hands over text still held
// back at the end. Blank pieces are dropped, and an attribute without a value is written as
// "None".
const char* const kReadPage = R"(import html.parser, json, sys
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.attrs, self.texts = set(), [], []
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        self.attrs += ['%s %s=%s' % (tag, k, v) for k, v in attrs]
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
    def handle_data(self, data):
        if data.strip():
            self.texts.append(data)
r = Reader()
r.feed(open(sys.argv[1], encoding='utf-8').read())
r.close()
json.dump({'tags': sorted(r.tags), 'attributes': r.attrs, 'texts': r.texts}, sys.stdout)
)";

// Writes the script and the page to a scratch folder, runs the script and reads its JSON back into
// a ParsedPage. The folder is removed on success and on failure alike.
ParsedPage readWithPython(const std::string& page) {
    ParsedPage parsed;
    const std::string folder = makeScratch("page-parse");
    {
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before python3 starts.
        std::ofstream(folder + "/read_page.py") << kReadPage;
        std::ofstream(folder + "/page.html", std::ios::binary) << page;
    }
    const std::string command = "/usr/bin/python3 " + folder + "/read_page.py " + folder +
                                "/page.html > " + folder + "/out.json";
    if (std::system(command.c_str()) == 0) {
        umessage out;
        std::ifstream input(folder + "/out.json", std::ios::binary);
        if (out.read(input)) {
            parsed.ok = true;
            uint64_t n = 0;
            ustring value;
            out.value_count("tags", n);
            for (uint64_t i = 0; i < n && out.get_string("tags", i, value); ++i)
                parsed.tags.insert(str(value));
            // Set back so that the previous count is not used again should value_count leave n
            // alone.
            n = 0;
            out.value_count("attributes", n);
            for (uint64_t i = 0; i < n && out.get_string("attributes", i, value); ++i)
                parsed.attributes.push_back(str(value));
            n = 0;
            out.value_count("texts", n);
            for (uint64_t i = 0; i < n && out.get_string("texts", i, value); ++i)
                parsed.texts.push_back(str(value));
        }
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot fail a test.
    std::filesystem::remove_all(folder, ignored);
    return parsed;
}

// Only the page's own markup: no script, no handler attribute, links only to
// web addresses.
void expectOwnMarkup(const ParsedPage& page) {
    // Ends only this helper; the calling test goes on with its remaining checks.
    ASSERT_TRUE(page.ok);
    static const std::set<std::string> allowed = {
        "a",    "b", "body", "br",   "center", "font", "g",     "h2", "head", "html",
        "meta", "p", "path", "rect", "style",  "svg",  "table", "td", "text", "tr"};
    for (const std::string& tag : page.tags)
        EXPECT_TRUE(allowed.count(tag)) << "unexpected element " << tag;
    for (const std::string& attribute : page.attributes) {
        // An attribute reads "tag name=value", so the name starts behind the first space: "td
        // onclick=f" gives "onclick=f", which the next line rejects.
        const std::string name = attribute.substr(attribute.find(' ') + 1);
        // rfind(text, 0) looks at position 0 only, which makes it a test for a prefix.
        EXPECT_NE(name.rfind("on", 0), 0u) << attribute;
        if (attribute.rfind("a href=", 0) == 0)
            EXPECT_EQ(attribute.rfind("a href=http://", 0), 0u) << attribute;
    }
}

// A missing code is reported here and answered with an empty record, so the caller does not
// dereference an empty result.
DBPublisher publisher(const char* code, const std::shared_ptr<TSDBReader>& reader) {
    const auto found = reader->getPublisherByCode(code);
    EXPECT_TRUE(found) << code;
    return found ? *found : DBPublisher();
}

} // namespace

namespace {

// Every text of shown is on the page, none of absent.
void expectShownAndAbsent(const std::string& page, const std::vector<const char*>& shown,
                          const std::vector<const char*>& absent) {
    // A failure prints the text it was looking for together with the whole page.
    for (const char* text : shown)
        EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    for (const char* text : absent)
        EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
}

} // namespace

class InfoPagesTest : public PageTest {};

TEST_F(InfoPagesTest, PublisherRowsFollowTheCountry) {
    // For HRB the absent text "Harbour Media<" would match the plain name right before a tag.
    // "Harbour Media Ltd<" does not contain it, so the case proves that the company name replaces
    // the name in the heading.
    const struct {
        const char* code;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    } cases[] = {
        // Canada: Province and Postcode; no company name: the name heads the table.
        {"MPL",
         {"<h2>Company Name:</h2>", "<h2>Maple Press</h2>", "<b>Province:</b>", "Ontario",
          "<b>Postcode:</b>"},
         {"<b>State:</b>", "<b>Zip:</b>"}},
        {"HOS",
         {"<b>State:</b>", "New York", "<b>Zip:</b>", "10001"},
         {"<b>Province:</b>", "<b>Postcode:</b>"}},
        // Elsewhere State (only when there is one) and Postcode.
        {"HRB",
         {"<h2>Harbour Media Ltd</h2>", "<b>Postcode:</b>", "HB1 2QQ",
          "<b>Address:</b></font></td><td>1 Quay Street<br/></td>"},
         {"<b>Province:</b>", "<b>Zip:</b>", "<b>State:</b>", "Harbour Media<"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        expectShownAndAbsent(str(publisherInfoHtml(publisher(c.code, reader))), c.shown, c.absent);
    }
}

TEST_F(InfoPagesTest, StoredTextsAreShownAsText) {
    const DBPublisher hostile = publisher("HOS", reader);
    const auto found = reader->getPublicationByCode(hostile.publisherID, "HST");
    ASSERT_TRUE(found);
    const DBPublication publication = *found;
    DBSection section;
    // The markup is hidden in %u escapes, so the page has to decode first and escape afterwards;
    // the other way round, <u> would come out as a tag.
    section.name = "Ads%u003Cu%u003E";
    // A percent-escaped zero byte and two kinds of line break. The zero byte vanishes, while \r\n
    // and the single \r become one <br> each: "ab<br>c<br>d".
    section.comments = ustring("a%00b\r\nc\rd");
    section.commentsURL = "https://hostile.example/'x'";

    const std::string publisherPage = str(publisherInfoHtml(hostile));
    DBPublisher nameOnly = hostile; // without company name the name heads the page
    nameOnly.companyName.clear();
    const std::string namePage = str(publisherInfoHtml(nameOnly));
    const std::string publicationPage = str(publicationInfoHtml(publication));
    const std::string sectionPage = str(sectionInfoHtml(section));
    for (const std::string* page : {&publisherPage, &namePage, &publicationPage, &sectionPage}) {
        // Pieces of the stored texts that would stand on a page unchanged if any value were put in
        // without escaping.
        for (const char* markup : {"<script", "<img", "<i>", "<u>", "<b>1", "'x'", "\"b@"})
            EXPECT_EQ(page->find(markup), std::string::npos) << markup << "\n" << *page;
        EXPECT_EQ(page->find('\0'), std::string::npos);
    }
    // Quotes, markup and percent escapes arrive as entities; line breaks as <br>.
    EXPECT_NE(namePage.find("<h2>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; "
                            "&quot;Quoted&quot; &amp; Sons</h2>"),
              std::string::npos);
    EXPECT_NE(publisherPage.find("<h2>Line one<br>Line two A&lt;b&gt;</h2>"), std::string::npos);
    EXPECT_NE(publicationPage.find("&lt;script&gt; and a<br>line break"), std::string::npos);
    EXPECT_NE(sectionPage.find("Ads&lt;u&gt;"), std::string::npos);
    EXPECT_NE(sectionPage.find("ab<br>c<br>d"), std::string::npos);
    // http:// makes a link showing the address; https:// and other schemes stay text.
    EXPECT_NE(
        publicationPage.find("<a href=\"http://hostile.example/\">http://hostile.example/</a>"),
        std::string::npos);
    EXPECT_NE(sectionPage.find("<td>https://hostile.example/&#39;x&#39;</td>"), std::string::npos);
    EXPECT_NE(publisherPage.find("<td>javascript:alert(1)</td>"), std::string::npos);

    // What a browser's parser makes of them: the stored texts, decoded, as text.
    const ParsedPage readPublisher = readWithPython(publisherPage);
    expectOwnMarkup(readPublisher);
    EXPECT_TRUE(readWithPython(namePage).hasText("<script>alert('x')</script> \"Quoted\" & Sons"));
    // The <br> splits the company name into two pieces, so its second line is looked for alone.
    EXPECT_TRUE(readPublisher.hasText("Line two A<b>"));
    EXPECT_TRUE(readPublisher.hasText("<b>1 Main St</b>"));
    EXPECT_TRUE(readPublisher.hasText("a\"b@hostile.example"));
    const ParsedPage readPublication = readWithPython(publicationPage);
    expectOwnMarkup(readPublication);
    EXPECT_TRUE(readPublication.hasText("<img src=x onerror=alert(1)> Times"));
    const ParsedPage readSection = readWithPython(sectionPage);
    expectOwnMarkup(readSection);
    EXPECT_TRUE(readSection.hasText("Ads<u>"));
    EXPECT_TRUE(readSection.hasText("https://hostile.example/'x'"));
}

// The label cells keep their text on one line however narrow the view
// ("Company Name:" in a heading broke in two); the value cells still wrap.
TEST_F(InfoPagesTest, LabelCellsDoNotWrap) {
    // Filled by hand so that the publication and section pages have enough rows to check; the two
    // publishers come from the database.
    DBSection section;
    section.name = "Classified";
    section.comments = "Ads set in the classified pages";
    section.commentsURL = "http://harbour.example/classified";
    DBPublication publication;
    publication.name = "Harbour Living";
    publication.contactName = "Ann Lee";
    publication.phone = "+44 1234 567890";
    publication.deadlinesComments = "Copy two days before the issue";
    publication.statsComments = "Weekly, 40,000 copies";
    const struct {
        const char* what;
        std::string page;
    } pages[] = {
        {"publisher with a company name heading", str(publisherInfoHtml(publisher("MPL", reader)))},
        {"publisher with an address", str(publisherInfoHtml(publisher("HRB", reader)))},
        {"publication", str(publicationInfoHtml(publication))},
        {"section", str(sectionInfoHtml(section))},
    };
    // Group 1 is the opening tag of a row's first cell, the label, and group 2 that of the second,
    // the value. The lazy .*? stops at the first </td>, so a match does not run on into later
    // cells.
    static const std::regex row(R"(<tr>(<td[^>]*>).*?</td>(<td[^>]*>))");
    for (const auto& p : pages) {
        SCOPED_TRACE(p.what);
        int rows = 0;
        // Rows are counted in the loop's own step, and the same count is compared with the
        // parser's result below.
        for (auto it = std::sregex_iterator(p.page.begin(), p.page.end(), row);
             it != std::sregex_iterator(); ++it, ++rows) {
            EXPECT_NE((*it)[1].str().find(" nowrap"), std::string::npos) << (*it)[0];
            EXPECT_EQ((*it)[2].str().find("nowrap"), std::string::npos) << (*it)[0];
        }
        // Without a lower bound the test would pass if the pattern matched no row at all.
        EXPECT_GE(rows, 3) << p.page;
        // A browser's parser reads the attribute on each label cell.
        const ParsedPage parsed = readWithPython(p.page);
        ASSERT_TRUE(parsed.ok);
        // nowrap has no value, which Python reports as None. The number must equal the rows, one
        // label cell in each.
        EXPECT_EQ(std::count(parsed.attributes.begin(), parsed.attributes.end(), "td nowrap=None"),
                  rows);
    }
}

TEST_F(InfoPagesTest, PublicationWithoutNameStartsWithAnEmptyHeading) {
    DBPublication publication;
    publication.contactName = "Ann";
    const std::string page = str(publicationInfoHtml(publication));
    // The heading is written even when the name is empty, and the table follows directly; the
    // comparison is tied to the start of the page.
    EXPECT_EQ(page.rfind("<center><h2></h2></center>\n<center><table cellpadding=\"2\">\n", 0), 0u);
    EXPECT_NE(page.find("<b>Contact:</b></font></td><td>Ann</td></tr>\n"), std::string::npos);
    EXPECT_EQ(page.find("Phone"), std::string::npos); // empty values leave their rows out
}

namespace {

// One destination page to build: the style and the profile type select the paragraphs, and
// settings supplies the limits that they quote.
struct PageCase {
    const char* name;
    const char* style;
    int profileType;
    const char* settings; // JSON of the mechanical specification's check settings
    std::vector<const char*> shown;
    std::vector<const char*> absent;
};

} // namespace

TEST_F(InfoPagesTest, DestinationPageParagraphs) {
    // Limits are cut and not rounded, so 300.9 shows as 300%, and a large one is written in digits
    // without an exponent. A limit counts under each severity used here, even "ignore". Equal
    // lower and upper levels give a single level instead of a range.
    const PageCase cases[] = {
        {"from-to levels, ink weight, specified profile",
         "process",
         1,
         R"({"InkWeightTAC":{"fault":300.9},"PDFVersionTooLow":{"fault":1.3},
             "PDFVersionTooHigh":{"warn":1.7}})",
         {"specified the profile <b>FOGRA39L_coated.icc</b> should be used",
          "inkweight set by this destination is <b>300%</b>.",
          "PDF level for this destination is from <b>1.3 to 1.7</b>."},
         {"has not specified"}},
        {"one level; mono shows no ink weight",
         "mono",
         0,
         R"({"InkWeightTAC":{"fault":300},"PDFVersionTooLow":{"note":1.4},
             "PDFVersionTooHigh":{"fault":1.4}})",
         {"has not specified a profile. <b>FOGRA39L_coated.icc</b> was selected",
          "PDF level for this destination is <b>1.4</b>."},
         {"inkweight", "should be used to prepare images and graphics for output. specified"}},
        {"large ink weight in digits, lower limit only",
         "process",
         1,
         R"({"InkWeightTAC":{"fault":12345678912345.7},"PDFVersionTooLow":{"ignore":1.5}})",
         {"<b>1.5 or higher</b>", "<b>12345678912345%</b>"},
         {"or lower"}},
        {"upper limit only",
         "process",
         1,
         R"({"PDFVersionTooHigh":{"fault":1.6}})",
         {"<b>1.6 or lower</b>"},
         {"or higher"}},
        {"no style: no profile or check paragraphs",
         "",
         1,
         R"({"PDFVersionTooLow":{"fault":1.3}})",
         {"The suggested document size is 297mm x 210mm (H x W)."},
         {"profile", "PDF level"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto message =
            parse(std::string(R"({"identifier":"d","style":")") + c.style + R"(","width":)" +
                  jsonNumber(mm(210)) + R"(,"depth":)" + jsonNumber(mm(297)) + "}");
        BDestination destination(reader, message);
        auto spec = std::make_shared<DBMechSpec>();
        // Both profiles get the same id, and the same type below, so the process and the mono case
        // expect the same file name whichever of the two the style selects.
        spec->processProfileID = spec->grayscaleProfileID = 11;
        spec->processProfileType = spec->grayscaleProfileType = c.profileType;
        spec->setSettings(*parse(c.settings));
        // Set directly, so the destination needs no publication to find a specification in the
        // database.
        destination.setMechSpec(spec);
        // Height comes before width in the sentence: a depth of 297 mm and a width of 210 mm read
        // "297mm x 210mm (H x W)".
        const std::string page = str(destinationHtml(destination, reader, ""));
        expectShownAndAbsent(page, c.shown, c.absent);
        EXPECT_EQ(page.find("bleed"), std::string::npos); // no bleed: no bleed text, no drawing
        EXPECT_EQ(page.find("<svg"), std::string::npos);
        expectOwnMarkup(readWithPython(page));
        // Without a reader only the size is left.
        const std::string bare = str(destinationHtml(destination, nullptr, ""));
        EXPECT_EQ(bare.find("PDF level"), std::string::npos);
        EXPECT_NE(bare.find("The suggested document size is 297mm x 210mm"), std::string::npos);
    }
}

// The checks stored with a mechanical specification in the database reach
// the page of a destination in its publication.
TEST_F(InfoPagesTest, DestinationPageShowsTheStoredChecks) {
    // The three places cover a range with an ink limit, a single level without one, and a
    // specification that leads to neither paragraph.
    const struct {
        const char* where;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    } cases[] = {
        {R"("publisher":"HRB","publication":"HLV","section":"ED")",
         {"inkweight set by this destination is <b>300%</b>.",
          "PDF level for this destination is from <b>1.3 to 1.7</b>."},
         {}},
        {R"("publisher":"NTV","publication":"NTB","section":"LO")",
         {"PDF level for this destination is <b>1.4</b>."},
         {"inkweight", "1.4 to"}},
        {R"("publisher":"MPL","publication":"MCL","section":"CL")", {}, {"inkweight", "PDF level"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        load(std::string(R"({"local":"","operator":"","destinations":[{"identifier":"d",)"
                         R"("style":"process","width":500,"depth":700,)") +
             c.where + "}]}");
        // The row has to be chosen before currentDestination() is asked for it.
        model.setCurrentRow(0);
        const auto destination = model.currentDestination();
        // Fatal, because the destination is dereferenced below; it also shows that the
        // specification was found through the ticket's codes.
        ASSERT_TRUE(destination && destination->mechSpec());
        const std::string page = str(destinationHtml(*destination, reader, ""));
        expectShownAndAbsent(page, c.shown, c.absent);
    }
}

TEST_F(InfoPagesTest, BleedSentences) {
    // Equal bleeds on all sides give one figure. Equal pairs give a vertical figure (top and
    // bottom, 5) and a horizontal one (left and right, 3). As soon as one side breaks its pair,
    // like the right side with 4, all four are listed.
    const struct {
        double left, top, right, bottom;
        const char* sentence;
    } cases[] = {
        {3, 3, 3, 3, "Your image needs to extend 3mm beyond the document bounds"},
        {3, 5, 3, 5, "Your image needs to extend 5mm vertically and 3mm horizontally beyond"},
        {3, 3, 4, 3,
         "Your image needs to extend 3mm on the left, 4mm on the right, 3mm at the top and 3mm "
         "at the bottom beyond"},
    };
    for (const auto& c : cases) {
        // The array's order is left, top, right, bottom, and its values are points, hence mm()
        // around each.
        auto message = parse(R"({"identifier":"d","width":500,"depth":700,"bleed":[)" +
                             jsonNumber(mm(c.left)) + "," + jsonNumber(mm(c.top)) + "," +
                             jsonNumber(mm(c.right)) + "," + jsonNumber(mm(c.bottom)) + "]}");
        const std::string page = str(destinationHtml(BDestination(reader, message), reader, ""));
        EXPECT_NE(page.find(c.sentence), std::string::npos) << c.sentence << "\n" << page;
        // A bleed alone draws the diagram but must not bring in the sentence about the safe area,
        // which needs type indents.
        EXPECT_EQ(page.find("inset from the document edge"), std::string::npos);
        EXPECT_NE(page.find("<svg"), std::string::npos);
        EXPECT_NE(page.find(">Bleed</text>"), std::string::npos);
    }
    // Type indents add the safe-area sentence and rectangle.
    auto message = parse(R"({"identifier":"d","width":500,"depth":700,"bleed":[9,9,9,9],
                              "typeIndent":[20,20,20,20]})");
    // Indents of 20 pt lie further in than the bleed of 9 pt, so the safe area is a rectangle
    // inside the trimmed page.
    const std::string page = str(destinationHtml(BDestination(reader, message), reader, ""));
    EXPECT_NE(page.find("<p>Any text or important artwork should be inset"), std::string::npos);
    EXPECT_NE(page.find(">Safe Area</text>"), std::string::npos);
    EXPECT_NE(page.find("stroke=\"#777\" stroke-width=\"1\" fill=\"#BBB\"/>"), std::string::npos);
    const ParsedPage parsed = readWithPython(page); // the drawing inline reads as SVG elements
    expectOwnMarkup(parsed);
    for (const char* tag : {"svg", "rect", "path", "text", "g"})
        EXPECT_TRUE(parsed.tags.count(tag)) << tag;
    EXPECT_TRUE(parsed.hasText("Safe Area"));
}

namespace {

struct SvgRect {
    double x, y, width, height;
};

// The rectangles of an SVG in order.
std::vector<SvgRect> rectangles(const std::string& svg) {
    // The delimiter "re" is needed because the pattern itself contains )" and would end a plain
    // raw string. The four attributes must follow <rect in exactly this order, or the rectangle is
    // not found.
    static const std::regex rect(
        R"re(<rect x="([^"]*)" y="([^"]*)" width="([^"]*)" height="([^"]*)")re");
    // Kept in drawing order, on which the tests rely: the page first, then the trimmed page, then
    // the safe area if there is one.
    std::vector<SvgRect> out;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
         ++it)
        out.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

// Wraps the output parameter of sizeDiagramSvg() so that a test can use the drawing as a value.
std::string diagram(const tsu::Rect2D& page, const tsu::Rect2D& bleed, const tsu::Rect2D& safe) {
    ustring out;
    sizeDiagramSvg(out, page, bleed, safe);
    return str(out);
}

} // namespace

TEST_F(InfoPagesTest, DiagramSizeFollowsTheLongerSide) {
    // The longer side is drawn 250 pixels long: 400 x 200 is scaled by 250 / 400 = 0.625 to 250 x
    // 125, starting at (5, 5). The whole drawing is 150 pixels wider and 120 higher than the page,
    // here 400 x 245.
    const struct {
        double width, depth;
        const char* svg;
        SvgRect page;
    } cases[] = {
        {400, 200, "width=\"400\" height=\"245\">", {5, 5, 250, 125}},
        {200, 400, "width=\"275\" height=\"370\">", {5, 5, 125, 250}},
    };
    for (const auto& c : cases) {
        // The inset of 40 pt becomes 25 pixels, more than the minimum of 18, so nothing is widened
        // here. The unset safe area leaves two rectangles.
        const std::string svg =
            diagram(tsu::Rect2D(0, 0, c.width, c.depth),
                    tsu::Rect2D(40, 40, c.width - 80, c.depth - 80), tsu::Rect2D::unset());
        EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ", 0), 0u);
        EXPECT_NE(svg.find(c.svg), std::string::npos) << svg;
        const auto rects = rectangles(svg);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_DOUBLE_EQ(rects[0].x, c.page.x);
        EXPECT_DOUBLE_EQ(rects[0].y, c.page.y);
        EXPECT_DOUBLE_EQ(rects[0].width, c.page.width);
        EXPECT_DOUBLE_EQ(rects[0].height, c.page.height);
    }
}

TEST_F(InfoPagesTest, NarrowLowerBandIsWidenedToEighteenPixels) {
    // 3 mm of bleed on a 400 x 200 point page is about 5 pixels: the trimmed
    // page is drawn inset so that the lower band is 18 pixels.
    const double b = mm(3);
    // At 0.625 pixels a point, 3 mm (8.5 pt) is 5.3 pixels and 5 mm (14.2 pt) is 8.9, so both
    // bands are too narrow and must be widened.
    const std::string svg =
        diagram(tsu::Rect2D(0, 0, 400, 200), tsu::Rect2D(b, b, 400 - 2 * b, 200 - 2 * b),
                tsu::Rect2D(mm(5), mm(5), 400 - 2 * mm(5), 200 - 2 * mm(5)));
    const auto rects = rectangles(svg);
    ASSERT_EQ(rects.size(), 3u);
    const SvgRect &page = rects[0], &trim = rects[1], &safe = rects[2];
    // The coordinates were read back from text, so a small tolerance is allowed for rounded
    // digits.
    EXPECT_NEAR(page.y + page.height - (trim.y + trim.height), 18, 1e-3);
    EXPECT_NEAR(trim.x - page.x, 18, 1e-3); // the same inset on every side
    EXPECT_NEAR(page.x + page.width - (trim.x + trim.width), 18, 1e-3);
    // The safe area keeps 18 pixels from the trimmed page too, which puts its lower edge 36 pixels
    // above that of the page.
    EXPECT_NEAR(trim.y + trim.height - (safe.y + safe.height), 18, 1e-3);
    // The arrows still carry the real distances.
    EXPECT_NE(svg.find(">3mm</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">5mm</text>"), std::string::npos) << svg;
}

TEST_F(InfoPagesTest, RsvgConvertDrawsThePageAtItsPlace) {
    auto message = parse(R"({"identifier":"d","width":400,"depth":200,"bleed":[9,9,9,9]})");
    const std::string page = str(destinationHtml(BDestination(reader, message), reader, ""));
    // Both positions are checked before substr() uses them; the 6 added there is the length of
    // "</svg>".
    const std::size_t start = page.find("<svg"), end = page.find("</svg>");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string folder = makeScratch("page-svg");
    std::ofstream(folder + "/d.svg", std::ios::binary) << page.substr(start, end + 6 - start);
    ASSERT_EQ(std::system(("rsvg-convert -o " + folder + "/d.png " + folder + "/d.svg").c_str()),
              0);
    const QImage image(QString::fromStdString(folder + "/d.png"));
    std::error_code ignored;
    // Removed before the image is checked, so an unreadable picture does not leave the folder
    // behind.
    std::filesystem::remove_all(folder, ignored);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 245));
    // Black that covers half a pixel has an alpha of about 128 and still counts as dark, while the
    // light grey fills fail the lightness test.
    const auto dark = [&image](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 64 && c.lightness() < 128;
    };
    // The page's black border: one pixel wide lines through x = 5 and 255,
    // y = 5 and 130 (a 1-pixel stroke on a whole coordinate covers the
    // pixels either side of it).
    std::vector<int> across, down;
    // Row 67 runs through the middle of the page, which spans y = 5 to 130. The scan ends just
    // past the right border at 255, so anything drawn further right is not taken for the border.
    for (int x = 0; x < 262; ++x)
        if (dark(x, 67))
            across.push_back(x);
    // The same downwards at x = 30, ending just past the lower border at 130.
    for (int y = 0; y < 135; ++y)
        if (dark(30, y))
            down.push_back(y);
    ASSERT_FALSE(across.empty());
    ASSERT_FALSE(down.empty());
    // Either of the two pixels beside the line may come first, depending on how the renderer
    // spreads the stroke. Dark pixels between the borders do not matter, as only the first and the
    // last are compared.
    EXPECT_GE(across.front(), 4);
    EXPECT_LE(across.front(), 5);
    EXPECT_GE(across.back(), 254);
    EXPECT_LE(across.back(), 255);
    EXPECT_GE(down.front(), 4);
    EXPECT_LE(down.front(), 5);
    EXPECT_GE(down.back(), 129);
    EXPECT_LE(down.back(), 130);
    // Inside the trimmed page the bleed fill (#DDD); outside the drawing nothing.
    EXPECT_EQ(image.pixelColor(60, 67).rgb(), QColor(0xDD, 0xDD, 0xDD).rgb());
    // x = 2 lies left of the page's border at 5, where the drawing must leave the background
    // transparent.
    EXPECT_EQ(image.pixelColor(2, 67).alpha(), 0);
}

TEST_F(InfoPagesTest, ViewNeverNavigates) {
    std::vector<QUrl> opened;
    // The opener records addresses in a local vector, so it has to be taken out again before the
    // test returns.
    setInfoLinkOpener([&opened](const QUrl& url) { opened.push_back(url); });
    // accepted means that the view loads the address itself, opens that it goes to the opener. The
    // view loads only its own data: page and about:blank, unclicked and in the main frame. A click
    // is not accepted in any case here: http, https and mailto go to the opener, while javascript
    // and file go nowhere.
    const struct {
        const char* url;
        bool clicked, mainFrame, accepted, opens;
    } cases[] = {
        {"data:text/html;charset=UTF-8,%3Cp%3E", false, true, true, false},
        {"about:blank", false, true, true, false},
        {"data:text/html,x", false, false, false, false}, // a frame
        {"http://hostile.example/", false, true, false, false},
        {"file:///etc/passwd", false, true, false, false},
        {"http://hostile.example/", true, true, false, true},
        {"https://hostile.example/", true, true, false, true},
        {"mailto:ads@harbour.example", true, true, false, true},
        {"javascript:alert(1)", true, true, false, false},
        {"file:///etc/passwd", true, true, false, false},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the size below counts this call alone.
        opened.clear();
        EXPECT_EQ(acceptInfoPageNavigation(QUrl(c.url), c.clicked, c.mainFrame), c.accepted)
            << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    }
    setInfoLinkOpener(nullptr);
}
