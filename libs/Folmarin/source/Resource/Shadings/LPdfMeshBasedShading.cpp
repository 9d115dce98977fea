/*
 * Reads the packing parameters of mesh shadings, maps packed integers to numbers and back, and
 * rewrites the packed data for a new colour space. Reading sizes mDecode first and then fills it,
 * and the decode and encode methods work from it and the two bit depths. For a conversion,
 * ColorConvertSelf fetches the converter's data and hands over to the subclass's
 * ColorConvertMeshData. That can run its records through RewriteMeshData and convert each colour
 * with ColorConvertValues. SetColorSpace then gives Decode the 0 to 1 ranges that EncodeColor
 * assumes.
 */
#include "Resource/Shadings/LPdfMeshBasedShading.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Shadings/LPdfBitStream.h"

#include <cmath>
#include <vector>

LPdfMeshBasedShading::~LPdfMeshBasedShading() = default;

double LPdfMeshBasedShading::Scale(int32_t inBits) {
    if (inBits < 1 || inBits > 32)
        return 0.0;
    // The shift is done in 64 bits because a depth of 32 would overflow a 32-bit one. 8 bits give
    // 255, 32 bits give 4294967295.
    return double((uint64_t(1) << inBits) - 1);
}

bool LPdfMeshBasedShading::CheckBits(int32_t inBits, int32_t inMax, const char* inText) {
    return PDF_ASSERT(inBits >= 1 && inBits <= inMax, inText);
}

bool LPdfMeshBasedShading::InitMeshBasedShading() {
    return PdfReadGuarded("Invalid Mesh Based Shading Dictionary (error: %1)", [&] {
        if (!InitShading())
            return false;
        if (!PDF_ASSERT(
                mShadingDict->FetchIntWithKey("BitsPerCoordinate", mBitsPerCoordinate),
                "!( mShadingDict->FetchIntWithKey( \"BitsPerCoordinate\", mBitsPerCoordinate ) )"))
            return false;
        if (!CheckBits(mBitsPerCoordinate, 32, "mBitsPerCoordinate < 1 || mBitsPerCoordinate > 32"))
            return false;
        if (!PDF_ASSERT(
                mShadingDict->FetchIntWithKey("BitsPerComponent", mBitsPerComponent),
                "!( mShadingDict->FetchIntWithKey( \"BitsPerComponent\", mBitsPerComponent ) )"))
            return false;
        if (!CheckBits(mBitsPerComponent, 16, "mBitsPerComponent < 1 || mBitsPerComponent > 16"))
            return false;
        // mDecode is sized here so that the array's count can be checked against it: x pair, y
        // pair, then one pair for the function's input, or one per colour component. Three
        // components make 4 + 2 * 3 = 10 entries.
        if (mFunction) {
            if (!PDF_ASSERT(mFunction->GetInputCount() == 1, "mFunction->GetInputCount() != 1"))
                return false;
            mDecode.assign(6, 0.0);
        } else {
            const int64_t count = mColorSpace->GetCSComponentCount();
            // Bounds the count before it goes into an unsigned size, where a negative one would
            // turn huge.
            if (!PDF_ASSERT(count >= 0 && count <= 64, "count < 0 || count > 64"))
                return false;
            mDecode.assign(size_t(4 + 2 * count), 0.0);
        }
        TPdfElement<LPdfArray> arrDecode;
        if (!PDF_ASSERT(mShadingDict->FetchArrayWithKey("Decode", arrDecode),
                        "!( mShadingDict->FetchArrayWithKey( \"Decode\", arrDecode ) )"))
            return false;
        const int64_t n = arrDecode->GetCount();
        if (!PDF_ASSERT(size_t(n) == mDecode.size(), "size_t( n ) != mDecode.size()"))
            return false;
        if (!PDF_ASSERT((n % 2) == 0, "( n % 2 ) != 0"))
            return false;
        for (int64_t i = 0; i < n; i += 2) {
            if (!PDF_ASSERT(arrDecode->FetchNumberAt(i, mDecode[size_t(i)]),
                            "!( arrDecode->FetchNumberAt( i, mDecode[i] ) )"))
                return false;
            if (!PDF_ASSERT(arrDecode->FetchNumberAt(i + 1, mDecode[size_t(i + 1)]),
                            "!( arrDecode->FetchNumberAt( i + 1, mDecode[i + 1] ) )"))
                return false;
            // Low may equal high. Decoding then gives that one value, and EncodeCoordinates copes
            // with the division by zero.
            if (!PDF_ASSERT(mDecode[size_t(i)] <= mDecode[size_t(i + 1)],
                            "!( mDecode[i] <= mDecode[i + 1] )"))
                return false;
        }
        return true;
    });
}

