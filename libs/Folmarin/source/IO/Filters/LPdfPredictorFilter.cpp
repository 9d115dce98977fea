/*
 * Puts row prediction between the users of a filter and the filter's plain bytes.
 * LPdfPredictorFilter sends byte operations to its LPdfStreamPredictor if it has one, and to
 * LPdfFilter otherwise; the predictor reaches the plain bytes through the owner's raw methods.
 * Reading loads and undoes one row at a time, while writing fills a row and emits it once
 * complete. Both directions share the same two row buffers, so ResetFilter has to come between
 * them, and FlushPredictor has to send the last partial row at the end of writing.
 */
#include "IO/Filters/LPdfPredictorFilter.h"

#include "Element/LPdfContainer.h"
#include "Element/LPdfDict.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Pass-through predictors whose row cannot be used still cut the data into
// pieces of this size.
constexpr size_t kPassThroughPiece = 4096;

} // namespace

// --- LPdfStreamPredictor ------------------------------------------------------

LPdfStreamPredictor::LPdfStreamPredictor(LPdfPredictorFilter* inOwner, int32_t inPredictor,
                                         int32_t inColumns, int32_t inColors,
                                         int32_t inBitsPerComponent)
    : mOwner(inOwner),
      mLayout(SPdfPredictorLayout::Make(inPredictor, inColumns, inColors, inBitsPerComponent)) {
    // mRows stays empty here, which NextRow and WriteBytes take as the sign to deliver and accept
    // nothing. Other predictor values with an unusable layout go on and pass the data through
    // unchanged.
    if (!mLayout.mValid && (mLayout.IsPng() || mLayout.IsTiff())) {
        TS_LOG_ERROR("LPdfStreamPredictor::LPdfStreamPredictor")
            << "Invalid predictor parameters: Predictor " << inPredictor << " Columns " << inColumns
            << " Colors " << inColors << " BitsPerComponent " << inBitsPerComponent;
        return;
    }
    const size_t piece = PieceSize();
    // One allocation holds both rows. mPreviousRow and mCurrentRow point into it and change places
    // for PNG, so mRows must not be resized afterwards.
    mRows.assign(2 * piece, 0);
    mPreviousRow = mRows.data();
    mCurrentRow = mRows.data() + piece;
    // A position equal to the length means the row is used up, so the first read loads a row.
    mPosition = mRowLength = int32_t(piece);
}

LPdfStreamPredictor::~LPdfStreamPredictor() = default;

size_t LPdfStreamPredictor::PieceSize() const {
    return mLayout.mValid ? size_t(mLayout.mRowSize) : kPassThroughPiece;
}

bool LPdfStreamPredictor::HasDecodeParms() const {
    return mLayout.mPredictor != 1;
}

bool LPdfStreamPredictor::BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                           bool& outChanged) {
    LPdfDocServices* doc = inContainer != nullptr ? inContainer->GetDocServices() : nullptr;
    ioElement.ChangeType(doc, kPdfTypeDict, nullptr, inContainer);
    TPdfElement<LPdfDict> dict = ioElement.getDict();
    if (dict.IsEmpty())
        return false;
    dict->SetIntWithKey("Predictor", mLayout.mPredictor);
    dict->SetIntWithKey("Columns", mLayout.mColumns);
    dict->SetIntWithKey("Colors", mLayout.mColors);
    dict->SetIntWithKey("BitsPerComponent", mLayout.mBitsPerComponent);
    outChanged = true;
    return true;
}

// The size of one row without its PNG tag byte, or 4096 if the layout is not valid.
int64_t LPdfStreamPredictor::GetBufferSize() {
    return int64_t(PieceSize());
}

int64_t LPdfStreamPredictor::GetBufferOffset() {
    return mPosition;
}

// Offsets at or beyond the piece size are ignored. An offset past the end of a short last row
// counts as a used-up row, so the next read tries to load another.
void LPdfStreamPredictor::SetBufferOffset(int64_t inOffset) {
    if (inOffset > 0 && inOffset < int64_t(PieceSize()))
        mPosition = int32_t(inOffset);
}

// PNG prediction treats the row above the first one as zeros, so old contents must not remain.
// Clearing mFill also drops a partial row that was not flushed.
void LPdfStreamPredictor::Reset() {
    std::fill(mRows.begin(), mRows.end(), uint8_t(0));
    if (!mRows.empty()) {
        mPreviousRow = mRows.data();
        mCurrentRow = mRows.data() + PieceSize();
    }
    mPosition = mRowLength = int32_t(PieceSize());
    mFill = 0;
}

