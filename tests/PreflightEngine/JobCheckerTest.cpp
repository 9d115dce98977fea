// The checks object of a run: the families in their order, the closing
// results, a cancelled run, the print-area rule with the "OutOfPrintArea"
// collection, area findings, the page-box analyser's reports, the plug-in
// report, the resolution rule and the walk over a profile's settings.
#include "../Folmarin/document_fixture.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "CheckerParts.h"
#include "Checks/AJobChecker.h"
#include "Checks/BoxProblemBuilder.h"
#include "Checks/CheckSettingWalk.h"
#include "Checks/InkCoverageRender.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "Runs/CheckRun.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using enginetest::Record;

namespace {

// The table most tests here resolve their settings against. Two tests edit this text rather than
// write their own: one cuts it at its last closing brace and appends entries, the other renames an
// entry in place. It must therefore stay one JSON object whose last character is the closing
// brace, and the MonitorCalibration entry must stay the first place that name occurs.
const char* kDescriptions = R"({
    "Hairline": {"type": "boolean", "singleText": "A line is too thin."},
    "Step": {"type": "boolean", "singleText": "Family %0."},
    "NoWorries": {"type": "boolean", "singleText": "All fine."},
    "NeedsSoftProof": {"type": "boolean", "singleText": "Soft proof."},
    "MonitorCalibration": {"type": "boolean"},
    "FixesRequired": {"type": "boolean", "singleText": "Fixes."},
    "CorvalenDisclaimer": {"type": "boolean", "singleText": "Disclaimer."},
    "OutOfPrintArea": {"type": "boolean", "singleText": "Outside."},
    "ArtBoxDetected": {"type": "boolean", "singleText": "Art box.", "alternateText1": "Removed."},
    "WrongPluginVersion": {"type": "boolean", "singleText": "Plug-in."},
    "ResTooLowContone": {"type": "limitsLow", "singleText": "Low %0 %1."},
    "ResTooHighContone": {"type": "limitsHigh", "singleText": "High %0 %1."}})";

// A checker whose families tell the test when they run.
class WatchedChecker : public AJobChecker {
  public:
    using AJobChecker::AJobChecker;
    // Called on the thread that runs the checks, once per family. Left empty, the checker behaves
    // like a plain AJobChecker.
    std::function<void(CheckFamily)> onFamily;

  protected:
    // The hook runs before the family's own checks, so whatever it records stands in the problem
    // list ahead of that family's findings. The ink render test relies on this twice: to open the
    // gate before the family joins the render, and to find the family's step just before its ink
    // record.
    void RunFamily(CheckFamily inFamily) override {
        if (onFamily)
            onFamily(inFamily);
        AJobChecker::RunFamily(inFamily);
    }
};

// A checker over a settings list bound to a ticket, with page boxes and an
// empty analysis model of pageCount pages.
struct CheckerOfRun : enginetest::CheckerParts<WatchedChecker> {

    // checksJson: the job profile's "checks"; ticketJson: further fields of
    // the ticket, each followed by a comma.
    explicit CheckerOfRun(const std::string& checksJson, const std::string& ticketJson = "",
                          bool initialRun = true, std::vector<PageBoxRecord> pages = {},
                          const std::string& descriptionJson = kDescriptions)
        : CheckerParts(Record(descriptionJson)) {
        // The checks object is built from the page boxes and the bound settings, so both are made
        // ready first: tables, then the ticket, then the boxes, then the checker.
        settings.setTables(&descriptions, &standards);
        // The ticket is put together as text, which is why ticketJson has to bring its own
        // trailing comma. With checksJson {} and no further fields the result is
        // {"mvs":{"checks":{}}}.
        ticket = WTicketT(std::make_shared<umessage>(
            Record("{" + ticketJson + R"("mvs":{"checks":)" + checksJson + "}}")));
        settings.attachForQuery(ticket);
        // A caller that names no pages still gets one page with default boxes, so the model never
        // has a page count of zero.
        if (pages.empty())
            pages.resize(1);
        // The count has to be taken here, since the next statement moves the vector away.
        state.pageCount = int32_t(pages.size());
        boxes = std::make_unique<FBI>(std::move(pages), boxSettings);
        checker =
            std::make_unique<WatchedChecker>(context, file, initialRun, state, *boxes, settings);
    }
    // A destructor's body runs before the members and bases are destroyed, so the ticket is
    // unbound while the tables and the ticket still exist.
    ~CheckerOfRun() { settings.detach(); }
};

// A finding of key at the page-item family, with a severity override when
// given.
std::function<void(CheckFamily)> FindAtPageItems(WatchedChecker& ioChecker, const char* inKey,
                                                 int inSeverity = 0) {
    // The hook keeps a reference to the checker and the bare key pointer. It is meant to be stored
    // in that same checker, with a string literal as key, so neither can dangle. Severity 0 leaves
    // the decision to the key's setting; another value, such as the 2 in the closing-results
    // cases, gets a finding recorded for a key without a profile entry.
    return [&ioChecker, inKey, inSeverity](CheckFamily inFamily) {
        if (inFamily == CheckFamily::kPageItems)
            ioChecker.ReportProblem(inKey, nullptr, ProblemDetails(inSeverity));
    };
}

