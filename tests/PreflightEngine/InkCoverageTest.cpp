// The ink-coverage measurement on plates made in the test, and the ink-weight
// check over a renderer double: which pages are measured, which could not be
// rendered, what reaches the render (password, sample window), and that a
// cancelled render leaves nothing running.
#include "../APDFLAPI/render_fixtures.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "Analyse/BPageItem.h"
#include "CheckerOfPages.h"
#include "Checks/InkCoverageRender.h"
#include "Checks/InkWindowMeasure.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ink_coverage_test {

using APDFLAPI::Image;
using PageRect = APDFLAPI::PageBoxRecord;
using APDFLAPI::RenderStatus;
using APDFLAPI::Separations;
using enginetest::CheckerOfPages;

namespace {

// Plates are made at the render's 144 dpi: two pixels per point.
constexpr int kPixelsPerPoint = 2;
// The sample extent, in points, that the render job carries when neither the setting nor the
// context gives one. The password rows of WhatTheRenderIsGiven expect this value, so a new default
// in the checker has to be entered here as well.
constexpr double kDefaultSample = 40.0879434;

// A plate of a page of the size (points) with full ink in the patches
// (points, from the page's lower left corner).
std::shared_ptr<Image> Plate(double inWidth, double inHeight,
                             const std::vector<Rect2D>& inPatches) {
    auto plate = std::make_shared<Image>();
    plate->width = int32_t(inWidth * kPixelsPerPoint);
    plate->height = int32_t(inHeight * kPixelsPerPoint);
    plate->channels = 1;
    plate->stride = plate->width;
    plate->pixels.assign(size_t(plate->stride) * plate->height, 0);
    for (const Rect2D& patch : inPatches)
        for (int y = int(patch.y * kPixelsPerPoint); y < (patch.y + patch.height) * kPixelsPerPoint;
             ++y)
            for (int x = int(patch.x * kPixelsPerPoint);
                 x < (patch.x + patch.width) * kPixelsPerPoint; ++x)
                plate->row(plate->height - 1 - y)[x] = 255; // rows from the top
    return plate;
}

// Each plate gets an image of its own, so a test can damage one of them without touching the other
// three. A patch is full on all four, which makes its ink sum 400 %.
Separations FourPlates(double inWidth, double inHeight, const std::vector<Rect2D>& inPatches) {
    Separations plates;
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"})
        plates[name] = Plate(inWidth, inHeight, inPatches);
    return plates;
}

// 300 x 200 pt gives plates of 600 x 400 pixels.
const Rect2D kPage(0, 0, 300, 200);
// A bleed area whose top edge (160) lies well below the page's, so a page
// read upside down puts a bottom patch somewhere else.
const Rect2D kBleed(10, 10, 280, 150);
// Lies 10 pt inside kBleed on each side, so the bleed zone is a ring 10 pt wide around it.
const Rect2D kTrim(20, 20, 260, 130);

} // namespace

