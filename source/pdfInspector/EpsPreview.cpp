/*
 * Reads the TIFF preview out of a DOS EPS stream and returns it as an RGB image. readEpsPreview
 * checks the header, takes the offset and length of the TIFF part from it and puts them in a
 * Section, which libtiff then reads through the callbacks here. Section.position is the state
 * those callbacks share: readSection advances it and seekSection sets it. Each failure that
 * readEpsPreview detects is thrown as a runtime_error.
 */
#include "pdfInspector/EpsPreview.h"

#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 30;

// Built byte by byte, so the result does not depend on the byte order of the machine: 1E 00 01 00
// gives 0x0001001E, which is 65566. Each byte is widened to uint32_t before the shift, which keeps
// a high top byte out of a signed int's sign bit.
uint32_t littleEndian32(const unsigned char* inBytes) {
    return uint32_t(inBytes[0]) | (uint32_t(inBytes[1]) << 8) | (uint32_t(inBytes[2]) << 16) |
           (uint32_t(inBytes[3]) << 24);
}

// The TIFF section of the stream as libtiff sees it: positions count from
// the section's start, and nothing past its end is read.
struct Section {
    std::istream* stream = nullptr;
    uint64_t offset = 0;
    uint64_t length = 0;
    // Relative to offset, and never above length.
    uint64_t position = 0;
};

// Cuts a request at the section's end: with length 100 and position 90, a request for 32 bytes
// reads 10. At the end it returns 0.
tmsize_t readSection(thandle_t inHandle, void* outBuffer, tmsize_t inSize) {
    Section& section = *static_cast<Section*>(inHandle);
    if (inSize <= 0 || section.position >= section.length)
        return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(inSize), section.length - section.position);
    // An earlier short read leaves the stream in a failed state, in which seekg would do nothing.
    section.stream->clear();
    section.stream->seekg(std::streamoff(section.offset + section.position));
    section.stream->read(static_cast<char*>(outBuffer), std::streamsize(count));
    const std::streamsize got = section.stream->gcount();
    section.position += uint64_t(got);
    return tmsize_t(got);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

// Moves only the position; the stream itself is moved by the next readSection. Seeks from the end
// are refused, like any other unknown origin.
toff_t seekSection(thandle_t inHandle, toff_t inOffset, int inWhence) {
    Section& section = *static_cast<Section*>(inHandle);
    uint64_t target = 0;
    if (inWhence == SEEK_SET) {
        target = inOffset;
    } else if (inWhence == SEEK_CUR) {
        // toff_t is unsigned, so a backward move arrives as a huge number and is turned back into
        // a signed one here.
        const int64_t move = int64_t(inOffset);
        // The distance is computed without negating the smallest int64_t, which would overflow. At
        // position 10 a move of -12 gives 11 + 1 = 12, more than 10, and is refused.
        if (move < 0 && uint64_t(-(move + 1)) + 1 > section.position)
            return toff_t(-1);
        target = section.position + uint64_t(move);
    } else {
        return toff_t(-1);
    }
    // Beyond the section nothing can be read; such a position is refused.
    if (target > section.length)
        return toff_t(-1);
    section.position = target;
    return target;
}

// The stream belongs to the caller, so closing the TIFF leaves it open.
int closeSection(thandle_t) {
    return 0;
}

toff_t sectionSize(thandle_t inHandle) {
    return static_cast<Section*>(inHandle)->length;
}

// Zero tells libtiff that there is no mapping, so data comes through readSection.
int noMapping(thandle_t, void**, toff_t*) {
    return 0;
}

void noUnmapping(thandle_t, void*, toff_t) {}

// libtiff's complaints about a damaged preview are not the user's concern:
// the preview is then absent.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero result marks the message as handled, which keeps libtiff from passing it on to its
    // global handler.
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* inTiff) const { TIFFClose(inTiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* inOptions) const { TIFFOpenOptionsFree(inOptions); }
};

} // namespace

QImage readEpsPreview(std::istream& inStream) {
    // The size is measured first; a failed tellg gives -1, which the minimum size check below
    // rejects.
    inStream.seekg(0, std::ios::end);
    const std::streamoff end = inStream.tellg();
    inStream.seekg(0);
    unsigned char header[kHeaderSize];
    if (end < std::streamoff(kHeaderSize) ||
        !inStream.read(reinterpret_cast<char*>(header), kHeaderSize))
        throw std::runtime_error("not a valid tiff");
    if (header[0] != 0xC5 || header[1] != 0xD0 || header[2] != 0xD3 || header[3] != 0xC6)
        throw std::runtime_error("not a valid tiff");
    Section section;
    section.stream = &inStream;
    // The signature takes 4 bytes and the two sections before this one 8 each, so its offset is at
    // 20 and its length at 24.
    section.offset = littleEndian32(header + 20);
    section.length = littleEndian32(header + 24);
    // In 64 bits: the section lies inside the file and holds something.
    if (section.length == 0 || section.offset + section.length > uint64_t(end))
        throw std::runtime_error("cannot read tiff file");

    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::runtime_error("cannot read tiff file");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    // No single buffer of libtiff's larger than the largest raster we accept.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(kMaxEpsPreviewBytes));
    // Declared after section and options, so it is destroyed first, while the Section that its
    // callbacks use still exists.
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("", "rm", &section, readSection, refuseWrite, seekSection, closeSection,
                          sectionSize, noMapping, noUnmapping, options.get()));
    if (!tiff)
        throw std::runtime_error("cannot read tiff file");

    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        throw std::runtime_error("cannot get tiff size");
    // The raster's size is checked before it is allocated.
    if (width == 0 || height == 0 || uint64_t(width) * uint64_t(height) * 4 > kMaxEpsPreviewBytes)
        throw std::runtime_error("cannot read tiff file");
    std::vector<uint32_t> raster(std::size_t(width) * height);
    // The final 0 asks libtiff to carry on after a decoding error where it can, rather than stop
    // at the first.
    if (!TIFFReadRGBAImage(tiff.get(), width, height, raster.data(), 0))
        throw std::runtime_error("cannot read tiff file");

    QImage image(int(width), int(height), QImage::Format_RGB888);
    if (image.isNull())
        throw std::runtime_error("cannot read tiff file");
    // The raster's first row is the picture's bottom row.
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* source = raster.data() + std::size_t(height - 1 - y) * width;
        // Fetched per row because QImage pads rows to 4 bytes: 3 pixels take 9 bytes but a row
        // occupies 12.
        uchar* target = image.scanLine(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            target[3 * x] = uchar(TIFFGetR(source[x]));
            target[3 * x + 1] = uchar(TIFFGetG(source[x]));
            target[3 * x + 2] = uchar(TIFFGetB(source[x]));
        }
    }
    return image;
}
