// The steps of a PDF round trip through the library: open (and unlock), load
// every indirect object, decode every stream, save a full rewrite. The
// pdf-roundtrip tool, the rewrite benchmark and the corpus sample test run the
// same steps, so a file that fails in one fails the same way in the others.
//
// Failures of the whole run (the file does not open, stays locked, has no
// readable catalog, cannot be saved) pass out as LPdfException or
// std::exception. A single object that cannot be read or a stream that cannot
// be decoded is counted, not fatal: damaged files are still rewritten.
#pragma once

#include "Element/PdfElementTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LPdfPDFDoc;

namespace pdfroundtrip {

struct Options {
    std::string input;
    // Empty: no rewrite.
    std::string output;
    std::optional<std::string> password;
    // Off: the data of streams is left as read (the rewrite copies it).
    bool decode = true;
};

struct LoadCounts {
    // Slots in use whose object was read, and those that could not be read.
    int32_t loaded = 0;
    int32_t broken = 0;
};

struct DecodeCounts {
    int32_t streams = 0;
    // Streams whose decoding failed with a library error.
    int32_t failed = 0;
    int64_t bytes = 0;
};

struct Report {
    int32_t pages = 0;
    // Object numbers of the table (highest plus one).
    int32_t objects = 0;
    LoadCounts load;
    DecodeCounts decode;
    double openSeconds = 0;
    double loadSeconds = 0;
    double decodeSeconds = 0;
    double saveSeconds = 0;
};

// Opens inPath and unlocks it with inPassword when given. A file that stays
// locked fails with an LPdfException.
std::shared_ptr<LPdfPDFDoc> OpenDocument(const std::string& inPath,
                                         const std::optional<std::string>& inPassword);

// Reads every slot in use with its generation.
LoadCounts LoadAllObjects(LPdfPDFDoc& ioDoc);

// Decodes the data of every stream object, reading it in pieces.
DecodeCounts DecodeAllStreams(LPdfPDFDoc& ioDoc);

// The page count of the catalog.
int32_t CountPages(LPdfPDFDoc& ioDoc);

// Number of indirect objects reached from the trailer's Root and Info by
// following references, without counting references to missing or null
// objects (the two mean the same in a PDF file). Object streams and
// cross-reference streams are not reached, so the count does not depend on
// how a file stores its objects.
int32_t CountReachableObjects(LPdfPDFDoc& ioDoc);

// Every step in order; the decoding only when inOptions.decode is set, the
// rewrite only when inOptions.output is set.
Report Run(const Options& inOptions);

// The one-line summary the tool prints.
std::string FormatReport(const Report& inReport);

} // namespace pdfroundtrip
