// The page render modes beside Ghostscript's own output of the same file: an
// overprinting magenta square over 50 % cyan, knocked out in mode 0,
// simulated in mode 1, kept in the CMYK render that mode 2 proofs through the
// CMYK profile; a gray output intent proofs the gray render instead.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RasterReader.h"
#include "APDFLAPI/RenderProcess.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {

constexpr const char* kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";

// A 100 x 100 pt page: 50 % cyan everywhere, a magenta square (25..75 pt)
// that overprints it in overprint mode 1; with inGrayIntent the catalog names
// an output intent whose profile's alternate is DeviceGray.
std::string OverprintPage(bool inGrayIntent) {
    const std::string content = "0.5 0 0 0 k 0 0 100 100 re f /GS1 gs 0 1 0 0 k 25 25 50 50 re f";
    std::vector<std::string> objects = {
        std::string("<< /Type /Catalog /Pages 2 0 R") +
            (inGrayIntent ? " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                            "/OutputConditionIdentifier (Gray) /DestOutputProfile 5 0 R >>]"
                          : "") +
            " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources "
        "<< /ExtGState << /GS1 << /OP true /op true /OPM 1 >> >> >> >>",
        adaptertest::Stream("", content)};
    if (inGrayIntent) {
        std::string profile;
        EXPECT_TRUE(ReadWholeFile(kGrayProfile, profile));
        objects.push_back(adaptertest::Stream("/N 1 /Alternate /DeviceGray", profile));
    }
    return adaptertest::BuildPdf(objects);
}

// Ghostscript's own image of page 1 at 72 dpi with the options.
ImagePtr Direct(const Scratch& inScratch, const std::string& inPdf, const char* inDevice,
                std::vector<std::string> inOptions) {
    const bool tiff = std::string(inDevice) == "tiff32nc";
    const std::string out = inScratch.file(std::string("direct.") + (tiff ? "tif" : "png"));
    std::vector<std::string> argv = {"/usr/bin/gs",
                                     "-q",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-dNOINTERPOLATE",
                                     "-r72",
                                     std::string("-sDEVICE=") + inDevice,
                                     "-sOutputFile=" + out};
    argv.insert(argv.end(), inOptions.begin(), inOptions.end());
    argv.push_back(inPdf);
    if (!RunChild(argv, RenderLimits{}).ok())
        return {};
    std::string bytes;
    if (!ReadWholeFile(out.c_str(), bytes))
        return {};
    return tiff ? ReadTIFF(bytes) : ReadPNG(bytes);
}

// The soft proof of a device image made independently with Little CMS:
// through the profile to XYZ (absolute colorimetric), then to sRGB (relative).
std::vector<uint8_t> Proof(const Image& inDevice, const char* inProfile) {
    cmsHPROFILE source = cmsOpenProfileFromFile(inProfile, "r");
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const bool gray = inDevice.channels == 1;
    cmsHTRANSFORM toXYZ = cmsCreateTransform(source, gray ? TYPE_GRAY_8 : TYPE_CMYK_8, xyz,
                                             TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC, 0);
    cmsHTRANSFORM toRGB =
        cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<uint8_t> rgb(std::size_t(inDevice.width) * inDevice.height * 3);
    std::vector<cmsCIEXYZ> row(std::size_t(inDevice.width));
    for (int32_t y = 0; y < inDevice.height && toXYZ && toRGB; ++y) {
        cmsDoTransform(toXYZ, inDevice.row(y), row.data(), cmsUInt32Number(inDevice.width));
        cmsDoTransform(toRGB, row.data(), &rgb[std::size_t(y) * inDevice.width * 3],
                       cmsUInt32Number(inDevice.width));
    }
    for (cmsHTRANSFORM t : {toXYZ, toRGB})
        if (t)
            cmsDeleteTransform(t);
    for (cmsHPROFILE p : {source, xyz, srgb})
        if (p)
            cmsCloseProfile(p);
    return rgb;
}

int MaxDifference(const std::vector<uint8_t>& inA, const Image& inB) {
    int most = 0;
    for (int32_t y = 0; y < inB.height; ++y)
        for (int32_t x = 0; x < inB.width * 3; ++x)
            most = std::max(
                most, std::abs(int(inA[std::size_t(y) * inB.width * 3 + x]) - int(inB.row(y)[x])));
    return most;
}

