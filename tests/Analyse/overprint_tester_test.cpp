// The overprint tester's answers for the colour and overprint states an item
// can be painted in, and its refusal of a used colour without a space.
#include "Analyse/BPageItem.h"
#include "Base/LPdfException.h"
#include "Core/CPdfOverprintTester.h"
#include "page_walk_fixture.h"

#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"

#include <gtest/gtest.h>

namespace {

// Gold: a Separation whose alternate is DeviceGray.
const std::string kSpaces = "/ColorSpace << /Gold [/Separation /Gold /DeviceGray << /FunctionType 2"
                            " /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >>";

// SetUp opens a one-page document and builds three colour spaces, keyed by the letters the test
// tables use: 'S' for the Separation, 'G' for DeviceGray and 'K' for DeviceCMYK. Paint then turns
// a letter and its components into one side of an OverprintState.
class OverprintTesterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(run.doc);
        LPdfPage* page = run.doc->GetCatalog()->GetPageAt(0);
        ASSERT_NE(page, nullptr);
        // The resources must be pushed first, because the name Gold is looked up in them. TearDown
        // pops them again.
        tracker.PushResources(page->GetResources());
        FM::GraphicState::ColorSpace gold;
        ASSERT_TRUE(tracker.FetchColorSpace("Gold", gold));
        spaces['S'] = run.doc->GetColorSpaceManager()->FetchColorSpace(gold.element);
        spaces['G'] = LPdfColorSpace::NewDeviceGray(run.doc.get());
        spaces['K'] = LPdfColorSpace::NewDeviceCMYK(run.doc.get());
        ASSERT_TRUE(spaces['S'] && spaces['G'] && spaces['K']);
    }
    void TearDown() override { tracker.PopResources(); }

    // The letter '-' gives a paint without a space. Other letters index the map, and operator[]
    // would insert a null space for one that SetUp has not filled, so a new letter needs an entry
    // there.
    OverprintPaint Paint(char inSpace, std::vector<double> inColour, bool inOverprint) {
        return {inSpace == '-' ? nullptr : spaces[inSpace],
                PdfDoubles(inColour.begin(), inColour.end()), inOverprint};
    }

    // Declared first and so destroyed last: the colour spaces are made from run.doc and must go
    // before it.
    walktest::Run run{walktest::PagesFile("", kSpaces, {})};
    FM::GraphicState tracker;
    std::map<char, std::shared_ptr<LPdfColorSpace>> spaces;
};

// Each row runs both checks on the same state. OverprintCheck answers knockout, white and grey,
// LightOverprintCheck answers overprinting and the grey value. The rows differ from each other in
// few inputs, for example the two black fills that overprint differ only in OPM, 1 against 0, and
// only the second knocks out.
TEST_F(OverprintTesterTest, AnswersPerState) {
    struct Case {
        const char* name;
        char fillSpace;
        std::vector<double> fill;
        bool op;
        char strokeSpace;
        std::vector<double> stroke;
        bool OP;
        int32_t opm;
        bool fillUsed, strokeUsed;
        bool knockout, white, grey, overprinting;
        char greyFrom; // the grey value of 'f' the fill, 's' the stroke, '0' none
    };
    // clang-format off
    const std::vector<Case> cases = {
        // name: fill space, colour, op; stroke space, colour, OP; OPM; fill used, stroke used;
        //       knockout, white, grey, overprinting, grey value from
        {"black fill without overprint knocks out",
         'K', {0, 0, 0, 1}, false, 'G', {0}, false, 0, true, false, true, false, false, false, '0'},
        {"black fill overprinting with OPM 1 does not",
         'K', {0, 0, 0, 1}, true, 'G', {0}, false, 1, true, false, false, false, false, true, 'f'},
        {"black fill overprinting with OPM 0 knocks out",
         'K', {0, 0, 0, 1}, true, 'G', {0}, false, 0, true, false, true, false, false, true, 'f'},
        {"white stroke overprints, grey test skipped",
         'G', {0}, false, 'G', {1}, true, 0, false, true, false, true, false, true, 's'},
        {"grey fill overprints",
         'G', {.5}, true, 'G', {0}, false, 0, true, false, false, false, true, true, 'f'},
        {"a Separation over grey is not a grey space",
         'S', {.5}, true, 'G', {0}, false, 0, true, false, false, false, false, true, 'f'},
        {"CMYK fill and grey stroke both overprint: grey by the stroke, value by the fill",
         'K', {.2, 0, 0, 0}, true, 'G', {.5}, true, 1, true, true, false, false, true, true, 'f'},
        {"white fill overprints, grey stroke then not tested",
         'G', {1}, true, 'G', {.5}, true, 0, true, true, false, true, false, true, 'f'},
        {"nothing used: nothing answered",
         'K', {0, 0, 0, 1}, true, 'G', {1}, true, 0, false, false, false, false, false, false, '0'},
        {"neither overprints",
         'K', {.5, 0, 0, 0}, false, 'G', {.5}, false, 0, true, true, false, false, false, false, '0'},
        {"an unused colour needs no space",
         '-', {}, false, 'G', {.25}, true, 1, false, true, false, false, true, true, 's'},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverprintState state;
        state.fill = Paint(c.fillSpace, c.fill, c.op);
        state.stroke = Paint(c.strokeSpace, c.stroke, c.OP);
        state.overprintMode = c.opm;
        // The three flags start as true so that an expected false must have been written by the
        // tester. The grey value starts at -1 for the same reason: rows marked '0' expect exactly
        // 0.
        bool knockout = true, white = true, grey = true, overprinting = false;
        double greyValue = -1;
        // Both checks take the stroke's use before the fill's, the reverse of the order in Case.
        // Swapping them would still compile, as both are bool.
        CPdfOverprintTester::OverprintCheck(state, c.strokeUsed, c.fillUsed, true, true, knockout,
                                            white, grey);
        CPdfOverprintTester::LightOverprintCheck(state, c.strokeUsed, c.fillUsed, overprinting,
                                                 greyValue);
        EXPECT_EQ(knockout, c.knockout);
        EXPECT_EQ(white, c.white);
        EXPECT_EQ(grey, c.grey);
        EXPECT_EQ(overprinting, c.overprinting);
        // The expected grey comes from the same colour space's own conversion, so the test pins
        // which paint is chosen and not how a colour is converted to grey.
        const OverprintPaint* from = c.greyFrom == 'f'   ? &state.fill
                                     : c.greyFrom == 's' ? &state.stroke
                                                         : nullptr;
        EXPECT_EQ(greyValue, from ? from->space->GetGrayValue(from->colour) : 0.0);
        // When both paints are used and overprint, their grey values must differ, or the row could
        // not show that the fill was preferred. The row with a white fill, for instance, has 1 for
        // the fill against .5 for the stroke.
        if (c.greyFrom == 'f' && c.strokeUsed && state.stroke.overprint)
            EXPECT_NE(greyValue, state.stroke.space->GetGrayValue(state.stroke.colour));
    }
}

