// The separation checker on images made here: the largest total ink, the
// plate maxima and the hue it reports are compared with the same figures
// worked out in the test from whole plates of the test's own pixels; images
// it cannot measure are refused with their reason.
#include "Analyse/SeparationChecker.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "image_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using imagetest::Images;
using imagetest::ImagesFile;
using imagetest::ImageSpec;

// Whole 8-bit plates of a W x H image and the figures of them.
struct Plates {
    // Pixels are stored row after row, so pixel x of row y sits at index y * width + x in every
    // plate.
    int64_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> plate; // plate[j][pixel]
    // Positions in plate of the four process inks, or -1 where the image has no such ink. Hue()
    // reads a missing ink as zero; black takes no part in it.
    int cyan = -1, magenta = -1, yellow = -1, black = -1;

    // The largest sum over all plates at one pixel, as a percentage cut to a whole number by the
    // integer division: plates of 255 and 128 give 383 * 100 / 255 = 150, not 150.2.
    double MaxInk() const {
        uint64_t highest = 0;
        for (int64_t p = 0; p < width * height; ++p) {
            uint64_t total = 0;
            for (const auto& q : plate)
                total += q[size_t(p)];
            highest = std::max(highest, total);
        }
        return double(highest * 100 / 255);
    }
    // Each plate's highest value on a 0 to 1 scale, in plate order. Every plate needs at least one
    // pixel, as max_element of an empty range gives an end iterator that may not be read.
    std::vector<double> Maxima() const {
        std::vector<double> out;
        for (const auto& q : plate)
            out.push_back(*std::max_element(q.begin(), q.end()) / 255.0);
        return out;
    }
    // Averages cyan, magenta and yellow with each pixel weighted by its strongest of the three,
    // then scales so that the largest is 1. One full cyan pixel and one of full cyan and magenta
    // sum to 2 * 255² and 255², giving {1, 0.5, 0}.
    std::vector<double> Hue() const {
        // Sums in long double, a plainly different way from the checker's.
        long double sc = 0, sm = 0, sy = 0, sb = 0;
        for (int64_t p = 0; p < width * height; ++p) {
            auto at = [&](int j) {
                return j < 0 ? 0.0L : (long double)plate[size_t(j)][size_t(p)];
            };
            const long double c = at(cyan), m = at(magenta), y = at(yellow);
            const long double b = std::max({c, m, y});
            sc += c * b;
            sm += m * b;
            sy += y * b;
            sb += b;
        }
        // No pixel has cyan, magenta or yellow, so there is no hue and the result is empty. Past
        // this point some pixel has b > 0 and adds b² to one of the sums, which keeps the divisor
        // below above zero.
        if (sb == 0)
            return {};
        const long double d = std::max({sc, sm, sy});
        return {double(sc / d), double(sm / d), double(sy / d)};
    }
};

// Pseudo-random bytes that reach 0 and 255 now and then.
class Bytes {
  public:
    // The sequence depends on the seed alone, so a failing case gives the same pixels on every
    // run.
    explicit Bytes(uint32_t inSeed) : mState(inSeed) {}
    uint8_t Next() {
        // Unsigned arithmetic wraps at 2^32 by definition, which the generator relies on. The top
        // byte is taken because the low bits of such a generator repeat with short periods.
        mState = mState * 1664525u + 1013904223u;
        const uint8_t v = uint8_t(mState >> 24);
        // Values under 16 become 0 and values over 240 become 255, so both ends turn up far more
        // often than one time in 256 and the plates' extremes get exercised.
        return v < 16 ? 0 : v > 240 ? 255 : v;
    }

  private:
    uint32_t mState;
};

// The size entries of an image dictionary. Zero and negative sizes are written as given, which the
// refusal cases below depend on.
std::string Dims(int64_t inW, int64_t inH, int inBits) {
    return "/Width " + std::to_string(inW) + " /Height " + std::to_string(inH) +
           " /BitsPerComponent " + std::to_string(inBits);
}

// Builds the file's images, then analyses the first one. The result is returned by value, since
// images is gone once this returns.
ImageInks Analyse(const std::string& inFile, const SeparationChecker& inChecker) {
    Images images(inFile);
    EXPECT_TRUE(images.walked);
    EXPECT_NE(images[0], nullptr);
    // EXPECT lets the function run on, and a gtest ASSERT cannot be used where a value is
    // returned, so a missing image has to leave here before it is dereferenced. The reason given
    // is one that no case expects, so the caller's own checks fail too.
    if (images[0] == nullptr) {
        ImageInks none;
        none.refusal = ImageInkRefusal::kNoColourSpace;
        return none;
    }
    return inChecker.AnalyseImageInks(*images[0]);
}

