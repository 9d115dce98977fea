// The print area, the start of the ink-coverage render and the ink-weight
// check that turns its per-page results into problems.
#include "APDFLAPI/RenderProcess.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/InkCoverageRender.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/RunSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The sample window when neither the settings nor the context give one, in
// points (a square of about 14 mm).
constexpr double kDefaultSampleExtent = 40.0879434;

const char* const kOverFixLimit =
    "An attempt to fix the problem will not be made as the ink weight is over the fix limit.";
const char* const kNotOptimised =
    "Tessarin was not able to optimise some of the colours in this document, possibly due to "
    "overprinting elements on the page. It is recommended that you select this warning to view "
    "the areas of concern.";

// The sample window: "Setting_TACSampleSize" (note limit vertical, warn
// limit horizontal) where set; else the context's "tacSampleArea", one
// extent standing in for a missing other, 40.0879434 pt for none.
InkSampleSize SampleSize(ACheckSettingList& ioSettings, const umessage& inContext) {
    InkSampleSize sample;
    ioSettings.getNoteAndWarnLimits(checkid::Setting_TACSampleSize, sample.vertical,
                                    sample.horizontal);
    if (sample.horizontal != 0 || sample.vertical != 0)
        return sample;
    // With only 30 as the first value both extents become 30. The copying comes before the test
    // for zero or less, so the default is used for an extent only when neither value helps or the
    // value is negative.
    inContext.get_double("tacSampleArea", 0, sample.horizontal);
    inContext.get_double("tacSampleArea", 1, sample.vertical);
    if (sample.horizontal == 0)
        sample.horizontal = sample.vertical;
    if (sample.vertical == 0)
        sample.vertical = sample.horizontal;
    if (sample.horizontal <= 0)
        sample.horizontal = kDefaultSampleExtent;
    if (sample.vertical <= 0)
        sample.vertical = kDefaultSampleExtent;
    return sample;
}

// The level of a page's ink against the key's limits: ink in the print area
// counts fully, ink elsewhere on the page no higher than the
// "OutOfPrintArea" severity (when it has one).
struct InkLevel {
    int level = 1;
    double limit = 0;
};
// Example: the page reaches level 4, the print area level 1 and the outside severity is 2. The
// page level is cut to 2, which beats 1, so the result is level 2 with the page's limit. Had the
// print area reached 3, that level and its own limit would be returned. An outside severity of 0
// means no cap, and a tie goes to the print area.
InkLevel ClassifyInk(ACheckSettingList& ioSettings, const ustring& inKey, double inPage,
                     double inPrintArea, int inOutOfPrintArea) {
    double pageLimit = 0;
    double areaLimit = 0;
    const int page = ioSettings.classifyValue(inKey, inPage, &pageLimit);
    const int area = ioSettings.classifyValue(inKey, inPrintArea, &areaLimit);
    const int outside = inOutOfPrintArea != 0 ? std::min(page, inOutOfPrintArea) : page;
    if (area >= outside)
        return {area, areaLimit};
    return {outside, pageLimit};
}

ucomposed_string Argument(double inValue) {
    return ucomposed_string(ustring::from_double(inValue, 1));
}

// The limit goes in as the third "inklimit" value, after two of -1, so the order of the calls
// matters. Its fraction is cut off, not rounded: 319.9 is stored as 319.
void AddInkLimit(ProblemDetails& ioDetails, double inLimit) {
    ioDetails.AppendExtraInt("inklimit", -1);
    ioDetails.AppendExtraInt("inklimit", -1);
    ioDetails.AppendExtraInt("inklimit", int(std::trunc(inLimit)));
}

constexpr std::chrono::milliseconds kRecheckMinimum{20000};

} // namespace

// The time one page may take in a re-check: a quarter of the general render limit, but at least 20
// s and never more than the general limit itself. A limit of 120 s gives 30 s, 60 s gives 20 s,
// and 10 s stays 10 s.
std::chrono::milliseconds RecheckRenderLimit() {
    const std::chrono::milliseconds own = APDFLAPI::GetRenderLimits().time;
    return std::min(own, std::max(kRecheckMinimum, own / 4));
}

