// The page-box, profile, spot-name, type-area, printer-mark and standard
// checks on the fixtures of tests/data/preflight/box_fixtures.py, run as the
// check job runs them with checks-2.mvs, the tickets and the test standards
// beside it. The boxes the assertions rely on are read with qpdf, not with
// our PDF reader.
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "FamilyCheckRun.h"
#include "PDFPreflight.h"
#include "PreflightFixtures.h"
#include "PreflightProfileSupport.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Runs/CheckRun.h"
#include "Settings/RunSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using preflightfixtures::FixtureFolder;
using preflightfixtures::Json;
using preflightfixtures::ParseJson;

namespace {

// One record of the run, copied out of the checks object.
struct Finding {
    std::string key;
    int severity = 0;
    int alternateText = 0;
    std::string argument;
    std::vector<int32_t> pages; // of the attached page items, sorted
    // The attached page items: page and placement (an area item's
    // rectangle as x, y, width and height in tx, ty, a and d).
    std::vector<std::pair<int32_t, tsu::Matrix2D>> items;
};

struct Outcome {
    std::vector<Finding> findings; // group headers left out
    Rect2D trim;                   // the checker's trim rectangle
    std::string exception;

    std::vector<const Finding*> All(const std::string& inKey) const {
        std::vector<const Finding*> out;
        for (const Finding& f : findings)
            if (f.key == inKey)
                out.push_back(&f);
        return out;
    }
    bool Has(const std::string& inKey) const { return !All(inKey).empty(); }
    // The page sets of the key's records, in record order.
    std::vector<std::vector<int32_t>> PageSets(const std::string& inKey) const {
        std::vector<std::vector<int32_t>> out;
        for (const Finding* f : All(inKey))
            out.push_back(f->pages);
        return out;
    }
};

// The test standards' folders in place of the shipped ones, the rest as
// shipped.
UFileSpecCore LocateStandard(const ustring& inRelative) {
    std::string relative = inRelative.str();
    for (const char* folder : {"PDFX", "Standards"}) {
        const std::string shipped = std::string("Required/Settings/") + folder;
        if (relative == shipped)
            return UFileSpecCore(
                ustring(preflightfixtures::ScriptFolder() + "/standards/" + folder));
    }
    std::filesystem::path full = enginetest::SourcePath("resources/" + relative);
    return std::filesystem::exists(full) ? UFileSpecCore(ustring(full.string())) : UFileSpecCore();
}

class BoxFixtureChecks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitPdfLibrary(); }

    void SetUp() override {
        ASSERT_TRUE(FixtureFolder::Get().failure().empty()) << FixtureFolder::Get().failure();
        ASSERT_TRUE(preflightprofiles::PutProcessProfiles(mResources).empty());
        testsupport::LogSinkGuard quiet(nullptr);
        mStandards.load(LocateStandard);
    }

    // Runs the fixture with checks-2.mvs (and further "checks" entries), the
    // ticket and the engine context; a re-check when inInitialRun is false.
    Outcome Run(const std::string& inFixture, const std::string& inTicket,
                const std::string& inMoreChecks = "", bool inInitialRun = true,
                const std::string& inContext = "{}") {
        umessage context = enginetest::Record(inContext);
        testsupport::LogSinkGuard quiet(nullptr);
        PDFPreflight engine(&context);
        engine.settings().setTables(&mDescriptions, &mStandards);
        engine.settings().setResourceLocator(mResources.locator());
        // The further entries take the place of checks-2's own.
        umessage profile = enginetest::Record(preflightprofiles::DataText("checks-2.mvs"));
        std::shared_ptr<umessage> checks;
        EXPECT_TRUE(profile.get_message_ptr("checks", 0, checks));
        const umessage more = enginetest::Record("{" + inMoreChecks + "}");
        for (const umessage::entry& entry : more) {
            umessage setting;
            more.get_message_at(entry.first, 0, setting);
            checks->erase(entry.first);
            checks->append_message_copy(entry.first, setting);
        }
        umessage ticket = enginetest::Record(preflightprofiles::DataText("tickets/" + inTicket));
        ticket.append<umessage>("mvs", umessage_details::type_message,
                                std::make_shared<umessage>(profile));
        const WTicketT effective(std::make_shared<umessage>(ticket));

        Outcome outcome;
        umessage report;
        SettingsBinding binding(engine.settings(), effective, SettingsBinding::kRun);
        try {
            std::shared_ptr<LPdfPDFDoc> doc = OpenRunDocument(
                UFileSpecCore(ustring(FixtureFolder::Get().file(inFixture + ".pdf"))),
                engine.context());
            ScopedCheckRunObserver observer([&](const AJobChecker& inChecker,
                                                const CheckRunTimes&) {
                outcome.trim = inChecker.TrimRect();
                for (const auto& record : inChecker.Problems().records()) {
                    if (record->role() == kProblemGroupHeader)
                        continue;
                    Finding f;
                    f.key = record->key().str();
                    f.severity = record->severity();
                    f.alternateText = record->details().alternateText;
                    f.argument = enginetest::FamilyCheckRun::Argument(*record);
                    for (const auto& [address, holder] : record->objects()) {
                        if (holder->type() != typeid(BPageItem))
                            continue;
                        const auto* item = reinterpret_cast<const BPageItem*>(holder->address());
                        f.pages.push_back(item->pageIndex);
                        f.items.emplace_back(item->pageIndex, item->placements.empty()
                                                                  ? tsu::Matrix2D()
                                                                  : item->placements[0]);
                    }
                    std::sort(f.pages.begin(), f.pages.end());
                    outcome.findings.push_back(f);
                }
            });
            RunPreflight(engine, *doc, report, inInitialRun);
        } catch (const std::exception& e) {
            outcome.exception = e.what();
        }
        EXPECT_EQ(outcome.exception, "") << inFixture;
        return outcome;
    }

    ProblemDescriptionTable mDescriptions{enginetest::CommittedDescriptions()};
    StandardsHandler mStandards;
    enginetest::TempFolder mResources;
};

