// Ink values: the fixed-point conversion, the inline vector and its sums and
// distances.
#include "Analyse/InkValueVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An ink value counts millionths in 32 unsigned bits, so the largest one stands for 4294.967295.
constexpr InkValue kMax = std::numeric_limits<InkValue>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ConversionCase {
    double component;
    InkSign sign;
    InkValue expected;
};

// Conversion multiplies by one million and holds the result at the limits of the chosen sign.
// Signed results are kept as 32-bit two's complement inside the unsigned type: -20 becomes the
// bits of -20000000, which read unsigned are 4274967296. NaN becomes 0 with either sign.
TEST(InkValueConversion, SaturatesAndKeepsSignsWhereAllowed) {
    const ConversionCase cases[] = {
        {0.0, InkSign::Unsigned, 0},
        {1.0, InkSign::Unsigned, kFullInk},
        {0.91, InkSign::Unsigned, 910000},
        {0.76, InkSign::Unsigned, 760000},
        {50.0, InkSign::Unsigned, 50000000}, // a Lab L of 50
        {-0.2, InkSign::Unsigned, 0},        // spaces without negatives
        {kNaN, InkSign::Unsigned, 0},
        {kNaN, InkSign::Signed, 0},
        {kInf, InkSign::Unsigned, kMax},
        {-kInf, InkSign::Unsigned, 0},
        {5000.0, InkSign::Unsigned, kMax}, // above 4294.97: no wrap-around
        {1e30, InkSign::Unsigned, kMax},
        {-20.0, InkSign::Signed, static_cast<InkValue>(-20000000)},
        {20.0, InkSign::Signed, 20000000},
        {kInf, InkSign::Signed, static_cast<InkValue>(std::numeric_limits<int32_t>::max())},
        {-kInf, InkSign::Signed, static_cast<InkValue>(std::numeric_limits<int32_t>::min())},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(InkValueFromComponent(c.component, c.sign), c.expected)
            << c.component << (c.sign == InkSign::Signed ? " signed" : " unsigned");
    // The sign is not stored with the value, so the reader has to ask for the signed reading; read
    // unsigned, the same bits would mean about 4274.97.
    EXPECT_EQ(SignedInkValue(InkValueFromComponent(-20.0, InkSign::Signed)), -20000000);
    EXPECT_FLOAT_EQ(
        InkValueFraction(InkValueFromComponent(-20.0, InkSign::Signed), InkSign::Signed), -20.0f);
}

TEST(InkValueVector, NamedVectorsAndEquality) {
    // White depends on the space: no ink is all zeros in CMYK, but full values in gray and RGB.
    EXPECT_EQ(InkValueVector::NoCMYKInk(), InkValueVector({0, 0, 0, 0}));
    EXPECT_EQ(InkValueVector::WhiteGray(), InkValueVector({kFullInk}));
    EXPECT_EQ(InkValueVector::WhiteRGB(), InkValueVector({kFullInk, kFullInk, kFullInk}));
    EXPECT_EQ(InkValueVector::NoTint(), InkValueVector({0}));
    EXPECT_EQ(InkValueVector::Zeros(3), InkValueVector::FromThree(0, 0, 0));
    EXPECT_FALSE(InkValueVector({0, 0, 0}).Equals(InkValueVector::NoCMYKInk())); // count counts
    EXPECT_FALSE(InkValueVector({1, 2}).Equals(InkValueVector({1, 3})));
}

TEST(InkValueVector, StaysInlineUpToFourAndGrowsAsSpecified) {
    InkValueVector v = InkValueVector::FromFour(1, 2, 3, 4);
    EXPECT_TRUE(v.IsInline());
    InkValueVector copy = v;
    EXPECT_TRUE(copy.IsInline());
    // The fifth element no longer fits the inline room, so the contents move to allocated storage,
    // and the four earlier values must survive that.
    v.PushBack(5);
    EXPECT_FALSE(v.IsInline());
    EXPECT_EQ(v.Capacity(), 8u); // twice the inline four
    EXPECT_EQ(v, InkValueVector({1, 2, 3, 4, 5}));
    InkValueVector moved = std::move(v);
    EXPECT_EQ(moved.Size(), 5u);
    // The source is read after the move on purpose: this class promises that a moved-from vector
    // is empty.
    EXPECT_EQ(v.Size(), 0u);

    InkValueVector grown;
    grown.Resize(7, 9); // more room needed: exactly seven
    EXPECT_EQ(grown.Capacity(), 7u);
    EXPECT_EQ(grown[6], 9u);
    grown.ResizeZero(2);
    EXPECT_EQ(grown, InkValueVector({9, 9}));
    // Growing again must write a zero over the third place, which held a 9 before the vector was
    // shortened to two.
    grown.ResizeZero(3);
    EXPECT_EQ(grown, InkValueVector({9, 9, 0}));
    grown = InkValueVector{1}; // assignment back to a short vector
    EXPECT_EQ(grown, InkValueVector({1}));
}

// Without saturation, 3000000000 + 3000000000 would wrap in 32 bits to 1705032704 and pass for a
// plausible sum.
TEST(InkValueVector, SumSaturatesInsteadOfWrapping) {
    EXPECT_EQ(InkValueVector({250000, 250000, 500000, 1000000}).Sum(), 2000000u);
    EXPECT_EQ(InkValueVector({kMax, 5}).Sum(), kMax);
    EXPECT_EQ(InkValueVector({3000000000u, 3000000000u}).Sum(), kMax);
    EXPECT_EQ(InkValueVector().Sum(), kNoInk);
}

// Vectors with different component counts are infinitely far apart in both directions, so no
// tolerance can match them.
TEST(InkValueVector, DistanceOfDifferentCountsIsNeverNear) {
    const InkValueVector cmyk = InkValueVector::FromFour(0, 0, 0, 1000000);
    const InkValueVector one = InkValueVector{1000000}; // "1 sc" in DeviceCMYK
    EXPECT_TRUE(std::isinf(one.Distance(cmyk)));
    EXPECT_TRUE(std::isinf(cmyk.Distance(one)));
    // Distance is Euclidean and in percent: sqrt(30000² + 40000²) = 50000 millionths, which is
    // 0.05 or 5 %.
    EXPECT_FLOAT_EQ(InkValueVector({0, 0}).Distance(InkValueVector({30000, 40000})), 5.0f);
    // Signed values (Lab) measure across zero.
    const InkValueVector a{InkValueFromComponent(-2.0, InkSign::Signed)};
    const InkValueVector b{InkValueFromComponent(2.0, InkSign::Signed)};
    // From -2 to 2 is 4.0, hence 400. Read unsigned, -2 would be 4292967296 and the two would seem
    // far apart.
    EXPECT_FLOAT_EQ(a.Distance(b, InkSign::Signed), 400.0f);
}

// Scaling cuts off fractions, so 3 * 0.5 = 1.5 becomes 1. A product above the limit, such as
// 8000000000, is held at kMax, and a NaN factor gives no ink.
TEST(InkValueVector, ScaleTruncatesAndSaturates) {
    InkValueVector v = InkValueVector::FromFour(1000000, 500000, 3, 0);
    v.Scale(0.5f);
    EXPECT_EQ(v, InkValueVector({500000, 250000, 1, 0}));
    InkValueVector big{4000000000u};
    big.Scale(2.0f);
    EXPECT_EQ(big[0], kMax);
    InkValueVector nan{1000};
    nan.Scale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan[0], kNoInk);
}

} // namespace