// Sets the two overlap flags directly instead of deriving them from geometry, so a test can place
// an item in the trim, only in the bleed or outside both without giving the page any boxes.
std::shared_ptr<BPageItem> Item(bool inTrim, bool inBleed, uint32_t inKind = kItemVector) {
    auto item = std::make_shared<BPageItem>();
    item->overlapsTrim = inTrim;
    item->overlapsBleed = inBleed;
    item->kind = inKind;
    return item;
}

} // namespace

TEST(JobChecker, FamiliesRunInTheirOrderBeforeThePluginReportAndTheClosingResults) {
    // A protocol mismatch in the plug-in report is what raises WrongPluginVersion, which marks the
    // place of the plug-in report in the sequence.
    const std::string plugin = R"("plugin_report":{"protocolMismatch":true},)";
    CheckerOfRun run(R"({"NeedsSoftProof":{"sev":"note"},"WrongPluginVersion":{"sev":"warn"}})",
                     plugin);
    // Each family leaves a record carrying its own number. The severity is given in the details
    // because the profile has no entry for "Step", and a described key without one resolves to
    // ignore.
    run.checker->onFamily = [&](CheckFamily inFamily) {
        const int32_t step = int32_t(inFamily);
        ProblemDetails details{ucomposed_string(ustring(std::to_string(step)))};
        details.severity = 3;
        run.checker->Problems().AddProblem("Step", details);
    };
    EXPECT_FALSE(run.checker->RunAllChecks());

    std::vector<std::string> steps;
    for (const auto& record : run.checker->Problems().records())
        if (record->key() == "Step")
            steps.push_back(record->details().arguments.at(0).text.str());
    // The numbers are the enumerators' values, so this pins both the calling order and the values:
    // a family added, removed or renumbered changes the list.
    EXPECT_EQ(steps, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                               "11", "12", "13", "14", "15"}));
    const std::vector<std::string> keys = run.Keys();
    // Fifteen family steps, then the plug-in finding at index 15 and the soft-proof result at
    // index 16.
    ASSERT_EQ(keys.size(), 17u);
    EXPECT_EQ(keys[15], "WrongPluginVersion");
    EXPECT_EQ(keys[16], "NeedsSoftProof");
}

// The cases pin how the closing results exclude each other. NoWorries needs an empty list and
// comes before NeedsSoftProof. A fixable problem brings FixesRequired and holds the soft proof
// back. A fault holds it back too, and adds CorvalenDisclaimer when the ticket has destinations.
// Each result also needs its own setting in the profile.
TEST(JobChecker, ClosingResults) {
    const std::string destinations = R"("destinations":[{"identifier":"a"},{"identifier":"b"}],)";
    struct Case {
        const char* what;
        std::string checks;
        std::string ticket;
        bool initialRun;
        const char* finding; // recorded by the page-item family; none when null
        int findingSeverity;
        std::vector<std::string> keys;
        // What RunAllChecks returns. It is true in the two cases where nothing was found and no
        // soft proof is wanted; a finding makes it false even when all three flags stay false, as
        // in the last case.
        bool result;
        bool hasFaults, needFixes, needSoftProof;
    } cases[] = {
        {"nothing found, nothing to say",
         "{}",
         "",
         true,
         nullptr,
         0,
         {},
         true,
         false,
         false,
         false},
        {"nothing found",
         R"({"NoWorries":{"sev":"note"}})",
         "",
         true,
         nullptr,
         0,
         {"NoWorries"},
         true,
         false,
         false,
         false},
        {"nothing found, soft proof wanted",
         R"({"NoWorries":{"sev":"note"},"NeedsSoftProof":{"sev":"note"}})",
         "",
         true,
         nullptr,
         0,
         {"NoWorries", "NeedsSoftProof"},
         false,
         false,
         false,
         true},
        {"a fault-level NoWorries is no fault",
         R"({"NoWorries":{"sev":"fault"},"NeedsSoftProof":{"sev":"note"}})",
         "",
         true,
         nullptr,
         0,
         {"NoWorries", "NeedsSoftProof"},
         false,
         false,
         false,
         true},
        {"a fixable warning",
         R"({"Hairline":{"sev":"warn","fix":1},"FixesRequired":{"sev":"note"},
             "NeedsSoftProof":{"sev":"note"},"NoWorries":{"sev":"note"}})",
         "",
         true,
         "Hairline",
         0,
         {"Hairline", "FixesRequired"},
         false,
         false,
         true,
         false},
        {"the same warning in the re-check of the fixed file is a fault",
         R"({"Hairline":{"sev":"warn","fix":1},"FixesRequired":{"sev":"note"},
             "NeedsSoftProof":{"sev":"note"},"CorvalenDisclaimer":{"sev":"note"}})",
         destinations,
         false,
         "Hairline",
         0,
         {"Hairline", "CorvalenDisclaimer"},
         false,
         true,
         false,
         false},
        {"a fault with destinations",
         R"({"Hairline":{"sev":"fault"},"CorvalenDisclaimer":{"sev":"note"},
             "NeedsSoftProof":{"sev":"note"},"FixesRequired":{"sev":"note"}})",
         destinations,
         true,
         "Hairline",
         0,
         {"Hairline", "CorvalenDisclaimer"},
         false,
         true,
         false,
         false},
        {"a fault without destinations",
         R"({"Hairline":{"sev":"fault"},"CorvalenDisclaimer":{"sev":"note"},
             "NeedsSoftProof":{"sev":"note"}})",
         "",
         true,
         "Hairline",
         0,
         {"Hairline"},
         false,
         true,
         false,
         false},
        {"a warning with destinations but no fault",
         R"({"Hairline":{"sev":"warn"},"CorvalenDisclaimer":{"sev":"note"},
             "NeedsSoftProof":{"sev":"warn"}})",
         destinations,
         true,
         "Hairline",
         0,
         {"Hairline", "NeedsSoftProof"},
         false,
         false,
         false,
         true},
        {"a finding without a setting, through its override",
         R"({"NeedsSoftProof":{"sev":"ignore"}})",
         "",
         true,
         "Hairline",
         2,
         {"Hairline"},
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        // A new checker per case, because the problem list and the closing flags belong to one
        // run. The re-check cases differ by initialRun alone: the same fixable warning counts as
        // needing a fix when it is true and as a fault when it is false.
        CheckerOfRun run(c.checks, c.ticket, c.initialRun);
        if (c.finding != nullptr)
            run.checker->onFamily = FindAtPageItems(*run.checker, c.finding, c.findingSeverity);
        EXPECT_EQ(run.checker->RunAllChecks(), c.result) << c.what;
        EXPECT_EQ(run.Keys(), c.keys) << c.what;
        umessage report;
        WriteFixReport(*run.checker, report);
        // The fallback is the opposite of the expected value, so a field absent from the report
        // fails the test instead of passing by chance. If false is expected, a missing field reads
        // as true. The two checks below work the same way.
        EXPECT_EQ(report.bool_at_path_or("checkReport/hasFaults", !c.hasFaults), c.hasFaults)
            << c.what;
        EXPECT_EQ(report.bool_at_path_or("checkReport/needFixes", !c.needFixes), c.needFixes)
            << c.what;
        EXPECT_EQ(report.bool_at_path_or("checkReport/needSoftProof", !c.needSoftProof),
                  c.needSoftProof)
            << c.what;
    }
}

