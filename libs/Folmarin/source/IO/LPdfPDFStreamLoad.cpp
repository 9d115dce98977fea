// LPdfPDFStream: reading a stream's data from a file or a content stream:
// where the data ends (the Length entry when "endstream" or "EI" follows it,
// else where the structure of the file puts its end, see PdfStreamEnds, else
// what the filters consume within its object) and the copy of its encoded
// bytes.

#include "IO/LPdfPDFStream.h"
#include "IO/LPdfPDFStreamInternal.h"

#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "IO/Storage/FMRangeStorage.h"
#include "IO/Storage/FMStorage.h"
#include "IO/Storage/PdfByteSource.h"
#include "Parsing/PdfStreamEnds.h"
#include "Parsing/PdfStreamKeywords.h"

#include <algorithm>
#include <istream>
#include <limits>

namespace {

// The next byte of the input, 255 at its end.
int NextByte(std::istream& ioInput) {
    const auto c = ioInput.rdbuf()->sbumpc();
    return c == std::char_traits<char>::eof() ? 255 : int(uint8_t(c));
}

// Skips white space (not 0) and answers the first other byte (255 at the end).
int SkipWhite(std::istream& ioInput) {
    int byte = NextByte(ioInput);
    while (byte != 0 && PdfIsStreamWhite(byte))
        byte = NextByte(ioInput);
    return byte;
}
// Positions ioInput at an absolute offset; false when it cannot.
bool SeekTo(std::istream& ioInput, int64_t inPosition) {
    ioInput.clear();
    ioInput.seekg(std::streamoff(inPosition), std::ios_base::beg);
    return bool(ioInput);
}

// The resolved integer under Length, else L; -1 when there is none.
int64_t DeclaredLength(const LPdfDict* inDict, bool inAnyNumber) {
    if (inDict == nullptr)
        return -1;
    StPdfElement length;
    if (!inDict->FetchElementWithKey("Length", length, true) &&
        !inDict->FetchElementWithKey("L", length, true))
        return -1;
    if (length.isInt())
        return length.getInt() >= 0 ? length.getInt() : -1;
    if (inAnyNumber && length.isNumber()) {
        const double value = length.getNumber();
        return value >= 0 && value < double(INT32_MAX) ? int64_t(value) : -1;
    }
    return -1;
}

} // namespace

// ---- loading ---------------------------------------------------------------------------------

void LPdfPDFStream::CopyEncodedFrom(std::istream& ioInput, int64_t inCount) {
    // Data in the document's own file stays there until it changes.
    if (std::shared_ptr<PdfByteSource> source = PdfSourceOfInput(ioInput)) {
        ioInput.clear();
        const int64_t start = int64_t(ioInput.tellg());
        if (start >= 0) {
            auto range = std::make_shared<FMRangeStorage>(source, start,
                                                          uint64_t(std::max<int64_t>(inCount, 0)));
            SeekTo(ioInput, start + int64_t(range->GetSize()));
            mEncoded = range;
            return;
        }
    }
    auto storage = NewStorage();
    int64_t done = 0;
    while (done < inCount) {
        const int64_t piece = std::min(kEncodePiece, inCount - done);
        storage->SetSize(uint64_t(done + piece));
        uint8_t* dest = storage->WritePtr(uint64_t(done), uint64_t(piece));
        if (dest == nullptr)
            break;
        ioInput.read(reinterpret_cast<char*>(dest), std::streamsize(piece));
        const int64_t got = int64_t(ioInput.gcount());
        done += got;
        if (got < piece)
            break;
    }
    storage->SetSize(uint64_t(done));
    ioInput.clear();
    mEncoded = storage;
}

