// The adapter's engine: the one doorway of the program to the colour engine
// (Little CMS, in process) and to page rendering, separations and
// flattening (Ghostscript, in a child process with time and memory limits).
//
// Every thread that calls APDFLENGINE::instance() gets an engine of its own,
// made on that thread's first call and destroyed when the thread ends.
// Profiles, transforms and buffers belong to the thread whose engine made them.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace APDFLAPI {

constexpr uint32_t FourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// ICC colour-space signatures.
enum : uint32_t {
    Space_Invalid = 0,
    Space_CMYK = FourCC("CMYK"),
    Space_Gray = FourCC("GRAY"),
    Space_Lab = FourCC("Lab "),
    Space_RGB = FourCC("RGB "),
    Space_XYZ = FourCC("XYZ "),
};

// Pixel packings of Transform::apply. Byte layouts (host byte order for
// 16-bit words):
//   'g8k0' 1 byte gray (0 black)         'rgb ' 3 bytes R, G, B
//   'cmyw' 4 bytes C, M, Y, K (0 no ink) 'lab ' 3 bytes: L × 2.55, a + 128, b + 128
//   'G15K' 1 word gray, 15-bit (0..32768, 32768 full scale)
//   'PRGB' 4 words: 0, R, G, B, 15-bit
//   'PLAB' 4 words: 0, L, a, b: the 16-bit ICC Lab encoding halved
//          (L 0..32768 = 0..100; a, b 16448 = 0)
//   'CS03' 4 words C, M, Y, K, 16-bit (65535 full ink)
//   'PXYZ' 4 words: 0, X, Y, Z in the ICC 1.15 encoding (32768 = 1.0)
enum : uint32_t {
    Packing_Null = FourCC("null"),
    Packing_Gray8 = FourCC("g8k0"),
    Packing_RGB8 = FourCC("rgb "),
    Packing_CMYK8 = FourCC("cmyw"),
    Packing_Lab8 = FourCC("lab "),
    Packing_Gray15 = FourCC("G15K"),
    Packing_RGB15 = FourCC("PRGB"),
    Packing_Lab15 = FourCC("PLAB"),
    Packing_CMYK16 = FourCC("CS03"),
    Packing_pXYZ16 = FourCC("PXYZ"),
};

// Rendering intents.
enum : int32_t {
    Intent_Perceptual = 0,
    Intent_RelativeColorimetric = 1,
    Intent_Saturation = 2,
    Intent_AbsoluteColorimetric = 3
};

class Profile {
  public:
    virtual ~Profile() = default;
    // The profile's bytes; 0 on success.
    virtual int32_t data(std::shared_ptr<uint8_t[]>& outBytes, uint32_t& outSize) = 0;
    // The profile's description (empty when it has none); 0 on success.
    virtual int32_t name(ustring& outName) = 0;
    // One of the five signatures, or Space_Invalid.
    virtual uint32_t colorSpace() = 0;
    // colorSpace() asked once and cached (an answer of 0 is asked again).
    uint32_t GetColorSpace();

  private:
    uint32_t mColorSpace = 0;
};

class Transform {
  public:
    virtual ~Transform() = default;
    // Converts inCount pixels; 0 on success.
    virtual int32_t apply(const class DataBuffer& inSource, class DataBuffer& outDestination,
                          uint32_t inCount, uint32_t inSourcePacking,
                          uint32_t inDestinationPacking) = 0;
};

class DataBuffer {
  public:
    virtual ~DataBuffer() = default;
    virtual uint8_t* data() const = 0;
    virtual uint64_t size() const = 0;
};

using ProfilePtr = std::shared_ptr<Profile>;
using TransformPtr = std::shared_ptr<Transform>;
using DataBufferPtr = std::shared_ptr<DataBuffer>;

// Calibrated-profile parameters (CIE XYZ, white point Y = 1).
struct CalGrayParams {
    double whitePoint[3] = {0.9505, 1.0, 1.089};
    double blackPoint[3] = {0, 0, 0};
    double gamma = 1.0;
};
struct CalRGBParams {
    double whitePoint[3] = {0.9505, 1.0, 1.089};
    double blackPoint[3] = {0, 0, 0};
    double gamma[3] = {1.0, 1.0, 1.0};
    // Columns: XYZ of full red, full green, full blue (row-major X_r X_g X_b ...
    // as in a CalRGB dictionary's Matrix: Xa Ya Za Xb Yb Zb Xc Yc Zc).
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
struct LabParams {
    double whitePoint[3] = {0.9642, 1.0, 0.8249};
    double blackPoint[3] = {0, 0, 0};
    double range[4] = {-100, 100, -100, 100};
};

// An 8-bit image: rows of stride bytes, channels bytes per pixel
// (RGB: R, G, B; CMYK: C, M, Y, K with 0 = no ink; gray: 0 black, or for a
// separation plate 0 = no ink and 255 = full ink).
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int64_t stride = 0;
    std::vector<uint8_t> pixels;
    uint8_t* row(int32_t y) { return pixels.data() + y * stride; }
    const uint8_t* row(int32_t y) const { return pixels.data() + y * stride; }
};
using ImagePtr = std::shared_ptr<Image>;
using RGBImagePtr = ImagePtr;
using GrayImagePtr = ImagePtr;
using CMYKImagePtr = ImagePtr;
using Separations = std::map<ustring, GrayImagePtr>;

