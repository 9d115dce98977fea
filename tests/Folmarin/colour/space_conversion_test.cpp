// Colour spaces converting themselves during a document colour conversion,
// driven by a converter of the test's own: the Indexed table rewritten into
// the desired space, the Separation tint transform and alternate replaced,
// the DeviceN refusals, and no second conversion of a converted space.
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfString.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfDeviceNColorSpace.h"
#include "Resource/Color/Color_Space/LPdfIndexedColorSpace.h"
#include "colour_fixture.h"

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;
using colourtest::Values;

namespace {

// Converts RGB to CMYK naively (C = 255 - R ..., K = 0) and hands out
// object 20 as every converted tint transform.
class TestConverter : public LPdfColorConverter, public LPdfColorFunctionManager {
  public:
    // Keeps a reference to the document but a share in the desired space, so the ColourDoc must
    // outlive the converter; each test declares it first for that reason.
    TestConverter(ColourDoc& ioDoc, std::shared_ptr<LPdfColorSpace> inDesired)
        : mDoc(ioDoc), mDesired(std::move(inDesired)) {}

    LPdfPDFDoc* GetDoc() const override { return &mDoc.Doc(); }
    bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                  int32_t) override {
        // Declines for every space; the tests start each conversion themselves by calling
        // ConvertColorSpace.
        return false;
    }
    bool FetchCreateColorConvData(const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext*,
                                  std::shared_ptr<LPdfColorConvData>& outData) override {
        // Samples the base flag while a conversion is running. The OR makes a single sighting
        // stick, since the flag is down again by the time the test can look.
        mSawDeviceNBase = mSawDeviceNBase || IsConvertingDeviceNBase();
        outData = std::make_shared<LPdfColorConvData>(inSpace, inSpace, mDesired, mDesired);
        return true;
    }
    bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext*,
                                  std::shared_ptr<LPdfColorSpace>& outInput,
                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                  std::shared_ptr<LPdfColorSpace>& outDesired, void*,
                                  bool) override {
        // The source passes through unchanged as input, and output and desired are the same space,
        // so no intermediate space is involved.
        outInput = inSource;
        outOutput = outDesired = mDesired;
        return true;
    }
    // Handles one row of inWidth pixels, three bytes in and four out; the unnamed second int64_t
    // is ignored. Source and destination must not overlap: writing the fourth byte of pixel 0
    // would destroy the red of pixel 1 before it is read. Red FF 00 00 becomes 00 FF FF 00.
    void ConvertBitmap(const std::shared_ptr<LPdfColorConvData>&, const uint8_t* inSource, int32_t,
                       int64_t inWidth, int64_t, uint8_t*, uint8_t*, uint8_t* outDest) override {
        for (int64_t x = 0; x < inWidth; ++x) {
            for (int c = 0; c < 3; ++c)
                outDest[4 * x + c] = uint8_t(255 - inSource[3 * x + c]);
            outDest[4 * x + 3] = 0;
        }
    }
    // The converter is its own function manager, so the returned pointer is valid only as long as
    // the converter.
    LPdfColorFunctionManager* GetColorFunctionManager() override { return this; }
    bool FetchCreateColorFunction(const std::shared_ptr<LPdfColorSpace>&,
                                  const std::shared_ptr<LPdfFunction>&, SPdfContext*,
                                  std::shared_ptr<LPdfFunction>& outFunction) override {
        // The source space and its function are ignored. Object 20 maps a tint t to (0, 0, 0, t),
        // which fits only a four-component desired space such as object 3.
        outFunction = mDoc.Function(20);
        return outFunction != nullptr;
    }

    bool mSawDeviceNBase = false;

  private:
    ColourDoc& mDoc;
    std::shared_ptr<LPdfColorSpace> mDesired;
};

// Position decides the object number: the element at index i is object i + 3. Entries refer to
// each other by number, as 4 does to 5, so inserting one in the middle breaks the references after
// it.
std::vector<std::string> Objects() {
    std::vector<std::string> objects = {
        /*3*/ "/DeviceCMYK",
        /*4*/ "[/Indexed /DeviceRGB 3 5 0 R]",
        /*5*/ Stream("", std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12)),
        /*6*/ "[/Indexed /DeviceRGB 1 <FFFFFF000000>]",
        /*7*/ "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 /C1 [1 0 0] >>]",
        /*8*/
        "[/DeviceN [/C0 /C1 /C2 /C3 /C4 /C5 /C6 /C7 /C8 /C9 /C10 /C11 /C12 /C13 /C14 /C15 /C16 "
        "/C17 /C18 /C19 /C20 /C21 /C22 /C23 /C24 /C25 /C26 /C27 /C28 /C29 /C30 /C31 /C32] "
        "/DeviceRGB 9 0 R]",
        /*9*/ Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{ }"),
        /*10*/ "[/DeviceN [/A /None] /DeviceGray 11 0 R]",
        /*11*/ Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }"),
        /*12*/ "[/DeviceN [/A /B] /DeviceGray 13 0 R]",
        /*13*/ Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }"),
        /*14*/ "[/Pattern]",
        /*15*/ "[/Indexed [/DeviceN [/A /B] /DeviceRGB 9 0 R] 0 <0000>]",
        /*16*/ "[/Indexed /DeviceRGB 1 99 0 R]",
    };
    // The list ends at object 16; nulls fill 17 to 19 so that the next push lands at index 17,
    // which is object 20.
    while (objects.size() < 17)
        objects.push_back("null");
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [0 0 0 1] >>"); // 20
    return objects;
}

} // namespace