int64_t LPdfMeshBasedShading::GetColorCount() const {
    // With a function the records hold its input and no colour components, so the colour space
    // does not count here. InitMeshBasedShading has made sure that this is 1.
    if (mFunction)
        return mFunction->GetInputCount();
    return mColorSpace ? mColorSpace->GetCSComponentCount() : 0;
}

void LPdfMeshBasedShading::DecodeColor(const PdfColor16& inRaw, PdfDoubles& outValues) const {
    outValues.resize(inRaw.size());
    const double scale = Scale(mBitsPerComponent);
    if (scale == 0.0)
        return;
    // The bound stops at the last full pair in mDecode, so a colour with more values than Decode
    // has pairs reads nothing past its end. The first colour pair is at index 4, after x and y.
    for (size_t i = 0; i < inRaw.size() && 5 + 2 * i < mDecode.size(); ++i) {
        const double low = mDecode[4 + 2 * i], high = mDecode[5 + 2 * i];
        // At 8 bits, raw 51 with the pair 0, 100 gives 0 + 51 * 100 / 255 = 20.
        outValues[i] = low + inRaw[i] * (high - low) / scale;
    }
}

// Scales without looking at mDecode, so the result reads back correctly only with 0 to 1 pairs.
// The value is cut, not rounded: at 8 bits 0.5 gives 127.5 and is stored as 127, while 1.2 gives
// 306 and is held at 255.
void LPdfMeshBasedShading::EncodeColor(const PdfDoubles& inValues, PdfColor16& outRaw) const {
    outRaw.resize(inValues.size());
    const double scale = Scale(mBitsPerComponent);
    if (scale == 0.0)
        return;
    for (size_t i = 0; i < inValues.size(); ++i) {
        // A value a little outside 0 to 1 (or a NaN) must not wrap around.
        const double raw = std::trunc(inValues[i] * scale);
        outRaw[i] = raw >= 0.0 ? uint16_t(std::min(raw, scale)) : uint16_t(0);
    }
}

void LPdfMeshBasedShading::DecodeCoordinates(uint32_t inX, uint32_t inY, double& outX,
                                             double& outY) const {
    const double scale = Scale(mBitsPerCoordinate);
    // On this path outX and outY keep what the caller put in them, so callers should set them
    // beforehand.
    if (scale == 0.0 || mDecode.size() < 4)
        return;
    outX = mDecode[0] + inX * (mDecode[1] - mDecode[0]) / scale;
    outY = mDecode[2] + inY * (mDecode[3] - mDecode[2]) / scale;
}

void LPdfMeshBasedShading::EncodeCoordinates(double inX, double inY, uint32_t& outX,
                                             uint32_t& outY) const {
    const double scale = Scale(mBitsPerCoordinate);
    if (scale == 0.0 || mDecode.size() < 4)
        return;
    auto encode = [scale](double inV, double inLow, double inHigh) {
        // At 16 bits, 200 in the range 100 to 300 gives 32767.5, stored as 32767. In a range of
        // zero width, a value on it gives 0 / 0, a NaN that fails the test below and becomes 0; a
        // value above it gives infinity and becomes the scale. The clamp has to precede the cast,
        // as converting an out-of-range double to an integer is undefined.
        const double raw = std::trunc((inV - inLow) * scale / (inHigh - inLow));
        // A range of zero width or a value outside it gives the nearest end.
        if (!(raw >= 0.0))
            return uint32_t(0);
        return uint32_t(std::min(raw, scale));
    };
    outX = encode(inX, mDecode[0], mDecode[1]);
    outY = encode(inY, mDecode[2], mDecode[3]);
}

