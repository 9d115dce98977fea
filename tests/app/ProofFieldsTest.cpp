// What the document tells its window and reports: proof-page fields, the
// label runs of a layout export, destination summaries and list, and the
// layout size check against the ticket.
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "app/PluginData.h"
#include "app/ProofFields.h"
#include "app/TSDocument.h"
#include "ticketHandling/UserFields.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/string/StringTable.h"
#include "utils/time/UDateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace proof_fields_test {

namespace {

using umessage_details::type_double;
using umessage_details::type_message;
using umessage_details::type_string;

// Builds one label range: count pages whose labels begin at start in the given style. It has no
// page position of its own; where it lies in the document follows from the counts of the ranges
// before it.
BPageRange labelRange(int style, int start, int count, const char* prefix = "") {
    BPageRange range(style, start, count);
    range.prefix = ustring(prefix);
    return range;
}

// Builds one export range of count pages beginning at document page first, so exported(3, 4) means
// pages 3 to 6. The decimal style given here does not show up in the runs: over roman labels this
// range yields lowerRoman.
BPageRange exported(int first, int count) {
    BPageRange range(kLabelDecimal, 0, count);
    range.first = first;
    return range;
}

// Flattens the runs into one line, so that a single comparison covers their number, order and
// content. A run reads prefix, style, first label number, plus sign, page count, as in "P-decimal0
// 7+2"; no runs give an empty string.
std::string runsText(const std::vector<PageLabelRun>& runs) {
    std::string text;
    for (const PageLabelRun& run : runs)
        text += (text.empty() ? "" : " | ") + run.prefix.str() + run.style.str() + " " +
                std::to_string(run.startPage) + "+" + std::to_string(run.pageCount);
    return text;
}

TEST(PageLabelRuns, ExportedRangesOverLabelRanges) {
    struct Case {
        const char* name;
        std::vector<BPageRange> labels;
        std::vector<BPageRange> exports;
        std::string expected;
    };
    // To follow a case, lay the label ranges end to end from page 1. In the first, roman covers
    // pages 1 to 4 and decimal pages 5 to 14, so exporting pages 3 to 6 takes roman 3 and 4, then
    // decimal 1 and 2. In the second, the zero and negative counts take up no pages, so the range
    // starting at 7 begins on page 3. Runs follow the order of the exports, not of the pages.
    const Case cases[] = {
        {"pages 3 to 6 over roman then decimal",
         {labelRange('r', 1, 4), labelRange('N', 1, 10)},
         {exported(3, 4)},
         "lowerRoman 3+2 | decimal 1+2"},
        {"ranges without pages hold none",
         {labelRange('A', 1, 2), labelRange('R', 5, 0), labelRange('a', 9, -3),
          labelRange('1', 7, 5, "P-")},
         {exported(2, 3)},
         "upperLetters 2+1 | P-decimal0 7+2"},
        {"the labels end inside the export",
         {labelRange('2', 1, 2)},
         {exported(2, 5)},
         "decimal00 2+1"},
        {"pages beyond the labels", {labelRange('3', 1, 2)}, {exported(3, 2)}, ""},
        {"no pages asked for", {labelRange('N', 1, 9)}, {exported(1, 0), exported(0, 2)}, ""},
        {"several exports in order",
         {labelRange('N', 10, 5)},
         {exported(5, 1), exported(1, 2)},
         "decimal 14+1 | decimal 10+2"},
        // Sums of page counts beyond 32 bits: the second range starts after
        // page INT_MAX, and its first page keeps the range's start.
        {"page sums in 64 bits",
         {labelRange('N', 1, INT_MAX), labelRange('R', 1, INT_MAX)},
         {exported(INT_MAX - 1, 4)},
         "decimal " + std::to_string(INT_MAX - 1) + "+2 | upperRoman 1+2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BPageRangeList labels;
        labels.ranges = c.labels;
        BPageRangeAbsoluteList pages;
        pages.ranges = c.exports;
        EXPECT_EQ(runsText(pageLabelRuns(labels, pages)), c.expected);
    }
}

TEST(PageLabelRuns, StyleNames) {
    // The style code is the character itself. A code outside the known set, such as '+' or 0,
    // falls back to decimal, so callers get a usable name for these too.
    const std::pair<int, const char*> cases[] = {
        {'1', "decimal0"},   {'2', "decimal00"},    {'3', "decimal000"}, {'A', "upperLetters"},
        {'R', "upperRoman"}, {'a', "lowerLetters"}, {'r', "lowerRoman"}, {'N', "decimal"},
        {'+', "decimal"},    {0, "decimal"},
    };
    for (const auto& [style, name] : cases)
        EXPECT_STREQ(pageLabelStyleName(style), name) << style;
}

TEST(ProofFields, UserFieldTexts) {
    // A fixed current day keeps the relative wording the same whenever the test runs: 2024-05-31
    // is the day before it, 2024-06-03 two days after.
    UDateTime now(UDateTime::kLocal);
    now.set_date(2024, 6, 1);
    // Expected texts come from the same formatter and the same current day, so the cases check
    // parsing and joining, not the wording. The check inside is an EXPECT because gtest's ASSERT
    // returns without a value and does not compile in a lambda that returns a string.
    const auto shown = [&](const char* iso) {
        UDateTime date(UDateTime::kLocal);
        EXPECT_TRUE(date.parse_iso8601(ustring(iso)));
        return date.relative_day_text(UDateTime::kShortDate, now).str();
    };
    struct Case {
        const char* format;
        const char* value;
        std::string expected;
    };
    // With the star format, entries of the comma-separated list are read one by one, unreadable
    // ones drop out and the rest are joined again, so "never" leaves no gap between the two dates.
    // A date not in ISO form gives an empty text, not the raw value, while format S passes even a
    // date through as written.
    const Case cases[] = {
        {"\\DATE", "2024-05-31", shown("2024-05-31")},
        {"\\DATE", "31.05.2024", ""},
        {"\\DATE*", "2024-05-31, never,2024-06-03",
         shown("2024-05-31") + ", " + shown("2024-06-03")},
        {"\\DATE*", "never", ""},
        {"S", "2024-05-31", "2024-05-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.value);
        const umessage field =
            makeUserField(ustring(c.format), ustring(), ustring("Title"), ustring(c.value), false);
        EXPECT_EQ(userFieldProofText(field, now).str(), c.expected);
    }
}

TEST(LayoutSize, ToleranceOfTwoHundredthsOfAPoint) {
    struct Case {
        const char* name;
        double w, h, bleedH, bleedV;
        bool selection;
        bool matches;
    };
    // Trim 200 x 100, bleed box 210 x 110 (5 points each side).
    const tsu::Rect2D trim(-100, -50, 200, 100);
    const tsu::Rect2D bleed(-105, -55, 210, 110);
    // A page export has to match both boxes, a selection export the bleed box alone, which is why
    // the trim size fails as a selection. Bleed counts on both sides: 100 + 2 * 5.0105 = 110.021
    // against 110 is 0.021 off. At the limit, 200.02 - 200 need not be exactly 0.02 in binary
    // floating point, so changing how the difference is computed can flip these cases.
    const Case cases[] = {
        {"trim size", 200, 100, 5, 5, false, true},
        {"0.02 off", 200.02, 100, 5, 5, false, true},
        {"0.021 off", 200.021, 100, 5, 5, false, false},
        {"bleed 0.021 off", 200, 100, 5, 5.0105, false, false},
        {"selection includes the bleed", 210, 110, 5, 5, true, true},
        {"selection 0.02 off", 210, 109.98, 5, 5, true, true},
        {"selection 0.021 off", 210, 109.979, 5, 5, true, false},
        {"trim size given as a selection", 200, 100, 5, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginData layout;
        layout.width = c.w;
        layout.height = c.h;
        layout.bleedH = c.bleedH;
        layout.bleedV = c.bleedV;
        layout.isSelectionBasedExport = c.selection;
        EXPECT_EQ(layoutSizeMatches(trim, bleed, layout), c.matches);
    }
    // With a trim width of 0 there is nothing to compare against, so the layout passes although 7
    // fits neither box.
    PluginData anything;
    anything.width = 7;
    EXPECT_TRUE(layoutSizeMatches(tsu::Rect2D(0, 0, 0, 100), bleed, anything)); // no trim width
}

// ---- the document ---------------------------------------------------------------------

std::shared_ptr<umessage> destination(const char* publisher, const char* publication,
                                      const char* section, const char* size, const char* style) {
    auto d = std::make_shared<umessage>();
    // Puts two values under one key, first the code and then the name; the tests below expect the
    // name to be shown. A null name leaves the key out, while an empty string is stored as an
    // empty name, and the cases use both.
    const auto pair = [&](const char* key, const char* name) {
        if (name == nullptr)
            return;
        d->append<ustring>(key, type_string, ustring("code"), true);
        d->append<ustring>(key, type_string, ustring(name), true);
    };
    pair("publisher", publisher);
    pair("publication", publication);
    pair("section", section);
    if (size != nullptr)
        d->add_string("namedSize", ustring(size));
    if (style != nullptr)
        d->add_string("style", ustring(style));
    return d;
}

// Keeps the destinations in the order given, which matters where the first match wins. The fixed
// operator and local values come back in later tests as the operator field and the settings name.
WTicketT ticketOf(const std::vector<std::shared_ptr<umessage>>& destinations) {
    auto message = std::make_shared<umessage>();
    message->add_string("operator", ustring("op"));
    message->add_string("local", ustring("Magazine"));
    for (const auto& d : destinations)
        message->append<umessage>("destinations", type_message, d, true);
    return WTicketT(message);
}

// gtest builds a fresh fixture for each test, so a ticket or profile set in one does not reach the
// next. The world and the view scope are members: they exist before SetUp creates the document and
// go away only after TearDown has deleted it.
class DocumentFacts : public ::testing::Test {
  protected:
    void SetUp() override { document = new TSDocument(nullptr); }
    void TearDown() override { delete document; }

    apptest::AppWorld world;
    apptest::DocumentViewScope views;
    TSDocument* document = nullptr;
};

TEST_F(DocumentFacts, Summaries) {
    // The placeholders are looked up in the string table instead of being spelled out, so the
    // expectations follow whatever translation is loaded.
    const ustring none = ustring_load(ustring("No destinations"), ustring("PDFInspector"));
    const ustring many = ustring_load(ustring("Multiple destinations"), ustring("PDFInspector"));
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<umessage>> destinations;
        ustring publisher, publication, section, size;
    };
    // The size depends on the section: with an empty section name it reads as no destinations even
    // though Half is set, but with a section and no size it is an empty string.
    const Case cases[] = {
        {"no destinations", {}, none, none, none, none},
        {"two destinations",
         {destination("A", "B", "C", "D", nullptr), destination("E", "F", "G", "H", nullptr)},
         many,
         many,
         many,
         many},
        {"one", {destination("A", "B", "C", "Half", nullptr)}, "A", "B", "C", "Half"},
        {"one without a section name names no size",
         {destination("A", "B", "", "Half", nullptr)},
         "A",
         "B",
         none,
         none},
        {"one without a size",
         {destination("A", nullptr, "C", nullptr, nullptr)},
         "A",
         none,
         "C",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One document serves all the cases, so the summaries have to follow the ticket set last
        // and must not keep an earlier answer.
        document->ticket = ticketOf(c.destinations);
        EXPECT_EQ(document->publisherSummary(), c.publisher);
        EXPECT_EQ(document->publicationSummary(), c.publication);
        EXPECT_EQ(document->sectionSummary(), c.section);
        EXPECT_EQ(document->sizeSummary(), c.size);
        EXPECT_EQ(document->proofData(ustring("typeid_namedSize")), c.size);
    }
}

TEST_F(DocumentFacts, ProfileDestinations) {
    EXPECT_FALSE(document->allDestinationsMono()); // no profile
    EXPECT_EQ(document->checkSettingsName().str(), "");

    // The document's own ticket is not set in this test: the style check, the settings name and
    // the list all draw on the effective profile.
    const WTicketT mono = ticketOf({destination("A", "B", "C", nullptr, "mono"),
                                    destination("D%1", "E", nullptr, nullptr, "mono")});
    document->effectiveProfile = WEffectiveProfileT(mono.message());
    EXPECT_TRUE(document->allDestinationsMono());
    EXPECT_EQ(document->checkSettingsName().str(), "Magazine");
    std::vector<ustring> list;
    // An entry joins publisher, publication and section with commas. A missing section still
    // leaves its separator, hence the trailing comma and space in the second one.
    document->destinationList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].str(), "A, B, C");
    EXPECT_EQ(list[1].str(), "D%1, E, "); // a name is never taken as a placeholder

    // One destination without a style is enough to turn the answer to false.
    document->effectiveProfile =
        WEffectiveProfileT(ticketOf({destination("A", "B", "C", nullptr, "mono"),
                                     destination("D", "E", "F", nullptr, nullptr)})
                               .message());
    EXPECT_FALSE(document->allDestinationsMono());
    // An empty list must give false too, although a loop that merely looks for a destination that
    // is not mono would find none and say true.
    document->effectiveProfile = WEffectiveProfileT(ticketOf({}).message());
    EXPECT_FALSE(document->allDestinationsMono());
}

TEST_F(DocumentFacts, ProofFieldsByName) {
    auto first = destination("Pub", "Mag", "Sport", "Half", "mono");
    auto second = destination("Pub", "Mag", "News", "Full", "mono");
    // Only the second destination gets the field, so the lookup has to go on past the first.
    setUserField(*second, ustring("x"),
                 std::make_shared<umessage>(
                     makeUserField(ustring("S"), ustring(), ustring(), ustring("from 2"), false)));
    document->ticket = ticketOf({first, second});
    // Name and size come from different files: ad.pdf loses its extension for the name, and the
    // five bytes written to media.pdf give the size.
    document->inputFile = UFileSpecCore(world.scratch.file("ad.pdf").c_str());
    auto page = std::make_shared<umessage>();
    // The third number is negative, yet the width field below must show 72 without the sign.
    for (double v : {0.0, 0.0, -72.0, 144.0})
        page->append<double>("trimBox", type_double, v, true);
    document->checkReport.append<umessage>("pages", type_message, page, true);
    document->mediaFile = UFileSpecCore(world.scratch.write("media.pdf", "12345").c_str());
    TSPreferences::instance().setValue(ustring("UserUnits"), ustring("pt"));

    struct Case {
        const char* field;
        std::string expected;
    };
    // The prefix picks the kind of answer: typeid_ asks for the value, label_ for the caption, and
    // a name with neither gives an empty text. The style value goes through the styleNames table
    // before it is shown.
    const Case cases[] = {
        {"typeid_x", "from 2"}, // the first destination that has the field
        {"typeid_y", ""},       // no destination has it
        {"label_scaling", "##"},
        {"scaling", ""}, // neither prefix
        {"typeid_operator", "op"},
        {"typeid_filename", "ad"},
        {"typeid_filesize", "5"},
        {"typeid_width", UUnitsLocalised(ustring("pt")).to_text(72).str()},
        {"typeid_height", UUnitsLocalised(ustring("pt")).to_text(144).str()},
        {"typeid_style", ustring_load(ustring("mono"), ustring("styleNames")).str()},
        {"label_publisher", ustring_load(ustring("publisher"), ustring("metadata")).str()},
        {"label_nosuchelement", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(document->proofData(ustring(c.field)).str(), c.expected);
    }
    // Despite its prefix, this label answers with a version number, so the literal has to change
    // along with that number.
    EXPECT_EQ(document->proofData(ustring("label_version")).str(), "5.7.0.770");

    // The width was read from the report's page. Without pages the field must be empty, not a
    // formatted zero.
    document->checkReport.erase("pages");
    EXPECT_EQ(document->proofData(ustring("typeid_width")).str(), "");
}

// The ticket's own boxes against the layout page: a ticket without sizes
// matches even a document without plug-in data.
TEST_F(DocumentFacts, LayoutPageAgainstTheTicket) {
    EXPECT_TRUE(document->layoutSizeMatchesTicket(ticketOf({})));
    auto sized = destination("A", "B", "C", nullptr, nullptr);
    sized->append<double>("width", type_double, 200.0);
    sized->append<double>("depth", type_double, 100.0);
    const WTicketT ticket = ticketOf({sized});
    // The box is read back from the ticket instead of being assumed to be 200 x 100, so the test
    // does not rely on how the ticket turns width and depth into a box.
    const tsu::Rect2D trim = ticket.getTrimBox();
    ASSERT_GT(trim.width, 0);
    EXPECT_FALSE(document->layoutSizeMatchesTicket(ticket)); // an empty page
    auto plugin = std::make_shared<PluginData>();
    plugin->width = trim.width + 0.02;
    plugin->height = trim.height;
    // The bleed is given per side, so half of the difference between the two boxes goes to each.
    plugin->bleedH = (ticket.getBleedBox().width - trim.width) / 2;
    plugin->bleedV = (ticket.getBleedBox().height - trim.height) / 2;
    document->setPluginData(plugin, "s");
    EXPECT_TRUE(document->layoutSizeMatchesTicket(ticket));
    // Changed through the test's own pointer with no second setPluginData call: the expected
    // mismatch relies on the document sharing this object.
    plugin->width = trim.width + 0.021;
    EXPECT_FALSE(document->layoutSizeMatchesTicket(ticket));
}

TEST_F(DocumentFacts, PageLabelsOnlyForLayoutDocuments) {
    umessage report;
    report.add_string("pageLabels", ustring("old"));
    document->pageLabels(report); // no plug-in data: untouched
    EXPECT_EQ(report.string_value("pageLabels").str(), "old");

    auto plugin = std::make_shared<PluginData>();
    plugin->pageLabelRanges.ranges = {labelRange('r', 1, 4), labelRange('N', 1, 10, "S")};
    plugin->exportRanges.ranges = {exported(3, 4)};
    document->setPluginData(plugin, "s");
    document->pageLabels(report);
    uint64_t count = 0;
    ASSERT_TRUE(report.value_count("pageLabels", count));
    // Two, not three: the runs replace the old string instead of joining it. Pages 3 and 4 fall to
    // the roman range, pages 5 and 6 to the S range, whose numbering begins at 1.
    ASSERT_EQ(count, 2u);
    const umessage second = report.message_at("pageLabels", 1);
    EXPECT_EQ(second.int_value("startPage"), 1);
    EXPECT_EQ(second.int_value("pageCount"), 2);
    EXPECT_EQ(second.string_value("prefix").str(), "S");
    EXPECT_EQ(second.string_value("style").str(), "decimal");
    EXPECT_EQ(report.message_at("pageLabels", 0).string_value("style").str(), "lowerRoman");
}

} // namespace

} // namespace proof_fields_test
