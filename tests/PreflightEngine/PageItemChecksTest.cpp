// The page-item walk's own tests of an item: lines, flatness, transfer and
// screen, transparency, rich black and the overprint mode (not in mono
// jobs), the text run's undefined glyphs and Courier, points on a path,
// rendering intents and OPI, objects off their page, and the images of
// each page; items of no page of the document.
#include "PageItemRun.h"

#include <gtest/gtest.h>

#include <functional>

using pageitems::ItemRun;

namespace {

// One row of the table. checks is the profile's JSON, mono and pages go to the ItemRun
// constructor, and build adds items to a fresh run before it is walked. findings is compared whole
// and in order with ItemRun::Findings(), so an empty list asserts that none of the keys in
// WalkKeys() was recorded.
struct WalkCase {
    const char* name;
    std::string checks;
    bool mono;
    int32_t pages;
    std::function<void(ItemRun&)> build;
    std::vector<std::string> findings;
};

// The number of items a record points at.
size_t Attachments(const ProblemRecord& inRecord) {
    return inRecord.objects().size();
}

// A vector stroked in K100 of its own, without fill.
BPageItem& Stroke(ItemRun& r, double inWidth) {
    // The colour record is made by this call, so a fill shares it only where a case copies the
    // pointer. The run's item list keeps the item alive, so the returned reference can still be
    // changed by the case.
    BPageItem& item = r.Add();
    item.strokeColour = r.Cmyk(0, 0, 0, 100);
    item.lineWidth = inWidth;
    return item;
}

} // namespace

