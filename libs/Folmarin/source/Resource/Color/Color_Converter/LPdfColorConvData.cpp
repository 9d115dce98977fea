/*
 * Holds the spaces of a conversion and carries out the simple kinds that need no colour world. The
 * base record copies single colours unchanged and leaves bitmaps alone. The black-to-grey record
 * finds the black component once, in its constructor, and both of its convert methods then rely on
 * that index and on the subtractive flag. The process record hands a colour to its input space,
 * which converts it to its base.
 */
#include "Resource/Color/Color_Converter/LPdfColorConvData.h"

#include "Base/UPdfDebugging.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"

LPdfColorConvData::LPdfColorConvData(LPdfPDFDoc* inDoc, std::string inName,
                                     LPdfColorConverter* inConverter,
                                     std::shared_ptr<LPdfColorSpace> inSource,
                                     std::shared_ptr<LPdfColorSpace> inInput,
                                     std::shared_ptr<LPdfColorSpace> inOutput,
                                     std::shared_ptr<LPdfColorSpace> inDesired)
    : mDoc(inDoc), mSourceColorSpace(std::move(inSource)), mInputColorSpace(std::move(inInput)),
      mOutputColorSpace(std::move(inOutput)), mDesiredColorSpace(std::move(inDesired)),
      mConverter(inConverter), mName(std::move(inName)) {
    // The members are tested, not the parameters, which the initialisers have already moved from.
    PDF_ASSERT(mSourceColorSpace, "!( mSourceColorSpace )");
    PDF_ASSERT(mInputColorSpace, "!( mInputColorSpace )");
    PDF_ASSERT(mOutputColorSpace, "!( mOutputColorSpace )");
    PDF_ASSERT(mDesiredColorSpace, "!( mDesiredColorSpace )");
}

LPdfColorConvData::~LPdfColorConvData() = default;

void LPdfColorConvData::ConvertBitmapData(const uint8_t*, PdfColorFamily, int64_t, int64_t, int64_t,
                                          int64_t, uint8_t*) {}

void LPdfColorConvData::ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) {
    outOutput = inInput;
}

LPdfBlackToGrayConvData::LPdfBlackToGrayConvData(LPdfPDFDoc* inDoc, std::string inName,
                                                 LPdfColorConverter* inConverter,
                                                 std::shared_ptr<LPdfColorSpace> inSource,
                                                 std::shared_ptr<LPdfColorSpace> inInput,
                                                 std::shared_ptr<LPdfColorSpace> inOutput,
                                                 std::shared_ptr<LPdfColorSpace> inDesired)
    : LPdfColorConvData(inDoc, std::move(inName), inConverter, std::move(inSource),
                        std::move(inInput), std::move(inOutput), std::move(inDesired)) {
    mBlackToGray = true;
    // Read back through the getters because the parameters were moved into the base class.
    const auto& input = GetInputColorSpace();
    const auto& output = GetOutputColorSpace();
    if (!input || !output)
        return;
    PDF_ASSERT(output->GetCSType() == kColorSpace_DeviceGray,
               "!( inOutputColorSpace->GetCSType() == kColorSpace_DeviceGray )");
    // One zero per component; a negative count is raised to 0 so that the cast to size_t cannot
    // make it huge. The test below is also what fills in the black index and the subtractive flag.
    PdfDoubles components(size_t(std::max<int64_t>(input->GetCSComponentCount(), 0)), 0.0);
    PDF_ASSERT(input->IsBlackOnly(components, nullptr, &mBlackComponentIndex, &mIsSubtractive),
               "!( inInputColorSpace->IsBlackOnly( theCompArray, 0, &mBlackComponentIndex, "
               "&mIsSubtractive ) )");
    mIsLab = input->GetBaseCSType() == kColorSpace_Lab;
}

void LPdfBlackToGrayConvData::ConvertBitmapData(const uint8_t* inSource, PdfColorFamily,
                                                int64_t inInputComponents,
                                                int64_t inBitsPerComponent, int64_t inWidth,
                                                int64_t inHeight, uint8_t* outDest) {
    // The loop below takes one byte per sample, so other depths are refused and outDest stays
    // untouched.
    if (!PDF_ASSERT(inBitsPerComponent == 8, "!( inBitsPerComponent == 8 )"))
        return;
    if (mBlackComponentIndex < 0 || mBlackComponentIndex >= inInputComponents)
        return;
    const int64_t pixels = inWidth * inHeight;
    for (int64_t p = 0; p < pixels; ++p) {
        // Samples are interleaved without row padding: with 4 components and black at index 3,
        // pixel 2 is read from byte 2 * 4 + 3 = 11. The output has one byte per pixel.
        const uint8_t value = inSource[p * inInputComponents + mBlackComponentIndex];
        // In a subtractive space 255 is full ink, which is grey 0.
        outDest[p] = mIsSubtractive ? uint8_t(255 - value) : value;
    }
}

void LPdfBlackToGrayConvData::ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) {
    // A colour too short to hold the black component counts as 0 there, which gives 1.0 (white) in
    // a subtractive space.
    const double value = mBlackComponentIndex >= 0 && size_t(mBlackComponentIndex) < inInput.size()
                             ? inInput[size_t(mBlackComponentIndex)]
                             : 0.0;
    // Grey runs from 0 to 1: a black ink of 0.3 gives 0.7, and a Lab lightness of 50, on its scale
    // of 0 to 100, gives 0.5.
    outOutput.assign(1, mIsSubtractive ? 1.0 - value : mIsLab ? value / 100.0 : value);
}

LPdfProcessConvData::LPdfProcessConvData(LPdfPDFDoc* inDoc, std::string inName,
                                         LPdfColorConverter* inConverter,
                                         std::shared_ptr<LPdfColorSpace> inSource,
                                         std::shared_ptr<LPdfColorSpace> inInput,
                                         std::shared_ptr<LPdfColorSpace> inOutput,
                                         std::shared_ptr<LPdfColorSpace> inDesired)
    : LPdfColorConvData(inDoc, std::move(inName), inConverter, std::move(inSource),
                        std::move(inInput), std::move(inOutput), std::move(inDesired)) {
    mProcess = true;
}

// Without an input space outOutput keeps what it held.
void LPdfProcessConvData::ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) {
    if (GetInputColorSpace())
        GetInputColorSpace()->ConvertToBaseColor(inInput, outOutput);
}
