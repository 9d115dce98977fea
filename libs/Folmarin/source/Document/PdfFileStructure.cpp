/*
 * Finds where a stream's data must stop at the latest, from offsets that the two Add methods
 * append unsorted to one vector. BoundAfter has Settle sort and merge the new places, then walks
 * upwards, reading the file through HeaderAt only for places not yet judged and storing the
 * verdict in the place. FindStreamEnd hands that bound to the stream-end index, which Ends builds
 * on first use and ClearOffsets leaves alone.
 */
#include "Document/PdfFileStructure.h"

#include "Parsing/PdfLexRules.h"
#include "Parsing/StKeepPosition.h"

#include <algorithm>
#include <istream>

namespace {

// Bytes read at an offset to find a header there, white space before it
// included.
constexpr int64_t kHeaderWindow = 128;
// Digits of an object number or generation at most.
constexpr int kMaxDigits = 10;

} // namespace

PdfFileStructure::PdfFileStructure(std::istream& ioInput, int64_t inFileSize)
    : mInput(&ioInput), mFileSize(std::max<int64_t>(inFileSize, 0)) {}

PdfFileStructure::~PdfFileStructure() = default;

void PdfFileStructure::AddObject(int64_t inOffset) {
    if (inOffset >= 0 && inOffset < mFileSize)
        mPlaces.push_back({inOffset, Kind::kUnchecked});
}

void PdfFileStructure::AddSection(int64_t inOffset) {
    if (inOffset >= 0 && inOffset < mFileSize)
        mPlaces.push_back({inOffset, Kind::kSection});
}

void PdfFileStructure::ClearOffsets() {
    mPlaces.clear();
    // Settle adds mSorted to begin(), so a count left from the cleared vector would point past its
    // end.
    mSorted = 0;
}

void PdfFileStructure::Settle() {
    if (mSorted == mPlaces.size())
        return;
    // What is known of an offset wins over what is not.
    const auto rank = [](Kind inKind) {
        switch (inKind) {
        case Kind::kSection:
            return 3;
        case Kind::kHeader:
            return 2;
        case Kind::kNoHeader:
            return 1;
        default:
            return 0;
        }
    };
    const auto before = [&](const Place& inA, const Place& inB) {
        return inA.mAt != inB.mAt ? inA.mAt < inB.mAt : rank(inA.mKind) > rank(inB.mKind);
    };
    const auto middle = mPlaces.begin() + int64_t(mSorted);
    std::sort(middle, mPlaces.end(), before);
    // Both halves are in order by now, so a merge suffices. If 900 was found to be a header and is
    // added again, kHeader sorts before kUnchecked and survives, so the file is not read there
    // twice.
    std::inplace_merge(mPlaces.begin(), middle, mPlaces.end(), before);
    // Each offset once, with what is best known of it (sorted first).
    mPlaces.erase(
        std::unique(mPlaces.begin(), mPlaces.end(),
                    [](const Place& inA, const Place& inB) { return inA.mAt == inB.mAt; }),
        mPlaces.end());
    mSorted = mPlaces.size();
}

bool PdfFileStructure::HeaderAt(int64_t inOffset) {
    char bytes[kHeaderWindow];
    int64_t length = 0;
    {
        StKeepPosition keep(*mInput);
        mInput->clear();
        std::streambuf* buffer = mInput->rdbuf();
        if (buffer == nullptr ||
            buffer->pubseekpos(std::streampos(inOffset), std::ios::in) != std::streampos(inOffset))
            return false;
        // Reading from the buffer itself leaves the stream's state flags alone when fewer than 128
        // bytes remain.
        length = int64_t(buffer->sgetn(bytes, std::streamsize(kHeaderWindow)));
    }
    int64_t at = 0;
    // Through uint8_t a byte above 127 stays positive, so it is neither mistaken for the end (-1)
    // nor a negative index into kDelimiter.
    const auto byte = [&]() { return at < length ? int(uint8_t(bytes[at])) : -1; };
    const auto skipWhite = [&]() {
        const int64_t from = at;
        while (byte() >= 0 && PdfLex::IsSkippedWhite(byte()))
            ++at;
        return at - from;
    };
    const auto digits = [&]() {
        const int64_t from = at;
        while (byte() >= 0 && PdfLex::IsDigit(byte()) && at - from < kMaxDigits)
            ++at;
        return at > from;
    };
    skipWhite();
    // An eleven-digit number fails here: digits stops after ten and skipWhite then finds no white
    // space.
    if (!digits() || skipWhite() == 0 || !digits() || skipWhite() == 0)
        return false;
    if (length - at < 3 || bytes[at] != 'o' || bytes[at + 1] != 'b' || bytes[at + 2] != 'j')
        return false;
    at += 3;
    // "obj" ends where a delimiter follows it, or at the end of the file.
    return byte() >= 0 ? PdfLex::kDelimiter[size_t(byte())] != 0 : inOffset + at >= mFileSize;
}

int64_t PdfFileStructure::BoundAfter(int64_t inOffset) {
    Settle();
    auto it =
        std::lower_bound(mPlaces.begin(), mPlaces.end(), inOffset,
                         [](const Place& inPlace, int64_t inAt) { return inPlace.mAt < inAt; });
    // Each offset is checked at most once in the structure's life.
    for (; it != mPlaces.end(); ++it) {
        // Changing the kind keeps the vector sorted, as offsets are unique after Settle. With 500
        // refuted and 900 a header, a call for 400 returns 900.
        if (it->mKind == Kind::kUnchecked)
            it->mKind = HeaderAt(it->mAt) ? Kind::kHeader : Kind::kNoHeader;
        if (it->mKind != Kind::kNoHeader)
            return it->mAt;
    }
    return mFileSize;
}

const PdfStreamEnds& PdfFileStructure::Ends() {
    if (mEnds == nullptr)
        mEnds = std::make_unique<PdfStreamEnds>(*mInput, 0, mFileSize);
    return *mEnds;
}

PdfStreamEnds::End PdfFileStructure::FindStreamEnd(int64_t inDataStart,
                                                   PdfStreamContainer inContainer) {
    // Called for its effect: mEnds must exist before it is dereferenced below.
    Ends();
    return mEnds->Find(inDataStart, BoundAfter(inDataStart), inContainer, *mInput);
}