TEST(SpaceConversion, IndexedTableMovesToTheDesiredSpace) {
    // Conversion rewrites the document's own objects, so each test builds a fresh document.
    ColourDoc t(Objects());
    TestConverter converter(t, t.Space(3));
    auto stream = std::static_pointer_cast<LPdfIndexedColorSpace>(t.Space(4));
    ASSERT_TRUE(stream->ConvertColorSpace(&converter, nullptr));
    EXPECT_EQ(stream->GetHiVal(), 3);
    // The highest index stays 3, meaning four entries; at four CMYK bytes each the table grows
    // from 12 to 16 bytes.
    EXPECT_EQ(stream->GetTable().size(), 16u);
    EXPECT_EQ(stream->GetBaseCSType(), kColorSpace_DeviceCMYK);
    EXPECT_EQ(t.Obj(4).getArray()->GetIntAt(2), 3);
    // The table stream now holds the converted entries.
    const std::string expected("\x00\xFF\xFF\x00\xFF\x00\xFF\x00\xFF\xFF\x00\x00\x00\x00\x00\x00",
                               16);
    std::shared_ptr<LPdfPDFStream> data;
    ASSERT_TRUE(t.Obj(5).getStream()->GetStreamPtr(data));
    EXPECT_EQ(data->GetDecodedBytes(), expected);
    // Converted once only.
    EXPECT_FALSE(stream->ConvertColorSpace(&converter, nullptr));

    auto string = std::static_pointer_cast<LPdfIndexedColorSpace>(t.Space(6));
    ASSERT_TRUE(string->ConvertColorSpace(&converter, nullptr));
    // White and black become 00 00 00 00 and FF FF FF 00. The explicit length 8 is needed because
    // the literal starts with a zero byte, which would otherwise end the string.
    EXPECT_EQ(t.Obj(6).getArray()->GetElementAt(3, true).getString()->GetBytes(),
              std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8));

    // A table the file does not have becomes a string of the converted
    // entries in its place.
    auto missing = std::static_pointer_cast<LPdfIndexedColorSpace>(t.Space(16));
    // Object 16 names 99 0 R, which the list does not contain. The expected bytes are those of two
    // all-zero RGB entries, each black and so converted to FF FF FF 00.
    ASSERT_TRUE(missing->ConvertColorSpace(&converter, nullptr));
    StPdfElement table;
    ASSERT_TRUE(t.Obj(16).getArray()->FetchElementAt(3, table, false));
    ASSERT_TRUE(table.isString());
    EXPECT_EQ(table.getString()->GetBytes(), std::string("\xFF\xFF\xFF\x00\xFF\xFF\xFF\x00", 8));

    // With a Pattern space as the target the Indexed conversion must fail, yet only after the
    // converter has been consulted about the DeviceN base.
    TestConverter toPattern(t, t.Space(14));
    EXPECT_EQ(
        PdfFourCCText(FailureOf([&] { t.Space(15)->ConvertColorSpace(&toPattern, nullptr); }).code),
        "pAsr");
    EXPECT_TRUE(toPattern.mSawDeviceNBase);
    // The flag must be lowered even though the conversion ended in a failure, or later conversions
    // with this converter would still appear to be inside a DeviceN base.
    EXPECT_FALSE(toPattern.IsConvertingDeviceNBase());
}

TEST(SpaceConversion, SeparationAndDeviceN) {
    ColourDoc t(Objects());
    TestConverter converter(t, t.Space(3));
    auto spot = t.Space(7)->GetSeparationColorSpace();
    ASSERT_TRUE(spot->ConvertColorSpace(&converter, nullptr));
    EXPECT_EQ(spot->GetBaseCSType(), kColorSpace_DeviceCMYK);
    PdfDoubles color;
    // Evaluates the replaced transform: 0.25 gives 0.25 black, where the original function would
    // have given three RGB values.
    spot->ConvertToBaseColor(Values({0.25}), color);
    EXPECT_EQ(color, Values({0, 0, 0, 0.25}));
    SPdfObjRef ref;
    // Slot 3 held an inline dictionary before; it must now be a reference to the function the
    // converter handed out.
    ASSERT_TRUE(t.Obj(7).getArray()->FetchRefAt(3, ref));
    EXPECT_EQ(ref, SPdfObjRef(20, 0));
    EXPECT_FALSE(spot->ConvertColorSpace(&converter, nullptr));

    // C0 to C32 make 33 names, and the failure text has to report that count.
    const auto tooMany = FailureOf([&] { t.Space(8)->ConvertColorSpace(&converter, nullptr); });
    EXPECT_EQ(PdfFourCCText(tooMany.code), "DNC+");
    EXPECT_NE(tooMany.text.find("33 components"), std::string::npos);
    // Space 10 lists /None and its transform averages both inputs, which is refused. Space 12 has
    // two ordinary names and a transform that drops the second input, and it converts.
    const auto hidden = FailureOf([&] { t.Space(10)->ConvertColorSpace(&converter, nullptr); });
    EXPECT_EQ(PdfFourCCText(hidden.code), "DNHA");
    EXPECT_TRUE(t.Space(12)->ConvertColorSpace(&converter, nullptr));
    // The space is looked up again here, so the new alternate must be visible through a second
    // lookup too.
    EXPECT_EQ(t.Space(12)->GetBaseCSType(), kColorSpace_DeviceCMYK);
}