std::vector<int> Pixel(const Image& inImage, int32_t inX, int32_t inY) {
    const uint8_t* p = inImage.row(inY) + int64_t(inX) * inImage.channels;
    return std::vector<int>(p, p + inImage.channels);
}

RGBImagePtr Render(const std::string& inPdf, int32_t inMode) {
    PageBoxRecord box;
    RGBImagePtr image;
    APDFLENGINE::instance()->renderPageRGB(inPdf.c_str(), "", 0, RenderSize{72, -1.0}, {},
                                           kCMYKProfile, kGrayProfile, {}, inMode, box, image, {});
    return image;
}

} // namespace

TEST(AdapterRenderModes, ModesMatchTheRenderersOwnOutput) {
    Scratch scratch;
    scratch.write("op.pdf", OverprintPage(false));
    const std::string pdf = scratch.file("op.pdf");
    const std::vector<std::string> smooth = {"-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"};

    // Mode 0 knocks the cyan out under the square, mode 1 lets it show.
    struct Case {
        int32_t mode;
        std::vector<std::string> options;
        std::vector<int> centre;
    };
    std::vector<std::string> simulate = smooth;
    simulate.push_back("-dOverprint=/simulate");
    for (const Case& c : {Case{RenderPlain, smooth, {236, 0, 140}},
                          Case{RenderPlainFlag, simulate, {146, 38, 143}}}) {
        RGBImagePtr ours = Render(pdf, c.mode);
        ImagePtr direct = Direct(scratch, pdf, "png16m", c.options);
        ASSERT_TRUE(ours && direct) << c.mode;
        EXPECT_EQ(ours->pixels, direct->pixels) << "mode " << c.mode;
        const std::vector<int> centre = Pixel(*ours, 50, 50);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(centre[i], c.centre[i], 3) << "mode " << c.mode;
    }

    // Mode 2: the CMYK render keeps the overprint; its proof matches
    // Ghostscript's CMYK image proofed independently.
    RGBImagePtr proof = Render(pdf, RenderSoftProof);
    ImagePtr cmyk =
        Direct(scratch, pdf, "tiff32nc", {"-sOutputICCProfile=" + std::string(kCMYKProfile)});
    ASSERT_TRUE(proof && cmyk);
    EXPECT_EQ(Pixel(*cmyk, 50, 50), (std::vector<int>{127, 255, 0, 0}));
    EXPECT_LE(MaxDifference(Proof(*cmyk, kCMYKProfile), *proof), 2);
    EXPECT_LT(Pixel(*proof, 50, 50)[0], 190) << "the cyan below shows in the proof";
}

TEST(AdapterRenderModes, GrayOutputIntentProofsTheGrayRender) {
    Scratch scratch;
    scratch.write("gray.pdf", OverprintPage(true));
    const std::string pdf = scratch.file("gray.pdf");
    ImagePtr gray =
        Direct(scratch, pdf, "pnggray", {"-sOutputICCProfile=" + std::string(kGrayProfile)});
    ASSERT_TRUE(gray);
    ASSERT_EQ(gray->channels, 1);

    RGBImagePtr proof = Render(pdf, RenderSoftProof);
    ASSERT_TRUE(proof);
    EXPECT_LE(MaxDifference(Proof(*gray, kGrayProfile), *proof), 2);

    // The CMYK render of such a document is the gray render on the black ink.
    PDFLRenderer renderer(pdf.c_str(), "", {}, kCMYKProfile, kGrayProfile, {});
    ASSERT_TRUE(renderer.hasGrayOutputIntent());
    PageBoxRecord box;
    CMYKImagePtr cmyk = renderer.pageAsCMYK(0, RenderSize{72, -1.0}, false, box);
    ASSERT_TRUE(cmyk);
    ASSERT_EQ(cmyk->width, gray->width);
    ASSERT_EQ(cmyk->height, gray->height);
    int wrong = 0;
    for (int32_t y = 0; y < gray->height; ++y)
        for (int32_t x = 0; x < gray->width; ++x)
            wrong += Pixel(*cmyk, x, y) != std::vector<int>{0, 0, 0, 255 - gray->row(y)[x]};
    EXPECT_EQ(wrong, 0);

    // Without the intent the document is proofed through CMYK.
    scratch.write("plain.pdf", OverprintPage(false));
    PDFLRenderer plain(scratch.file("plain.pdf").c_str(), "", {}, kCMYKProfile, kGrayProfile, {});
    EXPECT_FALSE(plain.hasGrayOutputIntent());
}
