// LPdfSampledFunction: reading the table, evaluation, the writer of new
// sampled functions.
#include "Resource/Functions/LPdfSampledFunction.h"

#include "Base/PdfBuildGuard.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Functions/PdfStreamPrefix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Only these widths pass, so a sample fits the 32 bits GetSampleAt returns and MaxSampleValue is
// never 0 as a divisor.
bool IsPermittedBits(int32_t inBits) {
    switch (inBits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// Computed as a double so that 32 bits needs no integer shift by the full width: 8 gives 255, 32
// gives 4294967295.
double MaxSampleValue(int32_t inBits) {
    return std::ldexp(1.0, inBits) - 1.0;
}

} // namespace

LPdfSampledFunction::LPdfSampledFunction(const TPdfElement<LPdfDict>& inFuncDict)
    : LPdfSingleFunction(inFuncDict, kSampled) {}

LPdfSampledFunction::~LPdfSampledFunction() = default;

std::shared_ptr<LPdfFunction>
LPdfSampledFunction::NewSampledFunction(const TPdfElement<LPdfDict>& inDict) {
    // The object is dropped when its set-up fails, so a caller gets either null or a function
    // whose table and strides are filled.
    auto function = std::make_shared<LPdfSampledFunction>(inDict);
    if (!function->InitSampledFunction())
        return nullptr;
    return function;
}

// Samples are packed without padding between rows, so rounding up to a byte happens once, at the
// end. Three outputs of 8 bits with Size 2 and 2 give 24, 48, then 96 bits, which is 12 bytes; one
// output of 1 bit with Size 9 gives 9 bits and takes 2 bytes.
int64_t LPdfSampledFunction::TableBytes(int64_t inOutputs, int32_t inBitsPerSample,
                                        const std::vector<int32_t>& inSize) {
    const int64_t capBits = kMaxSampleBytes * 8;
    if (inOutputs <= 0 || inBitsPerSample <= 0)
        return -1;
    int64_t bits = inOutputs * inBitsPerSample;
    if (bits > capBits)
        return -1;
    for (const int32_t size : inSize) {
        // Comparing with the cap divided by size, before multiplying, keeps the product from ever
        // overflowing. The test for size <= 0 has to stay first because it also guards the
        // division.
        if (size <= 0 || bits > capBits / size)
            return -1;
        bits *= size;
    }
    return (bits + 7) / 8;
}

bool LPdfSampledFunction::InitSampledFunction() {
    return PdfReadGuarded("Invalid Sampled Function Dictionary (error: %1)", [&] {
        mOrder = 1;
        mSamples.clear();
        if (!PDF_ASSERT(mFuncDict.isStream(), "!( mFuncDict.isStream() )"))
            return false;
        // Has to run before the rest, which relies on the input and output counts and on mRange.
        if (!InitSingleFunction())
            return false;
        if (!PDF_ASSERT(mFuncDict->FetchIntWithKey("BitsPerSample", mBitsPerSample),
                        "!( mFuncDict->FetchIntWithKey( \"BitsPerSample\", mBitsPerSample ) )"))
            return false;
        if (!IsPermittedBits(mBitsPerSample)) {
            UPdfDebugging::ThrowFmtMsg(
                ustring::format("Illegal BitsPerSample value: %d", int(mBitsPerSample)));
            return false;
        }
        TPdfElement<LPdfArray> arrSize;
        if (!PDF_ASSERT(mFuncDict->FetchArrayWithKey("Size", arrSize),
                        "!( mFuncDict->FetchArrayWithKey( \"Size\", arrSize ) )"))
            return false;
        const int64_t sn = arrSize->GetCount();
        if (!PDF_ASSERT(sn > 0, "!( sn > 0 )"))
            return false;
        // Every input needs its Size entry; extra entries would address
        // samples of no input.
        if (!PDF_ASSERT(sn == GetInputCount(), "sn != GetInputCount()"))
            return false;
        mSampleSize.assign(size_t(sn), 0);
        mEncode.assign(size_t(2 * sn), 0.0);
        // Without a Decode entry the samples span Range itself: sample 0 maps to the low end and
        // the largest sample to the high end.
        mDecode = mRange;
        for (int64_t i = 0; i < sn; ++i) {
            if (!PDF_ASSERT(arrSize->FetchIntAt(i, mSampleSize[i]),
                            "!( arrSize->FetchIntAt( i, mSampleSize[i] ) )"))
                return false;
            if (!PDF_ASSERT(mSampleSize[i] > 0, "mSampleSize[i] <= 0"))
                return false;
            // With the zeros assigned above, this makes the default Encode pair run from 0 to the
            // last grid position; Size 5 gives 0 and 4.
            mEncode[2 * i + 1] = double(mSampleSize[i] - 1);
        }
        // A missing Order leaves mOrder at the 1 set on entry; a value that is present must be 1
        // or 3.
        int32_t order = 1;
        if (mFuncDict->FetchIntWithKey("Order", order)) {
            mOrder = order;
            if (!PDF_ASSERT((mOrder == 1) || (mOrder == 3),
                            "!( ( mOrder == 1 ) || ( mOrder == 3 ) )"))
                return false;
        }
        TPdfElement<LPdfArray> arrEncode, arrDecode;
        if (mFuncDict->FetchArrayWithKey("Encode", arrEncode)) {
            // The count has to match exactly, since the loop below writes n entries into a vector
            // that was sized from Size.
            const int64_t n = arrEncode->GetCount();
            if (!PDF_ASSERT(size_t(n) == mEncode.size(), "n != mEncode.size()"))
                return false;
            for (int64_t i = 0; i < n; ++i)
                if (!PDF_ASSERT(arrEncode->FetchNumberAt(i, mEncode[i]),
                                "!( arrEncode->FetchNumberAt( i, mEncode[i] ) )"))
                    return false;
        }
        if (mFuncDict->FetchArrayWithKey("Decode", arrDecode)) {
            const int64_t n = arrDecode->GetCount();
            if (!PDF_ASSERT(size_t(n) == mDecode.size(), "n != mDecode.size()"))
                return false;
            for (int64_t i = 0; i < n; ++i)
                if (!PDF_ASSERT(arrDecode->FetchNumberAt(i, mDecode[i]),
                                "!( arrDecode->FetchNumberAt( i, mDecode[i] ) )"))
                    return false;
        }
        // The table size is settled before the stream is touched, and it then bounds how much is
        // decoded.
        const int64_t bytes = TableBytes(GetOutputCount(), mBitsPerSample, mSampleSize);
        if (bytes < 0) {
            UPdfDebugging::ThrowFmtMsg("Sampled function table is too large");
            return false;
        }
        // Only the data present is held (never more than the table); samples
        // beyond it read 0. No data at all is the failure of the read.
        std::string data;
        if (!PdfReadStreamPrefix(mFuncDict, bytes, data))
            return false;
        if (data.empty() && !PDF_CHECK_STATUS(-1, "LPdfStream::ReadBlock"))
            return false;
        // This is the full size even when fewer bytes were read. Writers compare mSamples with it
        // to see how far the buffer must grow.
        mTableBytes = bytes;
        mSamples.assign(data.begin(), data.end());
        // A stride is the distance in samples between neighbours along one input. The outputs of a
        // grid point lie next to each other and the first input varies fastest. With 3 outputs and
        // Size 4 and 5 the strides are 3 and 12, so grid point (2, 1) starts at sample 2 * 3 + 1 *
        // 12 = 18.
        mSampleStride.assign(size_t(sn), 0);
        mSampleStride[0] = GetOutputCount();
        for (int64_t i = 1; i < sn; ++i)
            mSampleStride[i] = int64_t(mSampleSize[i - 1]) * mSampleStride[i - 1];
        return true;
    });
}

uint32_t LPdfSampledFunction::GetSampleAt(int64_t inIndex) const {
    const int64_t bits = mBitsPerSample;
    if (bits <= 0 || bits > 32 || inIndex < 0)
        return 0;
    const int64_t start = inIndex * bits;
    // The bound is the data held, not the full table, so a sample that is only partly present also
    // reads as 0.
    if ((start + bits + 7) / 8 > int64_t(mSamples.size()))
        return 0;
    const uint8_t* data = mSamples.data();
    // Samples of whole bytes are stored high byte first: at 16 bits the bytes 0x12 0x34 read as
    // 0x1234.
    if (bits % 8 == 0) {
        uint32_t value = 0;
        for (int64_t b = start / 8, end = (start + bits) / 8; b < end; ++b)
            value = (value << 8) | data[b];
        return value;
    }
    // Other widths are gathered bit by bit from the high end of each byte, and a sample may
    // straddle bytes. At 12 bits, sample 1 of the bytes 0x12 0x34 0x56 covers bits 12 to 23 and
    // reads as 0x456.
    uint64_t value = 0;
    for (int64_t bit = start; bit < start + bits; ++bit)
        value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
    return uint32_t(value);
}

void LPdfSampledFunction::SetSampleAt(int64_t inIndex, uint32_t inValue) {
    const int64_t bits = mBitsPerSample;
    if (bits <= 0 || bits > 32 || inIndex < 0)
        return;
    const int64_t start = inIndex * bits;
    // Checked against the full table rather than the data held, because a short buffer is grown
    // just below.
    if ((start + bits + 7) / 8 > mTableBytes)
        return;
    // A table read short grows to its full size before it is written.
    if (int64_t(mSamples.size()) < mTableBytes)
        mSamples.resize(size_t(mTableBytes), 0);
    uint8_t* data = mSamples.data();
    // In the last byte touched, the bits after the sample become 0.
    const int64_t endBit = start + bits;
    // The mask keeps the first endBit % 8 bits of the byte: a 12-bit sample 0 ends at bit 12, so
    // byte 1 is masked with 0xF0. Samples that share a byte therefore keep their values only when
    // written in ascending order.
    if (endBit % 8 != 0)
        data[endBit / 8] &= uint8_t(0xFFu << (8 - endBit % 8));
    // Bits go out from the highest of the sample width down, the order GetSampleAt reads them in;
    // higher bits of inValue are ignored.
    for (int64_t k = 0; k < bits; ++k) {
        const int64_t bit = start + k;
        const uint32_t one = (inValue >> (bits - 1 - k)) & 1u;
        const uint8_t mask = uint8_t(0x80u >> (bit % 8));
        data[bit / 8] = one ? uint8_t(data[bit / 8] | mask) : uint8_t(data[bit / 8] & ~mask);
    }
}

// Maps the Domain pair linearly onto the Encode pair, then limits the result to the grid. With
// Domain 0 to 1 and Encode 0 to 4, an input of 0.3 gives 1.2. An Encode pair may run downwards.
double LPdfSampledFunction::Encode(double inX, size_t inIndex) const {
    const double lo = mDomain[2 * inIndex];
    const double hi = mDomain[2 * inIndex + 1];
    const double e0 = mEncode[2 * inIndex];
    const double e1 = mEncode[2 * inIndex + 1];
    // inX == inX is false only for NaN, and hi > lo keeps the division away from zero.
    double e = (hi > lo && inX == inX) ? (e1 - e0) * (inX - lo) / (hi - lo) + e0 : e0;
    const double top = double(mSampleSize[inIndex] - 1);
    // NaN must be replaced before the limits below, as it fails both comparisons and would reach
    // the conversion to an integer in the callers.
    if (!(e == e))
        e = 0.0;
    if (e < 0.0)
        e = 0.0;
    if (e > top)
        e = top;
    return e;
}

// Finds the grid cell around the input point, blends the raw samples at its corners, and only then
// decodes and clips each output. With no samples loaded the outputs stay 0.
void LPdfSampledFunction::Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) {
    const size_t m = mSampleSize.size();
    const size_t n = size_t(GetOutputCount());
    outResult.assign(n, 0.0);
    if (mSamples.empty() || m == 0)
        return;
    int64_t base = 0;
    InlineVector<int64_t, 8> fracStride;
    InlineVector<double, 8> fracT;
    for (size_t i = 0; i < m; ++i) {
        // An input the caller did not supply takes the low end of its Domain.
        const double x = i < inArgs.size() ? ClipToDomain(inArgs[i], int64_t(i)) : mDomain[2 * i];
        const double e = Encode(x, i);
        int64_t f = int64_t(std::floor(e));
        double t = e - double(f);
        // An input lying exactly on a grid position adds no dimension, so it does not double the
        // number of corners. The second test keeps the upper neighbour inside the table.
        if (t > 0.0 && f + 1 < mSampleSize[i]) {
            if (fracT.size() < size_t(kMaxInterpolatedInputs)) {
                fracStride.push_back(mSampleStride[i]);
                fracT.push_back(t);
            } else if (t >= 0.5) {
                ++f;
            }
        }
        base += f * mSampleStride[i];
    }
    const size_t k = fracT.size();
    // Bit d of corner selects the upper neighbour of the d-th fractional input, and the weights
    // add up to 1. For fractions 0.25 and 0.5, corner 0 weighs 0.75 * 0.5 = 0.375 and corner 3
    // weighs 0.25 * 0.5 = 0.125. With no fractions the single corner has weight 1.
    for (uint32_t corner = 0; corner < (1u << k); ++corner) {
        double weight = 1.0;
        int64_t offset = base;
        for (size_t d = 0; d < k; ++d) {
            if (corner & (1u << d)) {
                weight *= fracT[d];
                offset += fracStride[d];
            } else {
                weight *= 1.0 - fracT[d];
            }
        }
        if (weight == 0.0)
            continue;
        for (size_t j = 0; j < n; ++j)
            outResult[j] += weight * double(GetSampleAt(offset + int64_t(j)));
    }
    const double maxValue = MaxSampleValue(mBitsPerSample);
    for (size_t j = 0; j < n; ++j) {
        const double s = outResult[j];
        const double lo = mDecode[2 * j];
        const double hi = mDecode[2 * j + 1];
        // Decoding is linear, so doing it once after blending gives the same value as decoding
        // each corner. With 8 bits and Decode -1 to 1, a blended sample of 51 gives 2 * 51 / 255 -
        // 1 = -0.6.
        outResult[j] = ClipToRange((hi - lo) * s / maxValue + lo, int64_t(j));
    }
}

