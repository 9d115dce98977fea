// Image items against an independent reader: each image item's width,
// height, depth, encoding and resolution equal what `pdfimages -list`
// reports for the same page, for images placed straight, flipped, rotated
// and skewed, inside forms scaled and rotated by their Matrix (and nested),
// and inline. Fixtures: tests/data/analyse/make_image_geometry.py (run
// here) and tests/data/xobjects/ghostscript_images.pdf (written by
// Ghostscript: inline images with abbreviated keys, JPEG XObjects). Images
// in tiling pattern cells, which pdfimages skips, are compared with the
// image transforms `mutool trace` reports.
#include "Analyse/BPageItem.h"
#include "image_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The fixture written by the committed script, in a folder of the test.
class GeometryFixture {
    doctest::TempFolder mFolder; // made before the path in it

  public:
    GeometryFixture() : pdf(mFolder.Path("geometry.pdf")) {
        const pdfroundtrip::ProgramResult made = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3, std::string(TS_TEST_DATA_DIR) + "/analyse/make_image_geometry.py", pdf});
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
    const std::string pdf;
};

// Written once for the tests of this file.
const GeometryFixture& Fixture() {
    static const GeometryFixture fixture;
    return fixture;
}

TEST(ImageGeometry, EqualsPdfImagesInFormsRotatedAndInline) {
    ExpectSameAsPdfImages(Fixture().pdf);
}

// The value of attribute inName in an element of mutool trace's output.
double Attribute(const std::string& inLine, const std::string& inName, size_t inIndex = 0) {
    const size_t at = inLine.find(" " + inName + "=\"");
    if (at == std::string::npos)
        return std::nan("");
    std::istringstream value(inLine.substr(at + inName.size() + 3));
    double number = std::nan("");
    for (size_t i = 0; i <= inIndex; ++i)
        value >> number;
    return number;
}

struct Traced {
    int64_t width = 0, height = 0;
    double a = 0, b = 0, c = 0, d = 0;
};

// The images mutool trace draws on page inPage, a repetition of one tile's
// image (same size and linear part) kept once.
std::vector<Traced> TracedImages(const std::string& inFile, int inPage) {
    const pdfroundtrip::ProgramResult result =
        pdfroundtrip::RunProgram({"mutool", "trace", inFile, std::to_string(inPage)});
    EXPECT_TRUE(result.started) << "mutool is needed";
    std::vector<Traced> images;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("<fill_image ") == std::string::npos)
            continue;
        Traced t;
        t.width = int64_t(Attribute(line, "width"));
        t.height = int64_t(Attribute(line, "height"));
        t.a = Attribute(line, "transform", 0);
        t.b = Attribute(line, "transform", 1);
        t.c = Attribute(line, "transform", 2);
        t.d = Attribute(line, "transform", 3);
        if (!images.empty() && images.back().width == t.width && images.back().a == t.a &&
            images.back().b == t.b && images.back().c == t.c && images.back().d == t.d)
            continue;
        images.push_back(t);
    }
    return images;
}

TEST(ImageGeometry, ImagesInPatternCellsFollowMutoolTrace) {
    const std::vector<Traced> traced = TracedImages(Fixture().pdf, 2);
    walktest::Run run(imagetest::FileBytes(Fixture().pdf));
    ASSERT_TRUE(run.WalkFacts(1));
    std::vector<const BImageItem*> inCells;
    for (const auto& item : run.structure.pageItems)
        if (const auto* image = dynamic_cast<const BImageItem*>(item.get()))
            if (image->parent != nullptr)
                inCells.push_back(image);
    ASSERT_EQ(traced.size(), 3u);
    ASSERT_EQ(inCells.size(), traced.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const Traced& t = traced[i];
        const BImageItem& got = *inCells[i];
        EXPECT_EQ(got.pixelWidth, uint32_t(t.width));
        EXPECT_EQ(got.pixelHeight, uint32_t(t.height));
        // mutool's transform is in device space (y down): the axes' lengths
        // are those of the user-space placement.
        const int32_t x = int32_t(double(t.width) * 72 / std::hypot(t.a, t.b) + 0.5);
        const int32_t y = int32_t(double(t.height) * 72 / std::hypot(t.c, t.d) + 0.5);
        if (std::abs(x - y) > 1) {
            EXPECT_EQ(got.horizontalResolution, x);
            EXPECT_EQ(got.verticalResolution, y);
        }
        ASSERT_EQ(got.placements.size(), 1u);
        EXPECT_NEAR(std::hypot(got.placements[0].a, got.placements[0].b), std::hypot(t.a, t.b),
                    1e-4);
        EXPECT_NEAR(std::hypot(got.placements[0].c, got.placements[0].d), std::hypot(t.c, t.d),
                    1e-4);
    }
}

TEST(ImageGeometry, EqualsPdfImagesOnAGhostscriptFile) {
    ExpectSameAsPdfImages(std::string(TS_TEST_DATA_DIR) + "/xobjects/ghostscript_images.pdf");
}

} // namespace
