// PDF functions of types 0, 2 and 3, the component and identity functions,
// and the factory: values computed by hand from the function's definition,
// failures with their codes and texts, and the refusals of damaged
// functions (cycles, short or oversized sample tables, mismatched arrays).
#include "Resource/Functions/LPdfExponentialFunction.h"
#include "Resource/Functions/LPdfFunctionCache.h"
#include "Resource/Functions/LPdfSampledFunction.h"
#include "Resource/Functions/LPdfStitchingFunction.h"
#include "colour_fixture.h"

#include <cmath>
#include <limits>

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;
using colourtest::Values;

namespace {

// Feeds one input through Calculate and picks one output. A function that gives too few outputs
// yields NaN, which equals nothing, so the caller's comparison fails instead of reading past the
// end of the vector.
double Eval1(LPdfFunction& ioFunction, double inX, size_t inOutput = 0) {
    PdfDoubles out;
    ioFunction.Calculate(Values({inX}), out);
    return inOutput < out.size() ? out[inOutput] : std::nan("");
}

// Takes ints so that sample bytes such as 0xFF can be listed without casts, and appends them one
// by one so that zero bytes stay in the string; a plain C string would end at the first zero.
std::string Bytes(std::initializer_list<int> inBytes) {
    std::string out;
    for (const int b : inBytes)
        out.push_back(char(b));
    return out;
}

// Four-character text of the failure code that the refusals of damaged dictionaries are compared
// with below.
const char* const kParm = "parm";

} // namespace

