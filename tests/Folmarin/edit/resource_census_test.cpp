// Resource census, split by colour environment, and the colour-space filter.
#include "../page_tree_fixture.h"

#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/UPdfGfxResourceUtils.h"
#include "IO/LPdfPDFStream.h"
#include "log_sink_guard.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace UPdfGfxResourceUtils;

// Page 1 (resources 6, with DefaultRGB) and page 2 (resources 7, none) both
// use image 8, form 9 (no resources of its own) and shading pattern 10 with
// shading 11; page 1 also has a pattern and a shading of unsupported types
// and form 12, whose resources name itself. Image 8 and form 9 carry
// metadata 14.
std::vector<std::string> Objects() {
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 6 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 7 0 R /Contents 5 0 R >>",
        "<< /Length 21 >>\nstream\n/Spot cs 1 scn /Im Do\nendstream",
        "<< /ColorSpace << /DefaultRGB [/CalRGB << /WhitePoint [1 1 1] >>]"
        " /Spot [/Separation /Spot /DeviceCMYK 13 0 R] /Unused [/Separation /Other /DeviceCMYK 13 "
        "0 R]"
        " /All [/Separation /All /DeviceCMYK 13 0 R] >>"
        " /XObject << /Im 8 0 R /Fm 9 0 R /Cyc 12 0 R >>"
        " /Pattern << /P 10 0 R /Bad << /PatternType 3 >> >> /Shading << /S9 << /ShadingType 9 >> "
        ">> >>",
        "<< /XObject << /Im 8 0 R /Fm 9 0 R /Again 8 0 R >> /Pattern << /P 10 0 R >> >>",
        "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB"
        " /Metadata 14 0 R /Length 3 >>\nstream\nabc\nendstream",
        "<< /Subtype /Form /BBox [0 0 1 1] /Metadata 14 0 R /Length 0 >>\nstream\n\nendstream",
        "<< /PatternType 2 /Shading 11 0 R >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1]"
        " /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
        "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me 12 0 R >> >> /Length 0 >>"
        "\nstream\n\nendstream",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
        "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream",
    };
}

SPdfObjRef Ref(int32_t inNumber) {
    SPdfObjRef ref;
    ref.mObjNum = inNumber;
    ref.mGenNum = 0;
    return ref;
}

} // namespace

