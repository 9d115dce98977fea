// The page content walk: item numbers and paths per content stream, the
// flags it sets, forms painted with their Matrix and BBox and without
// leaking state, and the bounds that stop self-invoking or exploding forms.
#include "Analyse/BPageItem.h"
#include "Document/LPdfPDFDoc.h"
#include "Resource/XObjects/LPdfElementMap.h"
#include "log_sink_guard.h"
#include "page_walk_fixture.h"
#include "pdf_walk_analysis.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using analysetest::StreamObject;
using walktest::PagesFile;
using WalkRun = walktest::Run;

// One item but two commands, re and f; the command counts further down rely on this.
const std::string kBox = "0 0 10 10 re f";

struct PathCase {
    const char* name;
    std::string content;
    std::string resources;
    // These become the objects from number 4 on, which is why the resources refer to 4 0 R for the
    // first of them.
    std::vector<std::string> extra;
    std::vector<std::string> calls;
};

TEST(PageWalk, ItemsAreNumberedPerContentInCommandOrder) {
    const std::string form = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", kBox);
    // Inline images, text and painted paths are named by their number in the content, while an
    // XObject is named by its resource path. A Do still uses up a number, even when its XObject is
    // missing: the box after /Nope is 1, not 0. The operator n paints nothing and yet counts as an
    // item.
    const std::vector<PathCase> cases = {
        {"empty page", "", "", {}, {}},
        {"missing Do keeps its number",
         "/Nope Do " + kBox,
         "",
         {},
         {"xobject pages[0]/Resources/XObject/Nope (none)", "vector pages[0]:1"}},
        {"inline image, text, fill; gs and BT take no number",
         "BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI /G0 gs BT /F1 12 Tf (a) Tj ET 0 0 5 5 re f",
         "/ExtGState << /G0 << /LW 2 >> >> /Font << /F1 << /Type /Font /Subtype /Type1"
         " /BaseFont /Helvetica >> >>",
         {},
         {"image pages[0]:0", "text pages[0]:1", "vector pages[0]:2"}},
        {"every painting operator is an item",
         "b B b* B* f F f* s S n /Sh0 sh",
         "",
         {},
         {"vector pages[0]:0", "vector pages[0]:1", "vector pages[0]:2", "vector pages[0]:3",
          "vector pages[0]:4", "vector pages[0]:5", "vector pages[0]:6", "vector pages[0]:7",
          "vector pages[0]:8", "vector pages[0]:9", "vector pages[0]:10"}},
        {"a form numbers its own items from 0, drawn twice",
         kBox + " /Fm0 Do /Fm0 Do",
         "/XObject << /Fm0 4 0 R >>",
         {form},
         {"vector pages[0]:0", "xobject pages[0]/Resources/XObject/Fm0",
          "vector pages[0]/Resources/XObject/Fm0:0", "xobject pages[0]/Resources/XObject/Fm0",
          "vector pages[0]/Resources/XObject/Fm0:0"}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(PagesFile(c.content, c.resources, c.extra));
        ASSERT_TRUE(run.Walk(0));
        EXPECT_EQ(run.recorder->calls, c.calls);
        // The one state left is the base state the tracker starts with. More would mean a push
        // without its pop, fewer a pop too many.
        EXPECT_EQ(run.statesLeft, 1u); // every level popped again
    }
}

TEST(PageWalk, FormOnLaterPageCarriesThePageIndex) {
    const std::string form = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", kBox);
    WalkRun run(PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>", {form}, 3));
    // The form is object 4 and shared by the pages 5, 6 and 7. Index 2 is the third page, so the
    // prefix has to come from the page being walked and cannot be kept with the form.
    ASSERT_TRUE(run.Walk(2));
    EXPECT_EQ(run.recorder->calls,
              (std::vector<std::string>{"xobject pages[2]/Resources/XObject/Fm0",
                                        "vector pages[2]/Resources/XObject/Fm0:0"}));
}

struct FlagCase {
    const char* name;
    std::string content;
    std::string resources;
    std::vector<std::string> extra;
    // A pointer to member lets a row name its flag. With nullptr no entry of the list below
    // matches, so all flags are expected to stay false.
    bool BDocumentStructure::*flag; // nullptr: no flag of the walk is set
};

TEST(PageWalk, FlagsFromResourcesAndCommands) {
    // Near misses stand beside the hits: TR alone sets none of the flags, printer marks count when
    // opened by BMC but not by BDC, and a missing graphics state is passed over while an unknown
    // operator sets unknownObjects.
    const std::vector<FlagCase> cases = {
        {"UCR2",
         "/G0 gs",
         "/ExtGState << /G0 << /UCR2 /Default >> >>",
         {},
         &BDocumentStructure::underColourRemovalSet},
        {"TR only", "/G0 gs", "/ExtGState << /G0 << /TR /Identity >> >>", {}, nullptr},
        {"BG2",
         "/G0 gs",
         "/ExtGState << /G0 << /BG2 /Default >> >>",
         {},
         &BDocumentStructure::blackGenerationSet},
        {"HTP",
         "/G0 gs",
         "/ExtGState << /G0 << /HTP [0 0] >> >>",
         {},
         &BDocumentStructure::halftonePhaseSet},
        {"PS in ExtGState",
         "/G0 gs",
         "/ExtGState << /G0 << /PS (x) >> >>",
         {},
         &BDocumentStructure::embeddedPostScript},
        {"missing ExtGState", "/G9 gs", "", {}, nullptr},
        {"PostScript XObject",
         "/P0 Do",
         "/XObject << /P0 4 0 R >>",
         {StreamObject("/Type /XObject /Subtype /PS", "")},
         &BDocumentStructure::embeddedPostScript},
        {"printer marks by BMC",
         "/MaravelPrinterMarks BMC EMC",
         "",
         {},
         &BDocumentStructure::printerMarksDetected},
        {"printer marks by BDC", "/MaravelPrinterMarks << /A 1 >> BDC EMC", "", {}, nullptr},
        {"unknown operator", "1 2 zzz", "", {}, &BDocumentStructure::unknownObjects},
    };
    // Every row checks this whole list, so it also shows that its content sets no other flag. The
    // last two flags are set by no row here; the tests for groups and OPI below cover them.
    const std::vector<bool BDocumentStructure::*> all = {
        &BDocumentStructure::underColourRemovalSet,
        &BDocumentStructure::blackGenerationSet,
        &BDocumentStructure::halftonePhaseSet,
        &BDocumentStructure::embeddedPostScript,
        &BDocumentStructure::printerMarksDetected,
        &BDocumentStructure::unknownObjects,
        &BDocumentStructure::opiDetected,
        &BDocumentStructure::usesRGBBlendingColourspace};
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run per row gives a new structure; flags set by one row would otherwise still be
        // set in the next.
        WalkRun run(PagesFile(c.content, c.resources, c.extra));
        ASSERT_TRUE(run.Walk(0));
        for (bool BDocumentStructure::*flag : all)
            EXPECT_EQ(run.structure.*flag, flag == c.flag);
    }
}

TEST(PageWalk, TransparencyGroupOfAFormAddsItsItemFirst) {
    struct Case {
        const char* name;
        std::string group;
        bool rgb;
    };
    // Objects 5 and 6 are the ICC streams. Their data is a single letter and no profile, so the
    // number of components in N has to decide: 3 counts as RGB, 4 does not.
    const std::vector<Case> cases = {
        {"CMYK", "/S /Transparency /CS /DeviceCMYK", false},
        {"RGB", "/S /Transparency /CS /DeviceRGB", true},
        {"ICC N 3", "/S /Transparency /CS [/ICCBased 5 0 R]", true},
        {"ICC N 4", "/S /Transparency /CS [/ICCBased 6 0 R]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(
            PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>",
                      {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << " +
                                        c.group + " >>",
                                    kBox),
                       StreamObject("/N 3", "x"), StreamObject("/N 4", "x")}));
        ASSERT_TRUE(run.Walk(0));
        ASSERT_EQ(run.structure.pageItems.size(), 1u); // the recorder makes no items
        EXPECT_EQ(run.structure.pageItems[0]->kind, kItemTransparencyGroup);
        EXPECT_TRUE(run.structure.pageItems[0]->transparency);
        EXPECT_EQ(run.structure.usesRGBBlendingColourspace, c.rgb);
        // After the group's item the content of the form is still walked, and its box is numbered
        // from 0 as in a form without a group.
        EXPECT_EQ(run.recorder->calls.back(), "vector pages[0]/Resources/XObject/Fm0:0");
    }
    // A group that is not a transparency group adds nothing.
    WalkRun plain(PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>",
                            {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Group"
                                          " << /S /Other /CS /DeviceRGB >>",
                                          kBox)}));
    // The RGB space of this group must be ignored together with the group: the flag depends on the
    // kind of group first and on the colour space after that.
    ASSERT_TRUE(plain.Walk(0));
    EXPECT_TRUE(plain.structure.pageItems.empty());
    EXPECT_FALSE(plain.structure.usesRGBBlendingColourspace);
}