// Fills in the profiles and the mono flag of the job, and returns false with the job untouched
// when no check needs a render. Both the early start and StartInkCoverage call it, so they agree
// on whether to render and with which profiles.
bool InkRenderProfiles(ACheckSettingList& ioSettings, bool inInitialRun, InkRenderJob& ioJob) {
    const int tac = ioSettings.getSeverity(checkid::InkWeightTAC);
    const int shadow = ioSettings.getSeverity(checkid::InkWeightShadow);
    const int emptyBleed = ioSettings.getSeverity(checkid::EmptyBleedArea);
    // A severity of 1 or less counts as off. The empty-bleed check alone is enough to need the
    // render, since its result comes from the same measurement.
    if (tac <= 1 && shadow <= 1 && emptyBleed <= 1)
        return false;
    ustring rgbName, rgbPath, cmykName, cmykPath, grayName, grayPath;
    ioSettings.getWorkingSpaceProfiles(rgbName, rgbPath, cmykName, cmykPath, grayName, grayPath);
    ioJob.mono = ioSettings.style() == "mono";
    // A re-check renders the fixed file as the press will print it: through
    // the job's output profile.
    if (!inInitialRun) {
        bool requested = false;
        // Just one path is replaced: grey for a mono job, CMYK for any other. The RGB profile
        // stays that of the working space.
        const ustring& output = ioSettings.getProcessProfile(requested).path;
        (ioJob.mono ? grayPath : cmykPath) = output;
    }
    ioJob.rgbProfile = UFileSpecCore(rgbPath);
    ioJob.cmykProfile = UFileSpecCore(cmykPath);
    ioJob.grayProfile = UFileSpecCore(grayPath);
    return true;
}

// Needs no file or page data, so it can be called before the job is known. Returns 0 when there is
// nothing to render.
uint64_t StartInkRenderAhead(ACheckSettingList& ioSettings, bool inInitialRun) {
    InkRenderJob job;
    if (!InkRenderProfiles(ioSettings, inInitialRun, job))
        return 0;
    return StartAdapterSeparationsAhead(job);
}

void AJobChecker::StartInkCoverage() {
    // Bleed counts as print area unless the setting carries a parameter other than 0.
    mBleedInPrintArea = true;
    const CheckSettingValues& area = OutOfPrintAreaSetting();
    if (!area.empty() && !area.parameterValueNotSet)
        mBleedInPrintArea = area.parameterValue == 0;
    CheckSize();

    // A render left from an earlier start is stopped first.
    mInkRender.reset();
    InkRenderJob job;
    if (!InkRenderProfiles(mSettings, mInitialRun, job))
        return;
    const int tac = mSettings.getSeverity(checkid::InkWeightTAC);
    const int shadow = mSettings.getSeverity(checkid::InkWeightShadow);
    // The sample window serves the ink-weight checks; a render made for the empty-bleed check
    // alone keeps the job's default sample.
    if (tac > 1 || shadow > 1)
        job.sample = SampleSize(mSettings, mContext);
    job.file = mFile;
    job.password = ustring(ContextPassword(mContext));
    job.pageCount = mBoxes.PageCount();
    job.bleed = mBleedRect;
    job.trim = mTrimRect;
    // In the first run the list stays empty, which RenderPage takes as no limit of its own for the
    // page. A negative page count is raised to 0 before it becomes a size.
    if (!mInitialRun)
        job.pageTimeLimits.assign(size_t(std::max(job.pageCount, 0)), RecheckRenderLimit());
    std::shared_ptr<SeparationSource> source =
        mSeparationSource ? mSeparationSource : AdapterSeparationSource();
    // The constructor starts the render thread at once, so the job must be complete by here.
    // CheckInkWeight collects the results later.
    mInkRender = std::make_shared<InkCoverageRender>(std::move(job), std::move(source));
}

