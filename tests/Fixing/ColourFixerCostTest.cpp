// The colour fix costs one pass per page and per image: conversion data is
// made once per colour space and reused by every page, and the output
// profile's black point is probed once, whatever the page count.
#include "ColourFixerSupport.h"
#include "Fixing/CPdfColorFixer.h"

#include "../support/numbered_pdf.h"
#include "log_sink_guard.h"

namespace colour_fixer_cost_test {

namespace {

// inPages pages, each filling rectangles in RGB and grey and painting its
// own RGB and CMYK images (2 x 2).
std::string Pages(int inPages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < inPages; ++i) {
        const int page = int(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " +
                          std::to_string(page + 1) + " 0 R /Resources << /XObject << /ImR " +
                          std::to_string(page + 2) + " 0 R /ImC " + std::to_string(page + 3) +
                          " 0 R >> >> >>");
        const std::string v = std::to_string((i % 10) / 10.0);
        objects.push_back(testpdf::StreamObject(
            "", v + " 0.5 0.2 rg 0 0 50 50 re f " + v + " g 50 0 50 50 re f" +
                    " q 50 0 0 50 0 50 cm /ImR Do Q q 50 0 0 50 50 50 cm /ImC Do Q"));
        objects.push_back(testpdf::StreamObject(
            "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8"
            " /ColorSpace /DeviceRGB",
            std::string(12, char(0x20 + i % 64))));
        objects.push_back(testpdf::StreamObject(
            "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8"
            " /ColorSpace /DeviceCMYK",
            std::string(16, '\xff')));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>";
    return testpdf::BuildPdf(objects);
}

struct Work {
    int64_t convData = 0;
    int64_t probes = 0;
    size_t converted = 0;
};

Work Fix(int inPages) {
    doctest::TempFolder folder;
    auto doc = doctest::Open(folder.Write("pages.pdf", Pages(inPages)));
    EXPECT_TRUE(doc);
    FixPlan plan = colourfix::CMYKPlan();
    plan.fixDeviceRGB = plan.fixDeviceGrayInCMYKJob = plan.fixSeparationImages = true;
    plan.imagesToReseparate.insert("pages[0]/Resources/XObject/ImC");
    CPdfColorFixer fixer(*doc, plan);
    fixer.PerformColorFixes();
    return {fixer.GetConvDataMade(), fixer.GetBlackProbes(), fixer.GetConvertedObjects().size()};
}

} // namespace

TEST(ColourFixerCost, ConversionDataIsMadeOncePerSpaceWhateverThePageCount) {
    testsupport::LogSinkGuard quiet(nullptr);
    const Work small = Fix(3);
    const Work large = Fix(12);
    // RGB, grey, and the CMYK images' reseparation.
    EXPECT_EQ(small.convData, 3);
    EXPECT_EQ(large.convData, small.convData);
    EXPECT_EQ(small.probes, 1);
    EXPECT_EQ(large.probes, 1);
    // Every page and both images of every page were converted.
    EXPECT_EQ(small.converted, 3u * 3u);
    EXPECT_EQ(large.converted, 12u * 3u);
}

} // namespace colour_fixer_cost_test