// A page's boxes as qpdf reports them: [llx lly urx ury] as x, y, width,
// height; unset when the page has no such box.
struct QpdfPages {
    Json json;
    std::vector<const Json*> pages;

    explicit QpdfPages(const std::string& inFixture) {
        pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram(
            {"qpdf", "--json", FixtureFolder::Get().file(inFixture + ".pdf")});
        EXPECT_TRUE(r.started && r.exitCode == 0) << r.output;
        EXPECT_TRUE(ParseJson(r.output, json));
        const Json& objects = json["qpdf"].items.at(1);
        for (const Json& page : json["pages"].items)
            pages.push_back(&objects["obj:" + page["object"].text]["value"]);
    }
    Rect2D Box(size_t inPage, const char* inName) const {
        const Json& box = (*pages.at(inPage))[inName];
        if (box.items.size() != 4)
            return Rect2D::unset();
        const double x0 = box.items[0].number, y0 = box.items[1].number;
        return Rect2D(x0, y0, box.items[2].number - x0, box.items[3].number - y0);
    }
    double Rotate(size_t inPage) const { return (*pages.at(inPage))["/Rotate"].number; }
};

std::vector<int32_t> AllBut(int32_t inCount, int32_t inLeftOut) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < inCount; ++i)
        if (i != inLeftOut)
            out.push_back(i);
    return out;
}

TEST_F(BoxFixtureChecks, PageGroupsNameTheirPagesAndTheLastGroupKeepsItsTrim) {
    // The fixture's premise, read with qpdf: page 3 (index 2) alone has
    // another trim box; the other nine agree.
    const QpdfPages qpdf("boxes-groups");
    ASSERT_EQ(qpdf.pages.size(), 10u);
    const Rect2D odd = qpdf.Box(2, "/TrimBox");
    for (size_t page : {0, 1, 3, 9})
        EXPECT_EQ(qpdf.Box(page, "/TrimBox"), qpdf.Box(0, "/TrimBox"));
    ASSERT_NE(odd, qpdf.Box(0, "/TrimBox"));
    ASSERT_LT(odd.width, qpdf.Box(0, "/TrimBox").width);

    const Outcome run = Run("boxes-groups", "none.json");
    // One record per key; each page's item carries the trim box of its
    // group: the narrow one on page 3 only, the other on the nine pages.
    for (const char* key : {"TrimBoxDetected", "BleedBoxDetected"}) {
        SCOPED_TRACE(key);
        const std::vector<const Finding*> found = run.All(key);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->pages, AllBut(10, -1));
        const Rect2D wanted[] = {std::string(key) == "TrimBoxDetected" ? odd
                                                                       : qpdf.Box(2, "/BleedBox"),
                                 std::string(key) == "TrimBoxDetected" ? qpdf.Box(0, "/TrimBox")
                                                                       : qpdf.Box(0, "/BleedBox")};
        for (const auto& [page, m] : found[0]->items) {
            const Rect2D& box = wanted[page == 2 ? 0 : 1];
            EXPECT_NEAR(m.tx, box.x, 1e-3) << "page index " << page;
            EXPECT_NEAR(m.a, box.width, 1e-3) << "page index " << page;
        }
    }
    // The narrower trim sorts last as bytes, so it stays in the checker.
    EXPECT_NEAR(run.trim.width, odd.width, 1e-3);
    EXPECT_NEAR(run.trim.x, odd.x, 1e-3);
    EXPECT_FALSE(run.Has("DoublePageSpread"));
    EXPECT_FALSE(run.Has("PDFRotated"));
}