// The bottom and top patches also guard the orientation. Read upside down, the patch at 12 to 17
// pt would land at 183 to 188, outside the bleed area, and the one at 180 to 190 would land at 10
// to 20, in the bleed zone; either way the ink would show up in the wrong maximum.
TEST(InkWindowMeasure, WindowMeanAndZones) {
    const InkSampleSize window{kDefaultSample, kDefaultSample};
    // The window is trunc(2 × 40.09) = 80 pixels, made odd: 81.
    const double windowPixels = 81;
    // The small patch's edge in pixels: 40. It fits whole into the 81 pixel window, so the highest
    // mean is 1600 / 6561 = 24.39 % per plate, reported for four plates as 97.5 rounded to 98.
    const double smallPatch = 20 * kPixelsPerPoint;
    // The expected maxima are sums over the plates, so 400 is full ink on all four. With no bleed
    // or trim area the whole page counts as trim. A bleedEmptyMax of 100 then stands for a page
    // that has no bleed zone, as opposed to 0, a zone that is there but holds no ink. The row with
    // 1e300 matters because converting such a double to int is undefined, so the extent has to be
    // bounded first.
    struct Case {
        const char* what;
        Rect2D patch;
        InkSampleSize sample;
        Rect2D bleed, trim;
        int trimMax, bleedZoneMax, outsideMax, bleedEmptyMax;
    } cases[] = {
        {"a 100 pt patch under a smaller window: the full 400 %", Rect2D(100, 50, 100, 100), window,
         Rect2D(), Rect2D(), 400, 0, 0, 100},
        {"a 20 pt patch under a larger window: the window's mean", Rect2D(100, 50, 20, 20), window,
         Rect2D(), Rect2D(),
         int(100.0 * smallPatch * smallPatch / (windowPixels * windowPixels) * 4 + 0.5), 0, 0, 100},
        {"a negative window leaves the image as it is",
         Rect2D(100, 50, 20, 20),
         {-5, -5},
         Rect2D(),
         Rect2D(),
         400,
         0,
         0,
         100},
        {"a window far beyond the page is clamped to it",
         Rect2D(100, 50, 20, 20),
         {1e300, 1e300},
         Rect2D(),
         Rect2D(),
         0,
         0,
         0,
         100},
        {"in the bleed zone, near the bottom",
         Rect2D(100, 12, 20, 5),
         {0, 0},
         kBleed,
         kTrim,
         0,
         400,
         0,
         400},
        {"in the trim area: the bleed zone is empty",
         Rect2D(100, 50, 20, 20),
         {0, 0},
         kBleed,
         kTrim,
         400,
         0,
         0,
         0},
        {"outside the bleed area, near the top",
         Rect2D(100, 180, 20, 10),
         {0, 0},
         kBleed,
         kTrim,
         0,
         0,
         400,
         0},
        {"a trim area apart from the bleed area: all of the bleed is print area",
         Rect2D(100, 12, 20, 5),
         {0, 0},
         kBleed,
         Rect2D(500, 500, 10, 10),
         400,
         0,
         0,
         100},
    };
    for (const Case& c : cases) {
        // Declared before the guard that writes to it, so it is destroyed after the guard.
        std::ostringstream log;
        testsupport::LogSinkGuard capture(&log);
        const TACPageResult result = MeasureInkCoverage(FourPlates(300, 200, {c.patch}), c.sample,
                                                        false, kPage, c.bleed, c.trim);
        // Ends the capture before the expectations, so the text searched below comes from the
        // measurement alone.
        capture.restore();
        // Only the trim area apart from the bleed area is worth a warning.
        const bool apart = !c.trim.is_unset() && !c.trim.overlaps(c.bleed);
        // Compares both ways: the warning must appear for the trim area that lies apart, and must
        // be absent in the other rows.
        EXPECT_EQ(log.str().find("trim area lies outside the bleed area") != std::string::npos,
                  apart)
            << c.what << ": " << log.str();
        ASSERT_TRUE(result.ok) << c.what;
        EXPECT_EQ(result.trimMax, c.trimMax) << c.what;
        EXPECT_EQ(result.bleedZoneMax, c.bleedZoneMax) << c.what;
        EXPECT_EQ(result.outsideMax, c.outsideMax) << c.what;
        EXPECT_EQ(result.bleedEmptyMax, c.bleedEmptyMax) << c.what;
    }
}

