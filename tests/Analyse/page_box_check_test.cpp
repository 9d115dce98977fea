// The page-box checks against the job: which findings a page (or a spread)
// gives with which box, and which boxes a fix writes, for fake settings and
// tickets.
#include "page_box_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace page_box_check_test {

namespace {

using boxtest::Destination;
using boxtest::Limits;
using boxtest::Page;
using boxtest::Reports;
using boxtest::Settings;
using boxtest::Text;
using Lines = std::vector<std::string>;

// Adds nothing to its base and only gives the tests below a common suite name.
class PageBoxCheck : public boxtest::QuietTest {};

// Used as ticket and setting values, to show that numbers which cannot measure a box are treated
// as if they were absent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rectangles are x, y, width, height, not two corners. Without a third argument the page has no
// bleed box, which the checks report as MissingBleedBox unless the bleed is not reached.
PageBoxRecord WithBoxes(const Rect2D& inMedia, const Rect2D& inTrim,
                        const Rect2D& inBleed = Rect2D::unset()) {
    PageBoxRecord page = Page(inMedia);
    page.TrimBox = inTrim;
    page.BleedBox = inBleed;
    return page;
}

// One page, the changes to its job, and what the check must give. The job function runs on fresh
// settings before the checker is built. Expected lines hold the finding, its box and the word
// fixed where a fix was applied. The last three strings are the boxes the check hands back, with
// unset for no box.
struct BoxCase {
    const char* name;
    PageBoxRecord page;
    std::function<void(Settings&)> job;
    bool fix;
    Lines reports;
    std::string trim, bleed, media;
};

// Runs the whole check of one page per row. The order of the findings is part of the expectation:
// detected boxes first, then trim, bleed and media. A later finding works with the result of an
// earlier one, so a fixed trim box moves the place where a missing bleed is shown.
TEST_F(PageBoxCheck, TrimBleedAndMediaOfOnePage) {
    const Rect2D a4(0, 0, 595, 842);
    const auto none = [](Settings&) {};
    // Two rows pin the size tolerance. A width of 400.015 counts as the required 400 and is
    // replaced by the exact size, centred, at 10 + 0.015 / 2 = 10.0075, without a finding or a fix
    // request. A width of 400.016 is reported as IncorrectTrimBox and left alone.
    const std::vector<BoxCase> cases = {
        {"a bare page misses trim and bleed, shown on its media box",
         Page(a4),
         none,
         false,
         {"MissingTrimBox 0 0 595 842", "MissingBleedBox 0 0 595 842"},
         "unset",
         "unset",
         "0 0 595 842"},
        {"the fix places both on the media box",
         Page(a4),
         [](Settings& s) {
             // A fix needs two things: the finding named here and the fix flag of the row. With
             // the flag false the same request changes nothing, as a later row shows.
             s.Fix({"MissingTrimBox", "MissingBleedBox"});
         },
         true,
         {"MissingTrimBox 0 0 595 842 fixed", "MissingBleedBox 0 0 595 842 fixed"},
         "0 0 595 842",
         "0 0 595 842",
         "0 0 595 842"},
        {"fixing missing printer marks places the trim box too",
         Page(a4),
         [](Settings& s) { s.Fix({"PrinterMarksNotSet"}); },
         true,
         {"MissingTrimBox 0 0 595 842 fixed", "MissingBleedBox 0 0 595 842"},
         "0 0 595 842",
         "unset",
         "0 0 595 842"},
        {"a settings fix is not applied by a check",
         Page(a4),
         [](Settings& s) { s.Fix({"MissingTrimBox"}); },
         false,
         {"MissingTrimBox 0 0 595 842", "MissingBleedBox 0 0 595 842"},
         "unset",
         "unset",
         "0 0 595 842"},
        {"the ticket's trim size is centred on the page's trim box",
         WithBoxes(Rect2D(0, 0, 440, 640), Rect2D(20, 20, 400, 600)),
         [](Settings& s) {
             // Only the ticket's size counts, its origin does not. Centred on the page's trim box
             // the new one starts at 20 + (400 - 300) / 2 = 70 and 20 + (600 - 500) / 2 = 70. The
             // missing bleed is then reported on this new box.
             s.job.trim = Rect2D(0, 0, 300, 500);
             s.Fix({"IncorrectTrimBox"});
         },
         true,
         {"TrimBoxDetected 20 20 400 600", "IncorrectTrimBox 70 70 300 500 fixed",
          "MissingBleedBox 70 70 300 500"},
         "70 70 300 500",
         "unset",
         "0 0 440 640"},
        {"a trim 0.015 wider is the required size and takes its place",
         WithBoxes(Rect2D(0, 0, 440, 640), Rect2D(10, 30, 400.015, 600)),
         [](Settings& s) { s.job.trim = Rect2D(0, 0, 400, 600); },
         false,
         {"TrimBoxDetected 10 30 400.015 600", "MissingBleedBox 10.0075 30 400 600"},
         "10.0075 30 400 600",
         "unset",
         "0 0 440 640"},
        {"a trim 0.016 wider is another size",
         WithBoxes(Rect2D(0, 0, 440, 640), Rect2D(10, 30, 400.016, 600)),
         [](Settings& s) { s.job.trim = Rect2D(0, 0, 400, 600); },
         false,
         {"TrimBoxDetected 10 30 400.016 600", "IncorrectTrimBox 10 30 400.016 600",
          "MissingBleedBox 10 30 400.016 600"},
         "10 30 400.016 600",
         "unset",
         "0 0 440 640"},
        {"trim size from the setting: warn is the width, note the height",
         WithBoxes(Rect2D(0, 0, 620, 870), Rect2D(10, 10, 600, 850)),
         [](Settings& s) {
             // The first argument is the height and the second the width, so this asks for 595 by
             // 842. Centred on the page's trim box that gives x = 10 + (600 - 595) / 2 = 12.5 and
             // y = 10 + (850 - 842) / 2 = 14.
             s.settings["Setting_TrimSize"] = Limits(842, 595);
             s.Fix({"IncorrectTrimBox"});
         },
         true,
         {"TrimBoxDetected 10 10 600 850", "IncorrectTrimBox 12.5 14 595 842 fixed",
          "MissingBleedBox 12.5 14 595 842"},
         "12.5 14 595 842",
         "unset",
         "0 0 620 870"},
        {"a bleed box equal to the trim box is right when no bleed is required",
         WithBoxes(Rect2D(0, 0, 420, 620), Rect2D(10, 10, 400, 600), Rect2D(10, 10, 400, 600)),
         [](Settings& s) {
             // The trim box has the wrong size and no fix is requested, so it is reported and
             // kept. The bleed box equals it and draws no finding of its own, yet the bleed handed
             // back is built on the required trim: 10 + (400 - 300) / 2 = 60 on both axes, with
             // zero bleed added.
             s.job.trim = Rect2D(0, 0, 300, 500);
             s.job.destinations = {Destination{}};
             s.settings["Setting_OptimumBleed"] = Limits(0, 0);
         },
         false,
         {"TrimBoxDetected 10 10 400 600", "BleedBoxDetected 10 10 400 600",
          "IncorrectTrimBox 10 10 400 600", "MediaLargerThanRequired 0 0 420 620"},
         "10 10 400 600",
         "60 60 300 500",
         "0 0 420 620"},
        {"a bleed smaller than the ticket's",
         WithBoxes(Rect2D(0, 0, 418, 618), Rect2D(9, 9, 400, 600), Rect2D(6, 6, 406, 606)),
         [](Settings& s) {
             // The required bleed is centred on the trim box: 9 - (418 - 400) / 2 = 0 in x, and
             // the same in y. The result fills the media box exactly, so there is no media
             // finding.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(0, 0, 418, 618);
             s.Fix({"IncorrectBleedBox"});
         },
         true,
         {"TrimBoxDetected 9 9 400 600", "BleedBoxDetected 6 6 406 606",
          "IncorrectBleedBox 0 0 418 618 fixed"},
         "9 9 400 600",
         "0 0 418 618",
         "0 0 418 618"},
        {"a bleed larger than the ticket's",
         WithBoxes(Rect2D(-20, -20, 440, 640), Rect2D(9, 9, 400, 600), Rect2D(-11, -11, 422, 622)),
         [](Settings& s) {
             // The required bleed around this trim box is 418 by 618, the page has 422 by 622. As
             // no fix is requested the page's own box is reported and handed back unchanged.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(0, 0, 418, 618);
         },
         false,
         {"TrimBoxDetected 9 9 400 600", "BleedBoxDetected -11 -11 422 622",
          "IncorrectBleedBox -11 -11 422 622"},
         "9 9 400 600",
         "-11 -11 422 622",
         "-20 -20 440 640"},
        {"without a required bleed the page's own bleed stands",
         WithBoxes(Rect2D(-20, -20, 440, 640), Rect2D(9, 9, 400, 600), Rect2D(-11, -11, 422, 622)),
         none,
         false,
         {"TrimBoxDetected 9 9 400 600", "BleedBoxDetected -11 -11 422 622"},
         "9 9 400 600",
         "-11 -11 422 622",
         "-20 -20 440 640"},
        {"optimum bleed applies with a destination",
         WithBoxes(Rect2D(0, 0, 420, 620), Rect2D(10, 10, 400, 600)),
         [](Settings& s) {
             // The optimum bleed is a margin added on each side of the trim box: 10 - 8.5 = 1.5
             // for the origin and 400 + 2 * 8.5 = 417 for the width. The media box of 420 by 620
             // is then larger than needed.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.destinations = {Destination{}};
             s.settings["Setting_OptimumBleed"] = Limits(8.5, 8.5);
             s.Fix({"MissingBleedBox"});
         },
         true,
         {"TrimBoxDetected 10 10 400 600", "MissingBleedBox 1.5 1.5 417 617 fixed",
          "MediaLargerThanRequired 0 0 420 620"},
         "10 10 400 600",
         "1.5 1.5 417 617",
         "0 0 420 620"},
        {"optimum bleed without a destination is not required",
         WithBoxes(Rect2D(0, 0, 420, 620), Rect2D(10, 10, 400, 600)),
         [](Settings& s) {
             // The same job without a destination. The optimum bleed is ignored, so the fix puts
             // the missing bleed box straight on the trim box, and the media box is not measured
             // against a required size.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.settings["Setting_OptimumBleed"] = Limits(8.5, 8.5);
             s.Fix({"MissingBleedBox"});
         },
         true,
         {"TrimBoxDetected 10 10 400 600", "MissingBleedBox 10 10 400 600 fixed"},
         "10 10 400 600",
         "10 10 400 600",
         "0 0 420 620"},
        {"printer marks 6 + 20 need 26 points of media around the bleed",
         WithBoxes(Rect2D(0, 0, 470, 670), Rect2D(35, 35, 400, 600), Rect2D(26, 26, 418, 618)),
         [](Settings& s) {
             // The bleed box starts at 26, and 26 - (6 + 20) = 0. Its width needs 418 + 2 * 26 =
             // 470. The media box matches both exactly, so this is the largest demand it can meet
             // without a finding.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(0, 0, 418, 618);
             s.job.destinations = {Destination{6, 20}};
         },
         false,
         {"TrimBoxDetected 35 35 400 600", "BleedBoxDetected 26 26 418 618"},
         "35 35 400 600",
         "26 26 418 618",
         "0 0 470 670"},
        {"a media box without room for the marks is grown by the fix",
         WithBoxes(Rect2D(0, 0, 418, 618), Rect2D(9, 9, 400, 600), Rect2D(0, 0, 418, 618)),
         [](Settings& s) {
             // With the bleed box at the origin the required media box starts at -26 and is 418 +
             // 2 * 26 = 470 wide. The fix writes a negative origin and leaves the trim and bleed
             // boxes where they are.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(0, 0, 418, 618);
             s.job.destinations = {Destination{6, 20}};
             s.Fix({"MediaSmallerThanRequired"});
         },
         true,
         {"TrimBoxDetected 9 9 400 600", "BleedBoxDetected 0 0 418 618",
          "MediaSmallerThanRequired -26 -26 470 670 fixed"},
         "9 9 400 600",
         "0 0 418 618",
         "-26 -26 470 670"},
        {"unfixed, the media box is also too small",
         WithBoxes(Rect2D(0, 0, 418, 618), Rect2D(9, 9, 400, 600), Rect2D(0, 0, 418, 618)),
         [](Settings& s) {
             // The same page and ticket as the row before, without the fix. The media box keeps
             // its 418 by 618, which draws MediaTooSmall as a second finding. The fixed row lacks
             // that one, because its media box has already been grown.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(0, 0, 418, 618);
             s.job.destinations = {Destination{6, 20}};
         },
         false,
         {"TrimBoxDetected 9 9 400 600", "BleedBoxDetected 0 0 418 618",
          "MediaSmallerThanRequired 0 0 418 618", "MediaTooSmall 0 0 418 618"},
         "9 9 400 600",
         "0 0 418 618",
         "0 0 418 618"},
        {"with a mark size of 0 the media box is the bleed box",
         WithBoxes(Rect2D(0, 0, 418, 618), Rect2D(9, 9, 400, 600), Rect2D(0, 0, 418, 618)),
         [](Settings& s) {
             // A mark offset of 6 adds nothing when the mark size is 0, otherwise the media box
             // would have to be 430 wide and would be reported.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(0, 0, 418, 618);
             s.job.destinations = {Destination{6, 0}};
         },
         false,
         {"TrimBoxDetected 9 9 400 600", "BleedBoxDetected 0 0 418 618"},
         "9 9 400 600",
         "0 0 418 618",
         "0 0 418 618"},
        {"a trim box reaching out of the media box",
         WithBoxes(Rect2D(0, 0, 400, 600), Rect2D(10, 10, 400, 600)),
         none,
         false,
         {"TrimBoxDetected 10 10 400 600", "MissingBleedBox 10 10 400 600",
          "MediaTooSmall 0 0 400 600"},
         "10 10 400 600",
         "unset",
         "0 0 400 600"},
        {"the fix removes detected boxes",
         WithBoxes(Rect2D(0, 0, 420, 620), Rect2D(10, 10, 400, 600), Rect2D(5, 5, 410, 610)),
         [](Settings& s) {
             // Here the fix means removal. The boxes come back unset, and no MissingTrimBox or
             // MissingBleedBox follows for boxes that were removed on purpose.
             s.Fix({"TrimBoxDetected", "BleedBoxDetected"});
         },
         true,
         {"TrimBoxDetected 10 10 400 600 fixed", "BleedBoxDetected 5 5 410 610 fixed"},
         "unset",
         "unset",
         "0 0 420 620"},
        {"a page whose media box is damaged gives no findings",
         WithBoxes(Rect2D::unset(), Rect2D(10, 10, 400, 600)),
         [](Settings& s) {
             // Without a usable media box the check stops before it judges anything, although the
             // ticket asks for another trim size and three fixes are requested. The page's own
             // trim box is still handed back.
             s.job.trim = Rect2D(0, 0, 300, 500);
             s.Fix({"IncorrectTrimBox", "MissingBleedBox", "MediaSmallerThanRequired"});
         },
         true,
         {},
         "10 10 400 600",
         "unset",
         "unset"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        c.job(settings);
        // Built after the job function has run, from a list that holds only this page. That is why
        // the index passed to the check is 0.
        const FBI boxes({c.page}, settings);
        Reports reports(settings);
        Rect2D trim, bleed, media;
        boxes.CheckTrimAndBleedBoxes(c.fix, 0, trim, bleed, media, reports);
        // The whole list is compared, so an additional finding fails the row just as a missing or
        // reordered one does.
        EXPECT_EQ(reports.lines, c.reports);
        EXPECT_EQ(Text(trim), c.trim);
        EXPECT_EQ(Text(bleed), c.bleed);
        EXPECT_EQ(Text(media), c.media);
    }
}

// Runs the checks of the page test on the box that two pages form side by side. Findings and
// results are given for the spread and not for a single page.
TEST_F(PageBoxCheck, TwoPageSpread) {
    struct Case {
        const char* name;
        std::vector<PageBoxRecord> pages;
        std::function<void(Settings&)> job;
        bool fix;
        Lines reports;
        std::string trim, bleed, media;
    };
    // Two of these side by side make the 600 by 400 of most rows. If one page lacks a trim box the
    // spread has none either, even though the other page has its own.
    const Rect2D half(0, 0, 300, 400);
    const auto none = [](Settings&) {};
    const std::vector<Case> cases = {
        {"a missing trim box on the left page stays missing",
         {Page(half), WithBoxes(half, half)},
         none,
         false,
         {"MissingTrimBox 0 0 600 400", "MissingBleedBox 0 0 600 400"},
         "unset",
         "unset",
         "0 0 600 400"},
        {"the fix trims the whole spread",
         {Page(half), WithBoxes(half, half)},
         [](Settings& s) { s.Fix({"MissingTrimBox"}); },
         true,
         {"MissingTrimBox 0 0 600 400 fixed", "MissingBleedBox 0 0 600 400"},
         "0 0 600 400",
         "unset",
         "0 0 600 400"},
        {"without a ticket the spread's own trim is right",
         {WithBoxes(half, half), WithBoxes(half, half)},
         none,
         false,
         {"TrimBoxDetected 0 0 600 400", "MissingBleedBox 0 0 600 400"},
         "0 0 600 400",
         "unset",
         "0 0 600 400"},
        {"a spread made as the ticket asks stays where it is",
         {WithBoxes(Rect2D(0, 0, 318, 418), Rect2D(9, 9, 300, 400), Rect2D(0, 0, 318, 418)),
          WithBoxes(Rect2D(0, 0, 318, 418), Rect2D(9, 9, 300, 400))},
         [](Settings& s) {
             // The pages meet at their trim edges, so the inner margins vanish: the width of the
             // bleed and media boxes is 9 + 300 + 300 + 9 = 618, not 2 * 318. Both sizes equal the
             // ticket's, so the two requested fixes have nothing to do and the boxes keep their
             // origins.
             s.job.trim = Rect2D(0, 0, 600, 400);
             s.job.bleed = Rect2D(0, 0, 618, 418);
             s.Fix({"IncorrectTrimBox", "IncorrectBleedBox"});
         },
         true,
         {"TrimBoxDetected 9 9 600 400", "BleedBoxDetected 0 0 618 418"},
         "9 9 600 400",
         "0 0 618 418",
         "0 0 618 418"},
        {"a single page is its own spread",
         {Page(half)},
         none,
         false,
         {"MissingTrimBox 0 0 300 400", "MissingBleedBox 0 0 300 400"},
         "unset",
         "unset",
         "0 0 300 400"},
        {"no pages, no spread", {}, none, true, {}, "unset", "unset", "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        c.job(settings);
        const FBI boxes(c.pages, settings);
        Reports reports(settings);
        Rect2D trim, bleed, media;
        // With an empty page list this call must give no findings and three unset boxes, even when
        // fixing.
        boxes.CheckSpreadBoxes(c.fix, trim, bleed, media, reports);
        EXPECT_EQ(reports.lines, c.reports);
        EXPECT_EQ(Text(trim), c.trim);
        EXPECT_EQ(Text(bleed), c.bleed);
        EXPECT_EQ(Text(media), c.media);
    }
}

TEST_F(PageBoxCheck, PageOutsideTheDocumentGivesNothing) {
    Settings settings;
    const FBI boxes({Page(Rect2D(0, 0, 100, 100))}, settings);
    Reports reports(settings);
    // Filled with a valid box, so that the unset results below prove each check clears its output
    // before it gives up on the page.
    Rect2D trim(1, 1, 1, 1), bleed(1, 1, 1, 1), media(1, 1, 1, 1), art(1, 1, 1, 1),
        crop(1, 1, 1, 1);
    // The document has one page, so these are an index below the range, the first one past the end
    // and one far outside.
    for (int32_t page : {-1, 1, 1000}) {
        boxes.CheckTrimAndBleedBoxes(true, page, trim, bleed, media, reports);
        boxes.CheckArtBox(true, page, art, reports);
        boxes.CheckCropBox(true, page, Rect2D(0, 0, 100, 100), crop, reports);
        EXPECT_TRUE(trim.is_unset() && bleed.is_unset() && media.is_unset());
        EXPECT_TRUE(art.is_unset() && crop.is_unset());
    }
    // Nothing is reported either, although each call asks for fixes.
    EXPECT_TRUE(reports.lines.empty());
}

// An art box is never required, so a page without one is silent. A present one is reported in each
// row and removed only when the row fixes and the settings ask for it. Either condition alone
// leaves it in place.
TEST_F(PageBoxCheck, ArtBox) {
    struct Case {
        const char* name;
        Rect2D art;
        bool fix, fixRequested;
        Lines reports;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"none", Rect2D::unset(), true, true, {}, "unset"},
        {"reported", Rect2D(5, 5, 50, 50), false, true, {"ArtBoxDetected 5 5 50 50"}, "5 5 50 50"},
        {"fix not requested",
         Rect2D(5, 5, 50, 50),
         true,
         false,
         {"ArtBoxDetected 5 5 50 50"},
         "5 5 50 50"},
        {"removed", Rect2D(5, 5, 50, 50), true, true, {"ArtBoxDetected 5 5 50 50 fixed"}, "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        if (c.fixRequested)
            settings.Fix({"ArtBoxDetected"});
        PageBoxRecord page = Page(Rect2D(0, 0, 100, 100));
        page.ArtBox = c.art;
        const FBI boxes({page}, settings);
        Reports reports(settings);
        Rect2D out;
        boxes.CheckArtBox(c.fix, 0, out, reports);
        EXPECT_EQ(reports.lines, c.reports);
        EXPECT_EQ(Text(out), c.out);
    }
}

// A crop box is judged against the target, the media box produced by the earlier checks, and
// against the page's old media box. A crop box that merely repeats the old media box is moved to
// the new one.
TEST_F(PageBoxCheck, CropBox) {
    struct Case {
        const char* name;
        // The target is passed in and need not be the page's media box. An unset target leaves
        // nothing to compare with, so the crop box is detected but not called incorrect.
        Rect2D crop, target;
        bool spread, fix;
        Lines fixes;
        Lines reports;
        std::string out;
    };
    // The old media box, the same for all rows. Rows with another target stand for a media box
    // that a fix has changed.
    const Rect2D media(0, 0, 600, 800);
    // Following a changed media box needs only the fix flag, no requested finding: the row with
    // target -9 -9 618 818 names none and draws no CropBoxIncorrect. When it is only checked, the
    // same crop box is reported as incorrect. For a spread the position is ignored, so a crop box
    // at 30 0 still counts as the old 600 by 800 and becomes 0 0 1200 800.
    const std::vector<Case> cases = {
        {"none", Rect2D::unset(), media, false, true, {"CropBoxIncorrect"}, {}, "unset"},
        {"equal to the produced media box",
         media,
         media,
         false,
         false,
         {},
         {"CropBoxDetected 0 0 600 800"},
         "0 0 600 800"},
        {"removed",
         media,
         media,
         false,
         true,
         {"CropBoxDetected"},
         {"CropBoxDetected 0 0 600 800 fixed"},
         "unset"},
        {"repeating the old media box follows the new one",
         media,
         Rect2D(-9, -9, 618, 818),
         false,
         true,
         {},
         {"CropBoxDetected 0 0 600 800"},
         "-9 -9 618 818"},
        {"repeating the old media box, checked only",
         media,
         Rect2D(-9, -9, 618, 818),
         false,
         false,
         {},
         {"CropBoxDetected 0 0 600 800", "CropBoxIncorrect 0 0 600 800"},
         "0 0 600 800"},
        {"another size, fixed",
         Rect2D(10, 10, 500, 700),
         media,
         false,
         true,
         {"CropBoxIncorrect"},
         {"CropBoxDetected 10 10 500 700", "CropBoxIncorrect 0 0 600 800 fixed"},
         "0 0 600 800"},
        {"nothing to aim at",
         Rect2D(10, 10, 500, 700),
         Rect2D::unset(),
         false,
         true,
         {"CropBoxIncorrect"},
         {"CropBoxDetected 10 10 500 700"},
         "10 10 500 700"},
        {"spread: the size alone counts",
         Rect2D(10, 10, 600, 800),
         Rect2D(0, 0, 600, 800),
         true,
         true,
         {"CropBoxIncorrect"},
         {"CropBoxDetected 10 10 600 800"},
         "10 10 600 800"},
        {"spread: a crop of the old media size follows",
         Rect2D(30, 0, 600, 800),
         Rect2D(0, 0, 1200, 800),
         true,
         true,
         {},
         {"CropBoxDetected 30 0 600 800"},
         "0 0 1200 800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.Fix(c.fixes);
        PageBoxRecord page = Page(media);
        page.CropBox = c.crop;
        // The second page has no crop box. It lets the same list serve the spread rows, while the
        // single-page rows look only at index 0.
        const FBI boxes({page, Page(media)}, settings);
        Reports reports(settings);
        Rect2D out;
        if (c.spread)
            boxes.CheckSpreadCropBox(c.fix, c.target, out, reports);
        else
            boxes.CheckCropBox(c.fix, 0, c.target, out, reports);
        EXPECT_EQ(reports.lines, c.reports);
        EXPECT_EQ(Text(out), c.out);
    }
}

// The boxes are changed in place. One near the origin is moved onto it and the others shift by the
// same amount, then boxes that nearly agree are made equal and values are rounded. Unset boxes
// stay unset.
TEST_F(PageBoxCheck, AlignBoxes) {
    struct Case {
        const char* name;
        Rect2D media, bleed, trim, crop;
        std::string expected; // media | bleed | trim | crop
    };
    const Rect2D unset = Rect2D::unset();
    // In the first row the shift is -0.01 in x and +0.01 in y, which takes the bleed from 1.01
    // 0.99 to 1 1 and the trim from 10.01 9.99 to 10 10. In the last row the media box at 3 3 is
    // too far away to anchor, so the bleed box does, and the media box follows to about 2.99. It
    // prints as 2.99023 because it is rounded as well.
    const std::vector<Case> cases = {
        {"a media box near the origin moves there with the others", Rect2D(0.01, -0.01, 595, 842),
         Rect2D(1.01, 0.99, 593, 840), Rect2D(10.01, 9.99, 575, 822), unset,
         "0 0 595 842 | 1 1 593 840 | 10 10 575 822 | unset"},
        {"near origins and sizes become equal", Rect2D(0, 0, 600, 800), unset,
         Rect2D(10, 10, 580, 780), Rect2D(10.01, 10, 580.01, 779.995),
         "0 0 600 800 | unset | 10 10 580 780 | 10 10 580 780"},
        {"a trim near the media is the media", Rect2D(0, 0, 600, 800), unset,
         Rect2D(0.005, 0, 600.01, 800), unset, "0 0 600 800 | unset | 0 0 600 800 | unset"},
        {"far from the origin only rounding", Rect2D(5.0001, 5, 600, 800), unset, unset, unset,
         "5 5 600 800 | unset | unset | unset"},
        {"the first box near the origin anchors", Rect2D(3, 3, 600, 800),
         Rect2D(0.01, 0.01, 606, 806), unset, unset,
         "2.99023 2.99023 600 800 | 0 0 606 806 | unset | unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because the call writes to its arguments and the rows are const.
        Rect2D media = c.media, bleed = c.bleed, trim = c.trim, crop = c.crop;
        // Called on the class itself, so aligning depends on the four boxes alone and not on pages
        // or settings.
        FBI::AlignBoxes(media, bleed, trim, crop);
        EXPECT_EQ(Text(media) + " | " + Text(bleed) + " | " + Text(trim) + " | " + Text(crop),
                  c.expected);
    }
}

// Both mark values come from the destinations if there are any. The setting is read only when
// there are none and the fix for PrinterMarksNotSet is requested. If neither applies the values
// are 0.
TEST_F(PageBoxCheck, PrinterMarks) {
    struct Case {
        const char* name;
        std::vector<Destination> destinations;
        bool notSetFix;
        PageBoxSetting marks;
        double offset, size;
    };
    // Offset and size are searched separately, so they can come from different destinations: from
    // {0, 0}, {5, 0}, {7, 2} the offset is 5, from the second, and the size is 2, from the third.
    // One destination with zeros is enough to keep the setting out.
    const std::vector<Case> cases = {
        {"the first non-zero value of the destinations",
         {{0, 0}, {5, 0}, {7, 2}},
         true,
         Limits(1, 1),
         5,
         2},
        {"values that are no numbers count as absent", {{kNaN, kInf}, {3, 4}}, false, {}, 3, 4},
        {"destinations without marks win over the setting", {{0, 0}}, true, Limits(1, 1), 0, 0},
        {"the setting when the marks are to be fixed", {}, true, Limits(3, 7), 3, 7},
        {"the setting is not used otherwise", {}, false, Limits(3, 7), 0, 0},
        {"setting values that are no numbers", {}, true, Limits(kInf, kNaN), 0, 0},
        {"a value beyond any page", {{1e300, -1e300}}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.job.destinations = c.destinations;
        if (c.notSetFix)
            settings.Fix({"PrinterMarksNotSet"});
        // Stored for every row, even where it must not be used, so that a wrong fall back to it
        // would show as 1 and 1 or 3 and 7.
        settings.settings["Setting_PrinterMarks"] = c.marks;
        // The marks depend on the job alone, so an empty page list will do.
        const FBI boxes({}, settings);
        EXPECT_EQ(boxes.PrinterMarkOffset(), c.offset);
        EXPECT_EQ(boxes.PrinterMarkSize(), c.size);
    }
}

// Unusable ticket and setting values must lead to the same boxes as having no ticket: the page's
// own trim box, 10 10 400 600, and its own bleed box, 0 0 420 620.
TEST_F(PageBoxCheck, RequirementsIgnoreValuesThatAreNoBoxes) {
    struct Case {
        const char* name;
        std::function<void(Settings&)> job;
        std::string trim, bleed;
        bool bleedRequired;
    };
    // A value is unusable when it is not finite, lies far beyond any page or gives a box without
    // area. One bad number is enough to discard the whole box and not only that side.
    const std::vector<Case> cases = {
        {"no ticket", [](Settings& s) { s.withTicket = false; }, "10 10 400 600", "0 0 420 620",
         true},
        {"a ticket trim that is no number",
         [](Settings& s) { s.job.trim = Rect2D(0, 0, kNaN, 600); }, "10 10 400 600", "0 0 420 620",
         true},
        {"a ticket trim beyond any page",
         [](Settings& s) { s.job.trim = Rect2D(-1e300, 0, 2e300, 600); }, "10 10 400 600",
         "0 0 420 620", true},
        {"a ticket trim without area", [](Settings& s) { s.job.trim = Rect2D(0, 0, 0, 600); },
         "10 10 400 600", "0 0 420 620", true},
        {"an infinite trim-size setting",
         [](Settings& s) { s.settings["Setting_TrimSize"] = Limits(kInf, 300); }, "10 10 400 600",
         "0 0 420 620", true},
        {"a ticket bleed that is no number",
         [](Settings& s) {
             // The trim size is sound and equals the page's, so only the bleed falls back. Its
             // width and height are finite, which shows that the origin is tested too.
             s.job.trim = Rect2D(0, 0, 400, 600);
             s.job.bleed = Rect2D(kInf, 0, 10, 10);
         },
         "10 10 400 600", "0 0 420 620", true},
        {"an optimum bleed that is no number is no bleed",
         [](Settings& s) {
             // With a destination the optimum bleed would apply, but one value is no number. The
             // result is no bleed at all rather than the page's own: the required bleed box equals
             // the trim box and BleedRequired answers false.
             s.job.destinations = {Destination{}};
             s.settings["Setting_OptimumBleed"] = Limits(kNaN, 8);
         },
         "10 10 400 600", "10 10 400 600", false},
        {"a sound ticket",
         [](Settings& s) {
             // The control row, where the ticket is used. The trim box is centred at 10 + (400 -
             // 300) / 2 = 60, and the bleed box around it starts at 60 - (306 - 300) / 2 = 57.
             s.job.trim = Rect2D(0, 0, 300, 500);
             s.job.bleed = Rect2D(0, 0, 306, 506);
         },
         "60 60 300 500", "57 57 306 506", true},
    };
    PageBoxRecord page =
        WithBoxes(Rect2D(0, 0, 420, 620), Rect2D(10, 10, 400, 600), Rect2D(0, 0, 420, 620));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        c.job(settings);
        const FBI boxes({page}, settings);
        // The trim box has to be found first, because the required bleed box is built around the
        // one passed in.
        const Rect2D trim = boxes.RequiredTrimBox(0);
        EXPECT_EQ(Text(trim), c.trim);
        EXPECT_EQ(Text(boxes.RequiredBleedBox(trim, 0)), c.bleed);
        EXPECT_EQ(boxes.BleedRequired(0), c.bleedRequired);
    }
}

TEST_F(PageBoxCheck, TypeArea) {
    Settings settings;
    // Built once, before the ticket gets a type area. The later answers follow the changed
    // settings, so the type area has to be read at each call and cannot be stored at construction.
    const FBI boxes({}, settings);
    EXPECT_TRUE(boxes.TypeAreaBox().is_unset());
    // Unlike the trim size this box is used with its position, so it comes back exactly as given
    // and is not centred on a page.
    settings.job.typeArea = Rect2D(20, 30, 100, 200);
    EXPECT_EQ(Text(boxes.TypeAreaBox()), "20 30 100 200");
    // Replacing a valid box by one with an unusable width must give unset again, not the earlier
    // answer.
    settings.job.typeArea = Rect2D(20, 30, kNaN, 200);
    EXPECT_TRUE(boxes.TypeAreaBox().is_unset());
    settings.withTicket = false;
    EXPECT_TRUE(boxes.TypeAreaBox().is_unset());
}

} // namespace

} // namespace page_box_check_test