// The size check comes first because the loop indexes both vectors by the length of inGot. Its
// ASSERT leaves only this helper; the calling test goes on.
void ExpectNear(const std::vector<double>& inGot, const std::vector<double>& inWant) {
    ASSERT_EQ(inGot.size(), inWant.size());
    for (size_t i = 0; i < inGot.size(); ++i)
        EXPECT_NEAR(inGot[i], inWant[i], 1e-12) << "entry " << i;
}

// Holds a null profile. Tests that look only at ink figures share it, and with it the ink flag is
// expected to stay false.
const SeparationChecker kNoProfile{UICCUtils::ProfilePtr()};

// For each colour space, random samples are packed into an image and turned into whole plates by
// the case's own function. The checker's figures for the image must then equal those of Plates.
TEST(SeparationChecker, FiguresEqualThoseOfWholePlates) {
    const int64_t h = 23;
    const std::string cmykProfile = imagetest::FileBytes(imagetest::kCmykProfile);
    ASSERT_FALSE(cmykProfile.empty()) << imagetest::kCmykProfile;
    // One colour space with its sample layout and the expected mapping from samples to inks. The
    // plates member is a plain function pointer, so the lambdas given for it cannot capture.
    struct Case {
        const char* name;
        std::string space;              // the ColorSpace entry
        int components, bits;           // of the samples
        std::vector<std::string> extra; // objects after the image (number 5 on)
        std::string decode;             // a Decode entry
        // The plates of one pixel from its samples.
        std::vector<uint8_t> (*plates)(const std::vector<uint32_t>&);
        int cyan, magenta, yellow, black;
        // An odd width leaves the 4-bit and 2-bit rows ending inside a byte: 37 samples of 2 bits
        // are 74 bits, nine bytes and 2 bits over. A case that gives its own width overrides it.
        int64_t width = 37;
    };
    static const std::string kTable = "<00000000ff000000ff80000040c0ff10>"; // 4 CMYK entries
    // In the DeviceN case the tint function returns zeros whatever it is given, so the expected
    // plates can only come from the samples themselves, not from the CMYK alternate. Grey with
    // Decode [1 0] inverts twice, once by Decode and once from light to ink, so ink equals the
    // sample.
    const std::vector<Case> cases = {
        {"CMYK",
         "/DeviceCMYK",
         4,
         8,
         {},
         "",
         [](const std::vector<uint32_t>& s) { return std::vector<uint8_t>(s.begin(), s.end()); },
         0,
         1,
         2,
         3},
        {"ICCBased on CMYK",
         "[/ICCBased 5 0 R]",
         4,
         8,
         {analysetest::StreamObject("/N 4", cmykProfile)},
         "",
         [](const std::vector<uint32_t>& s) { return std::vector<uint8_t>(s.begin(), s.end()); },
         0,
         1,
         2,
         3},
        {"grey at 4 bits: 255 minus the grey",
         "/DeviceGray",
         1,
         4,
         {},
         "",
         [](const std::vector<uint32_t>& s) {
             // A 4-bit sample times 17 spans 0 to 255 exactly (15 * 17 = 255). Grey is light, not
             // ink, so it is subtracted: sample 3 is grey 51 and ink 204.
             return std::vector<uint8_t>{uint8_t(255 - s[0] * 17)};
         },
         -1,
         -1,
         -1,
         0},
        {"grey with Decode [1 0]",
         "/DeviceGray",
         1,
         8,
         {},
         "/Decode [1 0]",
         [](const std::vector<uint32_t>& s) { return std::vector<uint8_t>{uint8_t(s[0])}; },
         -1,
         -1,
         -1,
         0},
        {"DeviceN Black, Cyan",
         "[/DeviceN [/Black /Cyan] /DeviceCMYK 5 0 R]",
         2,
         8,
         {analysetest::StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                    "{ pop pop 0 0 0 0 }")},
         "",
         [](const std::vector<uint32_t>& s) { return std::vector<uint8_t>(s.begin(), s.end()); },
         1,
         -1,
         -1,
         0},
        {"Indexed on CMYK, 2-bit indices",
         "[/Indexed /DeviceCMYK 3 " + kTable + "]",
         1,
         2,
         {},
         "",
         [](const std::vector<uint32_t>& s) {
             // The same bytes as kTable in decimal, and the two must change together: its last
             // entry 40c0ff10 is {64, 192, 255, 16}.
             static const uint8_t table[4][4] = {
                 {0, 0, 0, 0}, {255, 0, 0, 0}, {255, 128, 0, 0}, {64, 192, 255, 16}};
             return std::vector<uint8_t>(table[s[0]], table[s[0]] + 4);
         },
         0,
         1,
         2,
         3},
        {"Indexed on CMYK, 1-bit indices, rows wider than one conversion",
         "[/Indexed /DeviceCMYK 1 <00000000ff804010>]",
         1,
         1,
         {},
         "",
         [](const std::vector<uint32_t>& s) {
             // The two entries of the lookup string in this case's space: index 1 is ff804010,
             // index 0 is no ink.
             return s[0] ? std::vector<uint8_t>{255, 128, 64, 16} : std::vector<uint8_t>(4, 0);
         },
         0,
         1,
         2,
         3,
         5003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t w = c.width;
        Bytes random(uint32_t(c.components * 31 + c.bits));
        // The largest value a sample of this depth can hold: 3 for 2 bits, 255 for 8.
        const uint32_t maxSample = (1u << c.bits) - 1;
        Plates want;
        want.width = w;
        want.height = h;
        want.cyan = c.cyan;
        want.magenta = c.magenta;
        want.yellow = c.yellow;
        want.black = c.black;
        std::string samples;
        for (int64_t y = 0; y < h; ++y) {
            uint32_t acc = 0;
            int filled = 0;
            for (int64_t x = 0; x < w; ++x) {
                std::vector<uint32_t> pixel;
                for (int k = 0; k < c.components; ++k) {
                    // Scales 0..255 down to the sample's range, rounding down, so only 255 reaches
                    // the top value. At 1 bit, 240 * 1 / 255 is 0; the generator's frequent 255s
                    // are what make index 1 appear.
                    const uint32_t v = uint32_t(random.Next()) * maxSample / 255;
                    pixel.push_back(v);
                    // Samples are packed with the highest bits first, as PDF stores them. The test
                    // for exactly 8 bits works because every depth used here divides 8.
                    acc = (acc << c.bits) | v;
                    filled += c.bits;
                    if (filled == 8) {
                        samples += char(acc);
                        acc = 0;
                        filled = 0;
                    }
                }
                const std::vector<uint8_t> inks = c.plates(pixel);
                // Sizes the plates at the first pixel and changes nothing afterwards, as a case
                // yields the same number of inks for each pixel.
                want.plate.resize(inks.size());
                for (size_t j = 0; j < inks.size(); ++j)
                    want.plate[j].push_back(inks[j]);
            }
            // PDF rows start on a byte boundary, so a partly filled byte is moved to its high end
            // and written before the next row. Without this, later rows would be read shifted.
            if (filled > 0)
                samples += char(acc << (8 - filled));
        }
        // The extra objects follow the image and are numbered from 5, which is the number the
        // ICCBased and DeviceN entries refer to.
        const ImageInks got = Analyse(
            ImagesFile(
                {{"/ColorSpace " + c.space + " " + Dims(w, h, c.bits) + " " + c.decode, samples}},
                c.extra),
            kNoProfile);
        ASSERT_TRUE(got.Analysed()) << ImageInkRefusalText(got.refusal);
        // Compared exactly, since the expected figure is a whole percentage; the maxima and hue
        // are fractions and get a small tolerance.
        EXPECT_EQ(got.maxInk, want.MaxInk());
        ExpectNear(got.plateMaxima, want.Maxima());
        ExpectNear(got.processHue, want.Hue());
        EXPECT_EQ(got.pixelsScanned, uint64_t(w * h));
        EXPECT_FALSE(got.inkFlag); // no profile
    }
}

