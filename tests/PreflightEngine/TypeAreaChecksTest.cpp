// The type-area check: the ticket's type area is recorded with an area item
// for the whole document, centred on the first page's trim box (else its
// bleed box, else its media box) whatever origin the ticket gave it. A
// document without a first page, or whose first page has no box, has
// nothing to centre on and records nothing.
#include "FamilyCheckRun.h"

#include <gtest/gtest.h>

using enginetest::FamilyCheckRun;

namespace {

// A4 in points, with a type area of 180 x 250 mm set off-centre by the
// ticket: 10 pt from the left edge, 30 pt from the bottom.
constexpr double kA4Width = 595.276, kA4Depth = 841.89;
constexpr double kAreaWidth = 510.236, kAreaDepth = 708.661;
const std::string kTypeAreaTicket = R"("destinations":[{"identifier":"a","width":595.276,
    "depth":841.89,"typeIndent":[10,103.229,75.04,30]}],)";
const std::string kNoTypeAreaTicket =
    R"("destinations":[{"identifier":"a","width":595.276,"depth":841.89}],)";
const std::string kTypeAreaKey = R"({"TypeAreaSpecified":{"sev":"note"}})";

PageBoxRecord Page(const Rect2D& inMedia, const Rect2D& inBleed, const Rect2D& inTrim) {
    PageBoxRecord page;
    page.MediaBox = inMedia;
    page.BleedBox = inBleed;
    page.TrimBox = inTrim;
    return page;
}

const Rect2D kMedia(0, 0, 700, 950);
const Rect2D kBleed(17, 27, kA4Width + 6, kA4Depth + 6);
const Rect2D kTrim(20, 30, kA4Width, kA4Depth);
const Rect2D kUnset;

} // namespace

TEST(TypeAreaChecks, CentredOnTheFirstPagesTrimBleedOrMedia) {
    struct Case {
        const char* what;
        std::string ticket;
        std::string checks;
        std::vector<PageBoxRecord> pages;
        bool recorded;
        Rect2D reference; // the box the area is centred on
    } cases[] = {
        {"no type area in the ticket",
         kNoTypeAreaTicket,
         kTypeAreaKey,
         {Page(kMedia, kBleed, kTrim)},
         false,
         kUnset},
        {"on the trim box",
         kTypeAreaTicket,
         kTypeAreaKey,
         {Page(kMedia, kBleed, kTrim)},
         true,
         kTrim},
        {"on the first page's trim box only",
         kTypeAreaTicket,
         kTypeAreaKey,
         {Page(kMedia, kBleed, kTrim), Page(kMedia, kUnset, Rect2D(0, 0, 100, 100))},
         true,
         kTrim},
        {"on the bleed box without a trim box",
         kTypeAreaTicket,
         kTypeAreaKey,
         {Page(kMedia, kBleed, kUnset)},
         true,
         kBleed},
        {"on the media box without trim and bleed boxes",
         kTypeAreaTicket,
         kTypeAreaKey,
         {Page(kMedia, kUnset, kUnset)},
         true,
         kMedia},
        {"a document without pages", kTypeAreaTicket, kTypeAreaKey, {}, false, kUnset},
        {"a first page without any sound box",
         kTypeAreaTicket,
         kTypeAreaKey,
         {Page(kUnset, kUnset, kUnset), Page(kMedia, kBleed, kTrim)},
         false,
         kUnset},
        {"the check is ignored",
         kTypeAreaTicket,
         R"({"TypeAreaSpecified":{"sev":"ignore"}})",
         {Page(kMedia, kBleed, kTrim)},
         false,
         kUnset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckRun run;
        run.BindChecks(c.checks, c.ticket, c.pages);
        run.Run(CheckFamily::kTypeArea);
        if (!c.recorded) {
            EXPECT_TRUE(run.Findings().empty());
            // No area item is left behind for the structure report either.
            EXPECT_EQ(run.checker->PageAreaCount(), 0u);
            continue;
        }
        EXPECT_EQ(run.Findings(), std::vector<std::string>{"TypeAreaSpecified"});
        const ProblemRecord* record = run.Find("TypeAreaSpecified");
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->objects().size(), 1u);
        ASSERT_EQ(run.checker->PageAreaCount(), 1u);
        BPageItem& item = run.checker->PageAreaAt(0);
        EXPECT_EQ(record->objects().begin()->second->address(), uintptr_t(&item));
        EXPECT_EQ(item.pageIndex, -2);
        EXPECT_TRUE(item.overlapsTrim && item.overlapsBleed);
        ASSERT_EQ(item.placements.size(), 1u);
        const tsu::Matrix2D& m = item.placements[0];
        // The size stays the ticket's; the centre becomes the box's.
        EXPECT_NEAR(m.a, kAreaWidth, 0.01);
        EXPECT_NEAR(m.d, kAreaDepth, 0.01);
        EXPECT_NEAR(m.tx + m.a / 2, c.reference.x + c.reference.width / 2, 0.01);
        EXPECT_NEAR(m.ty + m.d / 2, c.reference.y + c.reference.height / 2, 0.01);
    }
}