TEST(InkWindowMeasure, BoxMeanAgreesWithTheWindowSummedPixelByPixel) {
    // Four plates of a 60 x 40 pt page (120 x 80 pixels) with pseudo-random
    // ink; the bleed and trim areas lie on whole pixels. Each window's maxima
    // must equal those of the mean summed window by window, so the running
    // sums lose no row or column entering or leaving the window.
    constexpr int kWidth = 120, kHeight = 80;
    const Rect2D page(0, 0, 60, 40), bleed(5, 5, 50, 30), trim(10, 10, 40, 20);
    Separations plates;
    // A fixed seed gives the same ink in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        auto plate = std::make_shared<Image>();
        plate->width = kWidth;
        plate->height = kHeight;
        plate->channels = 1;
        // The three extra bytes per row show up code that steps from row to row by the width
        // instead of the stride.
        plate->stride = kWidth + 3; // rows with padding
        plate->pixels.assign(size_t(plate->stride) * kHeight, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A linear congruential generator; the unsigned product wraps modulo 2^32 by
                // definition. The byte is taken from bits 16 to 23 because the lowest bits of such
                // a generator repeat after a short period.
                seed = seed * 1103515245u + 12345u;
                plate->row(y)[x] = uint8_t((seed >> 16) & 0xff);
            }
        plates[name] = plate;
    }
    // Percent sum of the plates at (x, yb), yb counted from the page's bottom.
    const auto total = [&](int x, int yb) {
        // Each plate is cut to whole percent before the sum, so the order of the steps matters. A
        // value of 255 gives 100.2 and so 100, 128 gives 50.4 and so 50, and 0 stays 0. Four
        // plates reach 400 at most.
        int sum = 0;
        for (const auto& [name, plate] : plates)
            sum += int((plate->row(kHeight - 1 - yb)[x] + 0.5) * 100.0 / 255.0);
        return sum;
    };
    // Inside this test kTrim is this enumerator and hides the rectangle of the same name. The
    // values also index maxima below, so they must stay 0, 1 and 2.
    enum Zone { kTrim, kBleedZone, kOutside };
    // The trim area is tried first because it lies within the bleed area; the other way round its
    // pixels would count as bleed zone.
    const auto zoneOf = [](int x, int yb) {
        if (x >= 20 && x < 100 && yb >= 20 && yb < 60)
            return kTrim;
        if (x >= 10 && x < 110 && yb >= 10 && yb < 70)
            return kBleedZone;
        return kOutside;
    };
    // Turns a mean per plate into the reported sum of four plates, rounded half up: 24.39 becomes
    // 97.56 and then 98. The clamp keeps the result between 0 and 400.
    const auto reported = [](double inMean) {
        return int(std::clamp(inMean, 0.0, 100.0) * 4 + 0.5);
    };
    // Chosen for the edges of the window rule. {0.5, 0.5} is a window of one pixel, {2.5, 0} has
    // one zero extent and so no window at all, {45, 45} is 91 pixels and exceeds the page's height
    // but not its width, and {100, 100} is larger than the page both ways.
    const InkSampleSize windows[] = {{0, 0},  {3, 5},   {10, 2},    {0.5, 0.5},
                                     {1, 30}, {45, 45}, {100, 100}, {2.5, 0}};
    for (const InkSampleSize& sample : windows) {
        SCOPED_TRACE(std::to_string(sample.horizontal) + " x " + std::to_string(sample.vertical));
        const int w = int(2 * sample.horizontal), h = int(2 * sample.vertical);
        // Both extents must come to at least one pixel; a zero in either direction switches the
        // window off for both.
        const bool filter = w != 0 && h != 0;
        // Setting the lowest bit makes an even size odd, so the window has a middle pixel: 6
        // becomes 7, while 5 stays 5.
        const int wOdd = w >= 2 ? (w | 1) : 1, hOdd = h >= 2 ? (h | 1) : 1;
        double maxima[3] = {0, 0, 0};
        // The highest bleed-zone mean taken pixel by pixel without the window, since a window
        // would carry ink from the trim area into an empty bleed zone.
        double rawBleedZone = 0;
        for (int yb = 0; yb < kHeight; ++yb)
            for (int x = 0; x < kWidth; ++x) {
                double sum = 0;
                if (filter) {
                    for (int dy = -(hOdd / 2); dy <= hOdd / 2; ++dy)
                        for (int dx = -(wOdd / 2); dx <= wOdd / 2; ++dx)
                            if (x + dx >= 0 && x + dx < kWidth && yb + dy >= 0 && yb + dy < kHeight)
                                sum += total(x + dx, yb + dy);
                    // The divisor is the full window even where part of it hangs over the page
                    // edge, so pixels beyond the page count as bare. With a 7 x 11 window only 24
                    // of 77 pixels lie on the page at a corner, so even full ink would give just
                    // 31 % there.
                    sum /= double(wOdd) * hOdd;
                } else {
                    sum = total(x, yb);
                }
                const Zone zone = zoneOf(x, yb);
                // Dividing by the four plates gives the mean per plate, the form that reported
                // expects.
                maxima[zone] = std::max(maxima[zone], sum / 4);
                if (zone == kBleedZone)
                    rawBleedZone = std::max(rawBleedZone, total(x, yb) / 4.0);
            }
        const TACPageResult result = MeasureInkCoverage(plates, sample, false, page, bleed, trim);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.trimMax, reported(maxima[kTrim]));
        EXPECT_EQ(result.bleedZoneMax, reported(maxima[kBleedZone]));
        EXPECT_EQ(result.outsideMax, reported(maxima[kOutside]));
        // With a window the unfiltered mean is cut to whole percent before it is multiplied: a
        // plate sum of 151 is a mean of 37.75, cut to 37 and reported as 148, where reported would
        // give 151. Without a window the value equals bleedZoneMax.
        EXPECT_EQ(result.bleedEmptyMax,
                  filter ? int(std::trunc(std::clamp(rawBleedZone, 0.0, 100.0))) * 4
                         : reported(maxima[kBleedZone]));
    }
}

