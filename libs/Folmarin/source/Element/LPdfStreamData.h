// LPdfStreamData: what a stream dictionary asks of the stream data attached
// to it. The stream object of a stream dictionary (LPdfPDFStream) implements
// it; the dictionary owns it through a shared pointer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

class LPdfDict;
class LPdfDocServices;

class LPdfStreamData {
  public:
    virtual ~LPdfStreamData() = default;

    // A copy of this stream data for another dictionary (of the same or of
    // another document), as cloned stream dictionaries receive it.
    virtual std::shared_ptr<LPdfStreamData> NewCopyFor(LPdfDocServices* inDoc,
                                                       LPdfDict* inDict) const = 0;

    // Re-encodes when the encoded data is absent and rewrites the
    // dictionary's Length, Filter and DecodeParms entries.
    virtual bool UpdateFilterEntries() = 0;

    // Writes the current encoded data; 0, or a non-zero status on failure.
    virtual int WriteData(std::ostream& outStream) = 0;

    // Opens the data with mode flags (see LPdfStream::Open).
    virtual void OpenData(uint32_t inMode) = 0;

    // True when the data belongs to an inline image.
    virtual bool IsInlineImage() const = 0;
};
