// Profiles, transforms and the pixel packings of the colour engine.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APDFLAPI_priv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace APDFLAPI;

namespace {

// Reads the whole file and hands the engine its own shared copy of the bytes. A missing or empty
// file gives a null profile, which the caller has to check.
ProfilePtr ProfileFromFile(const char* inPath) {
    std::ifstream in(inPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return {};
    std::shared_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return APDFLENGINE::instance()->profileFromData(data, uint32_t(bytes.size()));
}

// Comes from the system's Ghostscript colour files; where it is not installed, the profile test
// stops at its first check of the loaded profile.
constexpr const char* kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The buffer is exactly as long as the values. T has to be named by the caller: plain literals
// would deduce int and give four-byte elements instead of the bytes or words a packing expects.
template <class T> DataBufferPtr Buffer(std::initializer_list<T> inValues) {
    DataBufferPtr buffer = APDFLENGINE::instance()->newDataBuffer(inValues.size() * sizeof(T));
    std::memcpy(buffer->data(), inValues.begin(), inValues.size() * sizeof(T));
    return buffer;
}

// The index counts elements, not bytes: At<uint16_t>(b, 5) reads bytes 10 and 11. Copying avoids
// any alignment demand on the buffer.
template <class T> T At(const DataBufferPtr& inBuffer, int inIndex) {
    T v;
    std::memcpy(&v, inBuffer->data() + inIndex * sizeof(T), sizeof(T));
    return v;
}

} // namespace

TEST(AdapterColourEngine, ProfilesTellTheirSpaceNameAndBytes) {
    APDFLENGINE* engine = APDFLENGINE::instance();
    ASSERT_NE(engine, nullptr);
    ProfilePtr cmyk = ProfileFromFile(kCMYKProfile);
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->GetColorSpace(), uint32_t(Space_CMYK));
    EXPECT_EQ(engine->builtinLabProfile()->GetColorSpace(), uint32_t(Space_Lab));
    EXPECT_EQ(engine->builtinXYZProfile()->GetColorSpace(), uint32_t(Space_XYZ));
    CalGrayParams gray;
    gray.gamma = 2.2;
    EXPECT_EQ(engine->calGrayProfile(&gray, 1)->GetColorSpace(), uint32_t(Space_Gray));
    CalRGBParams rgb;
    rgb.gamma[0] = rgb.gamma[1] = rgb.gamma[2] = 1.8;
    // Three XYZ triples, for red, green and blue in turn. Their sums, 0.9505, 0.9999 and 1.0891,
    // are the XYZ of D65 white.
    const double matrix[9] = {0.4497, 0.2446, 0.0252, 0.3163, 0.6720,
                              0.1412, 0.1845, 0.0833, 0.9227};
    std::memcpy(rgb.matrix, matrix, sizeof matrix);
    EXPECT_EQ(engine->calRGBProfile(&rgb, 1)->GetColorSpace(), uint32_t(Space_RGB));
    LabParams lab;
    EXPECT_EQ(engine->labProfile(&lab, 1)->GetColorSpace(), uint32_t(Space_Lab));

    ustring name;
    EXPECT_EQ(cmyk->name(name), 0);
    EXPECT_FALSE(name.empty());
    std::shared_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    ASSERT_EQ(cmyk->data(bytes, size), 0);
    // An ICC profile starts with a 128-byte header, so a usable one must be longer; the next check
    // reads the same bytes back as a profile.
    EXPECT_GT(size, 128u);
    EXPECT_EQ(engine->profileFromData(bytes, size)->GetColorSpace(), uint32_t(Space_CMYK));

    // Refused input gives no profile, never a throw.
    std::shared_ptr<uint8_t[]> junk(new uint8_t[64]());
    EXPECT_FALSE(engine->profileFromData(junk, 64));
    EXPECT_FALSE(engine->profileFromData(junk, 0));
    // The same parameters made a profile above with gamma 2.2, so the negative gamma alone causes
    // the refusal.
    gray.gamma = -1;
    EXPECT_FALSE(engine->calGrayProfile(&gray, 1));
}

TEST(AdapterColourEngine, ColourSpaceIsAskedAgainWhileUnknown) {
    struct Counting : Profile {
        int asked = 0;
        uint32_t answer = 0;
        int32_t data(std::shared_ptr<uint8_t[]>&, uint32_t&) override { return 1; }
        int32_t name(ustring&) override { return 1; }
        uint32_t colorSpace() override { return ++asked, answer; }
    } profile;
    EXPECT_EQ(profile.GetColorSpace(), 0u);
    EXPECT_EQ(profile.GetColorSpace(), 0u);
    EXPECT_EQ(profile.asked, 2);
    profile.answer = Space_RGB;
    EXPECT_EQ(profile.GetColorSpace(), uint32_t(Space_RGB));
    EXPECT_EQ(profile.GetColorSpace(), uint32_t(Space_RGB));
    EXPECT_EQ(profile.asked, 3);
}