// A CMYK image of inCount pixels, each given by inPixel(i).
template <class F> std::string CmykImage(int64_t inW, int64_t inH, F inPixel) {
    // Pixels are passed to inPixel by a running index, row after row, so callers can choose them
    // by count or by parity.
    std::string samples;
    for (int64_t i = 0; i < inW * inH; ++i) {
        const std::array<uint8_t, 4> p = inPixel(i);
        // The explicit length matters: ink bytes are often 0, which would end a C string early.
        samples.append(reinterpret_cast<const char*>(p.data()), 4);
    }
    return ImagesFile({{"/ColorSpace /DeviceCMYK " + Dims(inW, inH, 8), samples}});
}

// A row is converted to 8 bits in runs whose buffer fits in the decoded
// row (or a few kilobytes): a 1-bit index expanding to 64 channels must not
// take 512 times the bytes the data gave.
TEST(SeparationChecker, ConversionBufferFitsTheDecodedRow) {
    // width is in pixels, stride is the bytes one converted pixel takes, and rowBytes is the size
    // of the decoded row.
    struct Case {
        int64_t width, stride, rowBytes;
    };
    const Case cases[] = {
        {100'000'000, 64, 12'500'000}, // 1-bit indices onto 64 channels
        {10'000'000, 64, 10'000'000},  // 8-bit indices onto 64 channels
        {1'000'000, 4, 4'000'000},     // CMYK: the whole row at once
        {5003, 4, 626},                // short row: a few kilobytes
        {37, 4, 10},
        {1, 64, 1},
    };
    for (const Case& c : cases) {
        const int64_t pixels = SeparationChecker::ConversionPixels(c.width, c.stride, c.rowBytes);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.stride));
        // A run of no pixels would never get through the row.
        EXPECT_GE(pixels, 1);
        EXPECT_LE(pixels, c.width);
        // For the first case 12,500,000 / 64 allows at most 195,312 pixels in a run. For the row
        // of 5003 the floor of 4096 bytes applies, allowing 1024 pixels of 4 channels.
        EXPECT_LE(pixels * c.stride, std::max<int64_t>(c.rowBytes, 4096));
        // Eight pixels fill whole bytes at any sample depth, so a run of a multiple of 8 lets the
        // next one start on a byte boundary. A run covering the whole row has no successor and
        // needs no such length.
        EXPECT_TRUE(pixels == c.width || pixels % 8 == 0) << pixels;
    }
}