// The two patches do not overlap, so an inked pixel has 100 % on one plate and nothing on the
// other. The mean of the two is 50, the sum 100.
TEST(InkWindowMeasure, MonoReportsTheMeanOfThePlates) {
    Separations plates;
    plates["Black"] = Plate(300, 200, {Rect2D(50, 50, 50, 50)});
    plates["Gold"] = Plate(300, 200, {Rect2D(150, 50, 50, 50)});
    EXPECT_EQ(MeasureInkCoverage(plates, {0, 0}, true, kPage, Rect2D(), Rect2D()).trimMax, 50);
    EXPECT_EQ(MeasureInkCoverage(plates, {0, 0}, false, kPage, Rect2D(), Rect2D()).trimMax, 100);
}

// No plates at all is a valid result for a page without ink, so it must come back as ok with zero
// maxima. In the second call the bleed and trim areas are the same rectangle, which leaves no
// bleed zone, and bleedEmptyMax is 100 instead of 0.
TEST(InkWindowMeasure, APageWithoutInkIsMeasured) {
    const TACPageResult withBleed =
        MeasureInkCoverage({}, {kDefaultSample, kDefaultSample}, false, kPage, kBleed, kTrim);
    ASSERT_TRUE(withBleed.ok);
    EXPECT_EQ(withBleed.trimMax + withBleed.bleedZoneMax + withBleed.outsideMax, 0);
    EXPECT_EQ(withBleed.bleedEmptyMax, 0);
    const TACPageResult noBleedZone = MeasureInkCoverage({}, {0, 0}, false, kPage, kTrim, kTrim);
    ASSERT_TRUE(noBleedZone.ok);
    EXPECT_EQ(noBleedZone.bleedEmptyMax, 100);
}