namespace {

// Plates that are handed over only once the gate opens; the render gives up
// (a failed page) when the gate stays shut for 20 seconds.
class GatedPlates : public SeparationSource {
  public:
    // Shared between the rendering thread and the test, hence atomic: the render sets entered, and
    // the test's family hook sets open.
    std::atomic<bool> entered{false}, open{false};

    // Announces itself through entered, then polls the gate about once a millisecond. It hands
    // over its plates only after open is set, so the test decides the earliest moment at which the
    // page can be finished.
    APDFLAPI::RenderStatus Render(const InkRenderJob&, int32_t, APDFLAPI::PageBoxRecord& outPage,
                                  APDFLAPI::Separations& outPlates) override {
        entered = true;
        for (int waited = 0; !open; ++waited) {
            // Giving up turns a join that comes too early into a failed page the test can detect.
            // Without the limit, a join made before the gate opens would hang the test for good.
            if (waited == 20000)
                return APDFLAPI::RenderStatus::failed("the gate stayed shut");
            // The standard library's sleep below does not react to a boost interrupt, so without
            // this call a cancelled render would sit out the whole wait.
            boost::this_thread::interruption_point();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A page of 100 x 100 points with plates of 200 x 200 pixels, which is two pixels per
        // point. The plate size has to follow the page size if either is changed.
        outPage = APDFLAPI::PageBoxRecord{0, 0, 100, 100};
        auto plate = std::make_shared<APDFLAPI::Image>();
        plate->width = plate->height = plate->stride = 200;
        plate->channels = 1;
        // Every pixel carries full ink. The four plates together therefore give 400 %, which is
        // above the fault limit of 330 set by the test.
        plate->pixels.assign(200 * 200, 255);
        // All four names point at the same image, which works because the plates are meant to be
        // identical; changing the pixels of one would change them all.
        for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"})
            outPlates[name] = plate;
        return APDFLAPI::RenderStatus();
    }
};

} // namespace

TEST(JobChecker, TheInkRenderRunsBesideTheFamiliesAndTheInkWeightCheckJoinsIt) {
    // The render starts with the ink coverage and waits until the ink-weight
    // family begins: a join anywhere before it would find the gate shut and
    // the page failed.
    const std::string descriptions =
        std::string(kDescriptions).substr(0, std::string(kDescriptions).rfind('}')) +
        R"(, "InkWeightTAC": {"type": "limitsHigh"},
        "TACCouldntRenderPage": {"type": "boolean"}})";
    // The media box matches the page size that the gated source reports for its plates.
    PageBoxRecord page;
    page.MediaBox = Rect2D(0, 0, 100, 100);
    CheckerOfRun run(R"({"InkWeightTAC":{"sev":"fault","fault":330},
        "TACCouldntRenderPage":{"sev":"warn"}})",
                     "", true, {page}, descriptions);
    // The test keeps its own share of the source, because it reads entered and sets open while the
    // render is using it.
    auto plates = std::make_shared<GatedPlates>();
    // The source has to be in place before the coverage starts, since the render begins with that
    // call and not with the ink-weight family.
    run.checker->SetSeparationSource(plates);
    run.checker->StartInkCoverage();
    // A bounded wait, so a render that never starts is reported by the check below rather than
    // blocking the test. That check lets the test go on, which is harmless because the hook opens
    // the gate in any case.
    for (int waited = 0; !plates->entered && waited < 20000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(plates->entered) << "no render runs after the start";
    run.checker->onFamily = [&](CheckFamily inFamily) {
        // The hook runs ahead of the family's own work, so the gate is open by the time the
        // ink-weight check waits for the render. In each earlier family it is still shut.
        if (inFamily == CheckFamily::kInkWeight)
            plates->open = true;
        ProblemDetails details{ucomposed_string(ustring(std::to_string(int32_t(inFamily))))};
        details.severity = 3;
        run.checker->Problems().AddProblem("Step", details);
    };
    run.checker->RunAllChecks();
    // A join in an earlier family would have waited until the gate gave up and left this record
    // for the failed page. Its absence is the proof that no family before ink weight waited for
    // the render.
    EXPECT_EQ(run.Find("TACCouldntRenderPage"), nullptr);
    // The page's 400 % is recorded by the ink-weight family, between the
    // records of its own step and of the next.
    std::vector<std::string> order;
    for (const auto& record : run.checker->Problems().records())
        if (record->key() == "InkWeightTAC")
            order.push_back("ink");
        else if (record->key() == "Step" && record->role() != kProblemGroupHeader)
            order.push_back(record->details().arguments.at(0).text.str());
    const auto ink = std::find(order.begin(), order.end(), "ink");
    // These assertions guard the iterator arithmetic: stepping back from the beginning or reading
    // at the end would be undefined, so a missing or misplaced ink record has to stop the test
    // here.
    ASSERT_NE(ink, order.end());
    ASSERT_NE(ink, order.begin());
    // Family 14 is ink weight. Its step was added by the hook before the family ran, so the
    // sequence must read 14, ink, 15.
    EXPECT_EQ(*(ink - 1), "14");
    ASSERT_NE(ink + 1, order.end());
    EXPECT_EQ(*(ink + 1), "15");
}