// The fixture numbers its objects from 3, so the first entry of the list is t.Function(3) and the
// seventh is t.Function(9). Moving an entry changes the numbers used below.
TEST(SampledFunction, InterpolatesAndDecodesLikeTheDefinition) {
    ColourDoc t({
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
               Bytes({0x00, 0xFF})),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4",
               Bytes({0x0F, 0xF0})),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8"
               " /Encode [2 0]",
               Bytes({10, 20, 30})),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
               Bytes({0x80, 0x00, 0x00})),
        // Two inputs: samples s(g0, g1) with input 0 varying fastest.
        Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
               Bytes({0, 100, 200, 255})),
        // Decode [1 0] turns the table round; Order 3 evaluates as Order 1.
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8"
               " /Decode [1 0] /Order 3",
               Bytes({0x00, 0xFF})),
        // Two outputs of 16 bits.
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1 -1 1] /Size [2] /BitsPerSample 16",
               Bytes({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})),
    });
    auto ramp = t.Function(3);
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->GetKind(), LPdfFunction::kSampled);
    // Without Encode, the Domain maps onto grid positions 0 to Size - 1: 0.25 lies a quarter of
    // the way from sample 0 to sample 255, which is 63.75, and the division by 255 brings it into
    // the Range.
    EXPECT_DOUBLE_EQ(Eval1(*ramp, 0.25), 63.75 / 255.0);
    // Inputs outside the Domain are clamped to its nearer end, so 2.0 reads the last sample and
    // -5.0 the first.
    EXPECT_DOUBLE_EQ(Eval1(*ramp, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(Eval1(*ramp, -5.0), 0.0);

    auto nibbles = t.Function(4); // samples 0, 15, 15
    // Samples are packed high nibble first, and the fourth nibble is left over. Input 0.5 lands on
    // position 1, giving 15 / 15; input 0.25 lands halfway between 0 and 15, giving 7.5 / 15.
    EXPECT_DOUBLE_EQ(Eval1(*nibbles, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(Eval1(*nibbles, 0.25), 0.5);

    auto reversed = t.Function(5);
    // Encode [2 0] runs the grid backwards: input 0 goes to position 2 (sample 30) and input 1 to
    // position 0 (sample 10).
    EXPECT_DOUBLE_EQ(Eval1(*reversed, 0.0), 30.0 / 255.0);
    EXPECT_DOUBLE_EQ(Eval1(*reversed, 1.0), 10.0 / 255.0);

    auto twelve = t.Function(6);
    // A sample may cross a byte border: the first 12 bits of 80 00 are 0x800, or 2048, and the
    // largest 12-bit value is 4095.
    EXPECT_DOUBLE_EQ(Eval1(*twelve, 0.0), 2048.0 / 4095.0);

    auto grid = t.Function(7);
    PdfDoubles out;
    grid->Calculate(Values({0.5, 0.5}), out);
    // The middle of the grid weighs the four samples equally: (0 + 100 + 200 + 255) / 4 = 138.75.
    EXPECT_DOUBLE_EQ(out[0], 138.75 / 255.0);
    grid->Calculate(Values({0.25, 0.75}), out);
    // Row g1 = 0 at 0.25: 25; row g1 = 1: 213.75; between them at 0.75.
    EXPECT_NEAR(out[0], (25.0 + 0.75 * (213.75 - 25.0)) / 255.0, 1e-12);
    // This corner tells the sample order: with input 0 varying fastest it is the second sample,
    // 100; the other order would read 200.
    grid->Calculate(Values({1.0, 0.0}), out);
    EXPECT_DOUBLE_EQ(out[0], 100.0 / 255.0);

    auto decoded = t.Function(8);
    EXPECT_DOUBLE_EQ(Eval1(*decoded, 0.0), 1.0);
    // The interpolated sample is 191.25, or 0.75 of the full scale, and Decode [1 0] turns that
    // into 1 - 0.75.
    EXPECT_DOUBLE_EQ(Eval1(*decoded, 0.75), 0.25);

    auto wide = t.Function(9);
    // The outputs of one grid position lie side by side: position 0 holds 0 and 65535, position 1
    // holds 65535 and 0. Both outputs are half scale at 0.5, which is 0.5 in the Range [0 1] but 0
    // in [-1 1], as the Range stands in for the absent Decode.
    wide->Calculate(Values({0.5}), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
}

TEST(SampledFunction, RefusesBrokenDictionaries) {
    ColourDoc t({
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7",
               Bytes({0, 1})),
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
        Stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", Bytes({0, 1})),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", ""),
        // A Size entry short of the inputs.
        Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
               Bytes({0, 1, 2, 3})),
        // A table far beyond the cap, with a few bytes of data: refused before
        // anything is allocated.
        Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]"
               " /Size [65535 65535] /BitsPerSample 32",
               Bytes({1, 2, 3})),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", Bytes({1})),
    });
    // Pairs an object number with the text expected inside the parentheses of the message. For
    // several cases that text is the failed condition itself, spelled as in the source, so
    // rewording such a condition changes the message. The oversized table of object 8 would need
    // 65535 * 65535 * 4 samples of 4 bytes, over 68 billion bytes.
    struct Case {
        int object;
        const char* inner;
    } cases[] = {
        {3, "Illegal BitsPerSample value: 7"},
        {4, "!( mFuncDict.isStream() )"},
        {5, "Range must be Specified for this function"},
        {6, ""},
        {7, "sn != GetInputCount()"},
        {8, "Sampled function table is too large"},
        {9, "mSampleSize[i] <= 0"},
    };
    for (const Case& c : cases) {
        // Each dictionary is refused while the function is being made, before there is anything to
        // evaluate.
        const auto failure = FailureOf([&] { t.Function(c.object); });
        EXPECT_EQ(PdfFourCCText(failure.code), kParm) << c.object;
        EXPECT_EQ(failure.text,
                  std::string("Invalid Sampled Function Dictionary (error: ") + c.inner + ")")
            << c.object;
    }
}