TEST_F(BoxFixtureChecks, RotatedPageIsAGroupOfItsOwn) {
    const QpdfPages qpdf("boxes-rotated");
    ASSERT_EQ(qpdf.pages.size(), 3u);
    EXPECT_EQ(qpdf.Rotate(1), 90);
    EXPECT_EQ(qpdf.Rotate(0) + qpdf.Rotate(2), 0);

    const Outcome run = Run("boxes-rotated", "none.json");
    // The page group's finding names page 2 (index 1) with its media box;
    // the document-level fact adds one of its own without page.
    EXPECT_EQ(run.PageSets("PDFRotated"), (std::vector<std::vector<int32_t>>{{1}, {}}));
    const std::vector<const Finding*> trim = run.All("TrimBoxDetected");
    ASSERT_EQ(trim.size(), 1u);
    EXPECT_EQ(trim[0]->pages, (std::vector<int32_t>{0, 1, 2}));
    // The rotation fix is off in checks-2: no alternate text.
    for (const Finding* f : run.All("PDFRotated"))
        EXPECT_EQ(f->alternateText, 0);
}

TEST_F(BoxFixtureChecks, TwoPageSpreadsWantedByTheTicket) {
    const QpdfPages match("boxes-spread-match");
    ASSERT_EQ(match.pages.size(), 2u);
    EXPECT_NEAR(match.Box(1, "/MediaBox").width - match.Box(0, "/MediaBox").width, 0.01, 1e-9);
    EXPECT_EQ(match.Box(0, "/TrimBox"), match.Box(1, "/TrimBox"));
    const QpdfPages mismatch("boxes-spread-mismatch");
    ASSERT_EQ(mismatch.pages.size(), 2u);
    EXPECT_EQ(mismatch.Box(0, "/MediaBox"), mismatch.Box(1, "/MediaBox"));
    EXPECT_NE(mismatch.Rotate(0), mismatch.Rotate(1));

    struct Case {
        const char* fixture;
        bool doublePageSpread;
        double trimWidth; // of the checker's trim rectangle
    } cases[] = {
        // Media 0.01 pt apart: one spread of two pages, checked as one.
        {"boxes-spread-match", false, 2 * match.Box(0, "/TrimBox").width},
        // Equal sizes, different rotation: not a spread.
        {"boxes-spread-mismatch", true, mismatch.Box(0, "/TrimBox").width},
        // One page cannot be a spread.
        {"boxes-marks", true, QpdfPages("boxes-marks").Box(0, "/TrimBox").width},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Outcome run = Run(c.fixture, "spread.json");
        EXPECT_EQ(run.Has("DoublePageSpread"), c.doublePageSpread);
        EXPECT_NEAR(run.trim.width, c.trimWidth, 1e-3);
        ASSERT_TRUE(run.Has("TrimBoxDetected"));
        if (!c.doublePageSpread)
            for (const Finding* f : run.All("TrimBoxDetected"))
                EXPECT_EQ(f->pages, std::vector<int32_t>{-2}) << "a spread's findings are the "
                                                                 "document's";
    }
    // Without the spread ticket the pages are only two groups.
    EXPECT_FALSE(Run("boxes-spread-match", "none.json").Has("DoublePageSpread"));
}

TEST_F(BoxFixtureChecks, PrinterMarksWantedOrNot) {
    // Without destinations the job's own printer-marks setting says what is
    // wanted, when the missing marks are to be added.
    const std::string jobMarks = R"("PrinterMarksNotSet":{"sev":"warn","fix":1},
        "Setting_PrinterMarks":{"sev":"parameter","note":8.504,"warn":14.173})";
    struct Case {
        const char* fixture;
        const char* ticket;
        std::string checks;
        bool detected, notSet;
    } cases[] = {
        {"boxes-marks", "none.json", "", true, false},
        {"boxes-marks", "type-area.json", "", true, false},
        {"boxes-marks", "printer-marks.json", "", false, false},
        {"boxes-rotated", "printer-marks.json", "", false, true},
        {"boxes-rotated", "none.json", "", false, false},
        {"boxes-rotated", "none.json", jobMarks, false, true},
        {"boxes-marks", "none.json", jobMarks, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " with " + c.ticket + " " + c.checks);
        const Outcome run = Run(c.fixture, c.ticket, c.checks);
        EXPECT_EQ(run.Has("PrinterMarksDetected"), c.detected);
        EXPECT_EQ(run.Has("PrinterMarksNotSet"), c.notSet);
    }
}