TEST(JobChecker, SoftProofCarriesTheMonitorCalibrationSetting) {
    CheckerOfRun run(R"({"NeedsSoftProof":{"sev":"note"},"MonitorCalibration":{"sev":"warn"}})");
    EXPECT_FALSE(run.checker->RunAllChecks());
    const ProblemRecord* softProof = run.Find("NeedsSoftProof");
    ASSERT_NE(softProof, nullptr);
    // The soft-proof record carries the setting of MonitorCalibration in its info, so the "warn"
    // seen here comes from that key; NeedsSoftProof itself is set to "note".
    EXPECT_EQ(softProof->info().string_or("sev", 0, ustring()), "warn");

    // A key without a description has no setting.
    std::string withoutCalibration = kDescriptions;
    // Overwrites the seven letters of "Monitor" with the seven of "Unknown", which leaves the JSON
    // valid but the table without a MonitorCalibration entry.
    withoutCalibration.replace(withoutCalibration.find("MonitorCalibration"), 7, "Unknown");
    CheckerOfRun uncalibrated(R"({"NeedsSoftProof":{"sev":"note"}})", "", true, {},
                              withoutCalibration);
    uncalibrated.checker->RunAllChecks();
    ASSERT_NE(uncalibrated.Find("NeedsSoftProof"), nullptr);
    EXPECT_TRUE(uncalibrated.Find("NeedsSoftProof")->info().empty());
}

TEST(JobChecker, CancelledRunEndsBeforeTheNextFamilyWithoutClosingResults) {
    CheckerOfRun run(R"({"NoWorries":{"sev":"note"},"NeedsSoftProof":{"sev":"note"}})");
    std::vector<int32_t> seen;
    // Two flags make the timing exact: reached tells the test that the page-item family has begun,
    // and interrupted keeps that family from going on until the cancel request has been made.
    std::atomic<bool> reached{false}, interrupted{false};
    run.checker->onFamily = [&](CheckFamily inFamily) {
        seen.push_back(int32_t(inFamily));
        if (inFamily != CheckFamily::kPageItems)
            return;
        // The job is cancelled while the page-item checks run.
        reached = true;
        // A standard yield is no boost interruption point, so the request stays pending while the
        // hook waits and takes effect only after the hook has returned.
        while (!interrupted)
            std::this_thread::yield();
    };
    bool cancelled = false, finished = false;
    // It has to be a boost thread, as the run is cancelled through boost's interruption. The
    // exception is caught inside the job because boost would otherwise end the thread quietly and
    // the test could not tell a cancelled run from a finished one.
    boost::thread job([&] {
        try {
            run.checker->RunAllChecks();
            finished = true;
        } catch (const boost::thread_interrupted&) {
            cancelled = true;
        }
    });
    while (!reached)
        std::this_thread::yield();
    // The interrupt must come before the flag. The other way round, the hook could return and the
    // next family start before any request was pending.
    job.interrupt();
    interrupted = true;
    // The list of families and the two result flags are not atomic; they may be read only after
    // the join.
    job.join();

    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(finished);
    // Page items is family 5, so the list ends with the family during which the cancel came, and
    // family 6 is never entered.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // NoWorries and NeedsSoftProof are both set in the profile and nothing was found, so a run
    // that reached its end would have recorded them.
    EXPECT_TRUE(run.Keys().empty());
}