TEST(PageItemChecks, EachItemRecordsTheKeysOfItsFacts) {
    // The solid and screened limits differ, so the number in a finding tells which of them was
    // applied. A width of 0.4 lies above the solid 0.3 and below the screened 0.5, so the screened
    // case passes only if the tint picks the right key.
    const std::string lines = R"({"Hairline":{"sev":"warn"},
        "SolidLineTooSmall":{"sev":"warn","warn":0.3},
        "ScreenedLineTooSmall":{"sev":"warn","warn":0.5}})";
    // A gap is left between the limits: 0.5 is under the lower limit of 1 and 150 is over the
    // upper limit of 100, so neither value can set off both keys.
    const std::string flat = R"({"MinFlatness":{"sev":"warn","warn":1},
        "MaxFlatness":{"sev":"warn","warn":100}})";
    // Text and vector have limits of their own, 95 and 90, so the same ink shows which one was
    // used. K100 by itself is above both numbers and must still give nothing: it takes another ink
    // beside the black, such as C60.
    const std::string black = R"({"MaxBlackOnText":{"sev":"warn","warn":95},
        "MaxBlackOnVector":{"sev":"fault","fault":90},
        "OverprintModeSetToOne":{"sev":"warn"},"OverprintModeSetToZero":{"sev":"warn"}})";
    const std::vector<WalkCase> cases = {
        {"0.2 pt stroke in a solid colour of its own",
         lines,
         false,
         1,
         [](ItemRun& r) { Stroke(r, 0.2); },
         {"Hairline", "SolidLineTooSmall: 0.3"}},
        {"a line of exactly 0.25 pt is no hairline",
         lines,
         false,
         1,
         [](ItemRun& r) { Stroke(r, 0.25); },
         {"SolidLineTooSmall: 0.3"}},
        {"a screened stroke selects the screened key",
         lines,
         false,
         1,
         [](ItemRun& r) { Stroke(r, 0.4).strokeColour = r.Cmyk(0, 0, 0, 40); },
         {"ScreenedLineTooSmall: 0.5"}},
        {"fill and stroke of one colour record are not line-tested",
         lines,
         false,
         1,
         [](ItemRun& r) {
             // A width of 0.1 would set off both Hairline and the solid limit, so the empty result
             // shows that the line test was left out and not that the line passed it.
             BPageItem& item = Stroke(r, 0.1);
             // Copying the pointer makes fill and stroke the same record. Equal ink values are not
             // enough: the next case fills with a second K100 record and is reported.
             item.fillColour = item.strokeColour;
         },
         {}},
        {"a fill in another record than the stroke is line-tested",
         lines,
         false,
         1,
         [](ItemRun& r) { Stroke(r, 0.1).fillColour = r.Cmyk(0, 0, 0, 100); },
         {"Hairline", "SolidLineTooSmall: 0.3"}},
        {"flatness 0 is not set and not classified",
         flat,
         false,
         1,
         [](ItemRun& r) { r.Add().flatness = 0; },
         {}},
        {"flatness 150 crosses the upper limit",
         flat,
         false,
         1,
         [](ItemRun& r) { r.Add().flatness = 150; },
         {"MaxFlatness: 100"}},
        {"flatness 0.5 crosses the lower limit",
         flat,
         false,
         1,
         [](ItemRun& r) { r.Add().flatness = 0.5; },
         {"MinFlatness: 1"}},
        {"custom transfer and screen",
         R"({"CustomTransfer":{"sev":"warn"},
             "CustomScreen":{"sev":"warn"}})",
         false,
         1,
         [](ItemRun& r) {
             BPageItem& item = r.Add();
             // Both facts sit on one item, which must then give two findings, the transfer before
             // the screen.
             item.customTransfer = item.customHalftone = true;
         },
         {"CustomTransfer", "CustomScreen"}},
        {"K100 C60 text crosses the black limit of text",
         black,
         false,
         1,
         [](ItemRun& r) { r.Text(r.Cmyk(60, 0, 0, 100)); },
         {"MaxBlackOnText: 95"}},
        {"K100 C60 vector crosses the black limit of vectors",
         black,
         false,
         1,
         [](ItemRun& r) { r.Add().fillColour = r.Cmyk(60, 0, 0, 100); },
         {"MaxBlackOnVector: 90"}},
        {"K100 alone is no rich black",
         black,
         false,
         1,
         [](ItemRun& r) { r.Text(r.Cmyk(0, 0, 0, 100)); },
         {}},
        {"a mono job judges neither rich black nor the overprint mode",
         black,
         true,
         1,
         [](ItemRun& r) {
             // This is the colour that crosses the text limit of 95 in a job that is not mono, so
             // only the mono setting can keep MaxBlackOnText away.
             BTextRunItem& text = r.Text(r.Cmyk(60, 0, 0, 100));
             text.fillOverprint = true;
             text.overprintMode = 1;
         },
         {}},
        {"overprint mode 1 on every overprinting item",
         black,
         false,
         1,
         [](ItemRun& r) {
             // Two items with the same fact are expected to give one finding, since the walk
             // gathers them in a single record for the key.
             for (int i = 0; i < 2; ++i) {
                 BPageItem& item = r.Add();
                 item.strokeOverprint = true;
                 item.overprintMode = 1;
             }
             // The mode is left at its default, which the walk is expected to report as
             // OverprintModeSetToZero because the item does overprint.
             r.Add().fillOverprint = true;
             r.Add().overprintMode = 1; // no overprint: no mode
         },
         {"OverprintModeSetToOne", "OverprintModeSetToZero"}},
        {"Courier, not Courier-Bold; undefined glyphs",
         R"({"CourierUsed":{"sev":"warn"},"TextUseUndefinedGlyph":{"sev":"warn"}})",
         false,
         1,
         [](ItemRun& r) {
             r.Text(nullptr).font = r.Font("Courier-Bold");
             r.Text(nullptr).font = r.Font("Courier");
             // Only this run has the flag that stands behind TextUseUndefinedGlyph; the two above
             // differ just in their font names.
             r.Text(nullptr).outlineFailure = true;
         },
         {"CourierUsed", "TextUseUndefinedGlyph"}},
        {"points on a path",
         R"({"TooManyPointsOnPath":{"sev":"warn","warn":1000}})",
         false,
         1,
         [](ItemRun& r) {
             // A count equal to the limit of 1000 is allowed. Only the path of 1500 is reported,
             // with the limit first and the count after it.
             r.Add().pointCount = 1000;
             r.Add().pointCount = 1500;
         },
         {"TooManyPointsOnPath: 1000, 1500"}},
        {"rendering intents and OPI once",
         R"({"RenderingIntentPresent":{"sev":"warn"},"OPIDetected":{"sev":"warn"}})",
         false,
         1,
         [](ItemRun& r) {
             // OPI is a fact of the document's state and not of an item, so it is set here by hand
             // and expected once, however many items are walked.
             r.run.state.opiDetected = true;
             r.Add().renderingIntent = 1;
             r.Add();
         },
         {"OPIDetected", "RenderingIntentPresent"}},
        {"objects off several pages are recorded once",
         R"({"ObjectsOffPage":{"sev":"warn"}})",
         false,
         3,
         [](ItemRun& r) {
             // The box runs from 550 to 650 on a page 595 wide. Together with the item on page 2
             // this makes two pages with an offender but one record.
             r.Add(0, 550, 100); // past the right edge
             r.Add(1, 100, 100); // inside
             // This box runs from -10 to 90, so a part outside is enough even though most of it
             // lies on the page.
             r.Add(2, -10, 100); // past the left edge
             // 495 + 100 = 595 and 822 + 20 = 842, exactly the media box's corner, so touching the
             // edge must not count as crossing it.
             r.Add(0, 495, 822); // on the top right corner: inside
         },
         {"ObjectsOffPage"}},
        {"an item on a shared edge is inside",
         R"({"ObjectsOffPage":{"sev":"warn"}})",
         false,
         1,
         [](ItemRun& r) { r.Add(0, 0, 0); },
         {}},
        {"images per page, counted on their own page",
         R"({"TooManyImages":{"sev":"warn","warn":1}})",
         false,
         4,
         [](ItemRun& r) {
             // With a limit of 1, the single image of page 0 is allowed. Pages 2 and 3 hold two
             // and three images and get a record each, with the count first and the limit second,
             // the reverse of the order for points on a path.
             r.Image(0);
             r.Image(2);
             r.Image(2);
             r.Image(3);
             r.Image(3);
             r.Image(3);
         },
         {"TooManyImages: 2, 1", "TooManyImages: 3, 1"}},
        {"items of no page of the document count on no page",
         R"({"TooManyImages":{"sev":"warn","warn":0},"ObjectsOffPage":{"sev":"warn"}})",
         false,
         1,
         [](ItemRun& r) {
             // The document has page 0 only and the image limit is 0, so a single image credited
             // to a real page would show up as a finding. The indexes lie both below the first
             // page and past the last one.
             r.Image(-1);
             r.Image(-2);
             r.Image(5).SetMatrix(nullptr);
             r.Add(0, 100, 100);   // inside page 0
             r.Add(9, -500, -500); // no media box, not page 0's: not judged
         },
         {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a run of its own, so items, colours and findings can't leak from one row
        // into the next.
        ItemRun r(c.checks, c.mono, c.pages);
        // The items must be in place before Walk(), which goes over the list as it stands at that
        // moment.
        c.build(r);
        r.Walk();
        EXPECT_EQ(r.Findings(), c.findings);
    }
}

