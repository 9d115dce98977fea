/*
 * Decodes PNG and TIFF data held in memory into images with 8-bit samples. Both readers check the
 * layout, compare the promised image size with the bytes present, allocate through NewImage and
 * let the library write straight into the image's rows. The libraries fetch their input through
 * callbacks over a small struct that points to the caller's bytes. A libpng error jumps back into
 * ReadPNG, while libtiff reports errors by return values; either way the partial image is dropped
 * and a null pointer returned.
 */
#include "APDFLAPI/RasterReader.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>
#include <fstream>

namespace APDFLAPI {

namespace {

void SetError(std::string* outError, const char* inText) {
    if (outError)
        *outError = inText;
}

ImagePtr NewImage(uint32_t inWidth, uint32_t inHeight, int inChannels) {
    if (inWidth == 0 || inHeight == 0 || inWidth > 0x7FFFFFFF || inHeight > 0x7FFFFFFF)
        return {};
    // Rows are packed without padding, and the readers check the library's row size against that.
    // In 64 bits the product cannot wrap for sides below 2^31 and up to 4 channels. 6000 by 6000
    // pixels make 108,000,000 bytes with 3 channels and pass; with 4 they make 144,000,000 and are
    // refused.
    const uint64_t stride = uint64_t(inWidth) * uint64_t(inChannels);
    if (stride * inHeight > kMaxRasterBytes)
        return {};
    auto image = std::make_shared<Image>();
    image->width = int32_t(inWidth);
    image->height = int32_t(inHeight);
    image->channels = inChannels;
    image->stride = int64_t(stride);
    image->pixels.assign(std::size_t(stride * inHeight), 0);
    return image;
}

// ---- PNG ----------------------------------------------------------------------

struct PngSource {
    std::string_view bytes;
    std::size_t at = 0;
};

void PngRead(png_structp inPng, png_bytep outData, png_size_t inLength) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(inPng));
    // Compares with what is left, as a sum of position and length could wrap. png_error does not
    // return, so the copy runs only when enough bytes remain.
    if (inLength > source->bytes.size() - source->at)
        png_error(inPng, "truncated PNG data");
    std::memcpy(outData, source->bytes.data() + source->at, inLength);
    source->at += inLength;
}

void PngWarning(png_structp, png_const_charp) {}

// Errors end the read through the jump set in ReadPNG, without a word on
// standard error.
[[noreturn]] void PngError(png_structp inPng, png_const_charp) {
    png_longjmp(inPng, 1);
}

} // namespace