TEST(JobChecker, PrintAreaRuleAndTheOutOfPrintAreaCollection) {
    // The finding itself is always a fault, severity 4. Outside the print area it is lowered to
    // the OutOfPrintArea severity, so a "note" gives 2. The collection needs a fix in that setting
    // and a finding that was really lowered: with the setting at "fault" nothing is lowered and
    // nothing is collected. A transparency group is lowered too, but attached to neither record.
    struct Case {
        const char* what;
        const char* outOfPrintArea; // the setting's JSON; none when null
        bool trim, bleed;
        uint32_t kind;
        int severity;          // of the finding's record
        bool collected;        // an "OutOfPrintArea" record exists
        size_t findingObjects; // attached to the finding
        size_t collectedObjects;
    } cases[] = {
        {"inside the trim box", R"({"sev":"note","fix":1})", true, true, kItemVector, 4, false, 1,
         0},
        {"in the bleed, which belongs to the print area", R"({"sev":"note","fix":1})", false, true,
         kItemVector, 4, false, 1, 0},
        {"in the bleed, which is left out of the print area", R"({"sev":"note","fix":1,"PV":1})",
         false, true, kItemVector, 2, true, 1, 1},
        {"PV 0 keeps the bleed in the print area", R"({"sev":"note","fix":1,"PV":0})", false, true,
         kItemVector, 4, false, 1, 0},
        {"outside trim and bleed", R"({"sev":"note","fix":1})", false, false, kItemVector, 2, true,
         1, 1},
        {"a transparency group outside", R"({"sev":"note","fix":1})", false, false,
         kItemTransparencyGroup, 2, true, 0, 0},
        {"outside, nothing to fix", R"({"sev":"note"})", false, false, kItemVector, 2, false, 1, 0},
        // A described key without a profile entry or default resolves to
        // ignore: the finding outside the print area is dropped.
        {"outside, no profile entry", nullptr, false, false, kItemVector, 0, false, 0, 0},
        {"outside, the setting is a fault too", R"({"sev":"fault","fix":1})", false, false,
         kItemVector, 4, false, 1, 0},
    };
    for (const Case& c : cases) {
        std::string checks = R"({"Hairline":{"sev":"fault"})";
        if (c.outOfPrintArea != nullptr)
            checks += std::string(R"(,"OutOfPrintArea":)") + c.outOfPrintArea;
        CheckerOfRun run(checks + "}");
        run.checker->StartInkCoverage();
        auto item = Item(c.trim, c.bleed, c.kind);
        const ProblemRecord* record = run.checker->ReportSimpleProblem("Hairline", item.get());
        // Severity 0 stands for a finding that is dropped: no record is returned, and the problem
        // list stays empty, without a collection record either.
        if (c.severity == 0) {
            EXPECT_EQ(record, nullptr) << c.what;
            EXPECT_TRUE(run.Keys().empty()) << c.what;
            continue;
        }
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->severity(), c.severity) << c.what;
        EXPECT_EQ(record->objects().size(), c.findingObjects) << c.what;
        const ProblemRecord* collected = run.Find("OutOfPrintArea");
        EXPECT_EQ(collected != nullptr, c.collected) << c.what;
        if (collected != nullptr) {
            EXPECT_EQ(collected->objects().size(), c.collectedObjects) << c.what;
        }
    }
}

TEST(JobChecker, OutOfPrintAreaRecordCollectsEveryItemOnce) {
    CheckerOfRun run(R"({"Hairline":{"sev":"fault"},"OutOfPrintArea":{"sev":"note","fix":1}})");
    run.checker->StartInkCoverage();
    auto first = Item(false, false), second = Item(false, false), inside = Item(true, true);
    // Four reports on three items, with the first item reported twice. The finding ends with three
    // objects and the collection with two, because the repeated item counts once and the inside
    // item is not collected.
    for (BPageItem* item : {first.get(), second.get(), first.get(), inside.get()})
        run.checker->ReportSimpleProblem("Hairline", item);
    EXPECT_EQ(run.Keys(), (std::vector<std::string>{"Hairline", "OutOfPrintArea"}));
    // The first finding made the record at the capped severity; an outside
    // finding never raises it, the inside one does.
    EXPECT_EQ(run.Find("Hairline")->severity(), 4);
    EXPECT_EQ(run.Find("Hairline")->objects().size(), 3u);
    EXPECT_EQ(run.Find("OutOfPrintArea")->objects().size(), 2u);
}

