// The structure section of the check report: numbering, cross references,
// the entries of each list, matrices, page areas, and a section that stays
// valid JSON whatever the names and numbers of the model hold.
#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Analyse/BShading.h"
#include "Analyse/StructureReport.h"
#include "utils/geom/Matrix2D.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds small document models in memory, runs the structure writer over them and compares the
// JSON text it produces, mostly as exact strings. Model fills the lists of a BDocumentStructure,
// while Areas hands page areas over through the PageAreaSource interface. Writing also changes the
// objects: it sets their number, and cross references such as "fill", "font" and "parent" hold
// those numbers. The numbers are therefore checked after the write call, and page areas are
// written after the structure so that their numbers carry on from its items.
std::string Json(const umessage& inMessage) {
    std::ostringstream os;
    inMessage.write(os);
    return os.str();
}

umessage Section(const umessage& inReport) {
    return inReport.get_message("structure");
}

// Holds each area behind its own pointer, so a reference returned by Add stays valid when the
// vector grows. PageAreaAt gives out a mutable item because the writer stores the number in it.
// The index is not checked and must be below PageAreaCount.
class Areas : public PageAreaSource {
  public:
    size_t PageAreaCount() const override { return areas.size(); }
    BPageItem& PageAreaAt(size_t inIndex) override { return *areas[inIndex]; }
    BPageItem& Add(int32_t inPage, const tsu::Matrix2D& inPlacement) {
        areas.push_back(std::make_unique<BPageItem>());
        areas.back()->pageIndex = inPage;
        areas.back()->SetMatrix(&inPlacement);
        return *areas.back();
    }
    std::vector<std::unique_ptr<BPageItem>> areas;
};

// A structure with one of everything: a CMYK space, a used colour and an
// unused one met only in a shading, a shading and a blend, two fonts, and
// items of every kind with a group marker among them.
struct Model {
    Model() {
        // Creation order matters: the tests expect number 0 for this space and 1 for the gray one.
        cmyk = s.colourSpaces.Create(BFamily::DeviceCMYK);
        cmyk->useCount = 2;
        gray = s.colourSpaces.Create(BFamily::DeviceGray);
        // The unused colour goes into the list first, so the used one ending up with number 0
        // shows that numbers follow the written entries and not the list positions.
        unused = Colour(cmyk, 0);
        used = Colour(cmyk, 1);
        auto shading = std::make_shared<BShading>(0);
        shading->shadingType = 2;
        shading->colourSpace = cmyk;
        shading->AddColour(unused);
        shading->AddColour(used);
        s.shadings.push_back(shading);
        for (int i = 0; i < 2; ++i)
            s.fonts.push_back(std::make_shared<BFont>(i));
        s.fonts[0]->name = "Helvetica";
        s.fonts[0]->type = BFont::eType1;
        s.fonts[0]->embedded = true;
        s.fonts[0]->subset = true;
        s.fonts[1]->name = "F"; // undefined type, not embedded
    }
    // The structure owns the colour, so the returned pointer is good for as long as the Model
    // lives. With zero uses the colour stays out of the "colours" list and keeps number -1.
    BColour* Colour(BColourSpace* inSpace, int inUses) {
        auto colour = std::make_shared<BColour>();
        colour->colourSpace = inSpace;
        // Ink values are in millionths: 250000 comes out as 0.25 and 1000000 as 1.0.
        colour->components = InkValueVector::FromFour(250000, 0, 0, 1000000);
        colour->useCount = inUses;
        s.colours.push_back(colour);
        return colour.get();
    }
    template <class T, class... A> T* Add(A&&... inArgs) {
        auto item = std::make_shared<T>(std::forward<A>(inArgs)...);
        // Taken before the move below, which leaves item empty. Items are written in the order
        // they are added, all on page 0 unless the test changes it.
        T* raw = item.get();
        item->pageIndex = 0;
        s.pageItems.push_back(std::move(item));
        return raw;
    }

    BDocumentStructure s;
    BColourSpace* cmyk;
    BColourSpace* gray;
    BColour* unused;
    BColour* used;
};

TEST(StructureReport, EmptyStructureWritesAnEmptySection) {
    BDocumentStructure s;
    umessage report;
    WriteStructureReport(s, report);
    EXPECT_EQ(Json(report), R"({"structure":{}})");
}

