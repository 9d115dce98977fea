// The colour-space registry on a document: two pages whose resources name the
// same indirect colour spaces (tests/data/analyse/make_colour_fixtures.py).
#include "Analyse/BDocumentStructure.h"
#include "colour_fixtures.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using analysetest::ColourFixtures;

// The order matters: the test takes the DeviceN spaces by position, as CSDN, CSNC and CSDN2.
const std::vector<std::string> kFirstPage = {"CSIdx", "CSSpot", "CSG",    "CSDN",
                                             "CSNC",  "CSRGB",  "CSCMYK", "CSLab",
                                             "CSCal", "CSPat",  "CSDN2",  "CSLabICC"};
// All three are on the first page too, so registering them must add no record.
const std::vector<std::string> kSecondPage = {"CSSpot", "CSDN", "CSLab"};

// Registers DeviceCMYK and then every named space of the page, as the page
// walk would when it meets them.
void RegisterPage(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc, int32_t inPage,
                  const std::vector<std::string>& inNames) {
    LPdfPage* page = inDoc.GetCatalog()->GetPageAt(inPage);
    // ASSERT returns only from this helper, which is why it is void; the calling test goes on
    // after a failure here.
    ASSERT_NE(page, nullptr);
    FM::GraphicState tracker;
    // The names below are fetched from the resources on the tracker, so these are pushed first and
    // popped at the end.
    tracker.PushResources(page->GetResources());
    // Registered before the named spaces so that DeviceCMYK, with the records it links to, takes
    // the first three places, which the test reads as list[0] and list[2].
    ASSERT_NE(ioStructure.UseColourSpace(LPdfColorSpace::NewDeviceCMYK(&inDoc), tracker), nullptr);
    for (const std::string& name : inNames) {
        FM::GraphicState::ColorSpace resource;
        ASSERT_TRUE(tracker.FetchColorSpace(name, resource)) << name;
        auto space = inDoc.GetColorSpaceManager()->FetchColorSpace(resource.element);
        ASSERT_NE(space, nullptr) << name;
        ASSERT_NE(ioStructure.UseColourSpace(space, tracker), nullptr) << name;
    }
    tracker.PopResources();
}

size_t IndexOf(const ColourSpaceList& inList, const BColourSpace* inRecord) {
    for (size_t i = 0; i < inList.Size(); ++i)
        if (inList[i].get() == inRecord)
            return i;
    // A record that is not in the list gives the size, so a link leading out of the list fails the
    // order check as well.
    return inList.Size();
}

std::vector<const BColourSpace*> Find(const ColourSpaceList& inList, uint32_t inFamily) {
    std::vector<const BColourSpace*> found;
    for (const auto& record : inList)
        if (record->family == inFamily)
            found.push_back(record.get());
    return found;
}

const BColourSpace* Named(const ColourSpaceList& inList, const char* inName) {
    for (const auto& record : inList)
        if (record->colourantName.view() == inName)
            return record.get();
    return nullptr;
}

// Named stops at the first match and cannot show a duplicate; this count can.
int CountNamed(const ColourSpaceList& inList, const char* inName) {
    int n = 0;
    for (const auto& record : inList)
        n += record->colourantName.view() == inName;
    return n;
}

// The rule of the list: a record stands after the records it links to, so a reader going from the
// front has met each link before its user. Null links are allowed.
void ExpectLinksBeforeUsers(const ColourSpaceList& inList) {
    for (size_t i = 0; i < inList.Size(); ++i) {
        for (const BColourSpace* link :
             {inList[i]->defaultSpace, inList[i]->base, inList[i]->alternate}) {
            if (link != nullptr)
                EXPECT_LT(IndexOf(inList, link), i) << "entry " << i;
        }
    }
}