TEST_F(BoxFixtureChecks, TypeAreaCentredOnTrimElseMedia) {
    // The ticket's type area: the ad less 14.173 pt on every side.
    const double width = 283.465 - 2 * 14.173, depth = 425.197 - 2 * 14.173;
    struct Case {
        const char* fixture;
        const char* box; // the box qpdf reads that the area is centred on
    } cases[] = {{"boxes-typearea-trim", "/TrimBox"}, {"boxes-typearea-media", "/MediaBox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QpdfPages qpdf(c.fixture);
        if (std::string(c.box) == "/MediaBox") {
            ASSERT_TRUE(qpdf.Box(0, "/TrimBox").is_unset());
            ASSERT_TRUE(qpdf.Box(0, "/BleedBox").is_unset());
        }
        const Rect2D reference = qpdf.Box(0, c.box);
        ASSERT_FALSE(reference.is_unset());
        const Outcome run = Run(c.fixture, "type-area.json");
        const std::vector<const Finding*> found = run.All("TypeAreaSpecified");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->pages, std::vector<int32_t>{-2});
        ASSERT_EQ(found[0]->items.size(), 1u);
        const tsu::Matrix2D& m = found[0]->items[0].second;
        EXPECT_NEAR(m.a, width, 1e-3);
        EXPECT_NEAR(m.d, depth, 1e-3);
        EXPECT_NEAR(m.tx + m.a / 2, reference.x + reference.width / 2, 1e-3);
        EXPECT_NEAR(m.ty + m.d / 2, reference.y + reference.height / 2, 1e-3);
        EXPECT_FALSE(Run(c.fixture, "none.json").Has("TypeAreaSpecified"));
    }
}

TEST_F(BoxFixtureChecks, SpotSuffixesAlternatesAndNone) {
    const Outcome run = Run("spots-names", "none.json");
    auto arguments = [&](const char* key) {
        std::multiset<std::string> out;
        for (const Finding* f : run.All(key))
            out.insert(f->argument);
        return out;
    };
    // Only the suffix C after a space; U and "Kestrel RedC" are not ambiguous.
    EXPECT_EQ(arguments("AmbiguousSpotName"), std::multiset<std::string>{"Spot \"Kestrel Red C\""});
    // Gold over RGB, the DeviceN over an ICC profile and its spot colorant,
    // which the model keeps as a separation over the same alternate; the
    // CMYK alternates are printable.
    EXPECT_EQ(arguments("SpotAlternateNotDevice"),
              (std::multiset<std::string>{"Spot \"Gold\"", "Duotone (Cyan,Varnish)",
                                          "Spot \"Varnish\""}));
    EXPECT_EQ(arguments("SpotNoneUsed"), std::multiset<std::string>{"Spot \"None\""});
}

