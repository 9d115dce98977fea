// Helpers of the shading and pattern tests: shadings and patterns built
// from object texts (colourtest::ColourDoc), stream data of packed bits, and
// a converter of the tests' own that turns RGB into CMYK naively
// (C = 1 - R ..., K = 0) and hands out a fixed function as every converted
// shading function.
#pragma once

#include "../colour/colour_fixture.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Patterns/LPdfPattern.h"
#include "Resource/Shadings/LPdfShading.h"

#include <string>
#include <vector>

namespace shadingtest {

// Bits packed most significant first, the last byte padded with zeros.
class Bits {
  public:
    // Appends the lowest inBits bits of inValue and ignores anything above them, so Put(4, 0xA)
    // adds 1, 0, 1, 0. inBits may be at most 64, because a wider shift of a uint64_t is undefined.
    // Calls can be chained, and fields need not start on a byte boundary.
    Bits& Put(int inBits, uint64_t inValue) {
        for (int i = inBits - 1; i >= 0; --i)
            mBits.push_back(((inValue >> i) & 1) != 0);
        return *this;
    }
    // The size is rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes, with the last
    // four bits zero. Bit 9 lands in byte 1 under the mask 0x80 >> 1 = 0x40.
    std::string Data() const {
        std::string out((mBits.size() + 7) / 8, '\0');
        for (size_t i = 0; i < mBits.size(); ++i)
            if (mBits[i])
                out[i / 8] = char(out[i / 8] | (0x80 >> (i % 8)));
        return out;
    }

  private:
    std::vector<bool> mBits;
};

inline std::shared_ptr<LPdfShading> ShadingOf(colourtest::ColourDoc& ioDoc, int inNumber) {
    return LPdfShading::NewShading(ioDoc.Obj(inNumber));
}

// A stream that can't be fetched gives an empty string, which a caller can't tell from a stream
// without data.
inline std::string StreamBytes(colourtest::ColourDoc& ioDoc, int inNumber) {
    std::shared_ptr<LPdfPDFStream> data;
    if (!ioDoc.Obj(inNumber).getStream()->GetStreamPtr(data))
        return {};
    return data->GetDecodedBytes();
}

// Serves as its own function manager, so one object answers both interfaces. It keeps a reference
// to the ColourDoc, which must outlive it; inFunction is the number of the object handed out as
// the converted function.
class TestConverter : public LPdfColorConverter, public LPdfColorFunctionManager {
  public:
    TestConverter(colourtest::ColourDoc& ioDoc, std::shared_ptr<LPdfColorSpace> inDesired,
                  int inFunction = 0)
        : mDoc(ioDoc), mDesired(std::move(inDesired)), mFunction(inFunction) {}

    LPdfPDFDoc* GetDoc() const override { return &mDoc.Doc(); }
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                             int32_t) override {
        return true;
    }
    bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                  int32_t) override {
        return false;
    }
    bool FetchCreateColorConvData(const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext*,
                                  std::shared_ptr<LPdfColorConvData>& outData) override {
        outData = std::make_shared<LPdfColorConvData>(inSpace, inSpace, mDesired, mDesired);
        return true;
    }
    bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext*,
                                  std::shared_ptr<LPdfColorSpace>& outInput,
                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                  std::shared_ptr<LPdfColorSpace>& outDesired, void*,
                                  bool) override {
        outInput = inSource;
        outOutput = outDesired = mDesired;
        return true;
    }
    // Bitmaps are left alone: the output buffers stay as the caller passed them.
    void ConvertBitmap(const std::shared_ptr<LPdfColorConvData>&, const uint8_t*, int32_t, int64_t,
                       int64_t, uint8_t*, uint8_t*, uint8_t*) override {}
    // RGB (1, 0.5, 0) becomes CMYK (0, 0.5, 1, 0). An input with fewer than three values leaves
    // the remaining inks at 0. The two vectors must be different objects, since the output is
    // overwritten before the input is read.
    bool ConvertColorValues(const std::shared_ptr<LPdfColorConvData>&, const PdfDoubles& inValues,
                            PdfDoubles& outValues) override {
        ++mConverted;
        outValues.assign(4, 0.0);
        for (size_t c = 0; c < 3 && c < inValues.size(); ++c)
            outValues[c] = 1.0 - inValues[c];
        return true;
    }
    LPdfColorFunctionManager* GetColorFunctionManager() override { return this; }
    // Ignores the source space and function, and reports failure when the document yields no
    // function for mFunction.
    bool FetchCreateColorFunction(const std::shared_ptr<LPdfColorSpace>&,
                                  const std::shared_ptr<LPdfFunction>&, SPdfContext*,
                                  std::shared_ptr<LPdfFunction>& outFunction) override {
        outFunction = mDoc.Function(mFunction);
        return outFunction != nullptr;
    }

    // Counts the calls of ConvertColorValues, so a test can tell that colours really went through
    // the converter.
    int mConverted = 0;

  private:
    colourtest::ColourDoc& mDoc;
    std::shared_ptr<LPdfColorSpace> mDesired;
    int mFunction;
};

} // namespace shadingtest