// Resolution in dots per inch, or a pixel budget in megapixels (a budget
// above 0 takes precedence).
struct RenderSize {
    int32_t resolution = 72;
    double megapixels = -1.0;
};

// The page's media box in points.
struct PageBoxRecord {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Watermark drawn on every page before rendering; nothing when the text is
// empty and the image path is not valid.
struct WatermarkSettings {
    ustring text;
    UFileSpecCore image;
    double opacity = 0.3;
    double fontSize = 48;
};

enum RenderMode : int32_t { RenderPlain = 0, RenderPlainFlag = 1, RenderSoftProof = 2 };

// The outcome of a render: drawn (separations may still be none at all: the
// page puts no ink anywhere), failed, with the reason, or cancelled because
// the calling thread was interrupted.
struct RenderStatus {
    enum Outcome : int32_t { Drawn = 0, Failed = 1, Cancelled = 2 };
    Outcome outcome = Drawn;
    // "renderer crashed (signal 11)", "renderer wrote no plates", ...;
    // empty when drawn.
    std::string reason;

    bool drawn() const { return outcome == Drawn; }
    static RenderStatus failed(std::string inReason) { return {Failed, std::move(inReason)}; }
};

class APDFLENGINE {
  public:
    // The calling thread's engine, made on the first call; null when the
    // engine could not start in this thread. Throws std::runtime_error
    // "missing Font folder", "missing CMap folder", "missing Unicode folder"
    // or "missing Resources folder".
    static APDFLENGINE* instance();

    virtual ~APDFLENGINE() = default;
    virtual ProfilePtr profileFromData(std::shared_ptr<uint8_t[]> inBytes, uint32_t inSize) = 0;
    virtual ProfilePtr calGrayProfile(const CalGrayParams* inParams, int32_t inFlag) = 0;
    virtual ProfilePtr calRGBProfile(const CalRGBParams* inParams, int32_t inFlag) = 0;
    virtual ProfilePtr labProfile(const LabParams* inParams, int32_t inFlag) = 0;
    virtual ProfilePtr builtinLabProfile() = 0;
    virtual ProfilePtr builtinXYZProfile() = 0;
    virtual DataBufferPtr newDataBuffer(uint64_t inSize) = 0;
    // Both profiles are released whatever the result; empty when the colour
    // engine refuses the pair.
    virtual TransformPtr newTransform(ProfilePtr inSource, ProfilePtr inDestination,
                                      int32_t inIntent, bool inBlackPointCompensation) = 0;

    // Draws one page (0-based) as 8-bit RGB. Throws std::runtime_error
    // "cannot open file"; a page that cannot be drawn gives no image.
    virtual void
    renderPageRGB(const UFileSpecCore& inFile, const ustring& inPassword, int32_t inPage,
                  const RenderSize& inSize, const UFileSpecCore& inRGBProfile,
                  const UFileSpecCore& inCMYKProfile, const UFileSpecCore& inGrayProfile,
                  const UFileSpecCore& inDisplayProfile, int32_t inMode, PageBoxRecord& outBox,
                  RGBImagePtr& outImage, const WatermarkSettings& inWatermark) = 0;
    // One 8-bit plate per colourant that puts ink on the page. Throws
    // std::runtime_error "cannot open file"; otherwise the status tells a
    // page without ink (drawn, no plates) from a render that failed.
    [[nodiscard]] virtual RenderStatus
    renderSeparations(const UFileSpecCore& inFile, const ustring& inPassword, int32_t inPage,
                      const RenderSize& inSize, const UFileSpecCore& inRGBProfile,
                      const UFileSpecCore& inCMYKProfile, const UFileSpecCore& inGrayProfile,
                      PageBoxRecord& outBox, Separations& outSeparations,
                      const WatermarkSettings& inWatermark) = 0;
    // Flattens the transparency of every page into outFile (a new file, saved
    // by full rewrite); false when the input does not open or the flattening
    // or the save failed; outFile is then not written. The resolutions are
    // pixels per inch: line art and text, then gradients and raster parts.
    virtual bool flattenTransparency(const UFileSpecCore& inFile, const ustring& inPassword,
                                     const UFileSpecCore& outFile,
                                     const UFileSpecCore& inRGBProfile,
                                     const UFileSpecCore& inCMYKProfile,
                                     const UFileSpecCore& inGrayProfile,
                                     int32_t inLineArtResolution, int32_t inGradientResolution) = 0;
};

} // namespace APDFLAPI
