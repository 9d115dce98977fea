// The last family: printer marks against what the destinations want, the
// proofing notices kept at warning level, the file-name rule and the
// "IllegalFilename" finding in its variants, and the PDF/X and standard
// matches read from what the other families recorded.
#include "FamilyCheckRun.h"

#include <gtest/gtest.h>

using enginetest::FamilyCheckRun;
using enginetest::Record;

namespace {

// A PDF/X standard and a named standard of the test's own. Both hold a
// check whose description is no yes-or-no or limit check (the monitor
// calibration), which never takes part in a match.
const char* const kPDFX = R"({"what":"PDF/X-4","checks":{
    "IncorrectBleedBox":{"sev":"fault"},"ContainsLZWCompression":{"sev":"fault"},
    "MonitorCalibration":{"sev":"fault"}}})";
// The entries differ on purpose, so that the match has something to tell apart: one fault check
// that carries a fix value, one fault check without, one check held at warning level, and the
// calibration entry.
const char* const kStandard = R"({"what":"Ad standard","checks":{
    "PDFMultiPage":{"sev":"fault","fix":1},"ContainsLZWCompression":{"sev":"fault"},
    "ContainsASCIICompression":{"sev":"warn"},"MonitorCalibration":{"sev":"fault"}}})";

// A fragment without outer braces: callers put "{" and possibly more keys before it and append a
// Setting_ entry after it. Both outcomes of both matches have a severity here, so whichever result
// the family reaches has a setting to be recorded under.
const std::string kOutcomeKeys = R"("PDFXVersionKeyMatches":{"sev":"note"},
    "PDFXVersionKeyDoesNotMatch":{"sev":"warn"},"MatchesStandard":{"sev":"note"},
    "DoesNotMatchStandard":{"sev":"warn"})";

// Media 600 x 800 with a bleed box 5 pt and a trim box 10 pt inside it.
PageBoxRecord NestedPage() {
    // The four numbers are x, y, width and height. The bleed box runs from 5 to 5 + 590 = 595
    // across and from 5 to 795 upwards; the trim box runs from 10 to 590 and from 10 to 790.
    PageBoxRecord page;
    page.MediaBox = Rect2D(0, 0, 600, 800);
    page.BleedBox = Rect2D(5, 5, 590, 790);
    page.TrimBox = Rect2D(10, 10, 580, 780);
    return page;
}

// Moves the left edges and leaves the widths alone, so the right edges move along. With a bleed x
// of -2 the bleed box spans -2 to 588, which puts it 2 pt outside the media box on the left and
// also leaves the trim box, ending at 590, 2 pt outside it on the right.
PageBoxRecord PageWith(double inBleedX, double inTrimX, bool inHasBleed = true) {
    PageBoxRecord page = NestedPage();
    page.BleedBox.x = inBleedX;
    page.TrimBox.x = inTrimX;
    // A default rectangle means that the page has no bleed box; inBleedX has no effect then.
    if (!inHasBleed)
        page.BleedBox = Rect2D();
    return page;
}

// A finding another family left, at a severity of its own.
struct Earlier {
    // Needs no entry among the checks a test binds: the PDF/X cases seed keys that their settings
    // do not mention, with a severity given here.
    const char* key;
    int severity; // 0: the setting's
    // Refuses the fix for this one finding even where the setting of its key asks for one.
    bool noFix = false;
};

// Call it after BindChecks and before Run, since the family judges what is already recorded. An
// ASSERT in a helper returns from the helper alone, so the calling test goes on after a failure
// here.
void RecordEarlier(FamilyCheckRun& ioRun, const std::vector<Earlier>& inFindings) {
    for (const Earlier& finding : inFindings) {
        ProblemDetails details(finding.severity);
        details.noFix = finding.noFix;
        // A null result would mean that the finding was not recorded, and the case would then pass
        // or fail for the wrong reason.
        ASSERT_NE(ioRun.checker->Problems().AddProblem(finding.key, details), nullptr)
            << finding.key;
    }
}

// The findings the family added after the earlier ones.
std::vector<std::string> Added(const FamilyCheckRun& inRun, size_t inEarlier) {
    // Relies on Findings() listing the records in the order they were added, so that skipping the
    // first inEarlier leaves the new ones. The minimum keeps the start iterator within the list:
    // with one earlier finding and an empty list the result is empty instead of a range that
    // starts past the end.
    std::vector<std::string> all = inRun.Findings();
    return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(inEarlier, all.size())),
                                    all.end());
}

} // namespace