void LPdfPDFStream::LoadFileData(std::istream& ioInput, int64_t& ioLength, const SPdfObjRef& inRef,
                                 PdfStreamPlace& ioPlace) {
    const int64_t declared = DeclaredLength(mDict, false);
    ioInput.clear();
    const int64_t start = int64_t(ioInput.tellg());
    StPdfStreamSource source(*this, &ioInput);
    mRawLimit = declared >= 0 ? declared : kUnknownLength;
    mRawCount = 0;
    ioPlace.mEnding = PdfStreamEnds::Ending::kLength;
    if (start < 0) {
        ioLength = 0;
        mEncoded = NewStorage();
        return;
    }

    // The declared length, when the keyword "endstream" follows it.
    if (declared >= 0 && declared <= std::numeric_limits<int64_t>::max() - start &&
        PdfEndstreamFollows(ioInput, start + declared)) {
        ioLength = declared;
        SeekTo(ioInput, start);
        CopyEncodedFrom(ioInput, declared);
        mDecodedSize = -1;
        return;
    }

    // Else the structure of what holds the stream tells where its data
    // ends (PdfStreamEnds): the finder of the place, or the keywords of
    // the input from the data up to the place's bound.
    PdfStreamEnds::End end;
    if (ioPlace.mFinder != nullptr) {
        end = ioPlace.mFinder->FindStreamEnd(ioPlace.mOrigin + start, ioPlace.mContainer);
        end.mEnd = end.mEnd >= 0 ? end.mEnd - ioPlace.mOrigin : -1;
        end.mBound -= ioPlace.mOrigin;
    } else {
        PdfStreamEnds ends(ioInput, start, ioPlace.mBound);
        end = ends.Find(start, -1, ioPlace.mContainer, ioInput);
    }
    ioPlace.mEnding = end.mEnding;
    const bool missing = end.mEnding == PdfStreamEnds::Ending::kNone || end.mEnd < start;
    if (LPdfStreamServices* services = PdfStreamServicesOf(mDoc))
        services->NoteStreamEndFound(inRef, start, missing);
    if (!missing) {
        const int64_t found = end.mEnd - start;
        mRawLimit = found;
        ioLength = found;
        SeekTo(ioInput, start);
        CopyEncodedFrom(ioInput, found);
        mDecodedSize = -1;
        if (mDict != nullptr)
            PdfStreamInternal::ResetLengthEntries(*mDict, mInlineImage, found);
        return;
    }

    // No end in the file: the data is cut. The filters tell where it ends,
    // within the object that holds it.
    ioPlace.mEnding = PdfStreamEnds::Ending::kNone;
    const int64_t bound = std::max<int64_t>(end.mBound - start, 0);
    mRawLimit = std::min(mRawLimit, bound);
    SeekTo(ioInput, start);
    const int64_t produced = DecodeInto(-1);
    const int64_t length = declared >= 0 ? std::min(declared, bound) : RawBytesConsumed(produced);
    ioLength = length;
    SeekTo(ioInput, start);
    CopyEncodedFrom(ioInput, length);
    // The dictionary says how much was taken, so that a rewrite is whole.
    if (mDict != nullptr && length != declared)
        PdfStreamInternal::ResetLengthEntries(*mDict, mInlineImage, length);
}

void LPdfPDFStream::LoadInlineImageData(std::istream& ioInput, int64_t& ioLength,
                                        int64_t inDecodedSize) {
    const int64_t declared = DeclaredLength(mDict, true);
    mInlineImage = true;
    ioInput.clear();
    const int64_t start = int64_t(ioInput.tellg());
    StPdfStreamSource source(*this, &ioInput);
    int64_t known = -1;
    if (ioLength >= 0)
        known = ioLength;
    if (declared >= 0)
        known = known >= 0 ? std::min(known, declared) : declared;
    mRawLimit = known >= 0 ? known : kUnknownLength;
    mRawCount = 0;
    mDecodedSize = inDecodedSize;
    if (start < 0) {
        ioLength = 0;
        mEncoded = NewStorage();
        return;
    }

    if (known >= 0 && SeekTo(ioInput, start + known)) {
        char tail[3];
        tail[0] = char(SkipWhite(ioInput));
        ioInput.read(tail + 1, 2);
        if (ioInput.gcount() == 2 && tail[0] == 'E' && tail[1] == 'I' &&
            PdfIsStreamWhite(uint8_t(tail[2]))) {
            ioLength = known;
            SeekTo(ioInput, start);
            CopyEncodedFrom(ioInput, known);
            return;
        }
    }

    // Decode until the image's decoded size is produced.
    SeekTo(ioInput, start);
    const int64_t produced = DecodeInto(std::max<int64_t>(inDecodedSize, 0));
    const int64_t length = known >= 0 ? known : RawBytesConsumed(produced);
    ioLength = length;
    SeekTo(ioInput, start);
    CopyEncodedFrom(ioInput, length);
}
