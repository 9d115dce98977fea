// The report of placed graphics: the plug-in's report file (a key stream
// listing the page items of the layout) becomes the report record of the
// session, and every placed graphic whose file is there is completed from
// its own file header: TIFF, JPEG, BMP, Photoshop, Scitex CT and EPS are
// read, PDF and PICT only classified.
//
// An item message: "type" ("txt", "vec", "placed"), "page", "m" (one double
// field "v": a b c d e f after scaling), "problems"; placed items add
// "gformat", "raster", "PSCMUsed", "knowables", "file", "iccPath",
// "originalSize" (pixels), "originalRes" (pixels per inch), and by format
// "CS", "comp", "mask", "creator", "epsStyle", "containsSpot".
//
// Within one report each graphic file is probed once, however often the
// layout places it (so its ICC profile is copied once): the items that
// place it take the same values.
//
// Graphic files come from outside: they are opened only when they are
// regular files, every size read from them is checked against the bytes
// present, and a graphic that cannot be read keeps the plug-in's values
// (with a warning naming the file) without touching the rest of the report.
#pragma once

#include "plugins/PlacedEPSParser.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

// Knowables: bits of the properties an item states reliably.
namespace knowable {
constexpr std::int32_t kProfile = 2;
constexpr std::int32_t kResolution = 32;
} // namespace knowable

// Clears the report and fills it from the stream. Never throws: a damaged
// report file leaves the report empty.
void fillPluginReport(std::istream& stream, umessage& report);

namespace FillPluginReport {
// Completes one placed item from its graphic's file, by "gformat". Throws
// std::runtime_error for an EPS that is not PostScript.
void HandlePlacedGraphic(umessage& item);
// The same over the graphic's file, open for reading (the probe takes the
// descriptor and closes it).
void probeOpenGraphic(int fd, umessage& item);

// The header probes, each over an open graphic. They add their knowables
// and set what the header states; a header that does not match sets
// nothing more.
void probeTiff(int fd, const std::string& name, umessage& item);
void probeJpeg(std::FILE* file, umessage& item);
void probeBmp(std::istream& in, umessage& item);
void probePsd(std::istream& in, umessage& item);
void probeSct(std::istream& in, umessage& item);
void probeEps(std::istream& in, umessage& item);

// Reads an APP1 segment's bytes (after its length) into exif: the tags
// ImageWidth, ImageLength, BitsPerSample, Compression, XResolution,
// YResolution and ResolutionUnit of the first IFD. Entries whose value lies
// outside the segment, or a rational with a zero denominator, are skipped.
void readExifSegment(const unsigned char* data, std::size_t size, umessage& exif);
} // namespace FillPluginReport