TEST_F(OverprintTesterTest, AUsedColourWithoutSpaceIsRefused) {
    OverprintState state;
    // Only the stroke gets a space. The first call names the fill as used and the stroke as
    // unused, so the failure can come only from the fill.
    state.stroke = Paint('G', {0}, false);
    bool knockout, white, grey, overprinting = false;
    double greyValue = 0;
    try {
        CPdfOverprintTester::OverprintCheck(state, false, true, true, true, knockout, white, grey);
        ADD_FAILURE() << "no failure for a fill without space";
    } catch (const LPdfException& e) {
        // The text holds the failed condition as written in the source, so rewording that
        // condition in the tester breaks this comparison.
        EXPECT_EQ(e.text().str(), "( colorSpace.get() ) == NULL");
    }
    // Now the roles are swapped: the fill has a space, the stroke loses its own, and the light
    // check is asked about the stroke alone.
    state.fill = Paint('G', {0}, false);
    state.stroke.space.reset();
    EXPECT_THROW(
        CPdfOverprintTester::LightOverprintCheck(state, true, false, overprinting, greyValue),
        LPdfException);
    // While throwing is refused the outputs stay cleared.
    StPdfThrowRefused refused;
    // The stroke still has no space, so the condition fails again, but with throwing refused the
    // call returns. Starting from true shows that the outputs really were cleared.
    knockout = white = grey = true;
    CPdfOverprintTester::OverprintCheck(state, true, true, true, true, knockout, white, grey);
    EXPECT_FALSE(knockout || white || grey);
}

} // namespace

namespace {

// The handlers store the tester's answers in the text and vector items.
TEST(OverprintFacts, ItemsCarryTheTesterAnswers) {
    // The state named /OP turns overprint on without giving a mode. The one named /op turns on
    // overprint for fills and sets OPM 1.
    const std::string resources =
        "/ExtGState << /OP << /OP true >> /op << /op true /OPM 1 >> >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    struct Case {
        const char* name;
        std::string content;
        bool knockout, white, grey;
        double greyValue;
    };
    // The last row sets a white stroke colour with overprint on, just like the white stroke row,
    // but ends the path with W n. Nothing is painted, so neither colour counts as used and the
    // flags stay false.
    const std::vector<Case> cases = {
        {"black text knocks out", "BT /F1 12 Tf 0 0 0 1 k (Hi) Tj ET", true, false, false, 0},
        {"grey fill overprints", "/op gs .5 g 0 0 10 10 re f", false, false, true, .5},
        {"white stroke overprints", "/OP gs 1 G 0 0 m 10 10 l S", false, true, false, 1},
        {"black fill overprinting with OPM 1 is kept", "/op gs 0 0 0 1 k 0 0 10 10 re f", false,
         false, false, 0},
        {"a clip-only path tests nothing", "/OP gs 1 G 0 0 10 10 re W n", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walktest::Run run(walktest::PagesFile(c.content, resources, {}));
        ASSERT_TRUE(run.WalkFacts(0));
        // Every content stream here must give exactly one item, the clip-only path included, since
        // the facts are read from item 0.
        ASSERT_EQ(run.structure.pageItems.size(), 1u);
        const BPageItem& item = *run.structure.pageItems[0];
        EXPECT_EQ(item.blackKnockout, c.knockout);
        EXPECT_EQ(item.whiteOverprint, c.white);
        EXPECT_EQ(item.greyOverprint, c.grey);
        // A grey value of 0 is ambiguous alone: the overprinting black fill has it as its real
        // grey, the text and the clip path because nothing overprints.
        EXPECT_NEAR(item.overprintGreyValue, c.greyValue, 1e-9);
    }
}

} // namespace