// Loads and undoes the next row once the current one is used up. On false, mPosition and
// mRowLength are unchanged, so the row still counts as used up.
bool LPdfStreamPredictor::NextRow() {
    if (mRows.empty()) // unusable PNG or TIFF parameters: no data
        return false;
    int64_t count = int64_t(PieceSize());
    if (mLayout.IsPng()) {
        // Each PNG row starts with a tag byte for its own filter, so decoding follows the tag and
        // not the Predictor value.
        const int tag = mOwner->GetRawByte();
        if (tag < 0)
            return false;
        // The row just used becomes the row above. The swap waits for a tag, so reaching the end
        // of the data here leaves both rows in place.
        std::swap(mPreviousRow, mCurrentRow);
        mOwner->ReadRawBytes(mCurrentRow, count);
        // Only an empty row ends the data. A short last row is undone and delivered, with
        // mRowLength cut to the bytes that arrived.
        if (count < 1)
            return false;
        PdfPngUndoRow(tag, mCurrentRow, mPreviousRow, size_t(count), mLayout.mBytesPerPixel);
    } else {
        mOwner->ReadRawBytes(mCurrentRow, count);
        if (count < 1)
            return false;
        // TIFF prediction works within a single row, so the previous row is not needed and no swap
        // takes place.
        if (mLayout.IsTiff())
            PdfTiffUndoRow(mCurrentRow, size_t(count), mLayout.mColors, mLayout.mBitsPerComponent,
                           mLayout.mSamplesPerRow);
    }
    mPosition = 0;
    mRowLength = int32_t(count);
    return true;
}

// Copies across row boundaries. With rows of 12 bytes, position 10 and 20 bytes wanted, it takes
// 2, then 12, then 6, and stops at position 6. If the data ends early the result is -1, and
// ioLength tells how many bytes are valid.
int LPdfStreamPredictor::ReadBytes(uint8_t* outDest, int64_t& ioLength) {
    const int64_t wanted = ioLength;
    int64_t done = 0;
    while (done < wanted) {
        if (mPosition >= mRowLength && !NextRow()) {
            ioLength = done;
            return -1;
        }
        const int64_t count = std::min<int64_t>(mRowLength - mPosition, wanted - done);
        std::memcpy(outDest + done, mCurrentRow + mPosition, size_t(count));
        mPosition += int32_t(count);
        done += count;
    }
    ioLength = done;
    return 0;
}

// Looks no further than the current row, loading one only if the old row is used up. At position
// 10 of a 12-byte row, a request for 5 bytes gives 2 and the result -1, so callers must go by
// ioLength. mPosition does not move past the peeked bytes.
int LPdfStreamPredictor::PeekBytes(uint8_t* outDest, int64_t& ioLength) {
    const int64_t wanted = ioLength;
    ioLength = 0;
    if (mPosition >= mRowLength && !NextRow())
        return -1;
    const int64_t count = std::min<int64_t>(mRowLength - mPosition, std::max<int64_t>(wanted, 0));
    std::memcpy(outDest, mCurrentRow + mPosition, size_t(count));
    ioLength = count;
    return count < wanted ? -1 : 0;
}

// Skipped rows are still loaded and undone, because a later PNG row may be predicted from them.
int LPdfStreamPredictor::Skip(int64_t& ioCount) {
    const int64_t wanted = ioCount;
    int64_t done = 0;
    while (done < wanted) {
        if (mPosition >= mRowLength && !NextRow()) {
            ioCount = done;
            return -1;
        }
        const int64_t count = std::min<int64_t>(mRowLength - mPosition, wanted - done);
        mPosition += int32_t(count);
        done += count;
    }
    ioCount = done;
    return 0;
}

int LPdfStreamPredictor::GetByte() {
    if (mPosition >= mRowLength && !NextRow())
        return -1;
    return mCurrentRow[mPosition++];
}

// May load a row but leaves mPosition alone, so the next GetByte returns the same byte.
int LPdfStreamPredictor::PeekByte() {
    if (mPosition >= mRowLength && !NextRow())
        return -1;
    return mCurrentRow[mPosition];
}

