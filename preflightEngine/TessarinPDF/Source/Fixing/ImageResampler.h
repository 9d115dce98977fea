// Resampling one image XObject to a given pixel size, written back at 8 bits
// per component as JPEG or Flate data.
//
// Gray, RGB and CMYK images (device, calibrated, ICCBased, or Indexed over
// one of these) of any depth and decodable filter chain are resampled; an
// Indexed image comes back in its base space. Lab, Separation and DeviceN
// images are refused without a log line.
//
// The new samples, the encoding and the colour space are prepared aside and
// the image changes only once all of them are ready: a refusal or an
// exception leaves the image as it was. Refused with a log line: data
// shorter than the image, a colour-key Mask array (its values belong to the
// old depth and space), an SMask with Matte (which must keep the image's
// size), JPEG 2000 data carrying its own soft mask, and pixel buffers above
// kMaxResampleBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class LPdfImage;

// The most bytes either 8-bit pixel buffer (source or result) may take.
inline constexpr int64_t kMaxResampleBytes = int64_t(1) << 30;

// True when the image was replaced by one of inWidth x inHeight pixels
// (each truncated to an integer). JPEG encoding is used when inJPEG is set
// or the old data was lossy (DCT or JPEG 2000), Flate otherwise.
bool ResizeImage(LPdfImage& ioImage, double inWidth, double inHeight, bool inJPEG);

// What the resizes of one run share: the two pixel buffers, kept from one
// image to the next so that every large image does not map fresh memory
// again (page faults cost more than the copying), and where the time went
// (for benchmarks): reading the samples (decoding the stream, Decode array,
// expansion to 8 bits) and resampling. The encoding happens when the
// document is saved. The buffers go with the session.
class ResampleSession {
  public:
    double decodeSeconds = 0;
    double resampleSeconds = 0;
    // Images resized, and those refused by reason (a short name without
    // the figures of the image).
    int64_t resized = 0;
    std::map<std::string, int64_t> refused;

    // At least inBytes bytes, contents undefined.
    uint8_t* SourceBuffer(size_t inBytes) { return Grow(mSource, mSourceSize, inBytes); }
    uint8_t* ResultBuffer(size_t inBytes) { return Grow(mResult, mResultSize, inBytes); }
    // Gives the buffers back.
    void Release();

  private:
    static uint8_t* Grow(std::unique_ptr<uint8_t[]>& ioBuffer, size_t& ioSize, size_t inBytes);

    std::unique_ptr<uint8_t[]> mSource, mResult;
    size_t mSourceSize = 0, mResultSize = 0;
};

// The same within a session.
bool ResizeImage(LPdfImage& ioImage, double inWidth, double inHeight, bool inJPEG,
                 ResampleSession& ioSession);