TEST(SeparationChecker, HueSumsDoNotWrapAt32Bits) {
    // 90 000 pixels of full cyan: the cyan sum is 5.85e9, past 2^32.
    const ImageInks got = Analyse(CmykImage(300, 300,
                                            [](int64_t) {
                                                return std::array<uint8_t, 4>{255, 128, 0, 0};
                                            }),
                                  kNoProfile);
    ASSERT_TRUE(got.Analysed());
    // The magenta sum, 90,000 * 255 * 128 = 2.94e9, still fits in 32 bits. A wrapped cyan sum
    // would be about 1.56e9, less than magenta, and the hue would come out with magenta as the
    // largest.
    ExpectNear(got.processHue, {1.0, 128.0 / 255.0, 0.0});
    EXPECT_EQ(got.maxInk, 150);
}

TEST(SeparationChecker, CyanAndBlueInEqualNumberGiveHalfMagenta) {
    // Eight pixels, four of them cyan and four cyan with magenta. All have the same weight of 255,
    // so magenta's share is 4 / 8.
    const ImageInks got = Analyse(CmykImage(4, 2,
                                            [](int64_t i) {
                                                return i % 2
                                                           ? std::array<uint8_t, 4>{255, 255, 0, 0}
                                                           : std::array<uint8_t, 4>{255, 0, 0, 0};
                                            }),
                                  kNoProfile);
    ExpectNear(got.processHue, {1.0, 0.5, 0.0});
    const ImageInks full = Analyse(CmykImage(1, 1,
                                             [](int64_t) {
                                                 return std::array<uint8_t, 4>{255, 255, 255, 255};
                                             }),
                                   kNoProfile);
    EXPECT_EQ(full.maxInk, 400);
}