TEST(ColourSpaceRegistry, RegistersTheSpacesOfTwoPages) {
    testsupport::LogSinkGuard quiet(nullptr);
    ColourFixtures& fixtures = ColourFixtures::Get();
    ASSERT_TRUE(fixtures.Ready());
    auto doc = fixtures.Open("colour_spaces.pdf");
    ASSERT_NE(doc, nullptr);
    BDocumentStructure structure;

    RegisterPage(structure, *doc, 0, kFirstPage);
    // A reference to the live list, so later sizes and look-ups see what the merges and the second
    // page do.
    const ColourSpaceList& list = structure.colourSpaces;
    ExpectLinksBeforeUsers(list);

    // DeviceCMYK under DefaultCMYK: its default is the ICCBased record, which
    // rests on a plain DeviceCMYK record, a different one.
    const BColourSpace* cmyk = list[0].get();
    ASSERT_EQ(cmyk->family, BFamily::DeviceCMYK);
    EXPECT_EQ(cmyk->defaultSpace, nullptr);
    const BColourSpace* cmykUsed = list[2].get();
    ASSERT_EQ(cmykUsed->family, BFamily::DeviceCMYK);
    ASSERT_NE(cmykUsed->defaultSpace, nullptr);
    EXPECT_EQ(cmykUsed->defaultSpace->family, BFamily::ICCBased);
    EXPECT_EQ(cmykUsed->defaultSpace->base, cmyk);
    // The expected ID comes from the script that made the profile, so the registry's value is
    // checked against a separate calculation.
    EXPECT_EQ(cmykUsed->defaultSpace->iccProfile.IDText().str(), fixtures.ExpectedID("icc4"));

    const auto indexed = Find(list, BFamily::Indexed);
    ASSERT_EQ(indexed.size(), 1u);
    // An index is one number, but the count kept is that of the base, three for DeviceRGB.
    EXPECT_EQ(indexed[0]->componentCount, 3);
    ASSERT_NE(indexed[0]->base, nullptr);
    EXPECT_EQ(indexed[0]->base->family, BFamily::DeviceRGB);

    const BColourSpace* spotRed = Named(list, "Spot Red");
    ASSERT_NE(spotRed, nullptr);
    // The alternate is the DeviceCMYK record with the default, since the space is met under the
    // same page resources.
    EXPECT_EQ(spotRed->alternate, cmykUsed);
    EXPECT_EQ(spotRed->alternateInkValues, InkValueVector({0, 910000, 760000, 0}));

    const auto deviceN = Find(list, BFamily::DeviceN);
    ASSERT_EQ(deviceN.size(), 3u);
    ASSERT_EQ(deviceN[0]->colourants.size(), 2u);
    EXPECT_EQ(deviceN[0]->colourants[0].str(), "Cyan");
    EXPECT_EQ(deviceN[0]->colourants[1].str(), "Spot1");
    EXPECT_EQ(deviceN[0]->componentCount, 2);
    EXPECT_FALSE(deviceN[0]->nChannel);
    EXPECT_TRUE(deviceN[1]->nChannel);

    // The spots stay pending until the page's merge: Spot1 once though two
    // DeviceN spaces name it, with the first one's alternate values; Spot2
    // from the Colorants entry of the NChannel space.
    EXPECT_EQ(Named(list, "Spot1"), nullptr);
    EXPECT_EQ(CountNamed(structure.pendingSpotColourSpaces, "Spot1"), 1);
    const BColourSpace* spot1 = Named(structure.pendingSpotColourSpaces, "Spot1");
    ASSERT_NE(spot1, nullptr);
    EXPECT_EQ(spot1->alternateInkValues, InkValueVector({0, 500000, 0, 200000}));
    const BColourSpace* spot2 = Named(structure.pendingSpotColourSpaces, "Spot2");
    ASSERT_NE(spot2, nullptr);
    EXPECT_EQ(spot2->alternateInkValues, InkValueVector({100000, 0, 400000, 0}));
    // Cyan is a colourant of the first DeviceN space, but it is a process ink and so becomes no
    // spot.
    EXPECT_EQ(Named(structure.pendingSpotColourSpaces, "Cyan"), nullptr);

    // Merging moves the spots into the list and must keep their links: Spot1 still has cmykUsed as
    // its alternate and stands after it.
    structure.MergePendingSpotColourSpaces();
    EXPECT_TRUE(structure.pendingSpotColourSpaces.Empty());
    EXPECT_EQ(CountNamed(list, "Spot1"), 1);
    ASSERT_NE(Named(list, "Spot1"), nullptr);
    EXPECT_EQ(Named(list, "Spot1")->alternate, cmykUsed);
    ExpectLinksBeforeUsers(list);

    // ICCBased with one, three and four components.
    std::map<int32_t, std::string> iccIDs;
    int signedICC = 0;
    for (const BColourSpace* icc : Find(list, BFamily::ICCBased)) {
        // The IDs are keyed by component count, and the Lab profile has three components like
        // icc3, so it would take that entry; its sign sets it apart.
        if (icc->ComponentSign() == InkSign::Signed) {
            ++signedICC; // the Lab profile, whose Range goes below zero
            continue;
        }
        iccIDs[icc->componentCount] = icc->iccProfile.IDText().str();
    }
    EXPECT_EQ(signedICC, 1);
    EXPECT_EQ(iccIDs[1], fixtures.ExpectedID("icc1"));
    EXPECT_EQ(iccIDs[3], fixtures.ExpectedID("icc3"));
    EXPECT_EQ(iccIDs[4], fixtures.ExpectedID("icc4"));

    const auto lab = Find(list, BFamily::Lab);
    ASSERT_EQ(lab.size(), 1u);
    EXPECT_EQ(lab[0]->ComponentSign(), InkSign::Signed);
    EXPECT_EQ(Find(list, BFamily::CalRGB).size(), 1u);
    const auto pattern = Find(list, BFamily::Pattern);
    ASSERT_EQ(pattern.size(), 1u);
    EXPECT_EQ(structure.lastPatternColourSpace, pattern[0]);
    ASSERT_NE(pattern[0]->base, nullptr);
    EXPECT_EQ(pattern[0]->base->family, BFamily::DeviceRGB);
    // Again the count of the base: the colour values that go with the pattern are DeviceRGB ones.
    EXPECT_EQ(pattern[0]->componentCount, 3);

    const size_t afterFirst = list.Size();
    RegisterPage(structure, *doc, 1, kSecondPage);
    EXPECT_EQ(list.Size(), afterFirst); // the same indirect spaces: nothing new
    // Spot1 is pending again although the list already holds it; the merge is what finds it equal
    // and drops it.
    EXPECT_EQ(CountNamed(structure.pendingSpotColourSpaces, "Spot1"), 1);
    structure.MergePendingSpotColourSpaces();
    EXPECT_EQ(list.Size(), afterFirst);
    EXPECT_EQ(CountNamed(list, "Spot1"), 1);

    // Uses counted over both pages.
    EXPECT_EQ(cmykUsed->useCount, 2);
    EXPECT_EQ(spotRed->useCount, 2);
    EXPECT_EQ(deviceN[0]->useCount, 2);
    EXPECT_EQ(lab[0]->useCount, 2);
    EXPECT_EQ(indexed[0]->useCount, 1);
    EXPECT_EQ(cmyk->useCount, 0); // only ever a link
    // The DefaultCMYK object was made once, though met on both pages.
    EXPECT_EQ(structure.DefaultSpacesMade(), 1u);

    // A placed graphic's DeviceCMYK is the record without a default.
    EXPECT_EQ(structure.AddPlacedColourSpace(BFamily::DeviceCMYK), cmyk);
    EXPECT_EQ(list.Size(), afterFirst);
    // The list has no CalGray yet, so here a record is made, unlike for DeviceCMYK.
    EXPECT_EQ(structure.AddPlacedColourSpace(BFamily::CalGray)->family, BFamily::CalGray);
    EXPECT_EQ(list.Size(), afterFirst + 1);
}