TEST(InkWindowMeasure, DamagedPlatesAndPagesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Separations unequal = FourPlates(300, 200, {});
    // 300 pixels wide beside three plates of 600.
    unequal["Black"] = Plate(150, 200, {});
    Separations shortRows = FourPlates(300, 200, {});
    // The plate still claims 600 x 400 pixels but holds 100 bytes, so reading it by its size would
    // run past the buffer.
    shortRows["Cyan"]->pixels.resize(100);
    Separations narrowStride = FourPlates(300, 200, {});
    // Rows of 600 pixels at a distance of 10 bytes would overlap.
    narrowStride["Yellow"]->stride = 10;
    struct Case {
        const char* what;
        Separations plates;
        Rect2D page;
    } cases[] = {
        {"plates of unequal size", unequal, kPage},
        {"a plate shorter than its rows", shortRows, kPage},
        {"rows narrower than the plate", narrowStride, kPage},
        {"an empty page rectangle", FourPlates(300, 200, {}), Rect2D(0, 0, 0, 200)},
        {"a page rectangle that is not finite", FourPlates(300, 200, {}), Rect2D(0, 0, nan, 200)},
        {"an unset page rectangle", FourPlates(300, 200, {}), Rect2D()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(MeasureInkCoverage(c.plates, {kDefaultSample, kDefaultSample}, false, c.page,
                                        kBleed, kTrim)
                         .ok)
            << c.what;
}

namespace {

// A renderer double: each page is drawn by the test's function; the job and
// pages it was given, and whether the render was finished, are kept.
class PlateDouble : public SeparationSource {
  public:
    // Must be set before the render starts: calling an empty std::function throws, and the page
    // would then fail for that reason.
    std::function<RenderStatus(int32_t, PageRect&, Separations&)> draw;
    // Overwritten for each page, so after a run it holds the job of the last page drawn. Neither
    // this nor pages is locked against the render thread; the tests read them once Run has
    // returned.
    InkRenderJob job;
    std::vector<int32_t> pages;
    std::atomic<bool> finished{false};

    RenderStatus Render(const InkRenderJob& inJob, int32_t inPage, PageRect& outPage,
                        Separations& outPlates) override {
        job = inJob;
        // Noted before draw is called, so a page whose draw throws is still on the list.
        pages.push_back(inPage);
        outPage = PageRect{0, 0, 300, 200};
        return draw(inPage, outPage, outPlates);
    }
    void Finish() override { finished = true; }
};

// Without inBleed the pages have a media box alone and so no bleed zone, which keeps
// EmptyBleedArea out of the results. With it the bleed zone is everything between kTrim and the
// page edge.
std::vector<PageBoxRecord> Pages(int inCount, bool inBleed = false) {
    PageBoxRecord page;
    page.MediaBox = kPage;
    if (inBleed) {
        page.BleedBox = kPage;
        page.TrimBox = kTrim;
    }
    return std::vector<PageBoxRecord>(size_t(inCount), page);
}

// The full ink of 400 % lies above each of these limits, so an inked page raises both the
// ink-weight and the shadow check.
const char* kInkChecks = R"({"InkWeightTAC":{"sev":"fault","warn":300,"fault":330},
    "InkWeightShadow":{"sev":"warn","warn":390},"TACCouldntRenderPage":{"sev":"warn"},
    "EmptyBleedArea":{"sev":"warn"}})";

RenderStatus FullInk(int32_t, PageRect&, Separations& outPlates) {
    outPlates = FourPlates(300, 200, {kPage});
    return RenderStatus();
}

// Starts the render over the double and runs the ink-weight check.
void CheckInk(CheckerOfPages& ioRun, const std::shared_ptr<PlateDouble>& inDouble) {
    // The order is fixed: the source has to be in place before StartInkCoverage sets the render
    // thread going, and Run then reports what that render measured.
    ioRun.checker->SetSeparationSource(inDouble);
    ioRun.checker->StartInkCoverage();
    ioRun.checker->Run(CheckFamily::kInkWeight);
}

} // namespace

TEST(InkWeightCheck, OnlyThePageThatFailedCouldNotBeRendered) {
    CheckerOfPages run(enginetest::CommittedDescriptions(), kInkChecks, Pages(3));
    auto plates = std::make_shared<PlateDouble>();
    plates->draw = [](int32_t inPage, PageRect& outPage, Separations& outPlates) {
        return inPage == 1 ? RenderStatus::failed("renderer crashed (signal 11)")
                           : FullInk(inPage, outPage, outPlates);
    };
    CheckInk(run, plates);

    const ProblemRecord* failed = run.Find("TACCouldntRenderPage");
    ASSERT_NE(failed, nullptr);
    // Page numbers count from 0, so this is the second of the three pages.
    EXPECT_EQ(CheckerOfPages::Pages(*failed), std::vector<int32_t>{1});
    // The larger of the TAC (fault) and shadow (warn) severities.
    EXPECT_EQ(failed->severity(), 4);
    // The pages are gathered over the records, so the test holds whether the two good pages share
    // one record or have one each.
    std::vector<int32_t> measured;
    for (const auto& record : run.checker->Problems().records())
        if (record->key() == "InkWeightTAC") {
            const std::vector<int32_t> pages = CheckerOfPages::Pages(*record);
            measured.insert(measured.end(), pages.begin(), pages.end());
            // The first argument is the measured sum, the second the limit that was passed: 400
            // exceeds the fault limit of 330, so that one is named and not the warn limit of 300.
            EXPECT_EQ(record->details().arguments.at(0).text.str(), "400");
            EXPECT_EQ(record->details().arguments.at(1).text.str(), "330");
        }
    EXPECT_EQ(measured, (std::vector<int32_t>{0, 2}));
    EXPECT_NE(run.Find("InkWeightShadow"), nullptr);
    // Finish has to be called even though a page failed in between.
    EXPECT_TRUE(plates->finished);
}