// Full-scale white through sRGB -> Lab and back in every packing pair: the
// 8-bit, 15-bit and 16-bit layouts keep white white and black black.
TEST(AdapterColourEngine, PackingsKeepWhiteAndBlack) {
    APDFLENGINE* engine = APDFLENGINE::instance();
    ProfilePtr srgb = SRGBProfile();
    TransformPtr toLab =
        engine->newTransform(srgb, engine->builtinLabProfile(), Intent_RelativeColorimetric, false);
    ASSERT_TRUE(toLab);
    // Two pixels of three bytes, white then black, so black's lightness lands in byte 3 of the Lab
    // output.
    DataBufferPtr rgb8 = Buffer<uint8_t>({255, 255, 255, 0, 0, 0});
    DataBufferPtr lab8 = engine->newDataBuffer(6);
    ASSERT_EQ(toLab->apply(*rgb8, *lab8, 2, Packing_RGB8, Packing_Lab8), 0);
    EXPECT_GE(lab8->data()[0], 254);
    // Lab8 stores a and b shifted by 128, so a neutral colour reads 128 there, not 0.
    EXPECT_NEAR(lab8->data()[1], 128, 1);
    EXPECT_LE(lab8->data()[3], 1);

    // The 15-bit packings use four words a pixel, the first one padding, and full scale is 32768,
    // not 32767. Two pixels take 2 * 4 * 2 = 16 bytes, and black's L is word 5.
    DataBufferPtr rgb15 = Buffer<uint16_t>({0, 32768, 32768, 32768, 0, 0, 0, 0});
    DataBufferPtr lab15 = engine->newDataBuffer(16);
    ASSERT_EQ(toLab->apply(*rgb15, *lab15, 2, Packing_RGB15, Packing_Lab15), 0);
    // The padding word must come out as zero.
    EXPECT_EQ(At<uint16_t>(lab15, 0), 0);
    EXPECT_GE(At<uint16_t>(lab15, 1), 32760); // L = 100
    EXPECT_LE(At<uint16_t>(lab15, 5), 8);     // L = 0

    // sRGB -> CMYK: white carries no ink; 'CS03' words are 16-bit.
    TransformPtr toCMYK =
        engine->newTransform(SRGBProfile(), ProfileFromFile(kCMYKProfile), Intent_Perceptual, true);
    ASSERT_TRUE(toCMYK);
    DataBufferPtr cmyk16 = engine->newDataBuffer(16);
    ASSERT_EQ(toCMYK->apply(*rgb8, *cmyk16, 2, Packing_RGB8, Packing_CMYK16), 0);
    // Words 0 to 3 are white's four inks; 300 of 65535 is under half a percent.
    for (int c = 0; c < 4; ++c)
        EXPECT_LT(At<uint16_t>(cmyk16, c), 300) << c;
    // Word 7 is the second pixel's black ink: black must carry a good deal of it, though the exact
    // amount is up to the profile.
    EXPECT_GT(At<uint16_t>(cmyk16, 7), 30000);

    // Gray 15-bit full scale is white; XYZ words are 1.15 fixed.
    CalGrayParams grayParams;
    // X and Z of D50, the white that ICC profiles connect through; whitePoint[1] keeps its
    // default.
    grayParams.whitePoint[0] = 0.9642, grayParams.whitePoint[2] = 0.8249;
    TransformPtr grayToXYZ =
        engine->newTransform(engine->calGrayProfile(&grayParams, 1), engine->builtinXYZProfile(),
                             Intent_RelativeColorimetric, false);
    ASSERT_TRUE(grayToXYZ);
    DataBufferPtr gray15 = Buffer<uint16_t>({32768});
    DataBufferPtr xyz = engine->newDataBuffer(8);
    ASSERT_EQ(grayToXYZ->apply(*gray15, *xyz, 1, Packing_Gray15, Packing_pXYZ16), 0);
    EXPECT_EQ(At<uint16_t>(xyz, 0), 0);
    // Word 0 is padding and X, Y, Z follow, so Y is word 2. In 1.15 fixed point 1.0 is 32768, and
    // 64 either way allows about 0.002.
    EXPECT_NEAR(At<uint16_t>(xyz, 2), 32768, 64); // Y = 1.0
}

TEST(AdapterColourEngine, ApplyRefusesBadRequestsAndRestoresOptions) {
    APDFLENGINE* engine = APDFLENGINE::instance();
    auto* priv = static_cast<APDFLAPI_priv*>(engine);
    // Two values set before any transform work, so the checks at the end notice if an apply(),
    // successful or refused, leaves either option changed.
    priv->setOption(FourCC("dth8"), 7);
    priv->setOption(FourCC("kptc"), 5);
    TransformPtr transform =
        engine->newTransform(SRGBProfile(), engine->builtinLabProfile(), Intent_Perceptual, true);
    ASSERT_TRUE(transform);
    // Three bytes hold exactly one RGB8 or Lab8 pixel, so asking for two pixels needs six and must
    // fail.
    DataBufferPtr small = engine->newDataBuffer(3);
    DataBufferPtr out = engine->newDataBuffer(3);
    // The valid request goes first, to show that this transform and these buffers work before the
    // refusals are tried.
    EXPECT_EQ(transform->apply(*small, *out, 1, Packing_RGB8, Packing_Lab8), 0);
    EXPECT_NE(transform->apply(*small, *out, 2, Packing_RGB8, Packing_Lab8), 0); // too short
    EXPECT_NE(transform->apply(*small, *out, 1, Packing_Null, Packing_Lab8), 0);
    EXPECT_NE(transform->apply(*small, *out, 1, Packing_CMYK8, Packing_Lab8), 0); // wrong space
    EXPECT_EQ(priv->getOption(FourCC("dth8")), 7);
    EXPECT_EQ(priv->getOption(FourCC("kptc")), 5);
    EXPECT_FALSE(engine->newTransform(nullptr, engine->builtinLabProfile(), 0, false));
}
