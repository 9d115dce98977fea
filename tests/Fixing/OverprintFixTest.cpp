// The overprint fix (white and grey objects that overprint are made to knock
// out) and the rich-black limit, on the commands they write and on what
// Ghostscript's plates and mutool's trace make of the saved files.
#include "ContentFixSupport.h"
#include "Fixing/CPdfOverprintFixer.h"

#include "Element/PdfElements.h"
#include "Resource/Resources/LPdfResources.h"

#include <gtest/gtest.h>

#include <iterator>
#include <locale>
#include <sstream>

namespace overprint_fix_test {

namespace {

using contentfix::OpenPage;

// The fields stand in the order of the last four parameters of FixWhiteAndGreyOverprint, and the
// constants below fill them by position, so the order matters.
struct Flags {
    bool whiteText, whiteVector, greyText, greyVector;
};

// Fix opens a new page for each call and leaves it in the member, so a test can go on to look at
// the resources and the tracker that the fix worked on.
class OverprintFix : public ::testing::Test {
  protected:
    // Runs the overprint fix over the page's content; the commands after.
    std::string Fix(const std::string& inResources, const std::string& inContent, Flags inFlags,
                    bool* outChanged = nullptr) {
        page = std::make_unique<OpenPage>(
            folder.Write("in.pdf", contentfix::PagePdf(inResources, inContent, extra)));
        EXPECT_TRUE(page->page);
        // EXPECT doesn't leave the function and ASSERT can't be used where a value is returned, so
        // a page that failed to open ends here by hand.
        if (!page->page)
            return std::string();
        const bool changed = CPdfOverprintFixer::FixWhiteAndGreyOverprint(
            page->commands, page->tracker, inFlags.whiteText, inFlags.whiteVector, inFlags.greyText,
            inFlags.greyVector);
        if (outChanged)
            *outChanged = changed;
        return contentfix::Text(page->commands);
    }
    // The names of the page's ExtGState dictionary.
    std::vector<std::string> StateNames() {
        // Names come in the order the dictionary lists them. A page without an ExtGState
        // dictionary gives an empty list.
        std::vector<std::string> names;
        TPdfElement<LPdfDict> states = page->page->GetResources()->GetExtGStateDict();
        if (!states.IsEmpty())
            for (int64_t i = 0; i < states->GetCount(); ++i)
                names.push_back(states->KeyAt(i).str());
        return names;
    }

    doctest::TempFolder folder;
    // Object 5: the ICC profile stream of the resources' grey ICCBased space.
    void FormGetsItsOwnStates(const std::string& inFormResources);