TEST(PageWalk, OPIVersionsAreDetectedAndTheirFilesRegistered) {
    struct Case {
        const char* name;
        std::string opi;
        bool detected;
    };
    // The key has to be one of the two versions, and its value has to be a dictionary: 1.5 is a
    // number but not a known version, and 2.0 with a string behind it is not taken either.
    const std::vector<Case> cases = {
        {"1.3 with F", "/1.3 << /Type /OPI /F (a.tif) >>", true},
        {"2.0 with F", "/2.0 << /Type /OPI /F (b.tif) >>", true},
        {"1.5", "/1.5 << /Type /OPI /F (c.tif) >>", false},
        {"2.0 as a string", "/2.0 (d.tif)", false},
        {"no number", "/abc << /F (e.tif) >>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(PagesFile(
            "/Fm0 Do", "/XObject << /Fm0 4 0 R >>",
            {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /OPI << " + c.opi + " >>",
                          "")}));
        ASSERT_TRUE(run.Walk(0));
        EXPECT_EQ(run.structure.opiDetected, c.detected);
        // The map must exist even when nothing is registered, because the count is read from it in
        // the rows without OPI as well.
        ASSERT_NE(run.doc->GetElementMap(), nullptr);
        EXPECT_EQ(run.doc->GetElementMap()->GetCount(), c.detected ? 1u : 0u);
    }
}