TEST(BDocumentStructure, StartsEmpty) {
    BDocumentStructure structure;
    EXPECT_TRUE(structure.colourSpaces.Empty());
    EXPECT_TRUE(structure.pendingSpotColourSpaces.Empty());
    EXPECT_TRUE(structure.colours.empty() && structure.fonts.empty() && structure.shadings.empty());
    EXPECT_TRUE(structure.pageItems.empty() && structure.outputIntents.empty());
    EXPECT_TRUE(structure.fontKeyIndex.Empty() && structure.shadingKeyIndex.Empty());
    EXPECT_TRUE(structure.annotationAreas.empty());
    EXPECT_EQ(structure.pageCount, 0);
    EXPECT_EQ(structure.unnamedFontCount, 0);
    // Unlike the counters above, this one starts at 2, so zeroing the structure would not give its
    // empty state.
    EXPECT_EQ(structure.trappingState, 2);
    EXPECT_FALSE(structure.containsLZWCompression || structure.hasUnequalPageSizes ||
                 structure.printerMarksDetected || structure.opiDetected);
    EXPECT_EQ(structure.lastPatternColourSpace, nullptr);
}

TEST(BDocumentStructure, MergingAnEqualPendingSpaceAddsNothing) {
    BDocumentStructure structure;
    BColourSpace* cmyk = structure.colourSpaces.Create(BFamily::DeviceCMYK);
    // Each list has its own DeviceCMYK record, so the two Spot entries hold different alternate
    // pointers. They must count as equal all the same, by what the alternate is and not by its
    // address.
    structure.colourSpaces.AddSpot(cmyk, {0, 1, 0, 0}, "Spot");
    BColourSpace* pendingCmyk = structure.pendingSpotColourSpaces.Create(BFamily::DeviceCMYK);
    structure.pendingSpotColourSpaces.AddSpot(pendingCmyk, {0, 1, 0, 0}, "Spot");
    structure.pendingSpotColourSpaces.AddSpot(pendingCmyk, {0, 2, 0, 0}, "Other");
    structure.MergePendingSpotColourSpaces();
    // The list keeps its DeviceCMYK and Spot and gains only Other: 2 + 1 = 3.
    ASSERT_EQ(structure.colourSpaces.Size(), 3u);
    EXPECT_EQ(structure.colourSpaces[2]->colourantName.str(), "Other");
    // The merge empties the pending list, so a link left at pendingCmyk would lead to a record
    // outside this list.
    EXPECT_EQ(structure.colourSpaces[2]->alternate, cmyk); // re-pointed into the list
    EXPECT_TRUE(structure.pendingSpotColourSpaces.Empty());
}

TEST(BKeyIndex, KeepsKeysOnceInByteOrder) {
    BKeyIndex<int32_t> index;
    EXPECT_TRUE(index.Insert("b", 1));
    // In a signed char ff would be -1 and sort before 01; as an unsigned byte it is 255 and sorts
    // after it.
    EXPECT_TRUE(index.Insert("a\xff", 2));
    EXPECT_TRUE(index.Insert("a", 3));
    EXPECT_TRUE(index.Insert("a\x01", 4));
    EXPECT_FALSE(index.Insert("b", 9)); // never twice; the first stays
    // Find gives a pointer to the stored value, or null for an unknown key, so it is checked
    // before it is read.
    ASSERT_NE(index.Find("b"), nullptr);
    EXPECT_EQ(*index.Find("b"), 1);
    EXPECT_EQ(index.Find("c"), nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : index)
        keys.push_back(key);
    // Bytes compare unsigned; a prefix sorts first.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a\x01", "a\xff", "b"}));
}

} // namespace