TEST(JobChecker, AreaFindingsAndAreaItems) {
    std::vector<PageBoxRecord> pages(3);
    // Only page 1 gets boxes. A rectangle is given as origin and size, so the trim box spans 10 to
    // 190 across and 10 to 90 up, and the bleed box 5 to 195 and 5 to 95.
    pages[1].MediaBox = Rect2D(0, 0, 200, 100);
    pages[1].TrimBox = Rect2D(10, 10, 180, 80);
    pages[1].BleedBox = Rect2D(5, 5, 190, 90);
    CheckerOfRun run(R"({"Hairline":{"sev":"warn"}})", "", true, pages);
    AJobChecker& checker = *run.checker;

    // An empty page set: one document-level finding; an unset area with
    // pages: none.
    EXPECT_NE(checker.ReportAreaProblem("Hairline", {}, Rect2D(1, 2, 3, 4)), nullptr);
    EXPECT_EQ(checker.ReportAreaProblem("Hairline", {0, 1}, Rect2D::unset()), nullptr);
    // The document-level finding made one area, marked with page index -2. The unset rectangle
    // added none, although it was given two pages.
    ASSERT_EQ(checker.PageAreaCount(), 1u);
    EXPECT_EQ(checker.PageAreaAt(0).pageIndex, -2);

    const ProblemRecord* record =
        checker.ReportAreaProblem("Hairline", {2, 0, 1}, Rect2D(20, 30, 40, 50));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(checker.PageAreaCount(), 4u);
    for (int32_t page = 0; page < 3; ++page) {
        // Index 0 is still the document-level area, so the area for page n is at n + 1.
        const BPageItem& item = checker.PageAreaAt(size_t(page) + 1);
        EXPECT_EQ(item.pageIndex, page);
        ASSERT_EQ(item.placements.size(), 1u);
        // The area is stored as a placement of the unit square: a and d hold the width and height,
        // tx and ty the origin.
        EXPECT_EQ(item.placements[0].a, 40);
        EXPECT_EQ(item.placements[0].d, 50);
        EXPECT_EQ(item.placements[0].tx, 20);
        EXPECT_EQ(item.placements[0].ty, 30);
    }
    // Raised into the key's one record, which points at all four areas.
    EXPECT_EQ(run.Keys(), (std::vector<std::string>{"Hairline"}));
    EXPECT_EQ(record->objects().size(), 4u);

    // The overlap test follows the page's boxes.
    const BPageItem* inBleed = checker.MakeAreaItem(1, Rect2D(6, 6, 2, 2), true);
    ASSERT_NE(inBleed, nullptr);
    EXPECT_FALSE(inBleed->overlapsTrim);
    EXPECT_TRUE(inBleed->overlapsBleed);
    // With the test switched off, both flags are simply true. This square ends at 1 and touches
    // neither box, so the flags cannot come from the geometry.
    const BPageItem* untested = checker.MakeAreaItem(1, Rect2D(0, 0, 1, 1), false);
    EXPECT_TRUE(untested->overlapsTrim && untested->overlapsBleed);
    EXPECT_EQ(checker.MakeAreaItem(1, Rect2D::unset(), true), nullptr);
}

TEST(JobChecker, PageBoxFindingsReachTheProblemList) {
    std::vector<PageBoxRecord> pages(2);
    for (PageBoxRecord& page : pages) {
        page.MediaBox = Rect2D(0, 0, 200, 100);
        page.ArtBox = Rect2D(10, 10, 50, 50);
    }
    // Alternate text 1 selects "Removed." from the description, 0 the plain sentence. In the
    // re-check the fix is still asked for, yet the problem is reported as a fault with the plain
    // sentence.
    struct Case {
        const char* what;
        const char* setting;
        bool initialRun, fix;
        int severity, alternateText;
    } cases[] = {
        {"reported", R"({"sev":"warn"})", true, false, 3, 0},
        {"fixed", R"({"sev":"warn","fix":1})", true, true, 3, 1},
        {"fixed, but a fault in the re-check", R"({"sev":"warn","fix":1})", false, true, 4, 0},
    };
    for (const Case& c : cases) {
        CheckerOfRun run(std::string(R"({"ArtBoxDetected":)") + c.setting + "}", "", c.initialRun,
                         pages);
        // The builder carries the page group that shares the box problem. One call for page 0
        // therefore yields an area on both pages, in page order although the group is given as 1,
        // 0.
        BoxProblemBuilder builder(*run.checker, run.boxSettings, {1, 0});
        Rect2D art;
        run.boxes->CheckArtBox(c.fix, 0, art, builder);
        const ProblemRecord* record = run.Find("ArtBoxDetected");
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->severity(), c.severity) << c.what;
        EXPECT_EQ(record->details().alternateText, c.alternateText) << c.what;
        // One area item of the art box on each page of the group.
        ASSERT_EQ(run.checker->PageAreaCount(), 2u) << c.what;
        EXPECT_EQ(record->objects().size(), 2u) << c.what;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(run.checker->PageAreaAt(i).pageIndex, int32_t(i)) << c.what;
            EXPECT_EQ(run.checker->PageAreaAt(i).placements.at(0).a, 50) << c.what;
        }
    }
}