TEST(PageWalk, QuoteOperatorsShowOnTheNextLine) {
    // ' and " move to the next line (" sets the spacings too) before they
    // show, and the move happens once.
    WalkRun run(PagesFile("BT /F1 10 Tf 12 TL 100 700 Td (a) Tj (b) ' 2 1 (c) \" (d) Tj ET",
                          "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>",
                          {}));
    // The recorder notes the text matrix when it is called for a run, so the values below are the
    // positions at which each string starts.
    ASSERT_TRUE(run.Walk(0));
    const auto& at = run.recorder->textMatrices;
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[0].ty, 700);
    // The line starts at x 100 again and not behind the width of (a), since a move to the next
    // line counts from the start of the line. With a leading of 12 the y values go from 700 to 688
    // and 676.
    EXPECT_EQ(at[1].tx, 100);
    EXPECT_EQ(at[1].ty, 688);
    EXPECT_EQ(at[2].tx, 100);
    EXPECT_EQ(at[2].ty, 676);
    // The double quote operator takes the word spacing first and the character spacing second, so
    // 2 1 arrives as the pair (2, 1).
    EXPECT_EQ(run.recorder->spacings[2], std::make_pair(2.0, 1.0));
    // (d) follows (c) on its line.
    EXPECT_EQ(at[3].ty, 676);
    // The width of (c) has moved the text position on; a second move to the next line would have
    // put x back to 100 and y to 664.
    EXPECT_GT(at[3].tx, 100);
}

