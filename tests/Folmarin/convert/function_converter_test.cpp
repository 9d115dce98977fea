// Converted colour functions: a tint transform resampled into the output
// space, the per-converter cache, rounding of samples, many-input
// functions, and no half-made stream after a failure.
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorFunctionConverter.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Functions/LPdfPostscriptFunction.h"
#include "Resource/Functions/LPdfSampledFunction.h"
#include "convert_fixture.h"

namespace function_converter_test {

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;
using namespace converttest;

namespace {

// The strings become objects 3, 4 and 5 in this order, which the 4 0 R of the Separation array and
// the numbers given to Space and Function rely on. Function 4 runs from white (1 1 1) at tint 0 to
// red (1 0 0) at tint 1. The empty program of function 5 returns its three inputs unchanged.
std::vector<std::string> Objects() {
    return {
        /*3*/ "[/Separation /Spot /DeviceRGB 4 0 R]",
        /*4*/ "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 1 1] /C1 [1 0 0] >>",
        /*5*/ Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{ }"),
    };
}

// Hands out fixed values, or fails at the n-th grid point.
class FixedConverter : public LPdfFunctionConverter {
  public:
    // The call counter starts at 0 and only rises, so the default of -1 is not reached and the
    // converter does not fail.
    FixedConverter(LPdfPDFDoc* inDoc, std::shared_ptr<LPdfFunction> inFunction, PdfDoubles inValues,
                   int inFailAt = -1)
        : LPdfFunctionConverter(inDoc, std::move(inFunction)), mValues(std::move(inValues)),
          mFailAt(inFailAt) {}
    // Both inputs are ignored, so each grid point gets the same values and the expected sample
    // bytes don't depend on the grid position.
    void ConvertValues(const PdfDoubles&, const PdfDoubles&, PdfDoubles& outResult) override {
        // The count is compared before it is raised: a limit of 100 lets 100 calls through and
        // throws on the 101st.
        if (mCalls++ == mFailAt)
            throw LPdfException(ustring(), ustring("conversion failed"), kPdfErrError);
        outResult = mValues;
    }