// The length of "v" tells the forms apart: nothing for the identity, two numbers for a pure move,
// four for scale and move, six once there is skew. Scale 2 by 3 moved by 10, 20 gives [2,3,10,20].
// A move keeps both numbers even if one is zero, as in [0,5].
TEST(StructureReport, MatrixForms) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        tsu::Matrix2D m;
        const char* json;
    } cases[] = {
        {tsu::Matrix2D(1, 0, 0, 1, 0, 0), "{}"},
        {tsu::Matrix2D(2, 0, 0, 3, 10, 20), R"({"v":[2.0,3.0,10.0,20.0]})"},
        {tsu::Matrix2D(1, 0, 0, 1, 10, 20), R"({"v":[10.0,20.0]})"},
        {tsu::Matrix2D(1, 0.5, 0, 1, 0, 0), R"({"v":[1.0,0.5,0.0,1.0,0.0,0.0]})"},
        {tsu::Matrix2D(1, 0, 0, 1, 0, 5), R"({"v":[0.0,5.0]})"},
        // Not finite: NaN as 0, infinities as the largest finite values.
        {tsu::Matrix2D(inf, 0, 0, -inf, nan, 1),
         R"({"v":[1.7976931348623157e+308,-1.7976931348623157e+308,0.0,1.0]})"},
    };
    for (const Case& c : cases) {
        umessage m;
        WriteMatrix(c.m, m);
        EXPECT_EQ(Json(m), c.json);
    }
}

TEST(StructureReport, ListsNumbersAndCrossReferences) {
    Model model;
    auto* group = model.Add<BPageItem>();
    group->kind = kItemTransparencyGroup;
    auto* text = model.Add<BTextRunItem>();
    text->font = model.s.fonts[1].get();
    text->renderMode = 2;
    text->textSize = 9.5;
    text->fillColour = model.used;
    text->fillOverprint = false;
    text->strokeOverprint = true;
    // An identity matrix still takes a place in "m", as an empty object, whereas an item with no
    // matrix set has no "m" at all.
    const tsu::Matrix2D identity;
    text->SetMatrix(&identity);
    auto* vector = model.Add<BVectorItem>();
    vector->shading = model.s.shadings[0].get();
    // This colour has number -1, so there is no entry in "colours" that a reference could point
    // to.
    vector->strokeColour = model.unused; // not written: no "stroke"
    vector->customHalftone = true;
    vector->customTransfer = true;
    // The reference is the parent's number, 0, and not its position in the list, which is 1
    // because the group marker comes before it.
    vector->SetParent(text);
    const tsu::Matrix2D a(1, 0, 0, 1, 5, 6), b(2, 0, 0, 2, 7, 8);
    vector->SetMatrix(&a);
    // Appends to the list that SetMatrix began, so "m" holds the move by 5, 6 first and the scaled
    // matrix second.
    vector->AddMatrix(&b);
    // The 7 comes out as "id"; the path string does not appear in the entry.
    auto* image = model.Add<BImageItem>(7, ustring("pages[0]:3"));
    image->colourSpace = model.gray;
    image->inkValue = 12.5;
    image->horizontalResolution = 300;
    image->verticalResolution = 150;
    image->bitsPerComponent = 8;
    image->pixelWidth = 40;
    image->pixelHeight = 30;
    image->interpolate = true;
    image->hasMask = true;
    // This name is left out of "filters"; the expected entry lists FlateDecode alone.
    image->AddFilterName("datalimiter");
    image->AddFilterName("FlateDecode");
    auto* placed = model.Add<BPlacedGraphic>();
    placed->pageIndex = 1;

    umessage report;
    WriteStructureReport(model.s, report);
    const umessage s = Section(report);

    EXPECT_EQ(model.cmyk->number, 0);
    EXPECT_EQ(model.gray->number, 1);
    EXPECT_EQ(model.unused->number, -1);
    EXPECT_EQ(model.used->number, 0);
    // The marker gets no number and uses none up, so the four items after it run from 0 to 3.
    EXPECT_EQ(group->number, -1);
    EXPECT_EQ(text->number, 0);
    EXPECT_EQ(placed->number, 3);

    EXPECT_EQ(Json(s.message_at("colourspaces", 0)),
              R"({"family":"DeviceCMYK","numComponents":4,"used":true})");
    EXPECT_EQ(Json(s.get_message("colours")), R"({"colourspace":0,"v":[0.25,0.0,0.0,1.0]})");
    // The unused colour is written in full inside the shading only.
    EXPECT_EQ(Json(s.message_at("shadings", 0)),
              R"({"colours":[{"colourspace":0,"v":[0.25,0.0,0.0,1.0]},)"
              R"({"colourspace":0,"v":[0.25,0.0,0.0,1.0]}],"colourspace":0,"shadingType":2})");
    EXPECT_EQ(Json(s.message_at("fonts", 0)),
              R"({"isEmbedded":true,"isSubset":true,"printerName":"Helvetica","type":"Type1"})");
    EXPECT_EQ(Json(s.message_at("fonts", 1)), R"({"printerName":"F","type":"undefined"})");

    uint64_t items = 0;
    s.value_count("pageItems", items);
    ASSERT_EQ(items, 4u); // the group marker is not written
    EXPECT_EQ(Json(s.message_at("pageItems", 0)),
              R"({"fill":0,"font":1,"m":[{}],"ov":[false,true],"page":0,"renderMode":2,)"
              R"("textSize":9.5,"type":"txt"})");
    EXPECT_EQ(Json(s.message_at("pageItems", 1)),
              R"({"customScreen":true,"customTransfer":true,"m":[{"v":[5.0,6.0]},)"
              R"({"v":[2.0,2.0,7.0,8.0]}],"page":0,"parent":0,"shading":0,"type":"vec"})");
    EXPECT_EQ(Json(s.message_at("pageItems", 2)),
              R"({"bpc":8,"colourspace":1,"dpi":[300,150],"filters":["FlateDecode"],"id":7,)"
              R"("inkWeight":12.5,"interpolate":true,"isMask":true,"page":0,"size":[40,30],)"
              R"("type":"img"})");
    EXPECT_EQ(Json(s.message_at("pageItems", 3)), R"({"page":1,"type":"placed"})");
}

