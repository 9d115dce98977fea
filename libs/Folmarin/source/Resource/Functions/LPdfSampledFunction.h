// FunctionType 0: a table of samples held packed in the function's stream,
// looked up and interpolated (multilinearly) between grid positions.
//
// The table is read once. Its size (outputs × BitsPerSample × the product of
// Size, in 64 bits) is checked against kMaxSampleBytes, and only the data
// the stream holds is kept (never more than the table): samples missing
// from a short stream read as 0. Size must have one entry per input. Inputs that are NaN, and
// Domain pairs whose low equals their high, evaluate at the start of the Encode range.
// Interpolation follows at most kMaxInterpolatedInputs inputs with a
// fraction; the coordinates of further inputs are rounded to the nearest
// grid position, so one evaluation costs at most 2^12 lookups per output.
#pragma once

#include "Resource/Functions/LPdfFunction.h"

#include <cstdint>
#include <memory>
#include <vector>

class LPdfSampledFunction : public LPdfSingleFunction {
  public:
    static constexpr int64_t kMaxSampleBytes = int64_t(64) << 20;
    static constexpr int kMaxInterpolatedInputs = 12;

    explicit LPdfSampledFunction(const TPdfElement<LPdfDict>& inFuncDict);
    ~LPdfSampledFunction() override;

    static std::shared_ptr<LPdfFunction> NewSampledFunction(const TPdfElement<LPdfDict>& inDict);

    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override;
    void UpdateFunctionElem() override;

    virtual void SetSampleSize(const std::vector<int32_t>& inSize) { mSampleSize = inSize; }
    virtual void SetEncode(const PdfDoubles& inEncode) { mEncode = inEncode; }
    virtual void SetDecode(const PdfDoubles& inDecode) { mDecode = inDecode; }
    virtual void SetBitsPerSample(int32_t inBits) { mBitsPerSample = inBits; }
    virtual void SetOrder(int32_t inOrder) { mOrder = inOrder; }

    // Sample s of the table (0 outside it).
    uint32_t GetSampleAt(int64_t inIndex) const;
    // Writes the low BitsPerSample bits of inValue as sample s (nothing
    // outside the table).
    void SetSampleAt(int64_t inIndex, uint32_t inValue);
    // Stores the outputs for one input point at the nearest grid position.
    void SetResult(const PdfDoubles& inArgs, const PdfDoubles& inResult);

    const std::vector<int32_t>& GetSampleSize() const { return mSampleSize; }
    int32_t GetBitsPerSample() const { return mBitsPerSample; }
    int32_t GetOrder() const { return mOrder; }
    // Bytes of the whole table (the data read may be shorter).
    int64_t GetSampleByteCount() const { return mTableBytes; }

    // Makes a stream dictionary a type 0 function with all samples zero.
    static void NewFunctionDict(const TPdfElement<LPdfDict>& outDict, const PdfDoubles& inDomain,
                                const PdfDoubles& inRange, const std::vector<int32_t>& inSampleSize,
                                int32_t inBitsPerSample, int32_t inOrder,
                                const PdfDoubles& inEncode, const PdfDoubles& inDecode);

    // Bytes of a table, or -1 when it exceeds kMaxSampleBytes or overflows.
    static int64_t TableBytes(int64_t inOutputs, int32_t inBitsPerSample,
                              const std::vector<int32_t>& inSize);

  private:
    bool InitSampledFunction();
    // Grid coordinate of input i for the clipped value x.
    double Encode(double inX, size_t inIndex) const;

    std::vector<int32_t> mSampleSize;
    PdfDoubles mEncode;
    PdfDoubles mDecode;
    std::vector<int64_t> mSampleStride;
    int32_t mBitsPerSample = 8;
    int32_t mOrder = 1;
    std::vector<uint8_t> mSamples;
    int64_t mTableBytes = 0;
};
