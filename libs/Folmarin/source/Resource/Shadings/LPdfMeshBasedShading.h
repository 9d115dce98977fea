// LPdfMeshBasedShading: what the mesh shadings (ShadingType 4 to 7) share.
// Their geometry and colours are bit-packed in the shading stream; this
// class reads BitsPerCoordinate, BitsPerComponent and Decode, turns packed
// integers into numbers and back, converts the colours of the mesh data
// through a colour converter and replaces the colour space together with
// its Decode array.
//
// Packed values are held raw between reading and writing: coordinates as
// 32-bit, colour components (or the parametric t) as 16-bit integers.
// Coordinates take 1 to 32 bits and components 1 to 16; other counts are
// refused when the shading is read, since a count of 0 would let a loop
// over the data run for ever.
#pragma once

#include "Resource/Shadings/LPdfShading.h"

#include <functional>

class LPdfBitReader;
class LPdfBitWriter;
class LPdfColorConvData;
class LPdfPDFStream;

class LPdfMeshBasedShading : public LPdfShading {
  public:
    using LPdfShading::LPdfShading;
    ~LPdfMeshBasedShading() override;

    int32_t GetBitsPerCoordinate() const { return mBitsPerCoordinate; }
    int32_t GetBitsPerComponent() const { return mBitsPerComponent; }
    const PdfDoubles& GetDecode() const { return mDecode; }

    // Replaces the colour space; without a function the Decode array is
    // rebuilt with the x and y ranges kept and a pair 0, 1 per component.
    void SetColorSpace(const std::shared_ptr<LPdfColorSpace>& inColorSpace) override;

    virtual void DecodeColor(const PdfColor16& inRaw, PdfDoubles& outValues) const;
    // For component ranges 0 to 1 (the ranges SetColorSpace writes).
    virtual void EncodeColor(const PdfDoubles& inValues, PdfColor16& outRaw) const;
    virtual void DecodeCoordinates(uint32_t inX, uint32_t inY, double& outX, double& outY) const;
    virtual void EncodeCoordinates(double inX, double inY, uint32_t& outX, uint32_t& outY) const;

    // The largest value of a depth: 2^bits - 1; 0 outside 1 to 32.
    static double Scale(int32_t inBits);

  protected:
    // Reads the mesh entries after the common ones; false when a failure
    // was only logged.
    bool InitMeshBasedShading();
    // Checks a bit count read from the dictionary against 1 to inMax.
    static bool CheckBits(int32_t inBits, int32_t inMax, const char* inText);

    bool HasOwnColorData() const override { return true; }
    bool ColorConvertSelf(LPdfColorConverter* inConverter, SPdfContext* inContext) override;
    virtual bool ColorConvertMeshData(LPdfColorConverter* inConverter,
                                      const std::shared_ptr<LPdfColorConvData>& inData) = 0;
    // Converts one colour in place; raw then holds the output space's count.
    virtual bool ColorConvertValues(LPdfColorConverter* inConverter,
                                    const std::shared_ptr<LPdfColorConvData>& inData,
                                    PdfColor16& ioRaw);

    // The count of colour values a record holds: the function's input count
    // with a function, else the colour space's component count.
    int64_t GetColorCount() const;
    // The count records are written with: the output space's during a
    // conversion, else GetColorCount.
    int64_t GetWriteColorCount() const {
        return mWriteColorCount >= 0 ? mWriteColorCount : GetColorCount();
    }

    // The shading's stream data, opened for reading.
    std::shared_ptr<LPdfPDFStream> OpenMeshData();
    // Runs inPass with a reader over the data and a writer into a scratch
    // stream, then replaces the data with what was written. A failure inside
    // the pass, a pass answering false, or a failure while the new data is
    // copied in leaves the data unchanged and answers false (or raises).
    // inOutputCount is the colour count of the written records. Data cut at
    // the size limit raises PdfDecodeCutError before the pass.
    bool RewriteMeshData(int64_t inOutputCount,
                         const std::function<bool(LPdfBitReader&, LPdfBitWriter&)>& inPass);

    int32_t mBitsPerCoordinate = 0;
    int32_t mBitsPerComponent = 0;
    PdfDoubles mDecode;

  private:
    int64_t mWriteColorCount = -1;
};