TEST(StructureReport, NamesAndNumbersFromTheFileStayValidJson) {
    Model model;
    // The length counts bytes, both control characters included, and has to follow any change to
    // the literal.
    model.s.fonts[0]->name = ustring(std::string_view("Caf\xE9\x01\x1F", 6)); // Latin-1, controls
    auto* image = model.Add<BImageItem>(1, ustring("x"));
    image->AddFilterName(ustring(std::string_view("Fl\xE2te\n", 6)));
    // A value that is not finite drops its whole field here, unlike in a matrix, where a finite
    // number takes its place because the positions carry meaning.
    image->inkValue = std::numeric_limits<double>::infinity();
    auto* fontless = model.Add<BTextRunItem>(); // text before any font was set
    fontless->textSize = std::numeric_limits<double>::quiet_NaN();
    const tsu::Matrix2D huge(std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0);
    fontless->SetMatrix(&huge);

    umessage report;
    WriteStructureReport(model.s, report);
    const std::string json = Json(report);
    EXPECT_TRUE(is_well_formed_utf8(json)) << json;
    // JSON allows no raw control characters inside strings. The unsigned type matters: as signed
    // values, the UTF-8 bytes from 0x80 up would be negative and fail the comparison.
    for (unsigned char c : json)
        EXPECT_GE(c, 0x20) << json;
    // These searches cover names as well as numbers, so no name in this model may contain "inf" or
    // "nan".
    EXPECT_EQ(json.find("inf"), std::string::npos) << json;
    EXPECT_EQ(json.find("nan"), std::string::npos) << json;

    const umessage s = Section(report);
    // The message holds the text as UTF-8, with the byte E9 turned into C3 A9 and the control
    // characters kept; escaping happens when the JSON is written.
    EXPECT_EQ(s.message_at("fonts", 0).string_value("printerName").str(), "Caf\xC3\xA9\x01\x1F");
    EXPECT_EQ(s.message_at("pageItems", 0).string_value("filters").str(), "Fl\xC3\xA2te\n");
    EXPECT_FALSE(s.message_at("pageItems", 0).has_field("inkWeight"));
    const umessage text = s.message_at("pageItems", 1);
    EXPECT_FALSE(text.has_field("font"));
    EXPECT_FALSE(text.has_field("textSize"));
    EXPECT_TRUE(text.has_field("renderMode"));

    // The record's own reader takes the section back unchanged.
    std::istringstream in(json);
    umessage back;
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(Json(back), json);
}

TEST(StructureReport, PageAreasContinueTheItemNumbers) {
    Model model;
    for (int i = 0; i < 3; ++i)
        model.Add<BVectorItem>();
    umessage report;
    WriteStructureReport(model.s, report);
    Areas areas;
    areas.Add(0, tsu::Matrix2D(1, 0, 0, 1, 3, 4));
    areas.Add(2, tsu::Matrix2D(2, 0, 0, 2, 0, 0));
    // The three vector items hold numbers 0 to 2, so the areas get 3 and 4.
    WritePageAreas(report, areas);
    EXPECT_EQ(areas.areas[0]->number, 3);
    EXPECT_EQ(areas.areas[1]->number, 4);
    const umessage s = Section(report);
    EXPECT_EQ(Json(s.message_at("pageItems", 4)),
              R"({"m":[{"v":[2.0,2.0,0.0,0.0]}],"page":2,"type":"pageArea"})");

    // Without a section, one is made that holds only the areas.
    umessage bare;
    // The same areas are numbered afresh from 0, replacing the 3 and 4 of the first call: the
    // start depends on the report passed in, not on the areas.
    WritePageAreas(bare, areas);
    EXPECT_EQ(areas.areas[0]->number, 0);
    EXPECT_EQ(Json(bare), R"({"structure":{"pageItems":[{"m":[{"v":[3.0,4.0]}],"page":0,)"
                          R"("type":"pageArea"},{"m":[{"v":[2.0,2.0,0.0,0.0]}],"page":2,)"
                          R"("type":"pageArea"}]}})");
}

} // namespace