// Reverses the decoding of Calculate for a single grid point. Only the table in memory changes;
// UpdateFunctionElem writes it to the stream.
void LPdfSampledFunction::SetResult(const PdfDoubles& inArgs, const PdfDoubles& inResult) {
    const int64_t nIn = GetInputCount();
    const int64_t nOut = GetOutputCount();
    if (!PDF_ASSERT(inArgs.size() == size_t(nIn), "inArgs.size() != size_t( nIn )"))
        return;
    if (!PDF_ASSERT(inResult.size() == size_t(nOut), "inResult.size() != size_t( nOut )"))
        return;
    // The setters can replace these vectors with ones of another length, so the sizes are tested
    // before indexing.
    if (mSampleSize.size() != size_t(nIn) || mDecode.size() < size_t(2 * nOut))
        return;
    int64_t base = 0;
    for (int64_t i = 0; i < nIn; ++i) {
        const double e = Encode(ClipToDomain(inArgs[i], i), size_t(i));
        // Encode never returns a negative value, so adding 0.5 and truncating rounds to the
        // nearest position: 1.2 goes to 1 and 2.5 to 3. The last position stays where it is.
        base += int64_t(e + 0.5) * mSampleStride[size_t(i)];
    }
    const double maxValue = MaxSampleValue(mBitsPerSample);
    for (int64_t j = 0; j < nOut; ++j) {
        const double v = ClipToRange(inResult[j], j);
        const double lo = mDecode[2 * j];
        const double hi = mDecode[2 * j + 1];
        // Inverse of the Decode mapping; a pair with equal ends has no inverse and stores 0.
        double t = hi != lo ? (v - lo) * maxValue / (hi - lo) : 0.0;
        if (!(t == t) || t < 0.0)
            t = 0.0;
        if (t > maxValue)
            t = maxValue;
        // The fraction is cut off, not rounded: 0.5 in a Decode of 0 to 1 at 8 bits is 127.5 and
        // is stored as 127. The limits above keep NaN and out-of-range values from this
        // conversion.
        SetSampleAt(base + j, uint32_t(int64_t(t)));
    }
}