// Compares the detected flag with what is wanted. One destination with a printerMarkSize is enough
// to want marks, as in the second case, where destination "a" has none and "b" has 12. Without
// destinations the wish comes from the settings. A mismatch gives one finding, a match gives none.
TEST(StandardsChecks, PrinterMarksPresentAgainstWanted) {
    struct Case {
        const char* what;
        std::string checks;
        // A fragment of the ticket's members with its trailing comma, or empty for a ticket
        // without destinations.
        std::string ticket;
        bool detected;
        std::vector<std::string> findings;
    } cases[] = {
        {"marks nobody wants",
         "{}",
         R"("destinations":[{"identifier":"a"}],)",
         true,
         {"PrinterMarksDetected"}},
        {"marks wanted and missing",
         "{}",
         R"("destinations":[{"identifier":"a"},{"identifier":"b","printerMarkSize":12}],)",
         false,
         {"PrinterMarksNotSet"}},
        {"marks wanted and present",
         "{}",
         R"("destinations":[{"identifier":"a","printerMarkSize":12}],)",
         true,
         {}},
        {"no marks, none wanted", "{}", R"("destinations":[{"identifier":"a"}],)", false, {}},
        {"marks wanted by the settings without destinations",
         R"({"PrinterMarksNotSet":{"sev":"warn","fix":1},"Setting_PrinterMarks":{"note":3,"warn":12}})",
         "",
         false,
         {"PrinterMarksNotSet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckRun run;
        run.BindChecks(c.checks, c.ticket);
        // Set by hand in place of a real scan of the pages, and before Run, because the family
        // reads it there.
        run.state.printerMarksDetected = c.detected;
        run.Run(CheckFamily::kStandardsBoxesFiles);
        EXPECT_EQ(run.Findings(), c.findings);
    }
}

// The three proofing keys get the same setting and must come out at the same severity. The cap
// works like a minimum with 3: a fault, which would be 4, becomes 3, while a note stays at 2 and
// an ignored check leaves no record.
TEST(StandardsChecks, ProofingNoticesAreAtMostWarnings) {
    struct Case {
        const char* setting;
        // True for the first run over a file, false for the re-check after fixing. It decides
        // whether a fix value still counts as something to be done.
        bool initialRun;
        // On the scale used in these tests 2 is a note, 3 a warning and 4 a fault.
        int severity; // 0: not recorded
    } cases[] = {
        {R"({"sev":"fault"})", true, 3},
        {R"({"sev":"warn"})", true, 3},
        {R"({"sev":"note"})", true, 2},
        {R"({"sev":"ignore"})", true, 0},
        // A notice to be fixed is a fault in the re-check of the fixed file,
        // and still only a warning here.
        {R"({"sev":"note","fix":1})", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        FamilyCheckRun run;
        // Splices one setting under all three keys, so a single row covers them together.
        run.BindChecks(std::string(R"({"MaravelICCMustBeUsedToProof":)") + c.setting +
                           R"(,"MaravelICCMustBeUsedToHardProof":)" + c.setting +
                           R"(,"MaravelICCMustBeUsedToHardProofVerified":)" + c.setting + "}",
                       "", {{}}, c.initialRun);
        run.Run(CheckFamily::kStandardsBoxesFiles);
        if (c.severity == 0) {
            EXPECT_TRUE(run.Findings().empty());
            continue;
        }
        // The order is part of the expectation, since the vectors are compared element by element.
        EXPECT_EQ(run.Findings(),
                  (std::vector<std::string>{"MaravelICCMustBeUsedToProof",
                                            "MaravelICCMustBeUsedToHardProof",
                                            "MaravelICCMustBeUsedToHardProofVerified"}));
        for (const auto& record : run.checker->Problems().records())
            EXPECT_EQ(record->severity(), c.severity) << record->key();
    }
}

// Calls CheckFileName directly, without running the family. The cases pin both length limits at
// their edges: 23 bytes pass and 24 fail by default, 242 pass and 243 fail with
// AllowLongFilenames. AllowAnyCharacter admits the space and the umlaut but not the colon, and it
// leaves the length limit in place. The extension is accepted in upper case as well.
TEST(StandardsChecks, FileNameRule) {
    // The longest name that passes with AllowLongFilenames; one more letter in front makes 243
    // bytes and is refused.
    const std::string longName = std::string(238, 'a') + ".pdf"; // 242 bytes
    struct Case {
        std::string name;
        // The flags are read from the context record and not from the check settings, which are
        // empty in this test.
        const char* context;
        bool passes;
    } cases[] = {
        {"abcdefghijklmnopqrs.pdf", "{}", true},   // 23 bytes
        {"abcdefghijklmnopqrst.pdf", "{}", false}, // 24 bytes
        {"abcdefghijklmnopqrst.pdf", R"({"AllowLongFilenames":true})", true},
        {"abcdefghijklmnopqrst.pdf", R"({"AllowLongFilenames":1})", false}, // not a bool
        {longName, R"({"AllowLongFilenames":true})", true},
        {"a" + longName, R"({"AllowLongFilenames":true})", false},
        {"Report.PDF", "{}", true},
        {"report.txt", "{}", false},
        {"Ad-2024_05.pdf", "{}", true},
        {"a..b.pdf", "{}", false},
        {"", "{}", false},
        {"Müller Anzeige.pdf", "{}", false},
        {"Müller Anzeige.pdf", R"({"AllowAnyCharacter":true})", true},
        {"a:b.pdf", R"({"AllowAnyCharacter":true})", false},
        // The limit counts bytes: ten two-byte letters and ".pdf" are 24.
        {"ÄÄÄÄÄÄÄÄÄÄ.pdf", R"({"AllowAnyCharacter":true})", false},
        {"ÄÄÄÄÄÄÄÄÄ.pdf", R"({"AllowAnyCharacter":true})", true},
    };
    for (const Case& c : cases) {
        // Several rows share a name and differ in their context alone, so the trace needs both to
        // identify a row.
        SCOPED_TRACE(c.name + " " + c.context);
        FamilyCheckRun run;
        run.BindChecks("{}");
        run.context = Record(c.context);
        EXPECT_EQ(run.checker->CheckFileName(ustring(c.name)), c.passes);
    }
}

// The severity depends on "auto": 4 when it is false, 3 when it is true, absent or no bool. The
// alternate text is 1 when the handling is automatic and nothing else is at fault; otherwise it is
// 2 with AllowAnyCharacter and 0 without. The argument turns to "Send as..." for a user who may
// send but not accept. For example, an automatic job with a fault elsewhere and AllowAnyCharacter
// gives severity 3 and text 2.
TEST(StandardsChecks, IllegalFilenameVariants) {
    struct Case {
        const char* what;
        // The names fail for different reasons: "Anzeige 2024.pdf" has a space, "a:b.pdf" a colon
        // that AllowAnyCharacter does not admit, and "abcdefghijklmnopqrst.pdf" is 24 bytes long.
        // An absent acceptName gives no finding, although CheckFileName refuses an empty name.
        const char* context;
        bool faultElsewhere;
        int severity; // 0: not recorded
        int alternateText;
        const char* argument;
    } cases[] = {
        {"automatic, nothing else wrong: the file gets another name",
         R"({"acceptName":"Anzeige 2024.pdf"})", false, 3, 1, "Accept as..."},
        {"automatic with a fault elsewhere", R"({"acceptName":"Anzeige 2024.pdf"})", true, 3, 0,
         "Accept as..."},
        {"automatic with a fault elsewhere, any character allowed",
         R"({"acceptName":"a:b.pdf","AllowAnyCharacter":true})", true, 3, 2, "Accept as..."},
        {"automatic, any character allowed, nothing else wrong",
         R"({"acceptName":"a:b.pdf","AllowAnyCharacter":true})", false, 3, 1, "Accept as..."},
        {"not automatic", R"({"acceptName":"Anzeige 2024.pdf","auto":false})", false, 4, 0,
         "Accept as..."},
        {"not automatic, any character allowed",
         R"({"acceptName":"a:b.pdf","auto":false,"AllowAnyCharacter":true})", false, 4, 2,
         "Accept as..."},
        {"an automatic flag that is no bool counts as set",
         R"({"acceptName":"Anzeige 2024.pdf","auto":"no"})", false, 3, 1, "Accept as..."},
        {"a user who may only send",
         R"({"acceptName":"abcdefghijklmnopqrst.pdf","UserCanSend":true,"UserCanAccept":false})",
         false, 3, 1, "Send as..."},
        {"a user who may send and accept",
         R"({"acceptName":"Anzeige 2024.pdf","UserCanSend":true,"UserCanAccept":true})", false, 3,
         1, "Accept as..."},
        {"send rights that are no bool", R"({"acceptName":"Anzeige 2024.pdf","UserCanSend":"yes"})",
         false, 3, 1, "Accept as..."},
        {"a sound name", R"({"acceptName":"Anzeige_2024.pdf","auto":false})", true, 0, 0, ""},
        {"no name to judge", R"({"auto":false})", true, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckRun run;
        // The settings passed here have no entry for IllegalFilename, and the finding is expected
        // all the same, with the severity that follows from the context.
        run.BindChecks(R"({"ContainsLZWCompression":{"sev":"fault"}})");
        run.context = Record(c.context);
        // The fault has to be on record before Run, because the family looks at the earlier
        // findings to choose the alternate text.
        if (c.faultElsewhere)
            RecordEarlier(run, {{"ContainsLZWCompression", 4}});
        run.Run(CheckFamily::kStandardsBoxesFiles);
        const ProblemRecord* record = run.Find("IllegalFilename");
        if (c.severity == 0) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        // Stops the test before the null pointer would be dereferenced below.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->severity(), c.severity);
        EXPECT_EQ(record->details().alternateText, c.alternateText);
        EXPECT_EQ(FamilyCheckRun::Argument(*record), c.argument);
    }
}

// A finding of a check that the PDF/X standard holds rules out the match at whatever severity it
// was recorded. IncorrectBleedBox is the exception: the page boxes are measured again with a
// tolerance of 1 pt, and a single page that does not nest is enough for a mismatch. No outcome is
// added when the version cannot be resolved or when a mismatch is already on record.
TEST(StandardsChecks, PDFXVersionMatch) {
    struct Case {
        const char* what;
        // Null leaves the setting out altogether, which is a different input from the empty list
        // of the "no version named" case.
        const char* version; // "P" of Setting_PDFXVersion; no setting when null
        std::vector<Earlier> earlier;
        std::vector<PageBoxRecord> pages;
        // Holds just what the family adds; the seeded findings are cut off before the comparison.
        std::vector<std::string> added;
    } cases[] = {
        {"nothing found", R"(["PDF/X-4"])", {}, {NestedPage()}, {"PDFXVersionKeyMatches"}},
        {"an incorrect bleed box on pages whose boxes nest",
         R"(["PDF/X-4"])",
         {{"IncorrectBleedBox", 3}},
         {NestedPage(), NestedPage()},
         {"PDFXVersionKeyMatches"}},
        {"a bleed box within 1 pt of the media box",
         R"(["PDF/X-4"])",
         {{"IncorrectBleedBox", 3}},
         {PageWith(-0.5, 10)},
         {"PDFXVersionKeyMatches"}},
        {"a bleed box 2 pt outside the media box",
         R"(["PDF/X-4"])",
         {{"IncorrectBleedBox", 3}},
         {PageWith(-2, 10)},
         {"PDFXVersionKeyDoesNotMatch"}},
        {"a trim box 2 pt outside the bleed box on the second page",
         R"(["PDF/X-4"])",
         {{"IncorrectBleedBox", 3}},
         {NestedPage(), PageWith(5, 3)},
         {"PDFXVersionKeyDoesNotMatch"}},
        {"a page without a bleed box",
         R"(["PDF/X-4"])",
         {{"IncorrectBleedBox", 3}},
         {NestedPage(), PageWith(5, 10, false)},
         {"PDFXVersionKeyDoesNotMatch"}},
        {"any severity of another check counts",
         R"(["PDF/X-4"])",
         {{"ContainsLZWCompression", 2}},
         {NestedPage()},
         {"PDFXVersionKeyDoesNotMatch"}},
        {"a check the standard does not hold",
         R"(["PDF/X-4"])",
         {{"ContainsASCIICompression", 4}},
         {NestedPage()},
         {"PDFXVersionKeyMatches"}},
        {"a check that is no yes-or-no or limit check",
         R"(["PDF/X-4"])",
         {{"MonitorCalibration", 4}},
         {NestedPage()},
         {"PDFXVersionKeyMatches"}},
        {"the output-intent check has already said no",
         R"(["PDF/X-4"])",
         {{"PDFXVersionKeyDoesNotMatch", 3}},
         {NestedPage()},
         {}},
        {"an unknown version", R"(["PDF/X-9"])", {}, {NestedPage()}, {}},
        {"no version named", R"([])", {}, {NestedPage()}, {}},
        {"no setting", nullptr, {}, {NestedPage()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckRun run;
        // The file has to exist before LoadStandards reads the folder. The version "PDF/X-4" finds
        // PDFX-4.mvs because name normalisation drops the slash.
        run.Resource("Required/Settings/PDFX/PDFX-4.mvs", kPDFX);
        run.LoadStandards();
        std::string checks = "{" + kOutcomeKeys;
        // The setting starts with a comma since the outcome keys are already in the string; the
        // closing brace follows in the BindChecks call.
        if (c.version != nullptr)
            checks += std::string(R"(,"Setting_PDFXVersion":{"P":)") + c.version + "}";
        run.BindChecks(checks + "}", "", c.pages);
        RecordEarlier(run, c.earlier);
        run.Run(CheckFamily::kStandardsBoxesFiles);
        EXPECT_EQ(Added(run, c.earlier.size()), c.added);
        if (!c.added.empty()) {
            const ProblemRecord* outcome = run.Find(c.added.front());
            ASSERT_NE(outcome, nullptr);
            // The argument is the "what" text of the standard. A seeded finding under the same key
            // carries no argument, so it is left out of this comparison. One side is a
            // std::string, so the texts are compared and not the pointers.
            if (c.earlier.empty() || c.earlier.front().key != c.added.front())
                EXPECT_EQ(FamilyCheckRun::Argument(*outcome), "PDF/X-4");
        }
    }
}

// Stricter about severity than the PDF/X match: a finding counts against the standard when it is a
// fault (4) and the standard itself sets that check to fault. In the first run a fault that still
// has a fix value is passed over, because the fix run will deal with it; in the re-check, or when
// the finding refuses the fix, it counts.
TEST(StandardsChecks, StandardMatchCountsFaultsOfItsFaultChecks) {
    // Ends in a comma because it is put in front of the outcome keys.
    const std::string multiPageToFix = R"("PDFMultiPage":{"sev":"fault","fix":1},)";
    struct Case {
        const char* what;
        std::string checks;
        const char* standard; // "P" of Setting_Standard
        bool initialRun;
        std::vector<Earlier> earlier;
        std::vector<std::string> added;
    } cases[] = {
        {"nothing found", "", R"(["Ad Std"])", true, {}, {"MatchesStandard"}},
        {"a fault of a check the standard sets to fault",
         "",
         R"(["Ad Std"])",
         true,
         {{"ContainsLZWCompression", 4}},
         {"DoesNotMatchStandard"}},
        {"a warning of that check",
         "",
         R"(["Ad Std"])",
         true,
         {{"ContainsLZWCompression", 3}},
         {"MatchesStandard"}},
        {"a fault of a check the standard only warns of",
         "",
         R"(["Ad Std"])",
         true,
         {{"ContainsASCIICompression", 4}},
         {"MatchesStandard"}},
        {"a fault of a check that is no yes-or-no or limit check",
         "",
         R"(["Ad Std"])",
         true,
         {{"MonitorCalibration", 4}},
         {"MatchesStandard"}},
        {"several pages the fix run will split",
         multiPageToFix,
         R"(["Ad Std"])",
         true,
         {{"PDFMultiPage", 4}},
         {"MatchesStandard"}},
        {"the same pages in the re-check of the fixed file",
         multiPageToFix,
         R"(["Ad Std"])",
         false,
         {{"PDFMultiPage", 4}},
         {"DoesNotMatchStandard"}},
        {"several pages nobody will split",
         multiPageToFix,
         R"(["Ad Std"])",
         true,
         {{"PDFMultiPage", 4, true}},
         {"DoesNotMatchStandard"}},
        {"an unknown standard", "", R"(["Other"])", true, {{"ContainsLZWCompression", 4}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckRun run;
        // The setting says "Ad Std" and the file is Ad_Std.mvs; the two meet because normalisation
        // treats the space and the underscore alike.
        run.Resource("Required/Settings/Standards/Ad_Std.mvs", kStandard);
        run.LoadStandards();
        // The joined text is "{", the optional multi-page entry, the outcome keys and the standard
        // setting, in that order, so that the commas fall between the entries.
        run.BindChecks("{" + c.checks + kOutcomeKeys + R"(,"Setting_Standard":{"P":)" + c.standard +
                           "}}",
                       "", {NestedPage(), NestedPage()}, c.initialRun);
        RecordEarlier(run, c.earlier);
        // The premise of the multi-page cases: a fault (the finding's own
        // severity, as the settings turn a fault to be fixed into a warning)
        // that keeps its fix value in both runs unless the finding refuses it.
        if (const ProblemRecord* multiPage = run.Find("PDFMultiPage")) {
            EXPECT_EQ(multiPage->severity(), 4);
            // The front element exists here: PDFMultiPage can be found before Run only if the case
            // seeded it.
            EXPECT_EQ(multiPage->fix() != 0, !c.earlier.front().noFix);
        }
        run.Run(CheckFamily::kStandardsBoxesFiles);
        EXPECT_EQ(Added(run, c.earlier.size()), c.added);
        if (!c.added.empty()) {
            const ProblemRecord* outcome = run.Find(c.added.front());
            ASSERT_NE(outcome, nullptr);
            // The user sees the standard's "what" text and not the name "Ad Std" under which it
            // was looked up.
            EXPECT_EQ(FamilyCheckRun::Argument(*outcome), "Ad standard");
        }
    }
}
