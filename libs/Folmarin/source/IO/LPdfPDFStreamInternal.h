// What the files of LPdfPDFStream share and nothing else includes: the
// guard that sets the stream's source input and the small helpers on
// filter chains, storages and the Length entry.
#pragma once

#include "IO/LPdfPDFStream.h"

#include <cstdint>
#include <istream>
#include <memory>

class FMStorage;
class LPdfDict;
class LPdfFilter;

// Makes an input the stream's source input for its lifetime and puts the
// previous one back afterwards.
class StPdfStreamSource {
  public:
    StPdfStreamSource(LPdfPDFStream& ioStream, std::istream* inSource)
        : mStream(ioStream), mPrevious(ioStream.mSource) {
        mStream.mSource = inSource;
    }
    ~StPdfStreamSource() { mStream.mSource = mPrevious; }
    StPdfStreamSource(const StPdfStreamSource&) = delete;
    StPdfStreamSource& operator=(const StPdfStreamSource&) = delete;

  private:
    LPdfPDFStream& mStream;
    std::istream* mPrevious;
};

namespace PdfStreamInternal {

// Data still in the document's file lets its read window go once it has
// been read through.
void ReleaseReadWindow(const std::shared_ptr<FMStorage>& inStorage);

int32_t ClampToInt32(int64_t inValue);

// Length becomes inLength (clamped to 32 bits) in place of the entry there
// was.
void SetLengthEntry(LPdfDict& ioDict, int64_t inLength);

// Length and its inline-image abbreviation L go; Length comes back as
// inLength unless the dictionary is an inline image's, which holds none.
void ResetLengthEntries(LPdfDict& ioDict, bool inInlineImage, int64_t inLength);

// The last filter of a chain.
LPdfFilter* LastFilter(LPdfFilter* inHead);

} // namespace PdfStreamInternal