  private:
    PdfDoubles mValues;
    int mFailAt;
    int mCalls = 0;
};

// Reads the function's samples back from its stream, with the stream's filters undone. EXPECT_TRUE
// doesn't end the test, so a missing stream must be handled here; it yields an empty string.
std::string SampleBytes(const std::shared_ptr<LPdfFunction>& inFunction) {
    std::shared_ptr<LPdfPDFStream> stream;
    EXPECT_TRUE(inFunction->GetFunctionElem().getStream()->GetStreamPtr(stream));
    return stream ? stream->GetDecodedBytes() : std::string();
}

} // namespace

TEST(FunctionConverter, SeparationTintTransformToCMYK) {
    ColourDoc t(Objects());
    auto converter = CMYKConverter(t.Doc());
    auto spot = t.Space(3)->GetSeparationColorSpace();
    // The space is converted in place. The base space and tint transform read from it below are
    // therefore the new ones.
    ASSERT_TRUE(spot->ConvertColorSpace(converter.get(), nullptr));
    EXPECT_EQ(spot->GetBaseCSType(), kColorSpace_DeviceCMYK);
    auto function = spot->GetTintTransform();
    auto* sampled = dynamic_cast<LPdfSampledFunction*>(function.get());
    ASSERT_TRUE(sampled);
    EXPECT_EQ(sampled->GetSampleSize(), std::vector<int32_t>{255});
    PdfDoubles range;
    function->GetRange(range);
    // A range holds a minimum and a maximum per output, so the four CMYK outputs make 8 numbers.
    EXPECT_EQ(range.size(), 8u);
    const std::string bytes = SampleBytes(function);
    // 255 samples of four one-byte components make 1020 bytes. This has to be an ASSERT, since the
    // indexing below relies on the length.
    ASSERT_EQ(bytes.size(), 1020u);
    // Tint 0 is paper white, tint 1 the spot's red: magenta and yellow.
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    // The last sample starts at 254 * 4 = 1016, so 1017 is its magenta byte and 1018 its yellow
    // one.
    EXPECT_GT(uint8_t(bytes[1017]), 200);
    EXPECT_GT(uint8_t(bytes[1018]), 200);

    // The space's conversion stored the function: the cache hands it out
    // again, one object through the document's function cache, and writes
    // nothing more.
    std::shared_ptr<LPdfFunction> first, second;
    // The space's own base is CMYK by now, so the DeviceRGB alternate it started with is made
    // again for the request.
    auto alternate = LPdfColorSpace::NewDeviceRGB(&t.Doc());
    auto tint = t.Function(4);
    auto* manager = converter->GetColorFunctionManager();
    // Counted after the conversion, so that the objects it added belong to the baseline and only
    // further writes would show.
    const int32_t before = t.Doc().GetObjectCount();
    ASSERT_TRUE(manager->FetchCreateColorFunction(alternate, tint, nullptr, first));
    ASSERT_TRUE(manager->FetchCreateColorFunction(alternate, tint, nullptr, second));
    EXPECT_EQ(t.Doc().GetObjectCount(), before);
    // The first check compares references to the PDF object, the second the shared pointers
    // themselves.
    EXPECT_EQ(first->GetFunctionElem()->GetObjectRef(),
              function->GetFunctionElem()->GetObjectRef());
    EXPECT_EQ(first, second);
}

TEST(FunctionConverter, SamplesAreRounded) {
    ColourDoc t(Objects());
    // Scaled by 255 the values are 254.745, 127.5 and 0.255, which round to 255, 128 and 0.
    // Truncation would give 254 and 127 for the first two.
    FixedConverter converter(&t.Doc(), t.Function(4), colourtest::Values({0.999, 0.5, 0.001}));
    converter.CreateSampledOutputFunction(3, 8, 1);
    ASSERT_TRUE(converter.ConvertFunction());
    // Three grid points of three outputs make nine bytes. The length is passed explicitly because
    // the literal contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(SampleBytes(converter.GetOutputFunction()),
              std::string("\xFF\x80\x00\xFF\x80\x00\xFF\x80\x00", 9));
}

TEST(FunctionConverter, FailureLeavesNoStream) {
    ColourDoc t(Objects());
    const int32_t before = t.Doc().GetObjectCount();
    // The failure comes after 100 converted points, inside the grid of 255, so there is partial
    // work that must not reach the document.
    FixedConverter converter(&t.Doc(), t.Function(4), colourtest::Values({0.5}), 100);
    converter.CreateSampledOutputFunction(255, 8, 1);
    EXPECT_EQ(FailureOf([&] { converter.ConvertFunction(); }).text, "conversion failed");
    EXPECT_EQ(t.Doc().GetObjectCount(), before);
    EXPECT_FALSE(converter.GetOutputFunction());
    // Converting before the grid is fixed is refused.
    FixedConverter early(&t.Doc(), t.Function(4), colourtest::Values({0.5}));
    EXPECT_EQ(FailureOf([&] { early.ConvertFunction(); }).code, kPdfErrNull);
}

TEST(FunctionConverter, ThreeInputsConvertOnABoundedGrid) {
    ColourDoc t(Objects());
    auto converter = CMYKConverter(t.Doc());
    std::shared_ptr<LPdfFunction> converted;
    ASSERT_TRUE(converter->GetColorFunctionManager()->FetchCreateColorFunction(
        LPdfColorSpace::NewDeviceRGB(&t.Doc()), t.Function(5), nullptr, converted));
    auto* sampled = dynamic_cast<LPdfSampledFunction*>(converted.get());
    ASSERT_TRUE(sampled);
    // 64 samples for each of three inputs are 262144 grid points; the 255 used for a single input
    // would mean more than 16 million.
    EXPECT_EQ(sampled->GetSampleSize(), std::vector<int32_t>(3, 64));
    EXPECT_EQ(converted->GetOutputCount(), 4);
    // The white corner stays without ink.
    PdfDoubles white;
    converted->Calculate(colourtest::Values({1, 1, 1}), white);
    EXPECT_LT(Total(white), 0.02);
}