// Waits for the render begun by StartInkCoverage and turns each page result into problems. It
// takes the render out of the member, so the results can be collected once per start.
void AJobChecker::CheckInkWeight() {
    const int tacSeverity = mSettings.getSeverity(checkid::InkWeightTAC);
    const int shadowSeverity = mSettings.getSeverity(checkid::InkWeightShadow);
    if (!mInkRender) {
        if (tacSeverity > 1 || shadowSeverity > 1)
            AddKey(checkid::TACCouldntRenderPage);
        return;
    }
    // Released whatever way this is left; a cancelled join leaves the
    // render to be interrupted and joined by its destructor.
    const std::shared_ptr<InkCoverageRender> render = std::move(mInkRender);
    // The list can be shorter than the document when the render was cancelled, so the loop below
    // runs over the results and not over the page count.
    const std::vector<TACPageResult> results = render->Join();

    const int outOfPrintArea = mSettings.getSeverity(checkid::OutOfPrintArea);
    const ProblemRecord* custom = mProblems.FindProblem(checkid::SeparationImagesCustom, 0);
    // The cap depends on a problem already in the list, so the check that adds it has to run
    // before this one.
    const bool capTAC = mInitialRun && custom != nullptr && custom->fix() != 0;
    const CheckSettingValues tacSetting = mSettings.getSetting(checkid::InkWeightTAC);
    for (size_t index = 0; index < results.size(); ++index) {
        const TACPageResult& page = results[index];
        const int32_t pageIndex = int32_t(index);
        const Rect2D& media = mBoxes.Record(pageIndex).MediaBox;
        if (!page.ok) {
            ProblemDetails details(std::max(tacSeverity, shadowSeverity));
            // Why the page could not be measured, shown with the problem.
            details.itemValue = ucomposed_string(
                ustring(page.reason.empty() ? std::string("its plates could not be measured")
                                            : page.reason));
            ReportProblem(checkid::TACCouldntRenderPage, MakeAreaItem(pageIndex, media, false),
                          details);
            continue;
        }
        // With 280 in the trim, 310 in the bleed zone and 340 outside, the print area counts 310,
        // or 280 when bleed is left out; the whole page counts 340 either way.
        const double printArea =
            mBleedInPrintArea ? std::max(page.trimMax, page.bleedZoneMax) : double(page.trimMax);
        const double whole = std::max({page.trimMax, page.bleedZoneMax, page.outsideMax});
        InkLevel tac =
            ClassifyInk(mSettings, checkid::InkWeightTAC, whole, printArea, outOfPrintArea);
        // Level 4 becomes 3 here, but the over-fix-limit case below can still set the severity to
        // 4.
        if (capTAC && tac.level > 3)
            tac.level = 3;
        const InkLevel shadow =
            ClassifyInk(mSettings, checkid::InkWeightShadow, whole, printArea, outOfPrintArea);
        // The bleed result is part of this test; without it a page with little ink would be
        // skipped before its empty bleed is reported.
        if (tac.level <= 1 && shadow.level <= 1 && page.bleedEmptyMax >= 1)
            continue;

        // Made only after the skip above, because an area item also becomes a page area of the
        // structure report. Both ink-weight problems share this one item.
        BPageItem* item = MakeAreaItem(pageIndex, media, false);
        if (tac.level > 1) {
            ProblemDetails details(Argument(whole), Argument(tac.limit),
                                   ucomposed_string(ustring(std::to_string(pageIndex + 1))));
            details.severity = tac.level;
            if (mInitialRun) {
                // The parameter is the excess a fix can still handle: with a limit of 300 and a
                // parameter of 20, a page at 325 is 25 over and gets severity 4.
                if (tacSetting.fix != 0 && !tacSetting.parameterValueNotSet &&
                    whole - tac.limit >= tacSetting.parameterValue) {
                    details.headerValue = ucomposed_string(ustring(kOverFixLimit));
                    details.severity = 4;
                }
            } else if (tacSetting.fix != 0) {
                // In a re-check with a fix set, ink still over the limit gets severity 3 whatever
                // its level was.
                details.headerValue = ucomposed_string(ustring(kNotOptimised));
                details.severity = 3;
            }
            AddInkLimit(details, tac.limit);
            ProblemRecord* record = mProblems.AddProblem(checkid::InkWeightTAC, details);
            if (record != nullptr && item != nullptr)
                record->AddObject(any_ptr::PtrHolder<BPageItem>(item));
        }
        if (shadow.level > 1) {
            ProblemDetails details(Argument(whole), Argument(shadow.limit));
            details.severity = shadow.level;
            AddInkLimit(details, shadow.limit);
            ReportProblem(checkid::InkWeightShadow, item, details);
        }
        const Rect2D& bleed = mBoxes.Record(pageIndex).BleedBox;
        // A page without a bleed box has no area to mark, so its empty bleed is not reported.
        if (page.bleedEmptyMax < 1 && !bleed.is_unset())
            ReportProblem(checkid::EmptyBleedArea, MakeAreaItem(pageIndex, bleed, false),
                          ProblemDetails());
    }
}
