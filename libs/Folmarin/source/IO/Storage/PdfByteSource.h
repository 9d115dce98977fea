// PdfByteSource: the bytes of a document's file (or of a file held in
// memory), read at any offset without a shared position, so that the
// document's input stream and the stream data that still lies in the file
// can read it side by side.
//
// A file source keeps its descriptor open for as long as anything holds it:
// stream data read from a file that a save has since replaced keeps reading
// the old file's bytes.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

class PdfByteSource {
  public:
    virtual ~PdfByteSource() = default;
    // Copies up to inCount bytes at inOffset into outDest; answers the
    // count copied (0 at or past the end, -1 on a read error).
    virtual int64_t ReadAt(int64_t inOffset, void* outDest, int64_t inCount) = 0;
    virtual int64_t GetSize() const = 0;
};

// The source of a regular file, or null when it cannot be opened or what
// was opened is no regular file (a named pipe or a device is refused at the
// opening, never waited on).
std::shared_ptr<PdfByteSource> OpenPdfFileSource(const UFileSpecCore& inFile);
// A source over bytes it keeps.
std::shared_ptr<PdfByteSource> NewPdfMemorySource(std::string inBytes);
// A seekable input stream over a source, with a buffer of its own that
// counts the position itself (the tokenizer asks for the position at every
// token; a standard file stream answers that with a system call).
std::shared_ptr<std::istream> NewPdfSourceInput(std::shared_ptr<PdfByteSource> inSource);
// The source that an input made by NewPdfSourceInput reads, or null for any
// other stream.
std::shared_ptr<PdfByteSource> PdfSourceOfInput(const std::istream& inInput);
