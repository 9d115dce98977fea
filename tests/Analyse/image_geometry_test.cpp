// Image items against an independent reader: each image item's width,
// height, depth, encoding and resolution equal what `pdfimages -list`
// reports for the same page, for images placed straight, flipped, rotated
// and skewed, inside forms scaled and rotated by their Matrix (and nested),
// and inline. Fixtures: tests/data/analyse/make_image_geometry.py (run
// here) and tests/data/xobjects/ghostscript_images.pdf (written by
// Ghostscript: inline images with abbreviated keys, JPEG XObjects).
#include "Analyse/BPageItem.h"
#include "image_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Listed {
    int64_t width = 0, height = 0, bpc = 0, xPpi = 0, yPpi = 0;
    std::string type, encoding;
};

// The rows of `pdfimages -list` for page 1.
std::vector<Listed> PdfImagesList(const std::string& inFile) {
    const pdfroundtrip::ProgramResult result =
        pdfroundtrip::RunProgram({"pdfimages", "-f", "1", "-l", "1", "-list", inFile});
    EXPECT_TRUE(result.started) << "pdfimages (poppler-utils) is needed";
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<Listed> rows;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, num, color, comp, interp, object, id, size, ratio;
        Listed row;
        if (!(fields >> page >> num >> row.type >> row.width >> row.height >> color >> comp >>
              row.bpc >> row.encoding >> interp >> object))
            continue; // the heading lines
        if (object != "[inline]")
            fields >> id;
        if (fields >> row.xPpi >> row.yPpi)
            rows.push_back(row);
    }
    return rows;
}

// The encoding word pdfimages gives for a filter chain.
std::string EncodingOf(const BImageItem& inItem) {
    for (const ustring& name : inItem.filterNames) {
        const std::string filter = name.str();
        if (filter == "DCTDecode")
            return "jpeg";
        if (filter == "JPXDecode")
            return "jpx";
        if (filter == "JBIG2Decode")
            return "jbig2";
        if (filter == "CCITTFaxDecode")
            return "ccitt";
    }
    return "image";
}

void ExpectSameAsPdfImages(const std::string& inFile) {
    const std::vector<Listed> listed = PdfImagesList(inFile);
    walktest::Run run(imagetest::FileBytes(inFile));
    ASSERT_TRUE(run.WalkFacts(0));
    std::vector<const BImageItem*> items;
    for (const auto& item : run.structure.pageItems)
        if (const auto* image = dynamic_cast<const BImageItem*>(item.get()))
            items.push_back(image);
    ASSERT_FALSE(listed.empty());
    ASSERT_EQ(items.size(), listed.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i) + " " + items[i]->path.str());
        const BImageItem& got = *items[i];
        EXPECT_EQ(listed[i].type, "image");
        EXPECT_EQ(got.pixelWidth, uint32_t(listed[i].width));
        EXPECT_EQ(got.pixelHeight, uint32_t(listed[i].height));
        EXPECT_EQ(got.bitsPerComponent, uint32_t(listed[i].bpc));
        EXPECT_EQ(EncodingOf(got), listed[i].encoding);
        EXPECT_EQ(got.horizontalResolution, listed[i].xPpi);
        EXPECT_EQ(got.verticalResolution, listed[i].yPpi);
    }
}

TEST(ImageGeometry, EqualsPdfImagesInFormsRotatedAndInline) {
    doctest::TempFolder folder;
    const std::string pdf = folder.Path("geometry.pdf");
    const pdfroundtrip::ProgramResult made = pdfroundtrip::RunProgram(
        {"python3", std::string(TS_TEST_DATA_DIR) + "/analyse/make_image_geometry.py", pdf});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ExpectSameAsPdfImages(pdf);
}

TEST(ImageGeometry, EqualsPdfImagesOnAGhostscriptFile) {
    ExpectSameAsPdfImages(std::string(TS_TEST_DATA_DIR) + "/xobjects/ghostscript_images.pdf");
}

} // namespace