// The draw succeeds but yields no plates. The page has a bleed zone, so its lack of ink is
// reported as EmptyBleedArea, and the exact list of keys rules out a render failure beside it.
TEST(InkWeightCheck, ABlankPageIsMeasuredNotFailed) {
    CheckerOfPages run(enginetest::CommittedDescriptions(), kInkChecks, Pages(1, true));
    auto plates = std::make_shared<PlateDouble>();
    plates->draw = [](int32_t, PageRect&, Separations&) { return RenderStatus(); };
    CheckInk(run, plates);
    EXPECT_EQ(run.Keys(), std::vector<std::string>{"EmptyBleedArea"});
}

// An exception that leaves a thread's function ends the whole process, so each one has to become a
// failed page. Page 2 must still be drawn after the two failures.
TEST(InkWeightCheck, NothingEscapesTheRenderThread) {
    CheckerOfPages run(enginetest::CommittedDescriptions(), kInkChecks, Pages(3));
    auto plates = std::make_shared<PlateDouble>();
    plates->draw = [](int32_t inPage, PageRect& outPage, Separations& outPlates) {
        if (inPage == 0)
            throw std::runtime_error("cannot open file");
        // An int is not a std::exception, so a handler for that class alone would let it through.
        if (inPage == 1)
            throw 7;
        return FullInk(inPage, outPage, outPlates);
    };
    CheckInk(run, plates);
    const ProblemRecord* failed = run.Find("TACCouldntRenderPage");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(CheckerOfPages::Pages(*failed), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(plates->pages, (std::vector<int32_t>{0, 1, 2}));
}

TEST(InkWeightCheck, WhatTheRenderIsGiven) {
    // An open JSON fragment; the rows that use it add their limits and the closing braces.
    const char* sampleSetting = R"("Setting_TACSampleSize":{"sev":"parameter",)";
    struct Case {
        const char* what;
        std::string checks, context;
        bool rendered;
        std::string password;
        double horizontal, vertical;
    } cases[] = {
        {"the password as a string", kInkChecks, R"({"password":"secret"})", true, "secret",
         kDefaultSample, kDefaultSample},
        {"the password as an array", kInkChecks, R"({"password":["secret","other"]})", true,
         "secret", kDefaultSample, kDefaultSample},
        {"a password that is no text", kInkChecks, R"({"password":42})", true, "", kDefaultSample,
         kDefaultSample},
        {"the setting's two limits: note vertical, warn horizontal",
         std::string(R"({"InkWeightTAC":{"sev":"warn","warn":300},)") + sampleSetting +
             R"("note":20,"warn":30}})",
         "{}", true, "", 30, 20},
        {"one limit only switches the window off",
         std::string(R"({"InkWeightTAC":{"sev":"warn","warn":300},)") + sampleSetting +
             R"("note":20}})",
         "{}", true, "", 0, 20},
        {"the context's sample area, one extent for both",
         R"({"InkWeightTAC":{"sev":"warn","warn":300}})", R"({"tacSampleArea":[0, 25]})", true, "",
         25, 25},
        {"only the empty-bleed check: no window",
         R"({"InkWeightTAC":{"sev":"ignore"},"InkWeightShadow":{"sev":"ignore"},
             "EmptyBleedArea":{"sev":"warn"}})",
         "{}", true, "", 0, 0},
        {"no ink check above ignore: no render",
         R"({"InkWeightTAC":{"sev":"ignore"},"InkWeightShadow":{"sev":"ignore"},
             "EmptyBleedArea":{"sev":"ignore"}})",
         "{}", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        CheckerOfPages run(enginetest::CommittedDescriptions(), c.checks, Pages(1), true,
                           c.context);
        auto plates = std::make_shared<PlateDouble>();
        plates->draw = [](int32_t, PageRect&, Separations&) { return RenderStatus(); };
        CheckInk(run, plates);
        EXPECT_EQ(!plates->pages.empty(), c.rendered) << c.what;
        // A render that was never asked for must not be reported as one that failed.
        if (!c.rendered) {
            EXPECT_EQ(run.Find("TACCouldntRenderPage"), nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(plates->job.password.str(), c.password) << c.what;
        EXPECT_DOUBLE_EQ(plates->job.sample.horizontal, c.horizontal) << c.what;
        EXPECT_DOUBLE_EQ(plates->job.sample.vertical, c.vertical) << c.what;
    }
}