TEST(SampledFunction, ShortDataEdgeInputsAndSampleWrites) {
    ColourDoc t({
        // Four samples declared, two present: the missing ones read 0.
        Stream("/FunctionType 0 /Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 8",
               Bytes({0xFF, 0xFF})),
        // Domain low equals high.
        Stream("/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8",
               Bytes({0x33, 0xFF})),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 8",
               Bytes({0x80})),
    });
    auto shortData = t.Function(3);
    ASSERT_TRUE(shortData);
    // Domain [0 3] with Size 4 makes the input equal to the grid position, so 1.0 reads the second
    // byte present and 2.0 the first one missing. Input 1.5 blends the two: (255 + 0) / 2.
    EXPECT_DOUBLE_EQ(Eval1(*shortData, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(Eval1(*shortData, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(Eval1(*shortData, 1.5), 0.5);

    auto flat = t.Function(4);
    // A Domain without width leaves nothing to interpolate over, so the result is sample 0: 0x33
    // is 51, and 51 / 255 = 0.2. Input 7.0 is first clamped to 0.5.
    EXPECT_DOUBLE_EQ(Eval1(*flat, 0.5), 0.2);
    EXPECT_DOUBLE_EQ(Eval1(*flat, 7.0), 0.2);

    auto single = t.Function(5); // Size 1: every input reads sample 0
    EXPECT_DOUBLE_EQ(Eval1(*single, 0.9), 128.0 / 255.0);

    // NaN inputs evaluate at the start of the Domain; infinities clamp.
    EXPECT_DOUBLE_EQ(Eval1(*shortData, std::nan("")), 1.0);
    // Positive infinity clamps to 3, the position of a missing sample, hence 0; negative infinity
    // clamps to 0, where the sample is 255.
    EXPECT_DOUBLE_EQ(Eval1(*shortData, std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_DOUBLE_EQ(Eval1(*shortData, -std::numeric_limits<double>::infinity()), 1.0);

    // 4-bit sample writes keep their neighbours.
    ColourDoc w({Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 4",
                        Bytes({0xFF, 0xFF}))});
    // The cast is unchecked and holds because FunctionType 0 makes a sampled function; sample
    // access needs the derived type.
    auto nibbles = std::static_pointer_cast<LPdfSampledFunction>(w.Function(3));
    nibbles->SetSampleAt(0, 0x3);
    EXPECT_EQ(nibbles->GetSampleAt(0), 0x3u);
    EXPECT_EQ(nibbles->GetSampleAt(1), 0x0u); // bits after the sample in its byte cleared
    // Samples sharing a byte have to be written in ascending order. Here the first byte goes from
    // FF to 30 and then to 3A; writing sample 0 again after this would clear sample 1.
    nibbles->SetSampleAt(1, 0xA);
    EXPECT_EQ(nibbles->GetSampleAt(0), 0x3u);
    EXPECT_EQ(nibbles->GetSampleAt(1), 0xAu);
    // An index past the end of the table reads as 0 and does not fail.
    EXPECT_EQ(nibbles->GetSampleAt(99), 0u);

    // SetResult: the nearest grid position, the value truncated.
    ColourDoc r({Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [5] /BitsPerSample 8",
                        Bytes({0, 0, 0, 0, 0}))});
    auto table = std::static_pointer_cast<LPdfSampledFunction>(r.Function(3));
    // The value is scaled before it is cut: 0.999 * 255 = 254.745, stored as 254.
    table->SetResult(Values({0.625}), Values({0.999})); // e = 2.5 → position 3
    EXPECT_EQ(table->GetSampleAt(3), 254u);
    EXPECT_EQ(table->GetSampleAt(2), 0u);
}

TEST(SampledFunction, NewFunctionDictWritesZeroSamplesThatReadBack) {
    ColourDoc t({Stream("", "")});
    TPdfElement<LPdfDict> stream = t.Obj(3).getStream();
    std::vector<int32_t> size = {255};
    // Fills the empty stream of object 3, so this has to come before the function is made from
    // that object. The table needs 255 positions * 4 outputs * 1 byte = 1020 bytes.
    LPdfSampledFunction::NewFunctionDict(stream, Values({0, 1}), Values({0, 1, 0, 1, 0, 1, 0, 1}),
                                         size, 8, 1, PdfDoubles(), PdfDoubles());
    auto function = std::static_pointer_cast<LPdfSampledFunction>(t.Function(3));
    ASSERT_TRUE(function);
    // Range holds one low and high pair per output, so its eight numbers give four outputs.
    EXPECT_EQ(function->GetOutputCount(), 4);
    EXPECT_EQ(function->GetSampleByteCount(), 1020);
    // Input 1.0 goes to the last position, 254, and writes its four outputs together. 0.5 becomes
    // 127.5 and is cut to 127, which is why the value read below is 127 / 255 and not 0.5.
    function->SetResult(Values({1.0}), Values({1, 0.5, 0, 1}));
    function->UpdateFunctionElem();
    auto reread = t.Function(3);
    PdfDoubles out;
    reread->Calculate(Values({1.0}), out);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], 127.0 / 255.0);
    EXPECT_DOUBLE_EQ(out[3], 1.0);
}

TEST(ExponentialFunction, EvaluatesAndDefaultsItsCoefficients) {
    ColourDoc t({
        "<< /FunctionType 2 /Domain [0 1] /N 2 >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 0 0] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 0.5 /C0 [0.2 1] /C1 [1 0] /Range [0 1 0 0.5] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1] >>",
        "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
        "<< /FunctionType 2 /Domain [0 1] >>",
        "<< /FunctionType 2 /Domain [1 0] /N 1 >>",
        "<< /FunctionType 2 /Domain [0 1 0] /N 1 >>",
    });
    auto square = t.Function(3);
    // With neither C0 nor C1 there is one output running from 0 to 1, so the function is plain x
    // to the power N: 0.5 squared is 0.25. Input -1.0 is clamped to 0 first.
    EXPECT_EQ(square->GetOutputCount(), 1);
    EXPECT_DOUBLE_EQ(Eval1(*square, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(Eval1(*square, -1.0), 0.0);

    auto three = t.Function(4);
    PdfDoubles out;
    // The missing C1 is filled with ones to the length of C0. The first output therefore runs from
    // 1 to 1 and stays constant, while the other two follow the input.
    three->Calculate(Values({0.25}), out);
    EXPECT_EQ(out, Values({1.0, 0.25, 0.25}));

    auto clipped = t.Function(5);
    clipped->Calculate(Values({0.25}), out);
    // The exponent 0.5 turns 0.25 into 0.5, the share of the way from C0 to C1: from 0.2 towards 1
    // here.
    EXPECT_DOUBLE_EQ(out[0], 0.2 + 0.5 * 0.8);
    EXPECT_DOUBLE_EQ(out[1], 0.5); // 1 - 0.5 = 0.5, at the Range top

    // In order: C0 and C1 of unequal length, two inputs, no N, a Domain whose low exceeds its
    // high, and a Domain with an odd count of numbers.
    const std::pair<int, const char*> failures[] = {
        {6, "mC0.size() != mC1.size()"},
        {7, "GetInputCount() != 1"},
        {8, "!( mFuncDict->FetchNumberWithKey( \"N\", mExponent ) )"},
        {9, "!( mDomain[i] <= mDomain[i + 1] )"},
        {10, "( n % 2 ) != 0"},
    };
    for (const auto& [object, inner] : failures) {
        // The object number is copied through an init capture because C++17 does not let a lambda
        // capture a structured binding by name.
        const auto failure = FailureOf([&, number = object] { t.Function(number); });
        EXPECT_EQ(PdfFourCCText(failure.code), kParm) << object;
        EXPECT_EQ(failure.text,
                  std::string("Invalid Exponential Function Dictionary (error: ") + inner + ")");
    }
}

TEST(StitchingFunction, ChoosesSubDomainsAndEncodes) {
    ColourDoc t({
        "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 5 0 R] /Bounds [0.5]"
        " /Encode [0 1 0 1] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /Range [0 1] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [-1] /C1 [0.5] /Range [-1 0.5] >>",
        // An empty last sub-domain and a Domain of one point.
        "<< /FunctionType 3 /Domain [0 0] /Functions [5 0 R] /Bounds [] /Encode [0.3 1] >>",
        "<< /FunctionType 3 /Domain [0 3] /Functions [4 0 R 4 0 R 4 0 R] /Bounds [1 2]"
        " /Encode [0 1 1 0 0 1] >>",
        // Five pieces, two of them empty (repeated bounds); piece i encodes
        // to the constant i / 10.
        "<< /FunctionType 3 /Domain [0 4] /Functions [4 0 R 4 0 R 4 0 R 4 0 R 4 0 R]"
        " /Bounds [1 2 2 3] /Encode [0 0 0.1 0.1 0.2 0.2 0.3 0.3 0.4 0.4] >>",
    });
    auto stitched = std::static_pointer_cast<LPdfStitchingFunction>(t.Function(3));
    ASSERT_TRUE(stitched);
    // Piece 0 covers 0 to 0.5 and Encode stretches it to 0 to 1, so 0.25 reaches the sub-function
    // as 0.5.
    EXPECT_DOUBLE_EQ(Eval1(*stitched, 0.25), 0.5);
    // The bound 0.5 starts piece 1, is encoded to 0 and yields that function's C0, -1. Input 1.5
    // is clamped to 1 and yields its C1, 0.5.
    EXPECT_DOUBLE_EQ(Eval1(*stitched, 0.5), -1.0);
    EXPECT_DOUBLE_EQ(Eval1(*stitched, 1.5), 0.5);
    PdfDoubles range;
    // The stitching dictionary has no Range, so the result spans those of its sub-functions: [0 1]
    // and [-1 0.5] together give [-1 1].
    stitched->GetRange(range);
    EXPECT_EQ(range, Values({-1, 1}));

    // A piece without width encodes to the start of its Encode pair, 0.3, and the sub-function
    // gives -1 + 0.3 * 1.5 = -0.55.
    EXPECT_DOUBLE_EQ(Eval1(*t.Function(6), 0.0), -0.55);
    EXPECT_DOUBLE_EQ(Eval1(*t.Function(6), 5.0), -0.55);

    auto three = std::static_pointer_cast<LPdfStitchingFunction>(t.Function(7));
    // The last piece starts at the last entry of Bounds, and the first one ends at the first
    // entry.
    EXPECT_DOUBLE_EQ(three->GetLowerBound(LPdfStitchingFunction::kLastSubDomain), 2.0);
    EXPECT_DOUBLE_EQ(three->GetUpperBound(0), 1.0);
    EXPECT_DOUBLE_EQ(Eval1(*three, 1.25), 0.75); // second piece encodes 1 → 0
    // A bound belongs to the piece it starts; below the Domain the first
    // piece, above it the last.
    const std::pair<double, double> pieces[] = {{-1, 0},    {0, 0},   {0.999, 0}, {1, 0.1},
                                                {1.5, 0.1}, {2, 0.3}, {2.5, 0.3}, {3, 0.4},
                                                {4, 0.4},   {9, 0.4}};
    // The result 0.2 is absent from the table: piece 2 runs from 2 to 2, so input 2 passes over it
    // to piece 3.
    for (const auto& [x, y] : pieces)
        EXPECT_DOUBLE_EQ(Eval1(*t.Function(8), x), y) << x;
    // Three pieces have the indices 0 to 2. The text is the bare condition, without the dictionary
    // wording, because this call fails on a function already made.
    const auto outside = FailureOf([&] { three->GetLowerBound(3); });
    EXPECT_EQ(outside.text, "!( ValidSubDomainIndex( inIndex ) )");
}

TEST(StitchingFunction, RefusesBrokenAndSelfReferencingDictionaries) {
    ColourDoc t({
        "<< /FunctionType 3 /Domain [0 1] /Functions [9 0 R 9 0 R 9 0 R] /Bounds [0.3 0.2]"
        " /Encode [0 1 0 1 0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [9 0 R 9 0 R] /Bounds [0.3 0.4]"
        " /Encode [0 1 0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [10 0 R] /Bounds [] /Encode [0 1] >>",
        // Reaches itself through its sub-function.
        "<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R] /Bounds [] /Encode [0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R] /Bounds [] /Encode [0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R] /Bounds [] /Encode [0 1] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>",
        "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
    });
    // Messages nest: each function being made wraps the failure of its sub-function in its own
    // wording. Object 6 enters 7, which names 6 again, so the text is wrapped twice; object 8
    // names itself and is wrapped once. Object 5 carries the exponential function's own refusal.
    const std::pair<int, std::string> cases[] = {
        {3, "!( mBounds[i] >= GetLowerBound( i ) )"},
        {4, "( n + 1 ) != GetSubDomainCount()"},
        {5, "Invalid Exponential Function Dictionary (error: GetInputCount() != 1)"},
        {6, "Invalid Stitching Function Dictionary (error: Function refers to itself)"},
        {8, "Function refers to itself"},
    };
    for (const auto& [object, inner] : cases) {
        const auto failure = FailureOf([&, number = object] { t.Function(number); });
        EXPECT_EQ(PdfFourCCText(failure.code), kParm) << object;
        EXPECT_EQ(failure.text, "Invalid Stitching Function Dictionary (error: " + inner + ")")
            << object;
    }
}

TEST(StitchingFunction, NestingIsBounded) {
    std::vector<std::string> objects;
    // Object 3 starts a chain four stitching functions longer than the bound, before its leaf is
    // counted. Starting at object 3 + depth - 4 instead leaves four of them and the leaf.
    const int depth = LPdfFunction::kMaxFunctionNesting + 4;
    for (int i = 0; i < depth; ++i)
        objects.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(i + 4) +
                          " 0 R] /Bounds [] /Encode [0 1] >>");
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    ColourDoc t(objects);
    const auto failure = FailureOf([&] { t.Function(3); });
    // Searches for the text instead of comparing all of it, because each level on the way out may
    // wrap the message again.
    EXPECT_NE(failure.text.find("Functions are nested too deeply"), std::string::npos);
    // A chain within the bound evaluates.
    EXPECT_DOUBLE_EQ(Eval1(*t.Function(3 + depth - 4), 0.5), 0.5);
}

// Objects 3 on: inLevels stitching functions, each naming the next one
// inNames times, then an exponential function t -> t.
std::vector<std::string> StitchingChain(int inLevels, int inNames) {
    std::vector<std::string> objects;
    // Adding 10000 and dropping the first digit keeps leading zeros: for 1 of 4, 12500 becomes
    // "0.2500", and for 1 of 20, 10500 becomes "0.0500". A single name needs no bound, so the loop
    // does not run and Bounds stays empty.
    std::string bounds, encode;
    // k / inNames written out without the locale: "0." and four digits.
    for (int k = 1; k < inNames; ++k)
        bounds += "0." + std::to_string(10000 + k * 10000 / inNames).substr(1) + " ";
    // One pair per piece, each stretching its piece over the whole 0 to 1 that the next level
    // expects.
    for (int k = 0; k < inNames; ++k)
        encode += "0 1 ";
    for (int level = 0; level < inLevels; ++level) {
        std::string names;
        // Level 0 is object 3, so the next object is level + 4. The last level names object
        // inLevels + 3, which is the leaf only because that is appended last.
        for (int k = 0; k < inNames; ++k)
            names += std::to_string(level + 4) + " 0 R ";
        objects.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + names + "] /Bounds [" +
                          bounds + "] /Encode [" + encode + "] >>");
    }
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    return objects;
}

TEST(FunctionCache, EachObjectIsMadeOncePerDocument) {
    // Six levels each naming the next four times: 4^6 paths, 7 objects.
    ColourDoc t(StitchingChain(6, 4));
    auto top = std::static_pointer_cast<LPdfStitchingFunction>(t.Function(3));
    ASSERT_TRUE(top);
    // Shared pointers are compared, not values: the four names of one object have to yield one and
    // the same function.
    EXPECT_EQ(top->GetSubFunction(0), top->GetSubFunction(3));
    EXPECT_EQ(t.Function(3), top);
    // Object 5 lies two levels below object 3, so asking for it directly has to return the
    // function already made as a sub-function.
    EXPECT_EQ(
        t.Function(5),
        std::static_pointer_cast<LPdfStitchingFunction>(top->GetSubFunction(1))->GetSubFunction(2));
    EXPECT_EQ(t.Doc().GetFunctionCache()->GetStoredTotal(), 7);
    // The leaf counts as 1 and each stitching level adds 1: 6 + 1.
    EXPECT_EQ(top->GetNesting(), 7);
    // 0.3 lies in the second quarter at every level: 0.3 -> 0.2 -> 0.8 ->
    // 0.2 -> 0.8 -> 0.2 -> 0.8.
    EXPECT_NEAR(Eval1(*top, 0.3), 0.8, 1e-9);

    // Saving renumbers objects: the cache starts again.
    t.Doc().GetFunctionCache()->Clear();
    // top still holds the old function, so its address cannot be reused, and a different pointer
    // means that a new function was made.
    EXPECT_NE(t.Function(3), top);
}

TEST(FunctionCache, ChainsOfCachedFunctionsKeepTheNestingBound) {
    // 20 stitching functions in a chain (objects 3 to 22), then object 23.
    ColourDoc t(StitchingChain(20, 1));
    // The requests run from the bottom up on purpose. Each later one finds its lower part in the
    // cache, so the nesting stored with the cached function has to be added; counting just the
    // newly made levels, object 7 would add two and pass.
    auto lower = t.Function(15); // 8 levels and the leaf: nesting 9
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->GetNesting(), 9);
    EXPECT_TRUE(t.Function(9));                             // 6 more levels: 15
    const auto failure = FailureOf([&] { t.Function(7); }); // 2 more: 17
    EXPECT_NE(failure.text.find("Functions are nested too deeply"), std::string::npos)
        << failure.text;
}