// Predicts and writes the first inCount bytes of the current row; inCount is below the piece size
// only for the last row, which is written short and not padded.
bool LPdfStreamPredictor::EmitRow(size_t inCount) {
    int64_t length = 0;
    int status = 0;
    if (mLayout.IsPng()) {
        mOutRow.resize(PieceSize() + 1);
        mScratch.resize(PieceSize());
        // The filter is chosen from the unpredicted rows, and applied to them again below, since
        // the decoder also predicts from restored bytes.
        const int type = PdfPngChooseFilter(mLayout.mPredictor, mCurrentRow, mPreviousRow, inCount,
                                            mLayout.mBytesPerPixel, mScratch.data());
        mOutRow[0] = uint8_t(type);
        PdfPngApplyRow(type, mCurrentRow, mPreviousRow, mOutRow.data() + 1, inCount,
                       mLayout.mBytesPerPixel);
        // The tag goes in front of the row: 12 bytes of data become 13.
        length = int64_t(inCount) + 1;
        status = mOwner->WriteRawBytes(mOutRow.data(), length);
        // The unpredicted row becomes the row above for the next one, and the older buffer is free
        // to be filled.
        std::swap(mPreviousRow, mCurrentRow);
    } else if (mLayout.IsTiff()) {
        // The prediction is applied to a copy, so mCurrentRow keeps the plain bytes.
        mOutRow.assign(mCurrentRow, mCurrentRow + inCount);
        PdfTiffApplyRow(mOutRow.data(), inCount, mLayout.mColors, mLayout.mBitsPerComponent,
                        mLayout.mSamplesPerRow);
        length = int64_t(inCount);
        status = mOwner->WriteRawBytes(mOutRow.data(), length);
    } else {
        length = int64_t(inCount);
        status = mOwner->WriteRawBytes(mCurrentRow, length);
    }
    return status == 0;
}

// Collects bytes and emits each row as soon as it is full. With rows of 12 bytes and 10 already
// held, 20 new bytes complete one row with 2, fill another with 12 and leave 6 waiting for more
// data or FlushOutput.
int LPdfStreamPredictor::WriteBytes(const uint8_t* inData, int64_t& ioLength) {
    const int64_t wanted = ioLength;
    int64_t done = 0;
    if (mRows.empty()) {
        ioLength = 0;
        return -1;
    }
    const int64_t piece = int64_t(PieceSize());
    while (done < wanted) {
        const int64_t count = std::min<int64_t>(piece - mFill, wanted - done);
        std::memcpy(mCurrentRow + mFill, inData + done, size_t(count));
        mFill += int32_t(count);
        done += count;
        if (mFill == piece) {
            // Cleared before the row goes down, so FlushOutput does not send a failed row again.
            mFill = 0;
            if (!EmitRow(size_t(piece))) {
                ioLength = done;
                return -1;
            }
        }
    }
    ioLength = done;
    return 0;
}

// Returns the byte as a value from 0 to 255, so that byte 0xFF is not mistaken for the -1 of a
// failure.
int LPdfStreamPredictor::PutByte(int inByte) {
    const uint8_t byte = uint8_t(inByte);
    int64_t length = 1;
    return WriteBytes(&byte, length) == 0 ? int(byte) : -1;
}

// With no bytes waiting this succeeds without writing, so a PNG stream that ends on a full row
// gets no extra tag byte. A repeated call has no effect either.
bool LPdfStreamPredictor::FlushOutput() {
    if (mFill == 0)
        return true;
    const size_t count = size_t(mFill);
    mFill = 0;
    return EmitRow(count);
}

// --- LPdfPredictorFilter ------------------------------------------------------

LPdfPredictorFilter::LPdfPredictorFilter(LPdfPDFStream* inStream, std::string_view inName,
                                         const TPdfElement<LPdfDict>& inDecodeParms)
    : LPdfFilter(inStream, inName) {
    // Without a Predictor entry no predictor object is made, and the other entries are not looked
    // at.
    int32_t predictor = 0;
    if (inDecodeParms.IsEmpty() || !inDecodeParms->FetchIntWithKey("Predictor", predictor))
        return;
    int32_t columns = 1;
    int32_t colors = 1;
    int32_t bits = 8;
    // The default is set again after a failed fetch, so the result does not depend on what the
    // fetch left in the variable.
    if (!inDecodeParms->FetchIntWithKey("Columns", columns))
        columns = 1;
    if (!inDecodeParms->FetchIntWithKey("Colors", colors))
        colors = 1;
    if (!inDecodeParms->FetchIntWithKey("BitsPerComponent", bits))
        bits = 8;
    // An explicit Predictor 1 makes an object here, unlike in the constructor below; its
    // HasDecodeParms still answers false.
    mPredictor = std::make_unique<LPdfStreamPredictor>(this, predictor, columns, colors, bits);
}

LPdfPredictorFilter::LPdfPredictorFilter(LPdfPDFStream* inStream, std::string_view inName,
                                         int32_t inPredictor, int32_t inColumns, int32_t inColors,
                                         int32_t inBitsPerComponent)
    : LPdfFilter(inStream, inName) {
    if (inPredictor != 1)
        mPredictor = std::make_unique<LPdfStreamPredictor>(this, inPredictor, inColumns, inColors,
                                                           inBitsPerComponent);
}

LPdfPredictorFilter::~LPdfPredictorFilter() = default;