    // Becomes object 5 of the file. FormGetsItsOwnStates replaces it with a form, which then takes
    // that number.
    std::vector<std::string> extra = {testpdf::StreamObject("/N 1 /Alternate /DeviceGray", "")};
    std::unique_ptr<OpenPage> page;
};

constexpr Flags kWhite{true, true, false, false};
constexpr Flags kGrey{false, false, true, true};
constexpr Flags kAll{true, true, true, true};

// A page whose ExtGState /On sets the stroke and fill overprint and mode as
// given, and /F1 a font.
std::string Resources(const std::string& inState) {
    // The font gives a width for character 65 alone, so test content should show no text but the
    // letter A. IG is a one-channel ICC space and CG a CalGray one: the two must be treated
    // differently.
    return "<< /ExtGState << /On << " + inState +
           " >> >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
           "/FirstChar 65 /LastChar 65 /Widths [667] >> >>"
           " /ColorSpace << /IG [/ICCBased 5 0 R] /CG [/CalGray << /WhitePoint [1 1 1] >>] >> >>";
}

struct Row {
    const char* what;
    std::string state;
    std::string content;
    Flags flags;
    std::string expected; // the commands after, or "" for unchanged
};

// The digits of a TSGS name are stroke overprint, fill overprint and overprint mode. For a white
// fill under op true and OPM 0 the fix writes TSGS001, both overprints off with mode 1, before the
// object and TSGS010, the state it found, after it. When just the stroke of a B is white, TSGS011
// keeps the fill's overprint on.
TEST_F(OverprintFix, WrapsWhatOverprintsInWhiteOrGreyAndNothingElse) {
    // Where the state goes matters. PDF allows no gs between the construction of a path and its
    // painting, so it stands before the first construction operator, ahead of W* too. Text has no
    // such rule and gets it right before Tj. The old state returns directly after the painting, so
    // a q/Q pair or a later coloured object sees what the page had set.
    const Row rows[] = {
        {"a white fill with op on, OP off and mode 0: knock out before the path, restore after",
         "/OP false /op true /OPM 0", "/On gs 0 0 0 0 k 0 0 10 10 re f 1 0 0 0 k 0 0 5 5 re f",
         kWhite,
         "/On gs\n0 0 0 0 k\n/TSGS001 gs\n0 0 10 10 re\nf\n/TSGS010 gs\n1 0 0 0 k\n0 0 5 5 "
         "re\nf\n"},
        {"a path with its clip: the state goes before the construction, not after W",
         "/OP true /op true /OPM 1", "/On gs 1 g q 0 0 10 10 re W* f Q", kWhite,
         "/On gs\n1 g\nq\n/TSGS101 gs\n0 0 10 10 re\nW*\nf\n/TSGS111 gs\nQ\n"},
        {"an even-odd fill is a fill", "/OP false /op true", "/On gs 1 g 0 0 m 5 5 l 0 5 l h f*",
         kWhite, "/On gs\n1 g\n/TSGS001 gs\n0 0 m\n5 5 l\n0 5 l\nh\nf*\n/TSGS010 gs\n"},
        {"a white stroke over a coloured fill (B): only the stroke stops overprinting",
         "/OP true /op true /OPM 0", "/On gs 0 0 0 0 K 0 0 0 1 k 0 0 10 10 re B", kWhite,
         "/On gs\n0 0 0 0 K\n0 0 0 1 k\n/TSGS011 gs\n0 0 10 10 re\nB\n/TSGS110 gs\n"},
        {"white stroke and white fill (b): both stop", "/OP true /op true",
         "/On gs 1 G 1 g 0 0 10 10 re b", kWhite,
         "/On gs\n1 G\n1 g\n/TSGS001 gs\n0 0 10 10 re\nb\n/TSGS110 gs\n"},
        {"white text: the state goes right before the showing operator", "/OP false /op true",
         "/On gs 1 g BT /F1 12 Tf 10 10 Td (A) Tj ET", kWhite,
         "/On gs\n1 g\nBT\n/F1 12 Tf\n10 10 Td\n/TSGS001 gs\n(A) Tj\n/TSGS010 gs\nET\n"},
        {"invisible text is never touched", "/OP true /op true",
         "/On gs 1 g 1 G BT /F1 12 Tf 3 Tr (A) Tj ET", kAll, ""},
        {"stroked text is judged by its stroke: a white fill does not count", "/OP true /op true",
         "/On gs 1 g 0 G BT /F1 12 Tf 1 Tr (A) Tj ET", kWhite, ""},
        {"stroked text with a white stroke", "/OP true /op true",
         "/On gs 0 g 1 G BT /F1 12 Tf 1 Tr (A) Tj ET", kWhite,
         "/On gs\n0 g\n1 G\nBT\n/F1 12 Tf\n1 Tr\n/TSGS011 gs\n(A) Tj\n/TSGS110 gs\nET\n"},
        {"a grey fill in DeviceGray", "/op true", "/On gs 0.5 g 0 0 10 10 re f", kGrey,
         "/On gs\n0.5 g\n/TSGS001 gs\n0 0 10 10 re\nf\n/TSGS010 gs\n"},
        {"CalGray is grey", "/op true", "/On gs /CG cs 0.5 sc 0 0 10 10 re f", kGrey,
         "/On gs\n/CG cs\n0.5 sc\n/TSGS001 gs\n0 0 10 10 re\nf\n/TSGS010 gs\n"},
        {"a grey ICCBased space is not grey here", "/op true", "/On gs /IG cs 0.5 sc 0 0 9 9 re f",
         kGrey, ""},
        {"grey flags leave a coloured fill", "/op true", "/On gs 0 1 0 0 k 0 0 10 10 re f", kGrey,
         ""},
        {"white flags leave a grey that is not white", "/op true", "/On gs 0.5 g 0 0 9 9 re f",
         kWhite, ""},
        {"the text flag alone also fixes white vector paths", "/op true",
         "/On gs 1 g 0 0 10 10 re f", Flags{true, false, false, false},
         "/On gs\n1 g\n/TSGS001 gs\n0 0 10 10 re\nf\n/TSGS010 gs\n"},
        {"white that does not overprint stays", "/op false", "/On gs 1 g 0 0 10 10 re f", kAll, ""},
        {"no flag, no change", "/op true", "/On gs 1 g 0 0 10 10 re f", Flags{}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string content = row.content;
        bool changed = false;
        const std::string after = Fix(Resources(row.state), content, row.flags, &changed);
        // An empty expectation means that the fix has to report no change, not just write the same
        // commands.
        EXPECT_EQ(changed, !row.expected.empty());
        if (!row.expected.empty()) {
            EXPECT_EQ(after, row.expected);
        } else {
            // The commands can't be held against the row's content, because Text prints one
            // command to a line while the row is written on a single line. The same input is
            // opened again and printed without a fix instead.
            page = std::make_unique<OpenPage>(
                folder.Write("in.pdf", contentfix::PagePdf(Resources(row.state), content, extra)));
            EXPECT_EQ(after, contentfix::Text(page->commands));
        }
    }
}

// Three white fills, two in gray and one in RGB, need the same two states. The dictionary must
// hold one of each, not a new pair per object.
TEST_F(OverprintFix, EachStateIsMadeOnceAndSaysWhatItsNameSays) {
    Fix(Resources("/OP false /op true /OPM 0"),
        "/On gs 1 g 0 0 9 9 re f 0 0 9 9 re f 1 1 1 rg 0 0 9 9 re f", kWhite);
    const std::vector<std::string> expected = {"On", "TSGS001", "TSGS010"};
    EXPECT_EQ(StateNames(), expected);
    const auto resources = page->page->GetResources();
    // TSGS001 switches both overprints off; TSGS010 restores what /On had set.
    const struct {
        const char* name;
        bool stroke, fill;
        int32_t mode;
    } states[] = {{"TSGS001", false, false, 1}, {"TSGS010", false, true, 0}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        TPdfElement<LPdfDict> dict;
        ASSERT_TRUE(resources->FetchExtGState(s.name, dict));
        std::string type;
        // The stroke flag starts as true and the mode as -1, values that neither state expects, so
        // an entry that is missing can't pass for a right one.
        bool stroke = true, fill = true;
        int32_t mode = -1;
        EXPECT_TRUE(dict->FetchNameWithKey("Type", type) && type == "ExtGState");
        EXPECT_TRUE(dict->FetchBoolWithKey("OP", stroke));
        EXPECT_TRUE(dict->FetchBoolWithKey("op", fill));
        EXPECT_TRUE(dict->FetchIntWithKey("OPM", mode));
        EXPECT_EQ(stroke, s.stroke);
        EXPECT_EQ(fill, s.fill);
        EXPECT_EQ(mode, s.mode);
    }
    // The tracker is handed back as it was given.
    EXPECT_EQ(page->tracker.GetStateCount(), 2u);
    // The page's own gs switched fill overprint on, yet the tracker's top state has it off: what
    // the fix followed while it went through the commands doesn't stay behind for the caller.
    EXPECT_FALSE(page->tracker.topState().fillOverprint);
}

// The page switches overprint on; the form painted under it has resources
// without an ExtGState dictionary (inFormResources: the entry, or none).
// Registering there used to throw and end the run.
TEST_F(OverprintFix, AFormWithoutExtGStatesGetsItsOwn) {
    // The first form has a Resources dictionary that lacks ExtGState, the second has no Resources
    // entry at all, so there the dictionary itself has to come into being.
    for (const char* resources : {" /Resources << /ProcSet [/PDF] >>", ""}) {
        SCOPED_TRACE(resources);
        FormGetsItsOwnStates(resources);
    }
}

// A void helper, so that it may use ASSERT. A fatal failure leaves this call alone, and the loop
// in the test still tries the other form.
void OverprintFix::FormGetsItsOwnStates(const std::string& inFormResources) {
    // The form takes the place of the ICC profile as object 5. Its content sets white but says
    // nothing about overprint; that has to come from the page.
    extra = {testpdf::StreamObject(
        "/Type /XObject /Subtype /Form /BBox [0 0 20 20]" + inFormResources, "1 g 0 0 10 10 re f")};
    page = std::make_unique<OpenPage>(
        folder.Write("in.pdf", contentfix::PagePdf("<< /ExtGState << /On << /op true >> >> "
                                                   "/XObject << /Fm 5 0 R >> >>",
                                                   "/On gs /Fm Do", extra)));
    ASSERT_TRUE(page->page);
    // Running the page's commands through the tracker leaves fill overprint on at its top, which
    // is the state the form inherits when Do paints it. Without this walk the form's white would
    // not count as overprinting and nothing would change.
    for (auto it = page->commands.begin(); it != page->commands.end(); ++it)
        page->tracker.update(it);
    TPdfElement<LPdfDict> form;
    ASSERT_TRUE(page->page->GetResources()->FetchXObject("Fm", form));
    FM::PDFCommandStream formCommands;
    FM::GetFormCommandStream(form, formCommands);
    // Kept in a variable because the new states are looked up in the same object after the fix.
    const std::shared_ptr<LPdfResources> formResources = FM::ResourcesOfContent(form);
    page->tracker.PushResources(formResources);
    bool changed = false;
    // The macro turns an exception into a failure and lets the function go on; changed then stays
    // false and the next check fails too.
    EXPECT_NO_THROW(changed = CPdfOverprintFixer::FixWhiteAndGreyOverprint(
                        formCommands, page->tracker, true, true, false, false));
    EXPECT_TRUE(changed);
    // The state restored is TSGS010: fill overprint as it came from the page, though the form
    // never set it.
    EXPECT_EQ(contentfix::Text(formCommands), "1 g\n/TSGS001 gs\n0 0 10 10 re\nf\n/TSGS010 gs\n");
    TPdfElement<LPdfDict> state;
    EXPECT_TRUE(formResources->FetchExtGState("TSGS001", state));
    EXPECT_TRUE(formResources->FetchExtGState("TSGS010", state));
    // In the form's own dictionary, where a reader of the saved file finds it.
    TPdfElement<LPdfDict> ownResources, ownStates;
    ASSERT_TRUE(form->FetchDictWithKey("Resources", ownResources));
    ASSERT_TRUE(ownResources->FetchDictWithKey("ExtGState", ownStates));
    EXPECT_TRUE(ownStates->HasKey("TSGS001") && ownStates->HasKey("TSGS010"));
}

// ---- rich black ------------------------------------------------------------

struct BlackRow {
    const char* what;
    std::string content;
    // In percent of full ink: 60 stands for an operand of 0.6.
    int32_t limit;
    std::string expected; // "" for unchanged
};

// When black is above 99.5 percent, the other three inks are scaled by limit / largest and cut to
// two decimals; black stays. With 0.5 0.6 0.7 and limit 60 the factor is 60 / 70, which gives
// 0.428, 0.514 and 0.6, written as 0.42, 0.51 and 0.6. Keeping the proportion keeps the tint.
TEST_F(OverprintFix, RichBlackIsScaledDownToTheLimit) {
    // The row with 0.57 guards the comparison: in double precision 0.57 * 100 is slightly below
    // 57, and plain truncation would read it as 56, which is not above the limit of 56. The last
    // rows are operands that must be left alone: another colour space, a pattern name, or three
    // numbers where k needs four.
    const BlackRow rows[] = {
        {"below the limit", "0.5 0.6 0.7 1 k", 100, ""},
        {"above: the largest goes to the limit, the others in proportion, truncating",
         "0.5 0.6 0.7 1 K", 60, "0.42 0.51 0.6 1 K\n"},
        {"not at full black", "0.2 0.2 0.2 0.99 k", 10, ""},
        {"just above 99.5 percent black", "0.9 0.2 0.2 0.996 k", 30, "0.3 0.06 0.06 0.996 k\n"},
        {"two decimals read as their percentage", "0.57 0 0 1 k", 56, "0.56 0 0 1 k\n"},
        {"sc in DeviceCMYK", "/DeviceCMYK cs 0.8 0.8 0.8 1 sc", 50,
         "/DeviceCMYK cs\n0.5 0.5 0.5 1 sc\n"},
        {"SCN in DeviceCMYK", "/DeviceCMYK CS 0.8 0.4 0 1 SCN", 40,
         "/DeviceCMYK CS\n0.4 0.2 0 1 SCN\n"},
        {"sc follows the fill space, not the stroke space", "/DeviceCMYK CS 0.8 0.8 0.8 1 sc", 50,
         ""},
        {"an ICCBased space is left", "/IC cs 0.8 0.8 0.8 1 scn", 50, ""},
        {"a pattern name is not a number", "/DeviceCMYK cs 0.8 0.8 0.8 /P1 scn", 50, ""},
        {"too few operands", "0.8 0.8 1 k", 50, ""},
    };
    for (const BlackRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Object 5 is here a four-channel profile. Even with four operands that look like CMYK, a
        // colour in this space has to stay as it is.
        page = std::make_unique<OpenPage>(folder.Write(
            "in.pdf", contentfix::PagePdf("<< /ColorSpace << /IC [/ICCBased 5 0 R] >> >>",
                                          row.content, {testpdf::StreamObject("/N 4", "")})));
        ASSERT_TRUE(page->page);
        // Printed before the fix from the same command list, so an unchanged row can be compared
        // without opening the file again.
        const std::string before = contentfix::Text(page->commands);
        const bool changed =
            CPdfOverprintFixer::FixRichBlack(page->commands, page->tracker, row.limit);
        EXPECT_EQ(changed, !row.expected.empty());
        EXPECT_EQ(contentfix::Text(page->commands), row.expected.empty() ? before : row.expected);
    }
}

// ---- the saved files -------------------------------------------------------

class OverprintFixFiles : public ::testing::Test {
  protected:
    // Writes the PDFs that the tests below open by name. The count is a fatal check, and gtest
    // doesn't run the test body when SetUp fails fatally.
    void SetUp() override {
        names = contentfix::WriteFixtures("overprint_fixtures", folder.Path("in"));
        ASSERT_EQ(names.size(), 3u);
    }
    std::string In(const std::string& inName) { return folder.Path("in/" + inName); }

    doctest::TempFolder folder;
    std::vector<std::string> names;
};

TEST_F(OverprintFixFiles, WhiteThatOverprintedKnocksOutOnThePlates) {
    const std::string out = folder.Path("white-fixed.pdf");
    {
        // The inner block ends the page object's life before other programs open the saved file.
        OpenPage page(In("overprint-white.pdf"));
        ASSERT_TRUE(page.page);
        // White vector objects alone are asked for; text and grey are off.
        ASSERT_TRUE(CPdfOverprintFixer::FixWhiteAndGreyOverprint(page.commands, page.tracker, false,
                                                                 true, false, false));
        ASSERT_TRUE(page.Save(out));
    }
    contentfix::ExpectQpdfCheckPasses(out);
    // The plates are made from the original as well, to prove that the fault was there: a fixture
    // without overprint would otherwise pass unnoticed.
    auto before = contentfix::Plates(In("overprint-white.pdf"), folder.Path("before"));
    auto after = contentfix::Plates(out, folder.Path("after"));
    // The square, the clipped square and the line; then the cyan ground.
    const struct { int x, y; } white[] = {{50, 50}, {150, 50}, {100, 92}};
    for (const auto& at : white) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        // Overprinting white adds no ink and leaves the cyan under it at full 255. Once it knocks
        // out, the cyan plate is empty at the same place.
        EXPECT_EQ(contentfix::Ink(before["Cyan"], at.x, at.y), 255);
        EXPECT_EQ(contentfix::Ink(after["Cyan"], at.x, at.y), 0);
    }
    // Away from the white objects the ground keeps its full cyan, so the fix took out the covered
    // places and not the background.
    EXPECT_EQ(contentfix::Ink(after["Cyan"], 100, 10), 255);
    EXPECT_EQ(contentfix::Ink(after["Black"], 50, 50), 0);
}

TEST_F(OverprintFixFiles, AWhiteFormUnderThePagesOverprintKnocksOut) {
    const std::string out = folder.Path("form-fixed.pdf");
    {
        OpenPage page(In("overprint-form.pdf"));
        ASSERT_TRUE(page.page);
        // Brings the tracker to the overprint that the page sets up for its form, as in
        // FormGetsItsOwnStates above.
        for (auto it = page.commands.begin(); it != page.commands.end(); ++it)
            page.tracker.update(it);
        TPdfElement<LPdfDict> form;
        ASSERT_TRUE(page.page->GetResources()->FetchXObject("Fm1", form));
        FM::PDFCommandStream commands;
        FM::GetFormCommandStream(form, commands);
        // The form's resources go on top of the page's for the time of the fix, so that new states
        // are registered where the form looks them up, and come off again afterwards.
        page.tracker.PushResources(FM::ResourcesOfContent(form));
        ASSERT_TRUE(CPdfOverprintFixer::FixWhiteAndGreyOverprint(commands, page.tracker, true, true,
                                                                 false, false));
        page.tracker.PopResources();
        // The fix changes the list of commands in memory. The form's stream has the new content
        // only after this call, so it must come before the save.
        FM::SetFormCommandStream(form, commands);
        ASSERT_TRUE(page.doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    }
    contentfix::ExpectQpdfCheckPasses(out);
    auto before = contentfix::Plates(In("overprint-form.pdf"), folder.Path("before"));
    auto after = contentfix::Plates(out, folder.Path("after"));
    EXPECT_EQ(contentfix::Ink(before["Cyan"], 100, 50), 255);
    EXPECT_EQ(contentfix::Ink(after["Cyan"], 100, 50), 0);
    // A point on the ground outside the white: the cyan there is untouched.
    EXPECT_EQ(contentfix::Ink(after["Cyan"], 20, 50), 255);
}

TEST_F(OverprintFixFiles, RichBlackAsMutoolTracesIt) {
    const std::string out = folder.Path("black-fixed.pdf");
    {
        OpenPage page(In("rich-black.pdf"));
        ASSERT_TRUE(page.page);
        ASSERT_TRUE(CPdfOverprintFixer::FixRichBlack(page.commands, page.tracker, 60));
        ASSERT_TRUE(page.Save(out));
    }
    contentfix::ExpectQpdfCheckPasses(out);
    // The trace lists each painting call with its colour operands, so it shows the numbers in the
    // saved file without rendering or colour conversion.
    const std::string trace = contentfix::Run({"mutool", "trace", out});
    // Fills in page order: limited, limited, left alone.
    std::vector<std::vector<double>> colours;
    // Searching again from at + 1 moves on to the next fill; npos ends the loop.
    for (size_t at = trace.find("<fill_path"); at != std::string::npos;
         at = trace.find("<fill_path", at + 1)) {
        const size_t open = trace.find("color=\"", at);
        ASSERT_NE(open, std::string::npos);
        // 7 is the length of color=" with its opening quote, so the text cut out is just the
        // numbers, such as 0.42 0.51 0.6 1.
        const size_t close = trace.find('"', open + 7);
        std::istringstream numbers(trace.substr(open + 7, close - open - 7));
        // The classic locale reads a point as the decimal sign whatever the global locale says;
        // with a comma locale 0.42 would stop after the 0.
        numbers.imbue(std::locale::classic());
        colours.emplace_back(std::istream_iterator<double>(numbers),
                             std::istream_iterator<double>());
    }
    // The third fill has black at 0.99, not above the 99.5 percent bound, and keeps its 0.2 inks.
    // Comparing doubles exactly works because both sides come from the same short decimals.
    const std::vector<std::vector<double>> expected = {
        {0.42, 0.51, 0.6, 1}, {0.6, 0.6, 0.6, 1}, {0.2, 0.2, 0.2, 0.99}};
    EXPECT_EQ(colours, expected) << trace;
}

} // namespace

} // namespace overprint_fix_test