TEST(PageWalk, FormIsPaintedWithItsMatrixAndBBoxAndLeaksNoState) {
    // The form sets a line width and a CTM without q; the page's fill after
    // the Do must not see them.
    const std::string form =
        StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 40] /Matrix [2 0 0 2 10 20]",
                     "7 w 1 0 0 1 5 5 cm " + kBox);
    WalkRun run(PagesFile("q 1 0 0 1 100 0 cm /Fm0 Do " + kBox + " Q " + kBox,
                          "/XObject << /Fm0 4 0 R >>", {form}));
    // With the probe switched on, the recorder also begins a pattern at each painted path and
    // notes the matrix it would start from.
    ASSERT_TRUE(run.Walk(0, true));
    const auto& painted = run.recorder->painted;
    ASSERT_EQ(painted.size(), 3u);
    // Inside: cm x Matrix x CTM.
    EXPECT_EQ(painted[0].ctm, tsu::Matrix2D(2, 0, 0, 2, 120, 30));
    EXPECT_EQ(painted[0].lineWidth, 7);
    // Clip: the BBox under Matrix x CTM.
    EXPECT_EQ(painted[0].clip, Rect2D(110, 20, 100, 80));
    // A pattern cell begun inside the form starts from the form's space.
    ASSERT_EQ(run.recorder->patternCtm.size(), 3u);
    // The form's own translation by 5 5 is missing here: the cell starts at (110, 20) and not at
    // the current (120, 30), because a pattern is placed in the space the form's content began
    // with.
    EXPECT_EQ(run.recorder->patternCtm[0], tsu::Matrix2D(2, 0, 0, 2, 110, 20));
    // After the Do: the page's own state, no clip.
    EXPECT_EQ(painted[1].ctm, tsu::Matrix2D(1, 0, 0, 1, 100, 0));
    // 1 is the initial line width, so the 7 set inside the form is gone without any Q in the form.
    EXPECT_EQ(painted[1].lineWidth, 1);
    // Having no clip is expressed as an enormous box, so the test asks for its size instead of a
    // special value.
    EXPECT_GT(painted[1].clip.width, 1e300);
    // The last fill comes after Q, which takes back the page's own translation by 100.
    EXPECT_EQ(painted[2].ctm, tsu::Matrix2D());
    EXPECT_EQ(run.statesLeft, 1u);
}

TEST(PageWalk, SelfInvokingFormsAreSkippedOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> forms;
        size_t vectors;
    };
    // Fm0 draws a box and itself; Fm1 and Fm2 draw a box and each other.
    const std::string self = "/XObject << /Fm0 4 0 R >>";
    // In the second case both forms know the other one as Fm0. The repeat must be recognised by
    // the object and not by the name: a check by name would stop at the inner form and give one
    // box instead of two.
    const std::vector<Case> cases = {
        {"itself",
         {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << " + self +
                           " >>",
                       kBox + " /Fm0 Do")},
         1},
        {"through another",
         {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /XObject"
                       " << /Fm0 5 0 R >> >>",
                       kBox + " /Fm0 Do"),
          StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /XObject"
                       " << /Fm0 4 0 R >> >>",
                       kBox + " /Fm0 Do")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(PagesFile("/Fm0 Do", self, c.forms));
        ASSERT_TRUE(run.Walk(0));
        EXPECT_EQ(run.recorder->painted.size(), c.vectors);
        // One skip per walk: the form that would start again is passed over, and the commands
        // after it in the calling content go on as usual.
        EXPECT_EQ(run.context.GetSkippedReferences(), 1u);
        EXPECT_TRUE(run.structure.unknownObjects);
        // Each form must leave the chain when it ends. An entry left behind would make the next
        // ordinary use of that form look like a cycle.
        EXPECT_EQ(run.context.GetFormChain().GetDepth(), 0u);
        EXPECT_EQ(run.statesLeft, 1u);
    }
}

// Forms 4 .. 4 + inCount - 1; form i draws a box and form i + 1 inDraws
// times; the last draws only the box.
std::vector<std::string> FormChain(int inCount, int inDraws) {
    std::vector<std::string> forms;
    for (int i = 0; i < inCount; ++i) {
        std::string content = kBox;
        std::string resources;
        // The last form gets neither a Do nor resources, so the chain ends by itself if no bound
        // stops it first.
        if (i + 1 < inCount) {
            for (int d = 0; d < inDraws; ++d)
                content += " /Fm0 Do";
            // Form i is object 4 + i, so the next one is 5 + i. The name is the same on every
            // level and gets its meaning from the resources of the form that uses it.
            resources = " /Resources << /XObject << /Fm0 " + std::to_string(5 + i) + " 0 R >> >>";
        }
        forms.push_back(
            StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5]" + resources, content));
    }
    return forms;
}