TEST(FunctionConverter, GridIsBoundedByItsPoints) {
    // A function of n inputs and one output (their sum, written out).
    auto function = [](int inInputs) {
        PdfDoubles domain;
        std::string program = "{";
        for (int i = 0; i < inInputs; ++i) {
            domain.push_back(0);
            domain.push_back(1);
            if (i > 0)
                program += " add";
        }
        return LPdfPostscriptFunction::NewFromProgram(program + " }", domain,
                                                      colourtest::Values({0, 100}));
    };
    // Inputs -> samples per input; 0: refused, the grid of two samples per
    // input being larger than the bound.
    const std::pair<int, int32_t> cases[] = {{1, 255}, {3, 64}, {18, 2}, {19, 0}, {32, 0}};
    // 18 inputs at two samples each are 262144 points, as many as 64 cubed, and still pass. 19
    // inputs would need 524288. For 32 inputs the count is 2 to the 32nd, which a 32-bit product
    // would wrap to 0, so that case also covers overflow.
    for (const auto& [inputs, perInput] : cases) {
        // No document is needed to fix the grid; only sizes are worked out here.
        FixedConverter converter(nullptr, function(inputs), colourtest::Values({0.5}));
        const auto failure = FailureOf([&] { converter.CreateSampledOutputFunction(255, 8, 1); });
        if (perInput == 0) {
            EXPECT_EQ(failure.text, "Function has too many inputs to be resampled (" +
                                        std::to_string(inputs) + ")");
            // A refused grid leaves no sizes behind, so a later conversion is turned down with the
            // same code as if no grid had been requested.
            EXPECT_TRUE(converter.GetSampleSize().empty());
            EXPECT_EQ(FailureOf([&] { converter.ConvertFunction(); }).code, kPdfErrNull);
            continue;
        }
        EXPECT_EQ(failure.code, 0) << failure.text;
        EXPECT_EQ(converter.GetSampleSize(), std::vector<int32_t>(size_t(inputs), perInput));
    }
}

TEST(FunctionConverter, DeviceNOfTooManyColorantsIsLeftAsItIs) {
    std::string names, domain, program = "{";
    // Builds 20 colorants with a domain pair each and a program that adds them up. Even two
    // samples per input would take 2 to the 20th, or 1048576, points.
    for (int i = 0; i < 20; ++i) {
        names += "/C" + std::to_string(i) + " ";
        domain += "0 1 ";
        if (i > 0)
            program += " add";
    }
    ColourDoc t({"[/DeviceN [" + names + "] /DeviceGray 4 0 R]",
                 Stream("/FunctionType 4 /Domain [" + domain + "] /Range [0 1]", program + " }")});
    auto converter = CMYKConverter(t.Doc());
    auto space = t.Space(3);
    ASSERT_TRUE(space);
    // The refusal passes out through the space's conversion, and the base must still be the
    // original one afterwards: a new base with the old tint transform would not fit together.
    EXPECT_EQ(FailureOf([&] { space->ConvertColorSpace(converter.get(), nullptr); }).text,
              "Function has too many inputs to be resampled (20)");
    EXPECT_EQ(space->GetBaseCSType(), kColorSpace_DeviceGray);
}

TEST(FunctionConverter, DeviceNOfThreeColorantsConverts) {
    ColourDoc t({"[/DeviceN [/A /B /C] /DeviceRGB 4 0 R]",
                 Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{ }")});
    auto converter = CMYKConverter(t.Doc());
    auto space = t.Space(3);
    ASSERT_TRUE(space->ConvertColorSpace(converter.get(), nullptr));
    EXPECT_EQ(space->GetBaseCSType(), kColorSpace_DeviceCMYK);
    PdfDoubles none;
    // The program passes the tints on as RGB, so 1 1 1 means white here and not full ink. After
    // the conversion the same tints must give almost no CMYK.
    space->ConvertToBaseColor(colourtest::Values({1, 1, 1}), none);
    EXPECT_LT(Total(none), 0.02);
}

} // namespace function_converter_test
