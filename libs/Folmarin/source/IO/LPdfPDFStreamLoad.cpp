// LPdfPDFStream: reading a stream's data from a file or a content stream:
// where the data ends (the Length entry when "endstream" or "EI" follows it,
// else "endstream" on a line of its own, else the first end keyword, else
// what the filters consume) and the copy of its encoded bytes.

#include "IO/LPdfPDFStream.h"
#include "IO/LPdfPDFStreamInternal.h"

#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/Storage/FMRangeStorage.h"
#include "IO/Storage/FMStorage.h"
#include "IO/Storage/PdfByteSource.h"
#include "Parsing/PdfKeywordSearch.h"
#include "Parsing/PdfStreamKeywords.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace {

bool IsStreamWhite(int inByte) {
    return inByte == ' ' || inByte == '\t' || inByte == '\n' || inByte == '\v' || inByte == '\f' ||
           inByte == '\r';
}

// The next byte of the input, 255 at its end.
int NextByte(std::istream& ioInput) {
    const auto c = ioInput.rdbuf()->sbumpc();
    return c == std::char_traits<char>::eof() ? 255 : int(uint8_t(c));
}

// Skips white space (not 0) and answers the first other byte (255 at the end).
int SkipWhite(std::istream& ioInput) {
    int byte = NextByte(ioInput);
    while (byte != 0 && IsStreamWhite(byte))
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

void LPdfPDFStream::LoadFileData(std::istream& ioInput, int64_t& ioLength) {
    const int64_t declared = DeclaredLength(mDict, false);
    ioInput.clear();
    const int64_t start = int64_t(ioInput.tellg());
    StPdfStreamSource source(*this, &ioInput);
    mRawLimit = declared >= 0 ? declared : kUnknownLength;
    mRawCount = 0;
    if (start < 0) {
        ioLength = 0;
        mEncoded = NewStorage();
        return;
    }

    // The declared length, when "endstream" follows it.
    if (declared >= 0 && SeekTo(ioInput, start + declared)) {
        char tail[10];
        tail[0] = char(SkipWhite(ioInput));
        ioInput.read(tail + 1, 9);
        if (ioInput.gcount() == 9 && std::memcmp(tail, "endstream", 9) == 0 &&
            IsStreamWhite(uint8_t(tail[9]))) {
            ioLength = declared;
            SeekTo(ioInput, start);
            CopyEncodedFrom(ioInput, declared);
            mDecodedSize = -1;
            return;
        }
    }

    // The data ends at the first "endstream" that stands on a line of its
    // own (the line end after "stream" counts), so that the word elsewhere
    // in the data (a content stream's comment, binary bytes) does not cut
    // it. It runs up to and including the line end before the keyword.
    // The search ends at the "endobj" of its object or at the header of the
    // next object, so that it never takes in the objects that follow (and a
    // file of such streams is not read to its end for each). Without such a
    // line before there, the first "endstream" anywhere ends the data, else
    // that "endobj" or header. Once an "endstream" has been seen anywhere,
    // the start of another stream's data (">>" and "stream") also ends the
    // search, so that streams one after another in an array are each read
    // once. One pass over the bytes.
    SeekTo(ioInput, start);
    PdfLineKeywordSearch line(kPdfKeywordEndstream);
    PdfKeywordSearch stream(kPdfKeywordEndstream);
    PdfKeywordSearch object("endobj");
    PdfObjectHeaderSearch header;
    PdfDictKeywordSearch nextStream(kPdfKeywordStream);
    int64_t consumed = 0;
    int64_t anywhere = -1;
    int64_t keywordStart = -1;
    bool ownLine = false;
    for (;;) {
        const auto c = ioInput.rdbuf()->sbumpc();
        if (c == std::char_traits<char>::eof())
            break;
        ++consumed;
        const char byte = char(c);
        if (line.Feed(byte)) {
            keywordStart = consumed - int64_t(line.Length()) - 1;
            ownLine = true;
            break;
        }
        if (stream.Feed(byte) && anywhere < 0)
            anywhere = consumed - int64_t(stream.Length());
        if (object.Feed(byte)) {
            keywordStart = consumed - int64_t(object.Length());
            break;
        }
        if (const size_t length = header.Feed(byte); length > 0) {
            keywordStart = consumed - int64_t(length);
            break;
        }
        if (nextStream.Feed(byte) && anywhere >= 0)
            break;
    }
    // Stopped by the end of the object, the next stream or the input
    // without a line of its own: an "endstream" seen before comes first.
    if (!ownLine && anywhere >= 0 && (keywordStart < 0 || anywhere < keywordStart))
        keywordStart = anywhere;
    if (keywordStart >= 0) {
        const int64_t found = keywordStart;
        mRawLimit = found;
        ioLength = found;
        SeekTo(ioInput, start);
        CopyEncodedFrom(ioInput, found);
        mDecodedSize = -1;
        if (mDict != nullptr)
            PdfStreamInternal::ResetLengthEntries(*mDict, mInlineImage, found);
        return;
    }

    // No end found: the filters tell where the data ends.
    SeekTo(ioInput, start);
    const int64_t produced = DecodeInto(-1);
    const int64_t length = declared >= 0 ? declared : RawBytesConsumed(produced);
    ioLength = length;
    SeekTo(ioInput, start);
    CopyEncodedFrom(ioInput, length);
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
            IsStreamWhite(uint8_t(tail[2]))) {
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