// The table compares keys and arguments only and can't show how many items stand behind a finding.
// This test looks into the record itself: three overprinting items must give one record with three
// objects.
TEST(PageItemChecks, OverprintModeRecordPointsAtEveryItem) {
    ItemRun r(R"({"OverprintModeSetToOne":{"sev":"warn"}})");
    for (int i = 0; i < 3; ++i) {
        BPageItem& item = r.Add();
        item.fillOverprint = true;
        item.overprintMode = 1;
    }
    r.Walk();
    // The assertion must be fatal, since the next line reads element 0.
    ASSERT_EQ(r.run.Of("OverprintModeSetToOne").size(), 1u);
    EXPECT_EQ(Attachments(*r.run.Of("OverprintModeSetToOne")[0]), 3u);
}

// Both fix values must still report the transparency. They differ in the record's noFix() flag,
// which is false for fix 1 and true for fix 2.
TEST(PageItemChecks, TransparencyLeftUnfixedWhenOnlyTheProfileFlattens) {
    for (int fix : {1, 2}) {
        // The raw string is cut open to splice the number in; for 1 the result is
        // {"Transparency":{"sev":"warn","fix":1}}.
        ItemRun r(R"({"Transparency":{"sev":"warn","fix":)" + std::to_string(fix) + "}}");
        r.Add().transparency = true;
        r.Add(); // no transparency
        r.Walk();
        ASSERT_EQ(r.Findings(), std::vector<std::string>{"Transparency"}) << fix;
        const ProblemRecord* record = r.run.Of("Transparency").at(0);
        EXPECT_EQ(record->noFix(), fix == 2) << fix;
    }
}

TEST(PageItemChecks, CourierPointsAtTheFontAndTooManyImagesAtThePage) {
    ItemRun r(R"({"CourierUsed":{"sev":"warn"},"TooManyImages":{"sev":"fault","fault":0}})", false,
              3);
    // The pointer is kept so that the record's attachment can be compared by identity; the run's
    // font list owns the font.
    BFont* courier = r.Font("Courier");
    BTextRunItem& text = r.Text(nullptr);
    text.font = courier;
    r.Image(2);
    r.Walk();
    const ProblemRecord* courierRecord = r.run.Of("CourierUsed").at(0);
    EXPECT_TRUE(itemchecks::Attached(*courierRecord, courier));
    // The text run that led to the finding must not be attached, only its font.
    EXPECT_FALSE(itemchecks::Attached(*courierRecord, &text));
    const std::vector<const ProblemRecord*> images = r.run.Of("TooManyImages");
    ASSERT_EQ(images.size(), 1u);
    // A fault above a limit of 0 is said in the words of "no images".
    EXPECT_EQ(images[0]->details().alternateText, 0);
    // The image finding is tied to a page area and not to the image. Its index is 0-based and must
    // be that of the third page, where the only image lies.
    ASSERT_EQ(r.run.checker->PageAreaCount(), 1u);
    EXPECT_EQ(r.run.checker->PageAreaAt(0).pageIndex, 2);
}