TEST(SeparationChecker, InkFlagNeedsMoreThanFiveHundredthsOfAPercentOfDarkPixels) {
    const UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromFile(imagetest::kCmykProfile);
    ASSERT_NE(profile, nullptr);
    // The arguments are the profile, the black recipe and the total that goes with it. The
    // recipe's black of 240 is high enough that the dark pixels' black of 200 cannot raise the
    // flag by itself.
    const SeparationChecker checker(profile, {0, 0, 0, 240}, 300);
    // Of 10,000 pixels, 5 are exactly 0.05 % and must not raise the flag, while 6 are 0.06 % and
    // must.
    for (int dark : {5, 6}) {
        SCOPED_TRACE(dark);
        const ImageInks got =
            Analyse(CmykImage(100, 100,
                              [dark](int64_t i) {
                                  return i < dark ? std::array<uint8_t, 4>{255, 255, 255, 200}
                                                  : std::array<uint8_t, 4>{0, 0, 0, 0};
                              }),
                    checker);
        ASSERT_TRUE(got.Analysed());
        // The dark pixel sums to 3 * 255 + 200 = 965, and 965 * 100 / 255 is 378 after cutting.
        // The maximum is the same for both counts, so only the number of dark pixels decides the
        // flag.
        EXPECT_EQ(got.maxInk, 378);
        EXPECT_EQ(got.inkFlag, dark == 6);
    }
    // A black plate above the recipe's black by more than 0.07 is flagged
    // on its own; without a profile nothing is.
    const SeparationChecker lighterBlack(profile, {0, 0, 0, 200}, 300);
    const std::string deepBlack = CmykImage(1, 1, [](int64_t) {
        return std::array<uint8_t, 4>{0, 0, 0, 255};
    });
    // Here 255 / 255 is above 200 / 255 + 0.07 = 0.854. The total ink is only 100, so the flag
    // comes from the black plate.
    EXPECT_TRUE(Analyse(deepBlack, lighterBlack).inkFlag);
    EXPECT_FALSE(Analyse(deepBlack, checker).inkFlag); // 1.0 is not above 240/255 + 0.07
    EXPECT_FALSE(Analyse(deepBlack, kNoProfile).inkFlag);
}

TEST(SeparationChecker, ProfileGivesTheReproducibleBlack) {
    // The std::string argument selects construction from a profile's path rather than from an open
    // profile.
    const SeparationChecker cmyk{std::string(imagetest::kCmykProfile)};
    ASSERT_TRUE(cmyk.HasProfile());
    EXPECT_GT(cmyk.GetBlackTotal(), 200);
    EXPECT_LE(cmyk.GetBlackTotal(), 400);
    EXPECT_GT(cmyk.GetBlackRecipe()[3], 128);

    // A grey profile is not kept as a profile but still yields full black on the black plate
    // alone, a total of 100. This needs the file to be installed: a path that cannot be opened
    // gives the zeros expected of none below.
    const SeparationChecker grey{std::string("/usr/share/color/icc/ghostscript/default_gray.icc")};
    EXPECT_FALSE(grey.HasProfile());
    EXPECT_EQ(grey.GetBlackTotal(), 100);
    EXPECT_EQ(grey.GetBlackRecipe()[3], 255);

    const SeparationChecker none{std::string("/nonexistent/profile.icc")};
    EXPECT_FALSE(none.HasProfile());
    EXPECT_EQ(none.GetBlackTotal(), 0);
    EXPECT_EQ(none.GetBlackRecipe()[3], 0);
}

TEST(SeparationChecker, ImagesItCannotMeasureAreRefusedWithTheReason) {
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
    // The image's dictionary entries, its raw data and the reason expected for refusing it.
    struct Case {
        const char* name;
        std::string entries, samples;
        ImageInkRefusal want;
    };
    const std::vector<Case> cases = {
        {"stencil mask", "/ImageMask true " + Dims(8, 1, 1), "\xff", ImageInkRefusal::kStencilMask},
        {"RGB", "/ColorSpace /DeviceRGB " + Dims(1, 1, 8), "abc", ImageInkRefusal::kNotSeparable},
        {"Lab", "/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>] " + Dims(1, 1, 8), "abc",
         ImageInkRefusal::kNotSeparable},
        {"Separation None",
         "/ColorSpace [/Separation /None /DeviceGray " + fn + "] " + Dims(2, 1, 8), "ab",
         ImageInkRefusal::kNoChannels},
        {"width 0", "/ColorSpace /DeviceGray " + Dims(0, 4, 8), "abcd",
         ImageInkRefusal::kBadGeometry},
        {"height -1", "/ColorSpace /DeviceGray " + Dims(4, -1, 8), "abcd",
         ImageInkRefusal::kBadGeometry},
        {"JPEG 2000", "/ColorSpace /DeviceGray /Filter /JPXDecode " + Dims(2, 2, 8), "garbage",
         ImageInkRefusal::kNotSampled},
        {"JBIG2", "/ColorSpace /DeviceGray /Filter /JBIG2Decode " + Dims(2, 2, 8), "garbage",
         ImageInkRefusal::kNotSampled},
        // One row of two: the second row is not there, and nothing stale
        // stands in for it.
        {"one row missing", "/ColorSpace /DeviceCMYK " + Dims(1, 2, 8), "\xff\xff\xff\xff",
         ImageInkRefusal::kShortData},
        // 60 000 x 60 000 pixels of 8 channels would be 29 GB of plates.
        {"huge size, little data",
         "/ColorSpace [/DeviceN [/A /B /C /D /E /F /G /H] /DeviceGray 5 0 R] " +
             Dims(60000, 60000, 8),
         "12345678", ImageInkRefusal::kShortData},
        // A row of 2^31 - 1 pixels of 16 bits and 4 channels is 17 GB: 32-bit
        // row sizes wrap there.
        {"row size past 32 bits", "/ColorSpace /DeviceCMYK " + Dims(2147483647, 1, 16), "12345678",
         ImageInkRefusal::kShortData},
    };
    // Seven pops leave one of the eight inputs as the single value for DeviceGray. It becomes
    // object 5 in every case's file, though only the DeviceN case refers to it.
    const std::string deviceNFn = analysetest::StreamObject(
        "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1]",
        "{ pop pop pop pop pop pop pop }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageInks got =
            Analyse(ImagesFile({{c.entries, c.samples}}, {deviceNFn}), kNoProfile);
        EXPECT_EQ(got.refusal, c.want) << ImageInkRefusalText(got.refusal);
        // A refused image must carry no partial figures, so nothing is counted as scanned and no
        // plate has a maximum.
        EXPECT_EQ(got.pixelsScanned, 0u);
        EXPECT_TRUE(got.plateMaxima.empty());
    }
}

