// PdfFileStructure: what of a document's file bounds the data of its streams
// whose Length cannot be used: where its objects, cross-reference sections
// and trailers begin (told by the cross-reference table as it reads them, or
// by the rebuild of a damaged file), and the stream-end index of the whole
// file (PdfStreamEnds), listed once, when the first such stream is met.
//
// A stream's bound is the first place at or after its data's start where
// an object, a section or a trailer begins, else the end of the file. An
// object's offset is used only when the file shows an object header there
// ("12 0 obj", after white space): an entry pointing beside its object
// would otherwise cut the data of the stream it points into. Each offset is
// checked once, reading a few bytes; sections and trailers were read where
// they are given. Offsets come in any order (sections, updates, a scan) and
// are sorted when a bound is asked for after new ones came.
//
// The input must outlive the structure; one thread at a time.
#pragma once

#include "Parsing/PdfStreamEnds.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class PdfFileStructure : public PdfStreamEndFinder {
  public:
    PdfFileStructure(std::istream& ioInput, int64_t inFileSize);
    ~PdfFileStructure() override;
    PdfFileStructure(const PdfFileStructure&) = delete;
    PdfFileStructure& operator=(const PdfFileStructure&) = delete;

    // An object begins at inOffset, as a cross-reference entry or a scan
    // says (checked before it bounds anything).
    void AddObject(int64_t inOffset);
    // A cross-reference section, a trailer or "startxref" begins there.
    void AddSection(int64_t inOffset);
    // Forgets every offset (the table is rebuilt by a scan).
    void ClearOffsets();

    // True for the document's own input, whose structure this is.
    bool IsInputOf(const std::istream& inInput) const { return &inInput == mInput; }

    // The first bound at or after inOffset (the end of the file when none).
    int64_t BoundAfter(int64_t inOffset);

    PdfStreamEnds::End FindStreamEnd(int64_t inDataStart, PdfStreamContainer inContainer) override;
    // The stream-end index of the whole file, listed on first use (a rebuild
    // takes the object headers it found after "endobj").
    const PdfStreamEnds& Ends();

  private:
    enum class Kind : uint8_t { kUnchecked, kHeader, kNoHeader, kSection };
    struct Place {
        int64_t mAt;
        Kind mKind;
    };
    // Sorts the places added since the last sort into the others.
    void Settle();
    // True when an object header begins at inOffset (after white space).
    bool HeaderAt(int64_t inOffset);

    std::istream* mInput;
    int64_t mFileSize;
    std::vector<Place> mPlaces;
    // mPlaces[0, mSorted) are sorted, by offset, one per offset.
    size_t mSorted = 0;
    std::unique_ptr<PdfStreamEnds> mEnds;
};
