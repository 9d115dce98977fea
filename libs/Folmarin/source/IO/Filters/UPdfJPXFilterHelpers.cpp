/*
 * Decodes JPEG 2000 bytes into interleaved samples and encodes such samples back, with OpenJPEG
 * reading and writing through callbacks on memory. Decode first probes the announced sizes, then
 * lets OpenJPEG read the header, checks the real sizes again, decodes and finally interleaves the
 * component planes. Encode takes the opposite path: it checks the sizes, splits the samples into
 * planes and collects the file in the caller's vector. Both directions measure images with
 * SampleBytes, which compares against one process-wide limit. Each OpenJPEG object sits in a
 * unique_ptr, so an early return releases what was created up to then.
 */
#include "IO/Filters/UPdfJPXFilterHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include <openjpeg.h>

namespace UPdfJPXFilterHelpers {

namespace {

// Atomic because the limit is shared by all threads; a change affects size checks made afterwards,
// not a decode that is already past them.
std::atomic<int64_t> gMaxImageBytes{kDefaultMaxImageBytes};

constexpr OPJ_SIZE_T kStreamChunk = 64 * 1024;
// OpenJPEG's read callback signals the end of the data with -1 in its unsigned size type, not with
// 0.
constexpr OPJ_SIZE_T kStreamEnd = OPJ_SIZE_T(-1);

struct CodecDeleter {
    void operator()(opj_codec_t* inCodec) const { opj_destroy_codec(inCodec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* inStream) const { opj_stream_destroy(inStream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* inImage) const { opj_image_destroy(inImage); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Runs right after a codec is created and before its setup, so that messages raised during setup
// already reach the caller. A null callback is not installed, which leaves OpenJPEG's own default
// for that level. All three share one client pointer.
void InstallHandlers(opj_codec_t* inCodec, const SHandlers& inHandlers) {
    if (inHandlers.mError != nullptr)
        opj_set_error_handler(inCodec, inHandlers.mError, inHandlers.mClient);
    if (inHandlers.mWarning != nullptr)
        opj_set_warning_handler(inCodec, inHandlers.mWarning, inHandlers.mClient);
    if (inHandlers.mInfo != nullptr)
        opj_set_info_handler(inCodec, inHandlers.mInfo, inHandlers.mClient);
}

// --- Coded data in memory -------------------------------------------------------

struct MemoryReader {
    // Borrowed from the caller of Decode, not copied. The callbacks keep mPos between 0 and mSize,
    // which lets them compute mSize - mPos without wrapping.
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Hands out what is left, up to the requested count. With 100000 bytes and requests of 65536, the
// calls answer 65536, then 34464, then kStreamEnd.
OPJ_SIZE_T ReadMemory(void* outBuffer, OPJ_SIZE_T inCount, void* inUser) {
    auto* reader = static_cast<MemoryReader*>(inUser);
    if (reader->mPos >= reader->mSize)
        return kStreamEnd;
    const size_t count = std::min<size_t>(inCount, reader->mSize - reader->mPos);
    std::memcpy(outBuffer, reader->mData + reader->mPos, count);
    reader->mPos += count;
    return count;
}

// Moves within the data and answers the distance really moved, which is shorter than requested at
// either edge: at position 10, a skip of -25 moves to 0 and answers -10.
OPJ_OFF_T SkipMemory(OPJ_OFF_T inCount, void* inUser) {
    auto* reader = static_cast<MemoryReader*>(inUser);
    if (inCount < 0) {
        const size_t back = std::min<size_t>(size_t(-inCount), reader->mPos);
        reader->mPos -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t count = std::min<size_t>(size_t(inCount), reader->mSize - reader->mPos);
    reader->mPos += count;
    return OPJ_OFF_T(count);
}

OPJ_BOOL SeekMemory(OPJ_OFF_T inPos, void* inUser) {
    auto* reader = static_cast<MemoryReader*>(inUser);
    // A position equal to mSize is accepted; it is the end of the data, and the next read there
    // answers kStreamEnd.
    if (inPos < 0 || uint64_t(inPos) > reader->mSize)
        return OPJ_FALSE;
    reader->mPos = size_t(inPos);
    return OPJ_TRUE;
}

struct MemoryWriter {
    // The caller's output vector. mPos may lie before its end, because the JP2 writer seeks back
    // to fill in box lengths once they are known.
    std::vector<uint8_t>* mData;
    size_t mPos = 0;
};

OPJ_SIZE_T WriteMemory(void* inBuffer, OPJ_SIZE_T inCount, void* inUser) {
    auto* writer = static_cast<MemoryWriter*>(inUser);
    // Grows the vector only when the write passes its end. Writing 4 bytes at position 10 of 100
    // overwrites them in place and keeps the size at 100.
    if (writer->mPos + inCount > writer->mData->size())
        writer->mData->resize(writer->mPos + inCount);
    std::memcpy(writer->mData->data() + writer->mPos, inBuffer, inCount);
    writer->mPos += inCount;
    return inCount;
}

OPJ_OFF_T SkipWriter(OPJ_OFF_T inCount, void* inUser) {
    auto* writer = static_cast<MemoryWriter*>(inUser);
    // Going back beyond the start is refused as a whole, unlike in SkipMemory, which stops at the
    // edge.
    if (inCount < 0 && size_t(-inCount) > writer->mPos)
        return -1;
    writer->mPos = size_t(OPJ_OFF_T(writer->mPos) + inCount);
    // Skipping past the end fills the gap with zero bytes, so mPos stays within the vector and the
    // next write has a valid target.
    if (writer->mPos > writer->mData->size())
        writer->mData->resize(writer->mPos);
    return inCount;
}

OPJ_BOOL SeekWriter(OPJ_OFF_T inPos, void* inUser) {
    auto* writer = static_cast<MemoryWriter*>(inUser);
    if (inPos < 0)
        return OPJ_FALSE;
    writer->mPos = size_t(inPos);
    if (writer->mPos > writer->mData->size())
        writer->mData->resize(writer->mPos);
    return OPJ_TRUE;
}

int32_t FamilyOf(const opj_image_t& inImage) {
    switch (inImage.color_space) {
    case OPJ_CLRSPC_SRGB:
        return kFamilyDeviceRGB;
    case OPJ_CLRSPC_GRAY:
        return kFamilyDeviceGray;
    case OPJ_CLRSPC_CMYK:
        return kFamilyDeviceCMYK;
    // The samples are handed over without conversion to RGB, so calling them DeviceRGB would give
    // wrong colours; 0 leaves the decision to the caller.
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
        return 0;
    default: // unknown or unspecified: by the number of components
        return inImage.numcomps == 1   ? kFamilyDeviceGray
               : inImage.numcomps == 3 ? kFamilyDeviceRGB
                                       : kFamilyDeviceCMYK;
    }
}

// Interleaves the components into outImage.mSamples, each over the whole
// image area; subsampled components are repeated over the pixels they cover.
bool Interleave(const opj_image_t& inImage, SDecodedImage& outImage) {
    // Reads the layout from outImage, so Decode must fill in the size, component count and bit
    // depth before the call.
    const int64_t width = outImage.mWidth;
    const int64_t height = outImage.mHeight;
    const int64_t count = outImage.mComponents;
    const int bytes = outImage.mBitsPerComponent / 8;
    // The product cannot overflow: Decode has passed the same four factors through SampleBytes.
    outImage.mSamples.assign(size_t(width * height * count * bytes), 0);
    uint8_t* out = outImage.mSamples.data();
    // Source column for each output pixel, worked out once per component and reused for all its
    // rows, which saves a division per sample.
    std::vector<uint32_t> columns(static_cast<size_t>(width));
    for (int64_t c = 0; c < count; ++c) {
        const opj_image_comp_t& comp = inImage.comps[c];
        // Zero steps would divide by zero below, and an empty component would give the clamps an
        // upper bound of -1.
        if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0)
            return false;
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. A precision of 8
        // gives the mask 0xFF.
        const uint32_t mask = comp.prec >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << comp.prec) - 1;
        for (int64_t x = 0; x < width; ++x) {
            // Maps the pixel from the image grid to the component's grid. With image x0 = 3, dx =
            // 2 and comp.x0 = 2, pixels 0 to 3 give -1, 0, 0, 1; the clamp turns the -1 into 0. It
            // also repeats the last column when the component is narrower than the image.
            const int64_t column = (int64_t(inImage.x0) + x) / comp.dx - int64_t(comp.x0);
            columns[size_t(x)] = uint32_t(std::clamp<int64_t>(column, 0, int64_t(comp.w) - 1));
        }
        for (int64_t y = 0; y < height; ++y) {
            const int64_t row = std::clamp<int64_t>(
                (int64_t(inImage.y0) + y) / comp.dy - int64_t(comp.y0), 0, int64_t(comp.h) - 1);
            const OPJ_INT32* source = comp.data + size_t(row) * comp.w;
            // First sample of component c in row y. For width 10, three 8-bit components, y = 2
            // and c = 1 this is byte 61; step then jumps over the other components.
            uint8_t* target = out + size_t((y * width * count + c) * bytes);
            const size_t step = size_t(count * bytes);
            if (bytes == 1) {
                for (int64_t x = 0; x < width; ++x, target += step)
                    *target = uint8_t(uint32_t(source[columns[size_t(x)]]) & mask);
            } else {
                for (int64_t x = 0; x < width; ++x, target += step) {
                    const uint32_t value = uint32_t(source[columns[size_t(x)]]) & mask;
                    // Written byte by byte, low byte first, so the result does not depend on the
                    // host's byte order.
                    target[0] = uint8_t(value);
                    target[1] = uint8_t(value >> 8);
                }
            }
        }
    }
    return true;
}

} // namespace

void SetMaxImageBytes(int64_t inBytes) {
    // A negative limit becomes 0, and with 0 SampleBytes refuses every image.
    gMaxImageBytes = std::max<int64_t>(inBytes, 0);
}
int64_t GetMaxImageBytes() {
    return gMaxImageBytes;
}

int64_t SampleBytes(int64_t inWidth, int64_t inHeight, int64_t inComponents,
                    int32_t inBitsPerComponent) {
    if (inWidth <= 0 || inHeight <= 0 || inComponents <= 0 || inBitsPerComponent <= 0)
        return -1;
    // Read once, so that the whole calculation uses one limit even if another thread changes it
    // meanwhile.
    const int64_t limit = gMaxImageBytes;
    // Rounds up to whole bytes: 12 bits take 2.
    const int64_t bytes = (inBitsPerComponent + 7) / 8;
    int64_t total = inWidth;
    for (int64_t factor : {inHeight, inComponents, bytes}) {
        // Dividing the limit instead of multiplying first keeps total from overflowing. With the
        // default limit, 20000 x 20000 gives 400000000, which exceeds 1073741824 / 3 = 357913941,
        // so three components are refused.
        if (total > limit / factor)
            return -1;
        total *= factor;
    }
    return total <= limit ? total : -1;
}

EFormat DetectFormat(const uint8_t* inData, size_t inSize) {
    static const uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51}; // SOC, SIZ
    // Data shorter than four bytes is not compared. Whatever lacks the codestream start counts as
    // JP2, and rejecting it is left to the decoder.
    if (inSize >= 4 && std::memcmp(inData, kCodestreamStart, 4) == 0)
        return EFormat::kCodestream;
    return EFormat::kJP2;
}

namespace {

uint32_t Be32(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 |
           inBytes[3];
}

// The codestream inside a JP2 file: the payload of the top-level jp2c box.
bool FindCodestream(const uint8_t* inData, size_t inSize, size_t& outStart) {
    // Always the start of a box and at most inSize, since a box reaching beyond the data ends the
    // search; the subtractions below therefore cannot wrap.
    size_t pos = 0;
    while (inSize - pos >= 8) {
        uint64_t length = Be32(inData + pos);
        const uint32_t type = Be32(inData + pos + 4);
        size_t header = 8;
        // A length of 1 means that the real length follows as 64 bits, which makes the header 16
        // bytes; a length of 0 means that the box runs to the end of the data.
        if (length == 1) {
            if (inSize - pos < 16)
                return false;
            length = uint64_t(Be32(inData + pos + 8)) << 32 | Be32(inData + pos + 12);
            header = 16;
        } else if (length == 0) {
            length = inSize - pos;
        }
        // Tested before the length check, so a cut-off codestream can still be probed for its
        // size.
        if (type == 0x6A703263) { // 'jp2c'
            outStart = pos + header;
            return true;
        }
        // A length below the header size would stall or misalign the walk; requiring at least the
        // header moves pos forward on every pass.
        if (length < header || length > inSize - pos)
            return false;
        pos += size_t(length);
    }
    return false;
}

} // namespace

bool ProbeCodestreamSize(const uint8_t* inData, size_t inSize, SCodestreamSize& outSize) {
    // Cleared first, so a false answer leaves all sizes at zero.
    outSize = SCodestreamSize{};
    size_t start = 0;
    if (DetectFormat(inData, inSize) != EFormat::kCodestream &&
        !FindCodestream(inData, inSize, start))
        return false;
    // SOC, then SIZ: marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz,
    // XTOsiz, YTOsiz, Csiz.
    if (inSize - start < 2 + 40 || inData[start] != 0xFF || inData[start + 1] != 0x4F ||
        inData[start + 2] != 0xFF || inData[start + 3] != 0x51)
        return false;
    // SOC, the SIZ marker, Lsiz and Rsiz take two bytes each, so this points at Xsiz. The last
    // byte read, siz[33], is the last of the 42 bytes checked above.
    const uint8_t* siz = inData + start + 8;
    // Held in 64 bits so that the differences and roundings below cannot wrap as 32-bit values
    // would.
    const int64_t width = Be32(siz), height = Be32(siz + 4);
    const int64_t left = Be32(siz + 8), top = Be32(siz + 12);
    const int64_t tileWidth = Be32(siz + 16), tileHeight = Be32(siz + 20);
    const int64_t tileLeft = Be32(siz + 24), tileTop = Be32(siz + 28);
    const int64_t components = int64_t(siz[32]) << 8 | siz[33];
    // Rejects empty images and also the zero tile sizes that would divide by zero below.
    if (width <= left || height <= top || tileWidth == 0 || tileHeight == 0 || width <= tileLeft ||
        height <= tileTop)
        return false;
    outSize.mWidth = width - left;
    outSize.mHeight = height - top;
    outSize.mComponents = components;
    // Each count is below 2^32, their product need not fit 64 bits: one that
    // does not is more tiles than any bound allows.
    const int64_t across = (width - tileLeft + tileWidth - 1) / tileWidth;
    // Rounds up, since a partly covered tile counts too: height 1000 with tiles of 256 from 0
    // gives 1255 / 256 = 4.
    const int64_t down = (height - tileTop + tileHeight - 1) / tileHeight;
    if (__builtin_mul_overflow(across, down, &outSize.mTiles))
        outSize.mTiles = std::numeric_limits<int64_t>::max();
    return true;
}

EDecodeResult Decode(const uint8_t* inData, size_t inSize, const SHandlers& inHandlers,
                     SDecodedImage& outImage, std::string& outError) {
    outImage = SDecodedImage{};
    outError.clear();
    // Refuse what would not fit before OpenJPEG allocates for it.
    SCodestreamSize announced;
    // A failed probe is not an error here: OpenJPEG gets the data anyway, and the checks after its
    // header reading still apply.
    if (ProbeCodestreamSize(inData, inSize, announced)) {
        if (announced.mComponents > kMaxComponents) {
            outError = "LPdfJPXFilter: too many components";
            return EDecodeResult::kTooLarge;
        }
        // The probe does not read the precision, so 8 bits serve as the lower bound; the exact
        // test follows once the header is read. Zero components are left out because SampleBytes
        // would report them as too large.
        if (announced.mComponents > 0 &&
            (SampleBytes(announced.mWidth, announced.mHeight, announced.mComponents, 8) < 0)) {
            outError = "LPdfJPXFilter: image too large";
            return EDecodeResult::kTooLarge;
        }
        // Divides rather than multiplies because mTiles may be the largest 64-bit value. Three
        // components allow 1048576 / 3 = 349525 tiles.
        if (announced.mTiles > kMaxTileComponents / std::max<int64_t>(announced.mComponents, 1)) {
            outError = "LPdfJPXFilter: too many tiles";
            return EDecodeResult::kTooLarge;
        }
    }
    const bool codestream = DetectFormat(inData, inSize) == EFormat::kCodestream;
    CodecPtr codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        return EDecodeResult::kCodecFailed;
    InstallHandlers(codec.get(), inHandlers);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return EDecodeResult::kCodecFailed;

    // Declared before the stream, so it is destroyed after it; the stream keeps a pointer to it.
    MemoryReader reader{inData, inSize};
    StreamPtr stream(opj_stream_create(kStreamChunk, OPJ_TRUE));
    if (!stream)
        return EDecodeResult::kCodecFailed;
    opj_stream_set_read_function(stream.get(), &ReadMemory);
    opj_stream_set_skip_function(stream.get(), &SkipMemory);
    opj_stream_set_seek_function(stream.get(), &SeekMemory);
    // No free function is given, since the reader lives on the stack.
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(inSize));

    opj_image_t* rawImage = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &rawImage);
    // Takes ownership before the result is tested, so an image left by a failed header read is
    // released too.
    ImagePtr image(rawImage);
    if (!header || !image)
        return EDecodeResult::kCodecFailed;
    if (image->numcomps == 0 || image->comps == nullptr)
        return EDecodeResult::kNoComponents;