TEST(FunctionCache, OneFunctionFollowsABoundedNumberOfReferences) {
    // Component functions naming one exponential function: one name more
    // than the bound allows (with the component's own), and as many as
    // allowed.
    auto component = [](int64_t inNames) {
        std::string names;
        for (int64_t k = 0; k < inNames; ++k)
            names += "4 0 R ";
        return "[" + names + "]";
    };
    const int64_t bound = LPdfFunction::kMaxFunctionReferences;
    // Both arrays name the same object 4 over and over, so the bound counts references followed,
    // not distinct functions. The component function itself takes one, which leaves bound - 1
    // names.
    ColourDoc t(
        {component(bound), "<< /FunctionType 2 /Domain [0 1] /N 1 >>", component(bound - 1)});
    const auto failure = FailureOf([&] { t.Function(3); });
    EXPECT_NE(failure.text.find("Function refers to too many functions"), std::string::npos)
        << failure.text;
    auto allowed = t.Function(5);
    ASSERT_TRUE(allowed);
    // A component function has one output per name in its array, repeated names included.
    EXPECT_EQ(allowed->GetOutputCount(), bound - 1);
}

TEST(Function, FactoryKindsComponentsAndIdentity) {
    ColourDoc t({
        "[4 0 R 5 0 R]",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0] /C1 [2] >>",
        "<< /FunctionType 2 /Domain [-1 0.5] /N 2 >>",
        "/Identity",
        "<< /FunctionType 1 /Domain [0 1] >>",
        "[4 0 R 9 0 R]",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1 1] >>",
        "[10 0 R]",
    });
    auto component = t.Function(3);
    ASSERT_TRUE(component);
    EXPECT_EQ(component->GetKind(), LPdfFunction::kComponent);
    PdfDoubles domain, out;
    // The component's Domain spans those of its parts: [0 1] and [-1 0.5] give [-1 1].
    component->GetDomain(domain);
    EXPECT_EQ(domain, Values({-1, 1}));
    // The same input goes to both parts, and their single outputs are joined in array order: 2 *
    // 0.5 = 1 and 0.5 squared = 0.25.
    component->Calculate(Values({0.5}), out);
    EXPECT_EQ(out, Values({1.0, 0.25}));

    auto identity = t.Function(6);
    EXPECT_EQ(identity->GetKind(), LPdfFunction::kIdentity);
    EXPECT_EQ(identity->GetOutputCount(), 1);
    identity->Calculate(Values({0.1, 0.2, 0.3}), out);
    EXPECT_EQ(out, Values({0.1, 0.2, 0.3}));
    // The identity function takes its output count from the latest input, so it reports 1 before
    // Calculate and 3 after three values went through.
    EXPECT_EQ(identity->GetOutputCount(), 3);

    const auto unsupported = FailureOf([&] { t.Function(7); });
    EXPECT_EQ(unsupported.text, "Unsupported function type (1)");
    // Object 9 gives two outputs, while each entry of a component array has to supply exactly one.
    const auto twoOutputs = FailureOf([&] { t.Function(8); });
    EXPECT_EQ(twoOutputs.text,
              "Invalid Component Function Dictionary (error: curFunc->GetOutputCount() != 1)");
    const auto selfArray = FailureOf([&] { t.Function(10); });
    EXPECT_EQ(selfArray.text,
              "Invalid Component Function Dictionary (error: Function refers to itself)");
}

TEST(Function, FailuresAreOnlyLoggedWhileAnotherIsInFlight) {
    ColourDoc t(
        {"<< /FunctionType 2 /Domain [0 1 0] /N 1 >>",
         "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R] /Bounds [] /Encode [0 1] >>"});
    // While this object is in scope, a failure gives a null function instead of an exception, so
    // callers have to test the result. It has to exist before the calls below.
    StPdfThrowRefused refuse;
    EXPECT_EQ(t.Function(3), nullptr);
    // Object 4 is sound by itself but needs object 3, so the null sub-function has to end in a
    // null result here too.
    EXPECT_EQ(t.Function(4), nullptr);
}