// Without a predictor this and the next three getters return 1, 1, 1 and 8. Passed to the second
// constructor, these values again give a filter without a predictor, which cloning relies on.
int32_t LPdfPredictorFilter::GetPredictorValue() const {
    return mPredictor ? mPredictor->GetLayout().mPredictor : 1;
}
int32_t LPdfPredictorFilter::GetColumns() const {
    return mPredictor ? mPredictor->GetLayout().mColumns : 1;
}
int32_t LPdfPredictorFilter::GetColors() const {
    return mPredictor ? mPredictor->GetLayout().mColors : 1;
}
int32_t LPdfPredictorFilter::GetBitsPerComponent() const {
    return mPredictor ? mPredictor->GetLayout().mBitsPerComponent : 8;
}

bool LPdfPredictorFilter::HasDecodeParms() const {
    return mPredictor != nullptr && mPredictor->HasDecodeParms();
}

bool LPdfPredictorFilter::BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                           bool& outChanged) {
    if (mPredictor == nullptr)
        return LPdfFilter::BuildDecodeParms(inContainer, ioElement, outChanged);
    return mPredictor->BuildDecodeParms(inContainer, ioElement, outChanged);
}

int64_t LPdfPredictorFilter::GetBufferSize() {
    return mPredictor ? mPredictor->GetBufferSize() : LPdfFilter::GetBufferSize();
}

int64_t LPdfPredictorFilter::GetBufferOffset() {
    return mPredictor ? mPredictor->GetBufferOffset() : LPdfFilter::GetBufferOffset();
}

void LPdfPredictorFilter::SetBufferOffset(int64_t inOffset) {
    if (mPredictor)
        mPredictor->SetBufferOffset(inOffset);
    else
        LPdfFilter::SetBufferOffset(inOffset);
}

int LPdfPredictorFilter::Skip(int64_t& ioCount) {
    return mPredictor ? mPredictor->Skip(ioCount) : LPdfFilter::Skip(ioCount);
}

// The predictor is reset along with the base, so that no row of the earlier data is delivered or
// used for prediction.
void LPdfPredictorFilter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    if (mPredictor)
        mPredictor->Reset();
}

int LPdfPredictorFilter::WriteBytes(const uint8_t* inData, int64_t& ioLength) {
    return mPredictor ? mPredictor->WriteBytes(inData, ioLength)
                      : LPdfFilter::WriteBytes(inData, ioLength);
}

int LPdfPredictorFilter::PeekBytes(uint8_t* outDest, int64_t& ioLength) {
    return mPredictor ? mPredictor->PeekBytes(outDest, ioLength)
                      : LPdfFilter::PeekBytes(outDest, ioLength);
}

int LPdfPredictorFilter::ReadBytes(uint8_t* outDest, int64_t& ioLength) {
    return mPredictor ? mPredictor->ReadBytes(outDest, ioLength)
                      : LPdfFilter::ReadBytes(outDest, ioLength);
}

// The raw methods name LPdfFilter explicitly. A plain virtual call would come back to the
// predictor, which is the caller here, and recurse without end.
int LPdfPredictorFilter::WriteRawBytes(const uint8_t* inData, int64_t& ioLength) {
    return LPdfFilter::WriteBytes(inData, ioLength);
}

int LPdfPredictorFilter::ReadRawBytes(uint8_t* outDest, int64_t& ioLength) {
    return LPdfFilter::ReadBytes(outDest, ioLength);
}

int LPdfPredictorFilter::GetByte() {
    return mPredictor ? mPredictor->GetByte() : LPdfFilter::GetByte();
}

int LPdfPredictorFilter::PutByte(int inByte) {
    return mPredictor ? mPredictor->PutByte(inByte) : LPdfFilter::PutByte(inByte);
}

int LPdfPredictorFilter::PeekByte() {
    return mPredictor ? mPredictor->PeekByte() : LPdfFilter::PeekByte();
}

// Used for the PNG tag, which lies in front of the row and is not part of its data.
int LPdfPredictorFilter::GetRawByte() {
    return LPdfFilter::GetByte();
}

int LPdfPredictorFilter::PutRawByte(int inByte) {
    return LPdfFilter::PutByte(inByte);
}

bool LPdfPredictorFilter::CanReencode() const {
    return mPredictor == nullptr;
}

bool LPdfPredictorFilter::IsImplemented() const {
    return mPredictor != nullptr;
}

// Has to run before the derived filter encodes its last buffer, as the row sent here is more plain
// data. Having no predictor counts as success.
bool LPdfPredictorFilter::FlushPredictor() {
    return mPredictor == nullptr || mPredictor->FlushOutput();
}