// The resource names of the census's skipped entries, sorted; every entry
// must carry its reason.
std::vector<std::string> SkippedNames(const LPdfResourceInfo& inCensus) {
    std::vector<std::string> names;
    for (const auto& entry : inCensus.mSkipped) {
        EXPECT_FALSE(entry.second.empty()) << entry.first;
        names.push_back(entry.first.substr(entry.first.rfind(' ') + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ResourceCensus, RecordsEnvironmentsAndSkipsWhatItCannotRecord) {
    testsupport::LogSinkGuard logSink(nullptr);
    pagetest::PageTreeTest t(Objects());
    LPdfResourceInfo census;
    ASSERT_NO_THROW(CollectDocumentResources(t.Doc(), census));
    ASSERT_EQ(census.mImageMap.count(Ref(8)), 1u);
    const SPdfResourceInfo& image = *census.mImageMap.at(Ref(8));
    EXPECT_EQ(image.EnvironmentCount(), 2u);
    EXPECT_EQ(image.mNoDefaultCSCount, 2u); // page 2 names it twice
    ASSERT_EQ(census.mFormMap.count(Ref(9)), 1u);
    EXPECT_EQ(census.mFormMap.at(Ref(9))->EnvironmentCount(), 2u);
    ASSERT_EQ(census.mFormMap.count(Ref(12)), 1u); // the cycle ends
    EXPECT_EQ(census.mFormMap.at(Ref(12))->mNoDefaultCSCount, 2u);
    EXPECT_EQ(census.mShadingMap.count(Ref(11)), 1u);
    EXPECT_EQ(census.mShPatternMap.count(Ref(10)), 1u);
    EXPECT_EQ(census.mSkipped.size(), 2u); // the pattern and the shading of unknown types
    EXPECT_EQ(census.GetMapByType(kPdfResProperties, 0).size(), census.mFormMap.size());
}

TEST(ResourceCensus, SplitGivesEachRecordOneEnvironment) {
    testsupport::LogSinkGuard logSink(nullptr);
    pagetest::PageTreeTest t(Objects());
    LPdfResourceInfo census;
    CollectDocumentResources(t.Doc(), census);
    ASSERT_NO_THROW(CloneAllWithDefaultColorSpaces(census, t.Doc()));
    for (auto* map :
         {&census.mImageMap, &census.mFormMap, &census.mShadingMap, &census.mShPatternMap}) {
        for (const auto& [ref, info] : *map)
            EXPECT_EQ(info->EnvironmentCount(), 1u) << ref.mObjNum;
    }
    EXPECT_EQ(census.mImageMap.size(), 2u);
    // Page 1's dictionary names the copies; page 2's the originals.
    SPdfObjRef im1, im2, p1, p2, shading1, shading2;
    t.Dict(6)->GetDictWithKey("XObject")->FetchRefWithKey("Im", im1);
    t.Dict(7)->GetDictWithKey("XObject")->FetchRefWithKey("Im", im2);
    t.Dict(7)->GetDictWithKey("XObject")->FetchRefWithKey("Again", shading2);
    EXPECT_NE(im1.mObjNum, 8);
    EXPECT_EQ(im2.mObjNum, 8);
    EXPECT_EQ(shading2.mObjNum, 8);
    // A copy shares what the original refers to (one object more, not a
    // tree of them).
    SPdfObjRef fm1, metadata;
    t.Dict(6)->GetDictWithKey("XObject")->FetchRefWithKey("Fm", fm1);
    ASSERT_NE(fm1.mObjNum, 9);
    for (const SPdfObjRef& copy : {im1, fm1}) {
        ASSERT_TRUE(
            doctest::Fetch(t.Doc(), copy.mObjNum).getDict()->FetchRefWithKey("Metadata", metadata));
        EXPECT_EQ(metadata.mObjNum, 14) << copy.mObjNum;
    }
    t.Dict(6)->GetDictWithKey("Pattern")->FetchRefWithKey("P", p1);
    t.Dict(7)->GetDictWithKey("Pattern")->FetchRefWithKey("P", p2);
    ASSERT_NE(p1.mObjNum, 10);
    EXPECT_EQ(p2.mObjNum, 10);
    // The shading reached only through the pattern is split with it.
    doctest::Fetch(t.Doc(), p1.mObjNum).getDict()->FetchRefWithKey("Shading", shading1);
    EXPECT_NE(shading1.mObjNum, 11);
    EXPECT_EQ(t.Dict(10)->GetIntWithKey("PatternType"), 2);
    SPdfObjRef original;
    t.Dict(10)->FetchRefWithKey("Shading", original);
    EXPECT_EQ(original.mObjNum, 11);
}

TEST(ResourceCensus, FilterKeepsWhatContentStillNames) {
    testsupport::LogSinkGuard logSink(nullptr);
    pagetest::PageTreeTest t(Objects());
    ASSERT_NO_THROW(FilterDocumentColorSpaces(t.Doc(), true, true, true));
    TPdfElement<LPdfDict> spaces = t.Dict(6)->GetDictWithKey("ColorSpace");
    EXPECT_FALSE(spaces->HasKey("DefaultRGB"));
    EXPECT_FALSE(spaces->HasKey("Unused"));
    EXPECT_TRUE(spaces->HasKey("Spot")); // the page content sets it with cs
    EXPECT_TRUE(spaces->HasKey("All"));
}

TEST(ResourceCensus, FilterReadsNoImageAndBoundsTheNestingOfForms) {
    testsupport::LogSinkGuard logSink(nullptr);
    {
        // Images are no content: the filter never decodes one.
        pagetest::PageTreeTest t(Objects());
        FilterDocumentColorSpaces(t.Doc(), true, true, true);
        std::shared_ptr<LPdfPDFStream> image;
        ASSERT_TRUE(doctest::Fetch(t.Doc(), 8).getStream()->GetStreamPtr(image));
        EXPECT_FALSE(image->HasDecoded());
    }
    // A page drawing form 5, which draws form 6, and so on to form 44; every
    // resource dictionary has a DefaultRGB. Forms deeper than the census
    // follows (32 levels) keep theirs.
    const int forms = 40;
    const std::string defaults = "/ColorSpace << /DefaultRGB /DeviceRGB >>";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R"
        " /Resources << /XObject << /F 5 0 R >> " +
            defaults + " >> >>",
        "<< /Length 6 >>\nstream\n/F Do\n\nendstream",
    };
    for (int i = 0; i < forms; ++i)
        objects.push_back("<< /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                          std::to_string(i + 6) + " 0 R >> " + defaults +
                          " >> /Length 5 >>\nstream\n/F Do\nendstream");
    pagetest::PageTreeTest t(objects);
    FilterDocumentColorSpaces(t.Doc(), true, false, false);
    for (int depth = 1; depth <= forms; ++depth) {
        const TPdfElement<LPdfDict> resources =
            doctest::Fetch(t.Doc(), depth + 4).getStream()->GetDictWithKey("Resources");
        EXPECT_EQ(resources->GetDictWithKey("ColorSpace")->HasKey("DefaultRGB"), depth > 32)
            << depth;
    }
}

// A form's environment names the Default spaces of the resources it is drawn
// with, Gray before CMYK before RGB whatever the dictionary order, each by the
// colour layer's key of the space (the key images drawn there get).
TEST(ResourceCensus, FormEnvironmentListsTheDefaultSpacesInFamilyOrder) {
    testsupport::LogSinkGuard logSink(nullptr);
    struct Row {
        const char* mSpaces;
        const char* mKey;
    };
    const Row rows[] = {
        {"/DefaultRGB 7 0 R /Other /DeviceRGB /DefaultGray 8 0 R", "8 0,7 0"},
        {"/DefaultCMYK /DeviceCMYK", "DeviceCMYK%5 0 ColorSpace"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mSpaces);
        pagetest::PageTreeTest t({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 5 0 R /Contents 4 0 "
            "R >>",
            "<< /Length 6 >>\nstream\n/Fm Do\nendstream",
            std::string("<< /ColorSpace << ") + row.mSpaces + " >> /XObject << /Fm 6 0 R >> >>",
            "<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream",
            "[/CalRGB << /WhitePoint [1 1 1] >>]",
            "[/CalGray << /WhitePoint [1 1 1] >>]",
        });
        LPdfResourceInfo census;
        ASSERT_NO_THROW(CollectDocumentResources(t.Doc(), census));
        ASSERT_EQ(census.mFormMap.count(Ref(6)), 1u);
        const SPdfResourceInfo& form = *census.mFormMap.at(Ref(6));
        ASSERT_EQ(form.mDefaultColorSpaceMap.size(), 1u);
        EXPECT_EQ(form.mNoDefaultCSCount, 0u);
        EXPECT_EQ(form.mDefaultColorSpaceMap.begin()->first, row.mKey);
    }
}

// XObjects are recorded as the object layer reads them: what it cannot read
// is listed with its reason, PostScript forms are passed over.
TEST(ResourceCensus, XObjectsAreRecordedAsTheObjectLayerReadsThem) {
    testsupport::LogSinkGuard logSink(nullptr);
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 5 0 R /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /XObject << /NoWidth 6 0 R /PS 7 0 R /Mask 8 0 R /NoSubtype 9 0 R >> >>",
        "<< /Subtype /Image /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>"
        "\nstream\nx\nendstream",
        "<< /Subtype /Form /Subtype2 /PS /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream",
        "<< /Subtype /Image /ImageMask true /Width 2 /Height 3 /Length 1 >>\nstream\nx\nendstream",
        "<< /Length 0 >>\nstream\n\nendstream",
    });
    LPdfResourceInfo census;
    ASSERT_NO_THROW(CollectDocumentResources(t.Doc(), census));
    EXPECT_TRUE(census.mFormMap.empty());
    ASSERT_EQ(census.mImageMap.size(), 1u);
    ASSERT_EQ(census.mImageMap.count(Ref(8)), 1u);
    const auto& mask = static_cast<const SPdfImageInfo&>(*census.mImageMap.at(Ref(8)));
    EXPECT_TRUE(mask.mIsImageMask);
    EXPECT_EQ(mask.mWidth, 2);
    EXPECT_EQ(mask.mHeight, 3);
    ASSERT_EQ(mask.mDefaultColorSpaceMap.size(), 1u);
    EXPECT_EQ(mask.mDefaultColorSpaceMap.begin()->first, "ImageMask");
    const std::vector<std::string> skipped = SkippedNames(census);
    EXPECT_EQ(skipped, (std::vector<std::string>{"NoSubtype", "NoWidth"}));
}