TEST(JobChecker, PluginReportFindingsAreRecordedOnItsItems) {
    // The model has one page, so the item on page 5 has nowhere to go. Only the item on page 0
    // enters the model, and the key gets a single object.
    const std::string plugin = R"("plugin_report":{"structure":{"pageItems":[
        {"page":0,"type":"txt","problems":["Hairline"]},
        {"page":5,"type":"txt","problems":["Hairline"]}]}},)";
    CheckerOfRun run(R"({"Hairline":{"sev":"warn"},"WrongPluginVersion":{"sev":"warn"}})", plugin);
    EXPECT_FALSE(run.checker->RunAllChecks());
    EXPECT_EQ(run.Keys(), (std::vector<std::string>{"Hairline"}));
    ASSERT_EQ(run.state.pageItems.size(), 1u);
    const ProblemRecord* record = run.Find("Hairline");
    ASSERT_EQ(record->objects().size(), 1u);
    // The record points at the very item that was added to the model, not at a separate copy made
    // for the problem.
    EXPECT_EQ(record->objects().begin()->second->address(),
              reinterpret_cast<uintptr_t>(run.state.pageItems[0].get()));

    // An empty report is not read.
    CheckerOfRun empty(R"({"WrongPluginVersion":{"sev":"warn"}})", R"("plugin_report":{},)");
    EXPECT_TRUE(empty.checker->RunAllChecks());
    EXPECT_TRUE(empty.Keys().empty());
}