TEST(InkWeightCheck, ACancelledRenderLeavesNoRendererRunning) {
    // The adapter's renderer draws the next page while a page is measured;
    // the checker goes while the render thread is between pages (held in the
    // wrapper below), and again after a complete render. Neither leaves a
    // renderer or its folder behind.
    adaptertest::Scratch scratch;
    // Each page fills a 100 pt square with one ink: cyan, magenta, then yellow.
    scratch.write("pages.pdf",
                  adaptertest::Pages({"1 0 0 0 k 0 0 100 100 re f", "0 1 0 0 k 0 0 100 100 re f",
                                      "0 0 1 0 k 0 0 100 100 re f"}));
    class HeldAfterFirstPage : public SeparationSource {
      public:
        std::shared_ptr<SeparationSource> adapter = AdapterSeparationSource();
        bool hold = true;
        // Set on the render thread and polled by the test's thread, hence atomic; hold is written
        // before the render starts and not changed afterwards.
        std::atomic<bool> held{false};
        RenderStatus Render(const InkRenderJob& inJob, int32_t inPage, PageRect& outPage,
                            Separations& outPlates) override {
            // Page 0 has gone through the adapter by now, and page 1 has not been asked for, so
            // the thread is held between two pages.
            if (inPage == 1 && hold) {
                held = true;
                for (;;) { // until the thread is interrupted
                    // Throws boost::thread_interrupted once the thread is interrupted, which is
                    // the way out of the loop. The call is needed because the sleep from the
                    // standard library is not an interruption point.
                    boost::this_thread::interruption_point();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            return adapter->Render(inJob, inPage, outPage, outPlates);
        }
        // Passed on, so that the adapter can end its renderer; without this the wrapper would
        // swallow the call.
        void Finish() override { adapter->Finish(); }
    };
    for (bool cancelled : {true, false}) {
        CheckerOfPages run(enginetest::CommittedDescriptions(), kInkChecks, Pages(3));
        run.file = UFileSpecCore(scratch.file("pages.pdf").c_str());
        auto source = std::make_shared<HeldAfterFirstPage>();
        source->hold = cancelled;
        run.checker->SetSeparationSource(source);
        run.checker->StartInkCoverage();
        if (cancelled) {
            while (!source->held)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Shows that RendererRuns does see a live renderer, without which the EXPECT_FALSE
            // below would prove little.
            EXPECT_TRUE(adaptertest::RendererRuns());
            // Destroying the checker has to stop the render thread and wait for it, since the
            // renderer is looked for directly afterwards.
            run.checker.reset();
        } else {
            run.checker->Run(CheckFamily::kInkWeight);
            EXPECT_EQ(run.Find("TACCouldntRenderPage"), nullptr);
        }
        // The test still holds source, and with it the adapter, so the renderer cannot have ended
        // merely because the adapter was destroyed. In the second round the checker is alive too,
        // so the completed run itself must have ended it.
        EXPECT_FALSE(adaptertest::RendererRuns()) << cancelled;
        UFileSpecCore temporary;
        ASSERT_TRUE(UFileSpecCore::temporary_folder(temporary));
        for (const UFileSpecCore& child : temporary.children())
            EXPECT_FALSE(child.name().starts_with("render")) << child.name();
    }
}

TEST(InkWeightCheck, AnEncryptedFileRendersWithTheContextsPassword) {
    const std::string encrypted = enginetest::SourcePath("tests/data/encrypted/rc4-128.pdf");
    struct Case {
        const char* context;
        bool rendered;
    } cases[] = {
        {R"({"password":"user"})", true},
        {R"({"password":["user","other"]})", true},
        {"{}", false},
    };
    for (const Case& c : cases) {
        CheckerOfPages run(enginetest::CommittedDescriptions(), kInkChecks, Pages(1), true,
                           c.context);
        run.file = UFileSpecCore(encrypted.c_str());
        // No source is set here, so the page is drawn by the checker's own renderer and not by a
        // double. The row without a password must fail, which shows that the other two depend on
        // it.
        run.checker->StartInkCoverage();
        run.checker->Run(CheckFamily::kInkWeight);
        EXPECT_EQ(run.Find("TACCouldntRenderPage") == nullptr, c.rendered) << c.context;
    }
}

TEST(InkWeightCheck, InkOutsideThePrintAreaRisesNoHigherThanOutOfPrintArea) {
    PageBoxRecord page;
    page.MediaBox = kPage;
    page.BleedBox = kBleed;
    page.TrimBox = kTrim;
    struct Case {
        const char* outOfPrintArea;
        int severity;
    } cases[] = {{"note", 2}, {"fault", 4}};
    // The ink is a strip 30 pt or 60 rows high, from 170 pt up, while the bleed area ends at 160.
    // The sample of 1 pt gives a 3 pixel window that fits into the strip, so the full 400 % is
    // found. The default window of 81 rows would find at most 60 / 81 of it, 296 %, and miss the
    // limit of 300.
    for (const Case& c : cases) {
        const std::string checks =
            std::string(R"({"InkWeightTAC":{"sev":"fault","warn":300,"fault":330},
                "Setting_TACSampleSize":{"sev":"parameter","note":1,"warn":1},
                "OutOfPrintArea":{"sev":")") +
            c.outOfPrintArea + R"("}})";
        CheckerOfPages run(enginetest::CommittedDescriptions(), checks, {page});
        auto plates = std::make_shared<PlateDouble>();
        // Full ink above the bleed area only.
        plates->draw = [](int32_t, PageRect&, Separations& outPlates) {
            outPlates = FourPlates(300, 200, {Rect2D(0, 170, 300, 30)});
            return RenderStatus();
        };
        CheckInk(run, plates);
        const ProblemRecord* tac = run.Find("InkWeightTAC");
        ASSERT_NE(tac, nullptr) << c.outOfPrintArea;
        // 400 % is above the fault limit, so the severity would be 4; with OutOfPrintArea at note
        // it comes down to 2.
        EXPECT_EQ(tac->severity(), c.severity) << c.outOfPrintArea;
    }
}

