// JPEG 2000 through OpenJPEG (2.x API), over memory: decoding a whole JP2
// file or raw codestream into interleaved samples, and encoding interleaved
// samples into a JP2 file. Independent of the filter chain; LPdfJPXFilter
// collects the coded data and the samples and calls these.
//
// Bounds: the codestream's image and tile sizes are read before OpenJPEG sees
// the data (OpenJPEG sets up every tile's parameters for every component while
// it reads the header): an image is refused when its samples would exceed
// MaxImageBytes, or its tiles times components exceed kMaxTileComponents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace UPdfJPXFilterHelpers {

inline constexpr int64_t kDefaultMaxImageBytes = int64_t(1) << 30;
inline constexpr int64_t kMaxComponents = 16384; // the codestream's own limit
inline constexpr int64_t kMaxTileComponents = int64_t(1) << 20;

// Colour families of the PDF library.
inline constexpr int32_t kFamilyDeviceGray = 5;
inline constexpr int32_t kFamilyCalGray = 6;
inline constexpr int32_t kFamilyDeviceRGB = 9;
inline constexpr int32_t kFamilyCalRGB = 10;
inline constexpr int32_t kFamilyDeviceCMYK = 17;
inline constexpr int32_t kFamilyLab = 34;

// Process-wide bound of decoded and encoded sample bytes (fuzz targets lower it).
void SetMaxImageBytes(int64_t inBytes);
int64_t GetMaxImageBytes();

// OpenJPEG's message callbacks and their client data.
struct SHandlers {
    void (*mError)(const char* inMessage, void* inClient) = nullptr;
    void (*mWarning)(const char* inMessage, void* inClient) = nullptr;
    void (*mInfo)(const char* inMessage, void* inClient) = nullptr;
    void* mClient = nullptr;
};

// The stream layout of coded data.
enum class EFormat { kJP2, kCodestream };
EFormat DetectFormat(const uint8_t* inData, size_t inSize);

struct SDecodedImage {
    std::vector<uint8_t> mSamples; // interleaved; 16-bit samples little-endian
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    int64_t mComponents = 0;
    int32_t mBitsPerComponent = 0; // precision of the first component
    // Colour family derived from the image; 0 for a YCC (or other) space
    // that the PDF library cannot name.
    int32_t mColorFamily = 0;
};

// Outcome of Decode; on failure outError holds the message to raise (empty
// when OpenJPEG's collected error text is the message).
enum class EDecodeResult { kOk, kCodecFailed, kNoComponents, kBadPrecision, kTooLarge };

EDecodeResult Decode(const uint8_t* inData, size_t inSize, const SHandlers& inHandlers,
                     SDecodedImage& outImage, std::string& outError);

// Encodes width x height x components interleaved samples of 8 or 16 bits
// (16-bit little-endian) as a JP2 file, losslessly. The colour family picks
// the JP2 colour space: grey for 5 and 6, sRGB for 9, 10 and 34, CMYK for 17
// with four components, unspecified otherwise.
bool Encode(const uint8_t* inSamples, size_t inSize, int64_t inWidth, int64_t inHeight,
            int64_t inComponents, int32_t inBitsPerComponent, int32_t inColorFamily,
            const SHandlers& inHandlers, std::vector<uint8_t>& outCoded);

// The image size announced by the codestream's SIZ segment (inside the
// jp2c box of a JP2 file). False when it cannot be found; OpenJPEG then
// reports the damage. A tile count beyond 64 bits is given as the largest
// one.
struct SCodestreamSize {
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    int64_t mComponents = 0;
    int64_t mTiles = 0;
};
bool ProbeCodestreamSize(const uint8_t* inData, size_t inSize, SCodestreamSize& outSize);

// Bytes of width x height x components samples, or -1 when that overflows or
// exceeds MaxImageBytes.
int64_t SampleBytes(int64_t inWidth, int64_t inHeight, int64_t inComponents,
                    int32_t inBitsPerComponent);

} // namespace UPdfJPXFilterHelpers