TEST_F(BoxFixtureChecks, ProfileChecksOfTheJob) {
    const std::string cut =
        preflightfixtures::ReadText(FixtureFolder::Get().file("profile-cut.icc"));
    ASSERT_FALSE(cut.empty()) << "the fixture script cuts profile-cut.icc";
    mResources.file("Required/Profiles/CMYK/Cut.icc", cut);
    struct Case {
        const char* what;
        const char* ticket;
        std::string checks;
        std::vector<std::string> keys; // the family's keys, in record order
        const char* argument;          // of the first, when not null
    } cases[] = {
        {"no destination", "none.json", "", {}, nullptr},
        {"a destination, no profile of its own",
         "type-area.json",
         "",
         {"ProfileNotSpecified", "ProfileNotSuitableForProofing"},
         nullptr},
        {"a mono destination hears nothing of proofing",
         "mono.json",
         "",
         {"ProfileNotSpecified"},
         nullptr},
        {"the job's profile does not exist",
         "none.json",
         R"("Setting_ProcessProfile":{"P":["Absent.icc"]})",
         {"DestinationProfileNotFound"},
         "\"Absent.icc\""},
        {"the job's profile is cut",
         "type-area.json",
         R"("Setting_ProcessProfile":{"P":["Cut.icc"]})",
         {"DestinationProfileCorrupt", "CustomProfileSpecified", "ProfileNotSuitableForProofing"},
         "\"Cut.icc\""},
        {"working spaces missing",
         "none.json",
         R"("Setting_WorkingSpaceProfiles":{"P":["NoRGB.icc","USWebCoatedSWOP.icc","NoGray.icc"]})",
         {"WorkingSpaceProfileNotFound", "WorkingSpaceProfileNotFound"},
         "\"NoRGB.icc\""},
    };
    static const std::set<std::string> kFamily = {
        "DestinationProfileNotFound",  "DestinationProfileCorrupt",    "SilentProfileNotFound",
        "SilentProfileCorrupt",        "LocalOutputProfileNotFound",   "LocalOutputProfileCorrupt",
        "WorkingSpaceProfileNotFound", "CustomProfileSpecified",       "ProfileNotSpecified",
        "ProfileSuitableForProofing",  "ProfileNotSuitableForProofing"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run("boxes-typearea-trim", c.ticket, c.checks);
        std::vector<const Finding*> family;
        for (const Finding& f : run.findings)
            if (kFamily.count(f.key))
                family.push_back(&f);
        std::vector<std::string> keys;
        for (const Finding* f : family)
            keys.push_back(f->key);
        EXPECT_EQ(keys, c.keys);
        if (c.argument != nullptr && !family.empty())
            EXPECT_EQ(family.front()->argument.substr(0, std::string(c.argument).size()),
                      c.argument);
        if (std::string(c.what) == "working spaces missing" && family.size() == 2)
            EXPECT_EQ(family[1]->argument.substr(0, 12), "\"NoGray.icc\"");
    }
}

TEST_F(BoxFixtureChecks, PDFXMatchForgivesAnIncorrectBleedBoxThatNests) {
    const std::string pdfx = R"("Setting_PDFXVersion":{"sev":"parameter","P":["PDF/X-3:2003"]})";
    struct Case {
        const char* fixture;
        const char* outcome;
    } cases[] = {
        {"boxes-pdfx-bleed-nested", "PDFXVersionKeyMatches"},
        {"boxes-pdfx-bleed-outside", "PDFXVersionKeyDoesNotMatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QpdfPages qpdf(c.fixture);
        const Outcome run = Run(c.fixture, "bleed.json", pdfx);
        EXPECT_TRUE(run.Has("IncorrectBleedBox"));
        EXPECT_TRUE(run.Has(c.outcome));
        EXPECT_EQ(run.Has("PDFXVersionKeyMatches") + run.Has("PDFXVersionKeyDoesNotMatch"), 1);
        for (const char* key : {"PDFXVersionKeyMatches", "PDFXVersionKeyDoesNotMatch"})
            for (const Finding* f : run.All(key))
                EXPECT_EQ(f->argument, "Test PDF/X-3") << key;
    }
}

TEST_F(BoxFixtureChecks, MultiPageStandardInCheckRunAndReCheck) {
    const std::string standard =
        R"("Setting_Standard":{"sev":"parameter","P":["Single Page Ads"]})";
    const Outcome check = Run("boxes-rotated", "none.json", standard, true);
    EXPECT_TRUE(check.Has("PDFMultiPage"));
    EXPECT_TRUE(check.Has("MatchesStandard"));
    EXPECT_FALSE(check.Has("DoesNotMatchStandard"));
    const Outcome recheck = Run("boxes-rotated", "none.json", standard, false);
    EXPECT_TRUE(recheck.Has("PDFMultiPage"));
    EXPECT_TRUE(recheck.Has("DoesNotMatchStandard"));
    EXPECT_FALSE(recheck.Has("MatchesStandard"));
    for (const Outcome* run : {&check, &recheck})
        for (const char* key : {"MatchesStandard", "DoesNotMatchStandard"})
            for (const Finding* f : run->All(key))
                EXPECT_EQ(f->argument, "Single-page ads");
}

TEST_F(BoxFixtureChecks, ProofingNoticesStayWarnings) {
    // checks-2 asks for the three notices, the verified hard proof at fault.
    const Outcome run = Run("boxes-marks", "none.json");
    for (const char* key : {"MaravelICCMustBeUsedToProof", "MaravelICCMustBeUsedToHardProof",
                            "MaravelICCMustBeUsedToHardProofVerified"}) {
        const std::vector<const Finding*> found = run.All(key);
        ASSERT_EQ(found.size(), 1u) << key;
        EXPECT_EQ(found[0]->severity, 3) << key;
    }
}

} // namespace