void LPdfMeshBasedShading::SetColorSpace(const std::shared_ptr<LPdfColorSpace>& inColorSpace) {
    if (!PDF_ASSERT_NOT_NULL(inColorSpace.get(), "( inColorSpace ) == NULL"))
        return;
    // Setting the space already in use, or another object over the same element, must not reset
    // Decode: the packed colours still depend on its present ranges.
    if (inColorSpace == mColorSpace ||
        (mColorSpace && inColorSpace->GetCSElem().get() == mColorSpace->GetCSElem().get()))
        return;
    LPdfShading::SetColorSpace(inColorSpace);
    // With a function the third pair is the range of the function's input, which a new colour
    // space does not change.
    if (mFunction)
        return;
    const int64_t count = std::max<int64_t>(0, inColorSpace->GetCSComponentCount());
    // Resizing keeps the first four entries, the x and y ranges, so the packed coordinates still
    // decode to the same points. Going from 3 to 4 components takes the array from 10 to 12
    // entries.
    mDecode.resize(size_t(4 + 2 * count));
    for (size_t i = 4; i < mDecode.size(); ++i)
        mDecode[i] = (i % 2 == 0) ? 0.0 : 1.0;
    LPdfObject* holder =
        mShadingDict->GetHolder() != nullptr ? mShadingDict->GetHolder() : mShadingDict.get();
    auto* array = new LPdfArray(mShadingDict->GetDocServices(), holder);
    array->SetRealArray(std::vector<double>(mDecode.begin(), mDecode.end()));
    // Keeps the dictionary in step with mDecode; otherwise a later read of the shading would find
    // a Decode count that does not fit the new colour space.
    mShadingDict->AssignElementWithKey("Decode", array);
}

bool LPdfMeshBasedShading::ColorConvertSelf(LPdfColorConverter* inConverter,
                                            SPdfContext* inContext) {
    // The fetch answers true only when it made the data: data already in the
    // cache serves as well.
    std::shared_ptr<LPdfColorConvData> data;
    inConverter->FetchCreateColorConvData(mColorSpace, inContext, data);
    if (!PDF_ASSERT(data != nullptr,
                    "!( inColorConverter->FetchCreateColorConvData( mColorSpace, inContext, "
                    "theConvData ) )"))
        return false;
    return ColorConvertMeshData(inConverter, data);
}

bool LPdfMeshBasedShading::ColorConvertValues(LPdfColorConverter* inConverter,
                                              const std::shared_ptr<LPdfColorConvData>& inData,
                                              PdfColor16& ioRaw) {
    PdfDoubles decoded, converted;
    // ioRaw may change its length here: three values in and four out when the output space has
    // four components. On a failed conversion it keeps its old values.
    DecodeColor(ioRaw, decoded);
    if (!PDF_ASSERT(inConverter->ConvertColorValues(inData, decoded, converted),
                    "!( inColorConverter->ConvertColorValues( inConvData, decoded, converted ) )"))
        return false;
    EncodeColor(converted, ioRaw);
    return true;
}

std::shared_ptr<LPdfPDFStream> LPdfMeshBasedShading::OpenMeshData() {
    std::shared_ptr<LPdfPDFStream> stream;
    if (!mShadingDict->GetStreamPtr(stream) || !stream)
        return nullptr;
    stream->Open(LPdfPDFStream::kModeRead);
    return stream;
}

bool LPdfMeshBasedShading::RewriteMeshData(
    int64_t inOutputCount, const std::function<bool(LPdfBitReader&, LPdfBitWriter&)>& inPass) {
    std::shared_ptr<LPdfPDFStream> stream = OpenMeshData();
    if (!stream)
        return false;
    // Mesh data cut at the size limit would lose its last vertices or
    // patches: it is not rewritten.
    PdfRequireWholeData({mShadingDict});
    // The output goes to a scratch stream because the reader is still taking records from the
    // original, and records with more components would outgrow the ones they replace.
    auto scratch = LPdfPDFStream::NewEmpty(nullptr, nullptr);
    scratch->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                  LPdfPDFStream::kModeReplace);
    // The destructor puts the count back to -1 on every way out, exceptions included. A count left
    // behind would make GetWriteColorCount answer for a conversion that is over.
    struct CountReset {
        int64_t& count;
        ~CountReset() { count = -1; }
    } reset{mWriteColorCount};
    mWriteColorCount = inOutputCount;
    {
        LPdfBitReader reader(stream.get());
        LPdfBitWriter writer(scratch.get());
        // A failing pass leaves here before the shading's own stream has been written to.
        if (!inPass(reader, writer))
            return false;
        writer.Flush();
    }
    scratch->Open(LPdfPDFStream::kModeRead);
    // The new data becomes the stream's data only once all of it is there;
    // a failed write, raised or only logged, leaves the old data.
    StPdfStreamReplacement replacement(*stream);
    std::vector<uint8_t> piece(static_cast<size_t>(LPdfPDFStream::kDecodePiece));
    for (;;) {
        // Read takes the room in the buffer and hands back the count of bytes it got in the same
        // variable, so it is set anew for each piece.
        int64_t length = int64_t(piece.size());
        if (scratch->Read(piece.data(), length) != 0 || length <= 0)
            break;
        if (stream->WriteBlock(piece.data(), length) != 0)
            return false;
    }
    replacement.Commit();
    return true;
}