TEST(JobChecker, ImageResolutionNamesTheLimitItCrossed) {
    // 150 lies between the fault limit 100 and the warn limit 200, so it is a warning that names
    // 200; 80 is below both and names 100. 300.4 is over 300 and thus a fault, but its sentence
    // stays empty, whereas 301 gets the sentence with the limit.
    struct Case {
        const char* what;
        const char* low;
        const char* high;
        double resolution;
        const char* key; // the one record; none when null
        int severity;
        std::string sentence, limit;
    } cases[] = {
        {"a warning names the warn limit", R"({"sev":"warn","fault":100,"warn":200})", "{}", 150,
         "ResTooLowContone", 3, "It should not be less than %0 DPI.", "200"},
        {"a fault names the fault limit", R"({"sev":"warn","fault":100,"warn":200})", "{}", 80,
         "ResTooLowContone", 4, "It shall not be less than %0 DPI.", "100"},
        {"no limit crossed", R"({"sev":"warn","fault":100,"warn":200})", "{}", 250, nullptr, 0, "",
         ""},
        {"above the fault limit only by a fraction", "{}", R"({"sev":"warn","fault":300})", 300.4,
         "ResTooHighContone", 4, "", ""},
        {"too high", "{}", R"({"sev":"warn","fault":300})", 301, "ResTooHighContone", 4,
         "It shall be no more than %0 DPI.", "300"},
    };
    for (const Case& c : cases) {
        // The side that is not under test gets an empty setting, with neither severity nor limits,
        // so it cannot add a second record.
        CheckerOfRun run(std::string(R"({"ResTooLowContone":)") + c.low +
                         R"(,"ResTooHighContone":)" + c.high + "}");
        auto item = Item(true, true);
        run.checker->CheckImageResolution(*item, "ResTooLowContone", "ResTooHighContone",
                                          c.resolution, "#3");
        const auto& records = run.checker->Problems().records();
        if (c.key == nullptr) {
            EXPECT_TRUE(records.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.what;
        const ProblemRecord& record = *records[0];
        EXPECT_EQ(record.key(), c.key) << c.what;
        EXPECT_EQ(record.severity(), c.severity) << c.what;
        EXPECT_EQ(record.details().arguments.at(0).text, "#3") << c.what;
        // The sort value is the resolution exactly as passed in, fraction included, which is why
        // an exact comparison of doubles holds here.
        EXPECT_EQ(record.details().sortValue, c.resolution) << c.what;
        EXPECT_EQ(record.details().itemValue.text.str(), c.sentence) << c.what;
        if (!c.limit.empty()) {
            ASSERT_EQ(record.details().itemValue.arguments.size(), 1u) << c.what;
            EXPECT_EQ(record.details().itemValue.arguments[0].plain->str(), c.limit) << c.what;
        }
        EXPECT_EQ(record.objects().size(), 1u) << c.what;
    }
}

TEST(JobChecker, InkSpacesPointAtTheSpacesUsingTheInk) {
    CheckerOfRun run(R"({"Hairline":{"sev":"warn"}})");
    BColourSpace* cmyk = run.state.colourSpaces.Create(BFamily::DeviceCMYK);
    BColourSpace* rgb = run.state.colourSpaces.Create(BFamily::DeviceRGB);
    // Ink 0 belongs to the CMYK space and, further down, ink 5 to the RGB one. Both spaces exist
    // in each model, so the single attached object shows that the other was passed over.
    const ProblemRecord* record = run.checker->ReportInkSpaces("Hairline", ProblemDetails(), 0);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->objects().size(), 1u);
    EXPECT_EQ(record->objects().begin()->second->address(), reinterpret_cast<uintptr_t>(cmyk));

    // A second run is needed because findings of one key are gathered in one record, which would
    // then hold the spaces of both inks.
    CheckerOfRun rgbRun(R"({"Hairline":{"sev":"warn"}})");
    rgbRun.state.colourSpaces.Create(BFamily::DeviceCMYK);
    BColourSpace* rgbOnly = rgbRun.state.colourSpaces.Create(BFamily::DeviceRGB);
    record = rgbRun.checker->ReportInkSpaces("Hairline", ProblemDetails(), 5);
    ASSERT_EQ(record->objects().size(), 1u);
    EXPECT_EQ(record->objects().begin()->second->address(), reinterpret_cast<uintptr_t>(rgbOnly));
    (void)rgb;
}

TEST(JobChecker, SettingWalkCoversRestrictionsDepthFirst) {
    // The order expected is a profile's own checks first, then each restriction with everything
    // nested in it before the next one, so D comes before its parent's sibling E.
    auto profile = std::make_shared<umessage>(Record(R"({
        "checks": {"A": {"sev": "warn"}, "B": {}},
        "restrictions": [
            {"checks": {"C": {}}, "restrictions": [{"checks": {"D": {}}}]},
            {"checks": {"E": {}}}]})"));
    CheckSettingWalk walk{WCheckProfile(profile)};
    std::vector<std::string> keys;
    while (walk.Next())
        keys.push_back(walk.Key().str());
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_FALSE(walk.Next());

    CheckSettingWalk empty{WCheckProfile()};
    EXPECT_FALSE(empty.Next());
    EXPECT_FALSE(empty.Next());

    // Nesting past the bound stops the walk there.
    std::string deep = R"({"checks": {"K": {}}})";
    // Wraps the innermost profile 40 times, which gives 41 levels with one key each.
    for (int i = 0; i < 40; ++i)
        deep = R"({"checks": {"K": {}}, "restrictions": [)" + deep + "]}";
    CheckSettingWalk bounded{WCheckProfile(std::make_shared<umessage>(Record(deep)))};
    // The walk covers depth 0 up to and including kMaxDepth, one key per level, hence the extra
    // one. The bound has to stay below 40 for this to show the walk stopping early.
    EXPECT_EQ(bounded.Size(), size_t(CheckSettingWalk::kMaxDepth) + 1);

    // A restriction that holds its own profile is walked once.
    auto cyclic = std::make_shared<umessage>(Record(R"({"checks": {"S": {}}})"));
    // The profile is added to itself through the shared pointer, so a walk that did not recognise
    // it would find S again at each level.
    cyclic->append<umessage>("restrictions", umessage_details::type_message, cyclic, true);
    CheckSettingWalk once{WCheckProfile(cyclic)};
    EXPECT_EQ(once.Size(), 1u);
    // The message now owns itself, and its reference count would never reach zero. Removing the
    // entry breaks the cycle so that it can be freed.
    cyclic->erase("restrictions");
}

TEST(JobChecker, CheckRunCarriesTheClosingResultsAndThePluginItemsIntoItsReport) {
    // The whole path from the ticket to the report, through RunPreflight instead of a checker
    // built by the test. The second case also asks for a soft proof, but the plug-in's fault holds
    // it back.
    struct Case {
        const char* what;
        std::string ticket;
        bool result, needSoftProof, hasFaults;
        uint64_t pluginItems;
    } cases[] = {
        {"a clean file wants a soft proof",
         R"({"mvs":{"checks":{"NeedsSoftProof":{"sev":"note"},"NoWorries":{"sev":"note"}}}})",
         false, true, false, 0},
        {"the plug-in's fault",
         R"({"mvs":{"checks":{"Hairline":{"sev":"fault"},"NeedsSoftProof":{"sev":"note"}}},
             "plugin_report":{"structure":{"pageItems":[
                 {"page":0,"type":"txt","problems":["Hairline"]}]}}})",
         false, false, true, 1},
    };
    for (const Case& c : cases) {
        testsupport::LogSinkGuard quiet(nullptr);
        // Declared before the document so that it is destroyed after it; the file is still there
        // for as long as the document is open.
        doctest::TempFolder folder;
        auto doc = doctest::Open(folder.Write("in.pdf", runtest::SimplePdf(1)));
        ASSERT_TRUE(doc) << c.what;
        runtest::Engine engine;
        const ProblemDescriptionTable descriptions(Record(kDescriptions));
        engine->settings().setTables(&descriptions, &engine.standards);
        const WTicketT profile = runtest::Profile(c.ticket);
        engine->settings().attach(profile);
        umessage report;
        EXPECT_EQ(RunPreflight(*engine, *doc, report, true), c.result) << c.what;
        engine->settings().detach();
        EXPECT_EQ(report.bool_at_path_or("checkReport/needSoftProof", !c.needSoftProof),
                  c.needSoftProof)
            << c.what;
        EXPECT_EQ(report.bool_at_path_or("checkReport/hasFaults", !c.hasFaults), c.hasFaults)
            << c.what;
        // The plug-in's items are read before the structure is written.
        uint64_t texts = 0;
        std::shared_ptr<umessage> structure, item;
        ASSERT_TRUE(report.get_message_ptr("structure", 0, structure)) << c.what;
        // The loop has no count to go by: it ends when no item is found at the next index. Only
        // text items are counted, as the structure may list items of other types too.
        for (uint64_t i = 0; structure->get_message_ptr("pageItems", i, item); ++i)
            if (item && item->string_or("type", 0, ustring()) == "txt")
                ++texts;
        EXPECT_EQ(texts, c.pluginItems) << c.what;
    }
}