    // The same bounds on what OpenJPEG read, before the data is decoded.
    if (int64_t(image->numcomps) > kMaxComponents) {
        outError = "LPdfJPXFilter: too many components";
        return EDecodeResult::kTooLarge;
    }
    const int64_t width = int64_t(image->x1) - int64_t(image->x0);
    const int64_t height = int64_t(image->y1) - int64_t(image->y0);
    // The first component alone decides the sample size of the whole output.
    const int32_t precision = int32_t(image->comps[0].prec);
    if (precision != 8 && precision != 16)
        return EDecodeResult::kBadPrecision;
    if (SampleBytes(width, height, image->numcomps, precision) < 0) {
        outError = "LPdfJPXFilter: image too large";
        return EDecodeResult::kTooLarge;
    }

    if (!opj_decode(codec.get(), stream.get(), image.get()))
        return EDecodeResult::kCodecFailed;
    // The image is complete; a failure to find the end of the codestream
    // after it is logged through the handlers and does not discard it.
    opj_end_decompress(codec.get(), stream.get());

    outImage.mWidth = width;
    outImage.mHeight = height;
    outImage.mComponents = image->numcomps;
    outImage.mBitsPerComponent = precision;
    outImage.mColorFamily = FamilyOf(*image);
    if (!Interleave(*image, outImage)) {
        // Only the samples are dropped; the size fields set above keep their values, so callers
        // must go by the result.
        outImage.mSamples.clear();
        outError = "LPdfJPXFilter: damaged component data";
        return EDecodeResult::kCodecFailed;
    }
    return EDecodeResult::kOk;
}

bool Encode(const uint8_t* inSamples, size_t inSize, int64_t inWidth, int64_t inHeight,
            int64_t inComponents, int32_t inBitsPerComponent, int32_t inColorFamily,
            const SHandlers& inHandlers, std::vector<uint8_t>& outCoded) {
    outCoded.clear();
    // Must come before any other arithmetic: a valid answer proves all factors positive and their
    // product within the limit, so width x height below cannot overflow. Extra input bytes are
    // ignored.
    const int64_t needed = SampleBytes(inWidth, inHeight, inComponents, inBitsPerComponent);
    if (needed < 0 || int64_t(inSize) < needed || inComponents > kMaxComponents ||
        (inBitsPerComponent != 8 && inBitsPerComponent != 16) ||
        inWidth > std::numeric_limits<int32_t>::max() ||
        inHeight > std::numeric_limits<int32_t>::max())
        return false;

    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED;
    switch (inColorFamily) {
    case kFamilyDeviceGray:
    case kFamilyCalGray:
        space = OPJ_CLRSPC_GRAY;
        break;
    case kFamilyDeviceRGB:
    case kFamilyCalRGB:
    case kFamilyLab:
        space = OPJ_CLRSPC_SRGB;
        break;
    case kFamilyDeviceCMYK:
        space = inComponents == 4 ? OPJ_CLRSPC_CMYK : OPJ_CLRSPC_UNSPECIFIED;
        break;
    default:
        break;
    }

    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(inComponents));
    for (opj_image_cmptparm_t& p : parameters) {
        // Clears the fields not set below, among them the component's offsets.
        std::memset(&p, 0, sizeof p);
        p.dx = 1;
        p.dy = 1;
        p.w = OPJ_UINT32(inWidth);
        p.h = OPJ_UINT32(inHeight);
        p.prec = OPJ_UINT32(inBitsPerComponent);
        p.sgnd = 0;
    }
    ImagePtr image(opj_image_create(OPJ_UINT32(inComponents), parameters.data(), space));
    if (!image)
        return false;
    // opj_image_create sets up the components but not the image area, which the encoder takes from
    // these four fields.
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = OPJ_UINT32(inWidth);
    image->y1 = OPJ_UINT32(inHeight);