// Shadings likewise: one the object layer cannot read is listed with its
// reason, whatever its type says.
TEST(ResourceCensus, ShadingsAreRecordedAsTheObjectLayerReadsThem) {
    testsupport::LogSinkGuard logSink(nullptr);
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 5 0 R /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Shading << /Good 6 0 R /NoCoords 7 0 R /Type9 8 0 R >> >>",
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
        "<< /ShadingType 2 /ColorSpace /DeviceGray"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
        "<< /ShadingType 9 /ColorSpace /DeviceGray >>",
    });
    LPdfResourceInfo census;
    ASSERT_NO_THROW(CollectDocumentResources(t.Doc(), census));
    EXPECT_EQ(census.mShadingMap.size(), 1u);
    EXPECT_EQ(census.mShadingMap.count(Ref(6)), 1u);
    const std::vector<std::string> skipped = SkippedNames(census);
    EXPECT_EQ(skipped, (std::vector<std::string>{"NoCoords", "Type9"}));
}

// Patterns likewise.
TEST(ResourceCensus, PatternsAreRecordedAsTheObjectLayerReadsThem) {
    testsupport::LogSinkGuard logSink(nullptr);
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 5 0 R /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Pattern << /Good 6 0 R /BadMatrix 7 0 R /Type3 << /PatternType 3 >> >> >>",
        "<< /PatternType 2 /Shading 8 0 R >>",
        "<< /PatternType 2 /Shading 8 0 R /Matrix [1 0 /x] >>",
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
    });
    LPdfResourceInfo census;
    ASSERT_NO_THROW(CollectDocumentResources(t.Doc(), census));
    EXPECT_EQ(census.mShPatternMap.size(), 1u);
    EXPECT_EQ(census.mShPatternMap.count(Ref(6)), 1u);
    EXPECT_EQ(census.mShadingMap.count(Ref(8)), 1u);
    const std::vector<std::string> skipped = SkippedNames(census);
    EXPECT_EQ(skipped, (std::vector<std::string>{"BadMatrix", "Type3"}));
}