// A re-check after a fix renders each page within a quarter of the
// renderer's own limit (at least 20 s); the check before the fix has the
// whole limit. A page that cannot be measured says why.
TEST(InkWeightCheck, RecheckRendersWithinItsOwnLimitAndSaysWhyAPageFailed) {
    using std::chrono::milliseconds;
    const milliseconds own = APDFLAPI::GetRenderLimits().time;
    // An own limit of 120 s gives 30 s, one of 60 s gives the floor of 20 s, and one of 10 s stays
    // at 10 s, since a re-check may not get longer than the first check.
    const milliseconds recheck = std::min(own, std::max(milliseconds(20000), own / 4));
    EXPECT_EQ(RecheckRenderLimit(), recheck);
    for (const bool initial : {false, true}) {
        CheckerOfPages run(enginetest::CommittedDescriptions(), kInkChecks, Pages(2), initial);
        auto plates = std::make_shared<PlateDouble>();
        std::vector<milliseconds> limits;
        plates->draw = [&](int32_t inPage, PageRect& outPage, Separations& outPlates) {
            // Read inside the draw, so it is the limit in force while that page is rendered.
            limits.push_back(APDFLAPI::GetRenderLimits().time);
            return inPage == 1 ? RenderStatus::failed("renderer timed out")
                               : FullInk(inPage, outPage, outPlates);
        };
        CheckInk(run, plates);
        const milliseconds expected = initial ? own : recheck;
        // Both pages see the same value: the limit is given anew to each page and is not shared
        // out between them.
        EXPECT_EQ(limits, (std::vector<milliseconds>{expected, expected})) << initial;
        // The limit does not outlive the render.
        EXPECT_EQ(APDFLAPI::GetRenderLimits().time, own);
        const ProblemRecord* failed = run.Find("TACCouldntRenderPage");
        ASSERT_NE(failed, nullptr);
        // The limit is named in a re-check alone. Milliseconds are rounded up to whole seconds, so
        // 20000 reads as 20 and 20500 as 21.
        const std::string why = initial ? "renderer timed out"
                                        : "renderer timed out (limit " +
                                              std::to_string((recheck.count() + 999) / 1000) +
                                              " s for this page)";
        EXPECT_EQ(failed->details().itemValue.text.str(), why) << initial;
    }
}

} // namespace ink_coverage_test