TEST(PageWalk, NestingDeeperThanTheBoundIsCutOff) {
    WalkRun run(PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>", FormChain(40, 1)));
    ASSERT_TRUE(run.Walk(0));
    // Each level within the bound paints its one box. The first form beyond it is skipped with all
    // it contains, so there is a single skip and not one for each of the levels that remain.
    EXPECT_EQ(run.recorder->painted.size(), LPdfFormChain::kMaxDepth);
    EXPECT_EQ(run.context.GetSkippedReferences(), 1u);
    EXPECT_TRUE(run.structure.unknownObjects);
}

TEST(PageWalk, FormsDrawnTwicePerLevelEndAtTheCommandBound) {
    // 30 levels drawing the next twice: 2^30 boxes if nothing bounds it.
    WalkRun run(PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>", FormChain(30, 2)));
    // The bound has to outlast the start of the walk: WalkWith calls SetPageBoxes, which sets the
    // count back but must leave this limit alone.
    run.context.SetCommandBound(20000);
    EXPECT_THROW(run.Walk(0), std::length_error);
    // A command is counted before the limit is checked, so the one that goes over it is included:
    // 20000 + 1.
    EXPECT_EQ(run.context.GetCommandsWalked(), 20001u);
    EXPECT_EQ(run.context.GetFormChain().GetDepth(), 0u); // left on the way out
    // The next page starts its own count.
    run.context.SetPageBoxes(Rect2D(), Rect2D());
    EXPECT_EQ(run.context.GetCommandsWalked(), 0u);
    // Every level's content was parsed once, however often it was drawn.
    EXPECT_LE(run.context.GetFormsParsed(), 30u);
}

TEST(PageWalk, SkipsPastTheDepthBoundAreCountedButLoggedOnlyAtFirst) {
    // 40 levels drawing the next twice: every path reaching the depth bound
    // skips once, thousands of times before the command bound.
    WalkRun run(PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>", FormChain(40, 2)));
    // The limit is ten times that of the test before, to leave room for more than a thousand skips
    // before the walk is ended.
    run.context.SetCommandBound(200000);
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    EXPECT_THROW(run.Walk(0), std::length_error);
    // The capture ends here, before the text is read, so nothing logged later can change the
    // count.
    capture.restore();
    EXPECT_GT(run.context.GetSkippedReferences(), 1000u);
    size_t lines = 0;
    // The search starts again one character after each hit, so it counts occurrences of the
    // message and does not depend on how the lines are laid out.
    for (size_t at = log.str().find("nested too deep"); at != std::string::npos;
         at = log.str().find("nested too deep", at + 1))
        ++lines;
    EXPECT_EQ(lines, PageAnalysisContext::kSkipsLogged);
}

TEST(PageWalk, CommandsWalkedGrowWithTheContent) {
    // Two sizes show that the count grows in step with the content: four times the boxes give 1600
    // commands instead of 400, with nothing walked twice.
    for (int n : {100, 400}) {
        std::string content;
        for (int i = 0; i < n; ++i)
            content += "q " + kBox + " Q ";
        WalkRun run(PagesFile(content, "", {}));
        ASSERT_TRUE(run.Walk(0));
        EXPECT_EQ(run.context.GetCommandsWalked(), uint64_t(4 * n)); // q, re, f, Q
        EXPECT_EQ(run.recorder->painted.size(), size_t(n));
    }
}

} // namespace

namespace {

TEST(PageWalk, WalkLayerCountsItemsAndSkippedForms) {
    // Fm0 draws a box and itself: one box, one skipped form, no failure.
    const std::string self = "/XObject << /Fm0 4 0 R >>";
    // The page paints a box of its own after the form, so the result also shows that the walk goes
    // on after the skipped form.
    WalkRun run(PagesFile("/Fm0 Do " + kBox, self,
                          {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources"
                                        " << " +
                                            self + " >>",
                                        kBox + " /Fm0 Do")}));
    ASSERT_TRUE(run.doc);
    pdfwalk::Tally tally;
    pdfwalk::WalkAnalysisLayer(*run.doc, tally);
    EXPECT_TRUE(tally.failed.empty());
    // The two items are the form's box and the page's box; the skipped form adds none.
    EXPECT_EQ(tally.seen["analysis: items of kind 20"], 2);
    EXPECT_EQ(tally.seen["analysis: forms skipped (cycle or depth)"], 1);
    // Page: Do, re, f; the form once: re, f, Do.
    EXPECT_EQ(tally.seen["analysis: commands walked"], 6);
}

} // namespace

TEST(PageWalk, APageWithoutResourcesPaintsInDeviceColours) {
    // No Resources on the page or above it: the device spaces still come
    // from the page's document.
    std::string file = PagesFile("0 0 1 rg 0 0 10 10 re f 1 0 0 0 K 0 0 m 9 9 l S", "", {});
    // This is the exact text PagesFile writes when it gets empty resources, with the two spaces
    // inside the brackets.
    const std::string without = "/Resources <<  >> ";
    const size_t at = file.find(without);
    // If the fixture ever writes the entry differently, the test stops here instead of passing
    // with the resources still in place.
    ASSERT_NE(at, std::string::npos);
    // The entry is overwritten with spaces of the same length, because the byte offsets in the
    // file's cross-reference table must stay right.
    file.replace(at, without.size(), std::string(without.size(), ' '));
    WalkRun run(file);
    // This walk uses the handlers that create items; the recorder would leave the list empty. The
    // fill in RGB and the stroke in CMYK give one item each.
    ASSERT_TRUE(run.WalkFacts(0));
    EXPECT_EQ(run.structure.pageItems.size(), 2u);
}

// PostScript XObjects become items of their own beside the document's flag;
// what a reference XObject's content paints (at any depth, also in a form
// that invokes itself) is marked, what is painted after it is not.
TEST(PageWalk, PostScriptItemsAndReferenceXObjectMarks) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> extra;
        // The list is in painting order and is compared as a whole, so an additional item or a
        // changed order fails as well.
        std::vector<std::pair<uint32_t, bool>> items; // kind, reference mark
        bool embeddedPostScript;
    };
    const std::string forms = "/XObject << /X0 4 0 R >>";
    const std::string ref = " /Ref << /F (outer.pdf) /Page 1 >>";
    const std::string inner =
        " /Resources << /XObject << /X0 5 0 R >> >>"; // the form's own X0 is object 5
    // A form with Subtype2 PS gives one PostScript item, and its box gives none, so its content is
    // not walked. In the form that invokes itself, the skipped inner call must neither end the
    // mark too early nor leave it set for the box that follows.
    const std::vector<Case> cases = {
        {"Subtype PS",
         "/X0 Do " + kBox,
         {StreamObject("/Type /XObject /Subtype /PS", "0 0 moveto")},
         {{kItemPostScript, false}, {kItemVector, false}},
         true},
        {"Form with Subtype2 PS",
         "/X0 Do",
         {StreamObject("/Type /XObject /Subtype /Form /Subtype2 /PS /BBox [0 0 5 5]", kBox)},
         {{kItemPostScript, false}},
         true},
        {"reference form, then a box outside it",
         "/X0 Do " + kBox,
         {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5]" + ref, kBox)},
         {{kItemVector, true}, {kItemVector, false}},
         false},
        {"a form and a PostScript XObject inside a reference form",
         "/X0 Do " + kBox,
         {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5]" + ref + inner, "/X0 Do"),
          StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /XObject"
                       " << /P0 6 0 R >> >>",
                       kBox + " /P0 Do"),
          StreamObject("/Type /XObject /Subtype /PS", "")},
         {{kItemVector, true}, {kItemPostScript, true}, {kItemVector, false}},
         true},
        {"a reference form that invokes itself",
         "/X0 Do " + kBox,
         {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5]" + ref +
                           " /Resources << /XObject << /X0 4 0 R >> >>",
                       kBox + " /X0 Do")},
         {{kItemVector, true}, {kItemVector, false}},
         false},
        {"a Ref that is no dictionary marks nothing",
         "/X0 Do",
         {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Ref (outer.pdf)", kBox)},
         {{kItemVector, false}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(PagesFile(c.content, forms, c.extra));
        ASSERT_TRUE(run.WalkFacts(0));
        // Kind and mark are gathered as pairs, so that a failure shows the whole sequence and not
        // just the first difference.
        std::vector<std::pair<uint32_t, bool>> items;
        for (const auto& item : run.structure.pageItems) {
            items.emplace_back(item->kind, item->referenceXObject);
            EXPECT_EQ(item->pageIndex, 0);
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(run.structure.embeddedPostScript, c.embeddedPostScript);
        // The mark belongs to the context, which outlives the page; left set, it would pass on to
        // the items of the next page.
        EXPECT_FALSE(run.context.InReferenceXObject());
    }
}