    const size_t pixels = size_t(inWidth * inHeight);
    // Bytes from one pixel to the next, 6 for three 16-bit components.
    const size_t step = size_t(inComponents) * (inBitsPerComponent / 8);
    for (int64_t c = 0; c < inComponents; ++c) {
        OPJ_INT32* target = image->comps[c].data;
        if (target == nullptr)
            return false;
        if (inBitsPerComponent == 8) {
            const uint8_t* source = inSamples + c;
            for (size_t i = 0; i < pixels; ++i, source += step)
                target[i] = *source;
        } else {
            const uint8_t* source = inSamples + c * 2;
            // Low byte first, matching what Interleave writes, so decoded samples can be encoded
            // again unchanged.
            for (size_t i = 0; i < pixels; ++i, source += step)
                target[i] = OPJ_INT32(source[0] | (source[1] << 8));
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1; // one lossless layer
    // A rate of 0 tells OpenJPEG not to discard any data; together with the default reversible
    // wavelet this keeps the samples exact.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // The colour transform works on the first three components and needs them equal in size, which
    // holds because all get the same dimensions and steps.
    settings.tcp_mct = inComponents >= 3 ? 1 : 0;
    // Every resolution level must keep at least one pixel.
    const int64_t smaller = std::min(inWidth, inHeight);
    // For a smaller side of 10 and OpenJPEG's default of 6 levels, 32 and 16 are too large and 8
    // fits, which leaves 4 levels.
    while (settings.numresolution > 1 && (int64_t(1) << (settings.numresolution - 1)) > smaller)
        --settings.numresolution;

    CodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec)
        return false;
    InstallHandlers(codec.get(), inHandlers);
    if (!opj_setup_encoder(codec.get(), &settings, image.get()))
        return false;
    MemoryWriter writer{&outCoded};
    StreamPtr stream(opj_stream_create(kStreamChunk, OPJ_FALSE));
    if (!stream)
        return false;
    opj_stream_set_write_function(stream.get(), &WriteMemory);
    opj_stream_set_skip_function(stream.get(), &SkipWriter);
    opj_stream_set_seek_function(stream.get(), &SeekWriter);
    opj_stream_set_user_data(stream.get(), &writer, nullptr);
    // The three steps depend on this order, and the first failure skips the rest.
    const bool ok = opj_start_compress(codec.get(), image.get(), stream.get()) &&
                    opj_encode(codec.get(), stream.get()) &&
                    opj_end_compress(codec.get(), stream.get());
    stream.reset(); // flushes what the stream still buffers
    if (!ok) {
        // Drops the partial file, so a false answer comes with an empty vector.
        outCoded.clear();
        return false;
    }
    return true;
}

} // namespace UPdfJPXFilterHelpers