ImagePtr ReadPNG(std::string_view inBytes, std::string* outError, bool inAsRGBA) {
    if (inBytes.size() < 8 ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(inBytes.data()), 0, 8)) {
        SetError(outError, "not a PNG file");
        return {};
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    PngSource source{inBytes, 0};
    // Kept outside the jump's scope: a longjmp must not skip a destructor.
    ImagePtr image;
    std::vector<png_bytep> rows;
    // Gives 0 at first and 1 when PngError jumps here, so it must come before the libpng calls
    // that read data. The exits further down free the structs themselves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetError(outError, "damaged PNG data");
        return {};
    }
    png_set_read_fn(png, &source, PngRead);
    // Lifts libpng's own limit of a million pixels a side, which leaves the decision on size to
    // NewImage.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Only the pixels count: ancillary chunks (compressed profiles and texts
    // that inflate to megabytes each) are skipped unread.
    static const png_byte kSkipped[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT\0eXIf\0";
    // Each name takes five bytes, four letters and a zero, and 6 is the number of names. The next
    // call, with a count of 0, sets the same handling for chunks libpng does not know.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    // The conversions must be requested between png_read_info and png_read_update_info, which
    // works out the resulting row layout.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (inAsRGBA) {
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (!(colourType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        // Opaque alpha is added only where neither an alpha channel nor a transparent colour
        // supplies one; a plain gray image thus goes from 1 channel to 3 and then to 4.
        if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else if (colourType & PNG_COLOR_MASK_ALPHA) {
        png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // If a row were longer than width times channels, libpng would write beyond the image's row.
    if ((inAsRGBA ? channels != 4 : channels != 1 && channels != 3) ||
        png_get_rowbytes(png, info) != png_size_t(width) * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetError(outError, "unsupported PNG layout");
        return {};
    }
    // A file of 1000 bytes may promise at most 1,165,536 bytes: 1000 by 1000 pixels pass in gray
    // but not in RGB. The constant leaves room for very small files.
    if (uint64_t(width) * height * channels > uint64_t(inBytes.size()) * kDeflateRatio + 65536) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetError(outError, "PNG data shorter than the image");
        return {};
    }
    image = NewImage(width, height, channels);
    if (!image) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetError(outError, "PNG image too large");
        return {};
    }
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image->row(int32_t(y));
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// ---- TIFF ---------------------------------------------------------------------

namespace {

struct TiffSource {
    std::string_view bytes;
    uint64_t at = 0;
};

tmsize_t TiffRead(thandle_t inHandle, void* outData, tmsize_t inSize) {
    auto* source = static_cast<TiffSource*>(inHandle);
    // TiffSeek can set a position beyond the end, and this test keeps the subtraction below from
    // wrapping. With 10 bytes left, a request for 20 returns 10.
    if (inSize <= 0 || source->at >= source->bytes.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(inSize), source->bytes.size() - source->at);
    std::memcpy(outData, source->bytes.data() + source->at, std::size_t(n));
    source->at += n;
    return tmsize_t(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t TiffSeek(thandle_t inHandle, toff_t inOffset, int inWhence) {
    auto* source = static_cast<TiffSource*>(inHandle);
    uint64_t base = 0;
    if (inWhence == SEEK_CUR)
        base = source->at;
    else if (inWhence == SEEK_END)
        base = source->bytes.size();
    // A negative offset arrives as a huge unsigned number, and the sum wraps to the right place:
    // from 10, a step of -4 gives 6.
    source->at = base + inOffset;
    return source->at;
}
int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t inHandle) {
    return static_cast<TiffSource*>(inHandle)->bytes.size();
}
// Returning 0 means that nothing is mapped, so libtiff gets its data through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

void SilentHandler(const char*, const char*, va_list) {}

} // namespace

ImagePtr ReadTIFF(std::string_view inBytes, std::string* outError) {
    // libtiff's warnings and errors go to standard error by default; the
    // caller reports the failure itself.
    static const bool sQuiet = [] {
        // Done once per process; the handlers are global, so libtiff turns silent for its other
        // users in the process too.
        TIFFSetWarningHandler(SilentHandler);
        TIFFSetErrorHandler(SilentHandler);
        return true;
    }();
    (void)sQuiet;
    TiffSource source{inBytes, 0};
    TIFF* tiff = TIFFClientOpen("render", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                TiffSize, TiffMap, TiffUnmap);
    if (!tiff) {
        SetError(outError, "not a TIFF file");
        return {};
    }
    // Closes the handle on each return below, and does so before source, which the handle reads
    // through, goes away.
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tiff};
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Missing tags give the TIFF defaults of 1 bit and 1 sample, so a file that states no bit
    // depth is refused below.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bits != 8 || (samples != 1 && samples != 3 && samples != 4) ||
        planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff)) {
        SetError(outError, "unsupported TIFF layout");
        return {};
    }
    // TIFFReadScanline writes this many bytes per call, so the size must match a row of the image
    // exactly.
    if (TIFFScanlineSize64(tiff) != uint64_t(width) * samples) {
        SetError(outError, "unsupported TIFF layout");
        return {};
    }
    // An image larger than the data present can hold is refused before
    // allocating.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Uncompressed samples must be present byte for byte, whereas a compressed file of 1000 bytes
    // may promise up to 4,096,000.
    const uint64_t ratio = compression == COMPRESSION_NONE ? 1 : kAnyCodecRatio;
    if (uint64_t(width) * height * samples > uint64_t(inBytes.size()) * ratio) {
        SetError(outError, "TIFF data shorter than the image");
        return {};
    }
    ImagePtr image = NewImage(width, height, samples);
    if (!image) {
        SetError(outError, "TIFF image too large");
        return {};
    }
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, image->row(int32_t(y)), y, 0) < 0) {
            SetError(outError, "damaged TIFF data");
            return {};
        }
    }
    // Stored 0 becomes 255 and 200 becomes 55; images with more samples stay as read.
    if (samples == 1 && photometric == PHOTOMETRIC_MINISWHITE)
        for (uint8_t& v : image->pixels)
            v = uint8_t(255 - v);
    return image;
}

bool ReadWholeFile(const UFileSpecCore& inFile, std::string& outBytes) {
    outBytes.clear();
    std::ifstream in;
    inFile.open_ifstream(in, std::ios::binary);
    if (!in)
        return false;
    const uint64_t size = inFile.size();
    if (size > kMaxRasterBytes)
        return false;
    outBytes.resize(std::size_t(size));
    in.read(outBytes.data(), std::streamsize(size));
    // If the file became shorter after its size was taken, the string is cut to the bytes really
    // read.
    outBytes.resize(std::size_t(in.gcount()));
    return true;
}

} // namespace APDFLAPI
