// Shading records as the page walk makes them: one per dictionary, sampled
// along the function by its kind, and marked incomplete when a damaged
// function stops the sampling.
#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "Analyse/BShading.h"
#include "Base/LPdfException.h"
#include "page_walk_fixture.h"

#include "Resource/Functions/LPdfStitchingFunction.h"
#include "Resource/Shadings/LPdfCoordBasedShading.h"
#include "Resource/Shadings/LPdfFunctionBasedShading.h"

#include <gtest/gtest.h>

#include <optional>

namespace shading_analysis_test {

namespace {

using analysetest::StreamObject;
using walktest::PagesFile;
using WalkRun = walktest::Run;

const std::string kLinear = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

std::string Axial(const std::string& inFunction, const std::string& inDomain = "[0 1]") {
    return "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Domain " + inDomain +
           " /Function " + inFunction + " >>";
}

std::string Calculator(const std::string& inDomain, const std::string& inRange,
                       const std::string& inCode) {
    return StreamObject("/FunctionType 4 /Domain " + inDomain + " /Range " + inRange, inCode);
}

// The grey sample values of the page's only shading, in per-mille.
std::vector<int> Samples(const BShading& inShading) {
    std::vector<int> values;
    for (const BColour* colour : inShading.colours)
        values.push_back(colour->components.Size() == 1 ? int(colour->components[0] / 1000) : -1);
    return values;
}

TEST(ShadingAnalysis, SamplesByFunctionKind) {
    // Two stitched pieces, each t on its sub-domain.
    const std::string stitched = "<< /FunctionType 3 /Domain [0 1] /Bounds [.5] /Encode [0 1 0 1]"
                                 " /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [.5]"
                                 " /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [.5] /C1 [1]"
                                 " /N 1 >>] >>";
    struct Case {
        const char* name;
        std::string shading;
        std::vector<std::string> objects; // from object 5
        std::vector<int> samples;
        bool incomplete;
    };
    const std::vector<Case> cases = {
        {"exponential: both ends", Axial(kLinear), {}, {0, 1000}, false},
        {"stitching over its whole Domain", Axial(stitched), {}, {0, 500, 1000}, false},
        {"stitching over part of it", Axial(stitched, "[.25 .75]"), {}, {250, 500, 750}, false},
        {"a calculator: nine steps",
         Axial("5 0 R"),
         {Calculator("[0 1]", "[0 1]", "{ }")},
         {0, 125, 250, 375, 500, 625, 750, 875, 1000},
         false},
        {"function-based: x slowest",
         "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Function 5 0 R >>",
         {Calculator("[0 1 0 1]", "[0 1]", "{ exch pop }")},
         {0, 500, 1000, 0, 500, 1000, 0, 500, 1000},
         false},
        {"a function failing to evaluate: sampling stops, the record is kept",
         Axial("5 0 R"),
         {Calculator("[0 1]", "[0 1]", "{ pop pop }")},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = {c.shading};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        WalkRun run(PagesFile("/Sh0 sh", "/Shading << /Sh0 4 0 R >>", objects));
        ASSERT_TRUE(run.WalkFacts(0));
        ASSERT_EQ(run.structure.shadings.size(), 1u);
        const BShading& shading = *run.structure.shadings[0];
        EXPECT_EQ(Samples(shading), c.samples);
        EXPECT_EQ(shading.IsIncomplete(), c.incomplete);
        ASSERT_NE(shading.colourSpace, nullptr);
        EXPECT_EQ(shading.colourSpace->family, BFamily::DeviceGray);
        // Samples are no uses and have no name.
        for (const BColour* colour : shading.colours) {
            EXPECT_EQ(colour->useCount, 0);
            EXPECT_TRUE(colour->name.empty());
        }
    }
}

// A function-based shading whose Domain lost its second pair after it was
// read: the sampler stops at the Domain, whether its assertion throws or
// is refused.
class ShortDomainShading : public LPdfFunctionShading {
  public:
    using LPdfFunctionShading::LPdfFunctionShading;
    void CutDomain() { mDomain.resize(2); }
};

// Samples a shading damaged in code after it was read, with the library's
// throw allowed and refused: no colours, the record marked incomplete.
template <class Make>
void ExpectDamagedShadingGivesNoSamples(const std::vector<std::string>& inObjects, Make inMake) {
    WalkRun run(PagesFile("", "/Shading << /Sh0 4 0 R >>", inObjects));
    ASSERT_TRUE(run.doc);
    FM::GraphicState tracker;
    tracker.PushResources(run.doc->GetCatalog()->GetPageAt(0)->GetResources());
    TPdfElement<LPdfDict> dict;
    ASSERT_TRUE(tracker.FetchShading("Sh0", dict));
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "thrown");
        BDocumentStructure structure;
        std::shared_ptr<LPdfShading> shading = inMake(dict);
        ASSERT_TRUE(shading);
        std::optional<StPdfThrowRefused> refused;
        if (refuse)
            refused.emplace();
        BShading* record = structure.AddShading(shading, tracker, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->colours.empty());
        EXPECT_TRUE(record->IsIncomplete());
        EXPECT_EQ(structure.colours.size(), 0u);
    }
}

TEST(ShadingAnalysis, AShortDomainIsNotReadPast) {
    ExpectDamagedShadingGivesNoSamples(
        {"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Function 5 0 R >>",
         Calculator("[0 1 0 1]", "[0 1]", "{ exch pop }")},
        [](const TPdfElement<LPdfDict>& inDict) -> std::shared_ptr<LPdfShading> {
            auto shading = std::make_shared<ShortDomainShading>(inDict, 1);
            if (!shading->Init())
                return nullptr;
            shading->CutDomain();
            return shading;
        });
}

TEST(ShadingAnalysis, OneRecordPerDictionary) {
    // Painted twice by sh, and through a shading pattern used twice.
    WalkRun run(PagesFile("/Sh0 sh /Sh0 sh /Pattern cs /P0 scn 0 0 5 5 re f 0 0 5 5 re f "
                          "0 g 0 0 5 5 re f",
                          "/Shading << /Sh0 4 0 R >> /Pattern << /P0 << /PatternType 2"
                          " /Shading 4 0 R >> >>",
                          {Axial(kLinear)}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(run.structure.shadings.size(), 1u);
    const BShading* shading = run.structure.shadings[0].get();
    ASSERT_NE(shading->colourSpace, nullptr);
    // The shading's space once, plus one use by the grey fill.
    EXPECT_EQ(shading->colourSpace->useCount, 2);
    size_t patternColours = 0;
    for (const auto& colour : run.structure.colours) {
        if (!colour->IsPattern())
            continue;
        ++patternColours;
        EXPECT_EQ(colour->patternShading, shading);
        EXPECT_EQ(colour->patternType, 2);
        EXPECT_EQ(colour->useCount, 2);
    }
    EXPECT_EQ(patternColours, 1u);
    // The sample 0 was stored without a name; the grey fill names it.
    ASSERT_EQ(shading->colours.size(), 2u);
    EXPECT_EQ(shading->colours[0]->name.str(), "pages[0]:4");
    EXPECT_EQ(shading->colours[0]->useCount, 1);
    EXPECT_TRUE(shading->colours[1]->name.empty());
}

TEST(ShadingAnalysis, ShPaintsItsClipBox) {
    WalkRun run(PagesFile("/op gs .5 g 20 30 40 50 re W n /Sh0 sh",
                          "/Shading << /Sh0 4 0 R >> /ExtGState << /op << /op true >> >>",
                          {Axial(kLinear)}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(run.structure.pageItems.size(), 2u);
    const auto* sh = dynamic_cast<const BVectorItem*>(run.structure.pageItems[1].get());
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->shading, run.structure.shadings[0].get());
    EXPECT_EQ(sh->placements[0], tsu::Matrix2D(1, 0, 0, 1, 20, 30));
    EXPECT_EQ(sh->width, 40);
    EXPECT_EQ(sh->height, 50);
    EXPECT_TRUE(sh->leavesInk);
    EXPECT_EQ(sh->fillColour, nullptr);
    // The state's fill gives the light-overprint value, but is no grey
    // overprint: the shading paints, not the fill.
    EXPECT_DOUBLE_EQ(sh->overprintGreyValue, .5);
    EXPECT_FALSE(sh->greyOverprint);
}

TEST(ShadingAnalysis, MeshesHaveNoSamples) {
    const std::string mesh = StreamObject(
        "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
        " /BitsPerFlag 8 /Decode [0 10 0 10 0 1]",
        "");
    WalkRun run(PagesFile("/Sh0 sh", "/Shading << /Sh0 4 0 R >>", {mesh}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(run.structure.shadings.size(), 1u);
    const BShading& record = *run.structure.shadings[0];
    EXPECT_EQ(record.shadingType, 4);
    ASSERT_NE(record.colourSpace, nullptr);
    EXPECT_EQ(record.colourSpace->useCount, 1);
    EXPECT_TRUE(record.colours.empty());
    EXPECT_FALSE(record.IsIncomplete());
}

// An axial shading whose function is a stitching function without
// sub-functions (the library refuses to read one from a file; made here).
class PiecelessAxialShading : public LPdfAxialShading {
  public:
    using LPdfAxialShading::LPdfAxialShading;
    void UsePiecelessFunction() {
        mFunction = std::make_shared<LPdfStitchingFunction>(GetShadingDict());
    }
};

TEST(ShadingAnalysis, StitchingWithoutPiecesGivesNoSamples) {
    ExpectDamagedShadingGivesNoSamples(
        {Axial(kLinear)}, [](const TPdfElement<LPdfDict>& inDict) -> std::shared_ptr<LPdfShading> {
            auto shading = std::make_shared<PiecelessAxialShading>(inDict, 2);
            if (!shading->Init())
                return nullptr;
            shading->UsePiecelessFunction();
            return shading;
        });
}

} // namespace

} // namespace shading_analysis_test