TEST(SeparationChecker, OneBitOfOneChannelIsFullInkUnscanned) {
    // All eight samples are 1, which is white in DeviceGray, yet full ink is expected: the answer
    // follows from the format, without reading pixels. The 8-bit white image further down is the
    // contrast, with 0 ink.
    const ImageInks got =
        Analyse(ImagesFile({{"/ColorSpace /DeviceGray " + Dims(8, 1, 1), "\xff"}}), kNoProfile);
    ASSERT_TRUE(got.Analysed());
    EXPECT_EQ(got.maxInk, 100);
    EXPECT_EQ(got.plateMaxima, std::vector<double>{1.0});
    // A grey image has only a black plate, so there is no hue to report.
    EXPECT_TRUE(got.processHue.empty());
    EXPECT_EQ(got.pixelsScanned, 0u);
    // White grey at 8 bits leaves no ink.
    const ImageInks white =
        Analyse(ImagesFile({{"/ColorSpace /DeviceGray " + Dims(2, 1, 8), "\xff\xff"}}), kNoProfile);
    EXPECT_EQ(white.maxInk, 0);
    EXPECT_EQ(white.plateMaxima, std::vector<double>{0.0});
}

TEST(SeparationChecker, PlateChannelsOfDeviceN) {
    // The images stay in a named variable because the colour space used below is reached through
    // them.
    Images images(ImagesFile(
        {{"/ColorSpace [/DeviceN [/Black /None /Cyan /Black] /DeviceCMYK 5 0 R] " + Dims(1, 1, 8),
          "abcd"}},
        {analysetest::StreamObject(
            "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ }")}));
    ASSERT_NE(images[0], nullptr);
    PlateChannels plates;
    ASSERT_TRUE(GetPlateChannels(*images[0]->GetColorSpace(), plates));
    // Indices of the samples that make plates. The None colorant at 1 is left out, while the
    // repeated Black at 3 still counts as a plate.
    EXPECT_EQ(plates.channels, (std::vector<int64_t>{0, 2, 3}));
    EXPECT_EQ(plates.black, 0); // the second Black takes no position
    // Ink positions index the channels list, not the samples: Cyan is sample 2 but the second
    // channel kept, so 1.
    EXPECT_EQ(plates.cyan, 1);
    EXPECT_EQ(plates.magenta, -1);
    EXPECT_FALSE(plates.additive);
}

} // namespace

namespace {

TEST(SeparationChecker, TheRunContextMakesItFromTheProcessProfile) {
    const PageAnalysisContext run(imagetest::kCmykProfile);
    ASSERT_NE(run.GetSeparationChecker(), nullptr);
    EXPECT_TRUE(run.GetSeparationChecker()->HasProfile());
    // Without a process profile the context still supplies a checker, so callers get a non-null
    // pointer and must ask HasProfile().
    const PageAnalysisContext plain;
    ASSERT_NE(plain.GetSeparationChecker(), nullptr);
    EXPECT_FALSE(plain.GetSeparationChecker()->HasProfile());
}

} // namespace