void LPdfSampledFunction::UpdateFunctionElem() {
    std::shared_ptr<LPdfPDFStream> stream;
    if (!mFuncDict.isStream() || !mFuncDict->GetStreamPtr(stream))
        return;
    stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                 LPdfPDFStream::kModeDecoded);
    // Pads a table that was read short, so the stream receives its full size with zeros for the
    // samples that were absent.
    if (int64_t(mSamples.size()) < mTableBytes)
        mSamples.resize(size_t(mTableBytes), 0);
    stream->WriteBlock(mSamples.data(), int64_t(mSamples.size()));
}

// Entries are written as their checks pass, so an early return leaves those already set in the
// dictionary.
void LPdfSampledFunction::NewFunctionDict(const TPdfElement<LPdfDict>& outDict,
                                          const PdfDoubles& inDomain, const PdfDoubles& inRange,
                                          const std::vector<int32_t>& inSampleSize,
                                          int32_t inBitsPerSample, int32_t inOrder,
                                          const PdfDoubles& inEncode, const PdfDoubles& inDecode) {
    if (!PDF_ASSERT(outDict.isStream(), "!( outDict.isStream() )"))
        return;
    LPdfSingleFunction::NewFunctionDict(outDict, kSampled, inDomain, inRange);
    // Domain holds two numbers per input and Size one, so two inputs need four Domain numbers.
    if (!PDF_ASSERT((inSampleSize.size() * 2) == inDomain.size(),
                    "( inSampleSize.size() * 2 ) != inDomain.size()"))
        return;
    LPdfDocServices* doc = outDict->GetDocServices();
    auto* size = new LPdfArray(doc, outDict->GetHolder(), outDict.get());
    size->SetIntArray(inSampleSize);
    outDict->AssignElementWithKey("Size", size);
    outDict->SetIntWithKey("BitsPerSample", inBitsPerSample);
    if (!PDF_ASSERT((inOrder == 1) || (inOrder == 3), "!( ( inOrder == 1 ) || ( inOrder == 3 ) )"))
        return;
    outDict->SetIntWithKey("Order", inOrder);
    // An empty inEncode or inDecode leaves its key out, and InitSampledFunction then falls back on
    // the whole grid or on Range.
    if (!inEncode.empty()) {
        if (!PDF_ASSERT(inEncode.size() == inDomain.size(), "inEncode.size() != inDomain.size()"))
            return;
        auto* encode = new LPdfArray(doc, outDict->GetHolder(), outDict.get());
        encode->SetRealArray(std::vector<double>(inEncode.begin(), inEncode.end()));
        outDict->AssignElementWithKey("Encode", encode);
    }
    if (!inDecode.empty()) {
        if (!PDF_ASSERT(inDecode.size() == inRange.size(), "inDecode.size() != inRange.size()"))
            return;
        auto* decode = new LPdfArray(doc, outDict->GetHolder(), outDict.get());
        decode->SetRealArray(std::vector<double>(inDecode.begin(), inDecode.end()));
        outDict->AssignElementWithKey("Decode", decode);
    }
    // Sized by the same function the reader uses, so a table beyond the cap is refused before the
    // stream is opened.
    const int64_t bytes = TableBytes(int64_t(inRange.size() / 2), inBitsPerSample, inSampleSize);
    if (bytes < 0) {
        UPdfDebugging::ThrowFmtMsg("Sampled function table is too large");
        return;
    }
    std::shared_ptr<LPdfPDFStream> stream;
    if (!outDict->GetStreamPtr(stream))
        return;
    stream->MakeFlate();
    stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                 LPdfPDFStream::kModeDecoded);
    static const uint8_t kZeros[1024] = {};
    // Written in pieces so that a large table needs no buffer of its own size: 2500 bytes go out
    // as 1024, 1024 and 452. A nonzero status from the stream ends the loop.
    for (int64_t left = bytes; left > 0;) {
        const int64_t piece = std::min<int64_t>(left, sizeof kZeros);
        if (stream->WriteBlock(kZeros, piece) != 0)
            return;
        left -= piece;
    }
}