namespace {

// Three pages with resource dictionaries of their own share XObject
// dictionary 9: a form without resources (10), a form whose own resources
// have a DefaultRGB (11) and an image (12). The census goes through the
// shared dictionary once, yet counts every use; a page whose resources have
// a Default space (the third) counts its own uses in its environment. The
// filter removes each page's unused Separation and keeps the one a form
// without resources writes.
TEST(ResourceCensus, SharedXObjectDictionaryCountsEveryUse) {
    testsupport::LogSinkGuard logSink(nullptr);
    const std::string spot = "[/Separation /S /DeviceCMYK 13 0 R]";
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R"
        " /Resources << /XObject 9 0 R /ColorSpace << /Unused " +
            spot + " /Kept " + spot + " >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R"
        " /Resources << /XObject 9 0 R /ColorSpace << /Unused " +
            spot + " >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R"
        " /Resources << /XObject 9 0 R /ColorSpace << /DefaultGray /DeviceGray >> >> >>",
        "<< /Length 6 >>\nstream\n/A Do\n\nendstream",
        "<< >>",
        "<< >>",
        "<< /A 10 0 R /B 11 0 R /C 12 0 R >>",
        "<< /Subtype /Form /BBox [0 0 1 1] /Length 10 >>\nstream\n/Kept cs\n\nendstream",
        "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /ColorSpace << /DefaultRGB /DeviceGray >>"
        " >> /Length 0 >>\nstream\n\nendstream",
        "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray"
        " /Length 1 >>\nstream\na\nendstream",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
    });
    LPdfResourceInfo census;
    CollectDocumentResources(t.Doc(), census);
    ASSERT_EQ(census.mFormMap.count(Ref(10)), 1u);
    ASSERT_EQ(census.mFormMap.count(Ref(11)), 1u);
    ASSERT_EQ(census.mImageMap.count(Ref(12)), 1u);
    const SPdfResourceInfoBase& plain = *census.mFormMap.at(Ref(10));
    EXPECT_EQ(plain.mNoDefaultCSCount, 2u);
    ASSERT_EQ(plain.mDefaultColorSpaceMap.size(), 1u);
    uint64_t underDefault = 0;
    for (const auto& [desc, count] : plain.mDefaultColorSpaceMap.begin()->second->mResourceCountMap)
        underDefault += count;
    EXPECT_EQ(underDefault, 1u);
    const SPdfResourceInfoBase& own = *census.mFormMap.at(Ref(11));
    EXPECT_EQ(own.mNoDefaultCSCount, 0u);
    ASSERT_EQ(own.mDefaultColorSpaceMap.size(), 1u);
    const auto& counts = own.mDefaultColorSpaceMap.begin()->second->mResourceCountMap;
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.begin()->second, 3u);
    EXPECT_EQ(census.mImageMap.at(Ref(12))->mNoDefaultCSCount, 2u);
    EXPECT_EQ(census.mImageMap.at(Ref(12))->mDefaultColorSpaceMap.size(), 1u);

    FilterDocumentColorSpaces(t.Doc(), false, true, true);
    for (int page : {3, 4}) {
        const TPdfElement<LPdfDict> spaces =
            t.Dict(page)->GetDictWithKey("Resources")->GetDictWithKey("ColorSpace");
        EXPECT_FALSE(spaces->HasKey("Unused")) << page;
        EXPECT_EQ(spaces->HasKey("Kept"), page == 3) << page;
    }
}

} // namespace
