// Ink values: the fixed-point conversion and the small vector.
#include "Analyse/InkValueVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// The float nearest above the largest value of each kind: a product at or
// beyond it saturates (a float cannot hold 4294967295 itself).
constexpr float kUnsignedLimit = 4294967296.0f;
constexpr float kSignedLimit = 2147483648.0f;

// The limits are tested before the casts because converting a float outside the target's range to
// an integer is undefined in C++.
InkValue SaturateProduct(float inProduct, InkSign inSign) {
    if (std::isnan(inProduct))
        return kNoInk;
    if (inSign == InkSign::Unsigned) {
        if (inProduct <= 0.0f)
            return kNoInk;
        if (inProduct >= kUnsignedLimit)
            return std::numeric_limits<InkValue>::max();
        return static_cast<InkValue>(inProduct);
    }
    if (inProduct >= kSignedLimit)
        return static_cast<InkValue>(std::numeric_limits<int32_t>::max());
    if (inProduct <= -kSignedLimit)
        return static_cast<InkValue>(std::numeric_limits<int32_t>::min());
    // Going through int32_t keeps the sign: a component of -20 gives -20000000, stored as
    // 4274967296, whereas a negative float cast straight to the unsigned type would be undefined.
    return static_cast<InkValue>(static_cast<int32_t>(inProduct));
}

float AsFloat(InkValue inValue, InkSign inSign) {
    return inSign == InkSign::Signed ? static_cast<float>(SignedInkValue(inValue))
                                     : static_cast<float>(inValue);
}

} // namespace

InkValue InkValueFromComponent(double inComponent, InkSign inSign) {
    // Rounded to single precision first; the two multiplications are made in
    // single precision as well, so that equal graphics-state values give
    // equal ink values whatever their double noise.
    const float component = static_cast<float>(inComponent);
    float product = component * 10000.0f;
    product = product * 100.0f;
    return SaturateProduct(product, inSign);
}

float InkValueFraction(InkValue inValue, InkSign inSign) {
    return AsFloat(inValue, inSign) / 1000000.0f;
}

float InkValuePercent(InkValue inValue, InkSign inSign) {
    return AsFloat(inValue, inSign) / 10000.0f;
}

// ------------------------------------------------------------------ vector

InkValueVector::InkValueVector(std::initializer_list<InkValue> inValues) {
    // Room is made once here because the loop below writes without checking the capacity.
    Reserve(static_cast<uint32_t>(inValues.size()));
    for (InkValue v : inValues)
        mData[mCount++] = v;
}

InkValueVector::InkValueVector(const InkValueVector& inOther) {
    Reserve(inOther.mCount);
    std::memcpy(mData, inOther.mData, inOther.mCount * sizeof(InkValue));
    mCount = inOther.mCount;
}

// The member initialisers have already made this an empty inline vector, so the move assignment
// finds no heap block to free.
InkValueVector::InkValueVector(InkValueVector&& inOther) noexcept {
    *this = std::move(inOther);
}

InkValueVector& InkValueVector::operator=(const InkValueVector& inOther) {
    if (this == &inOther)
        return *this;
    // With the count at zero, Reserve copies none of the old values when it has to grow; a buffer
    // that is already large enough is reused.
    mCount = 0;
    Reserve(inOther.mCount);
    std::memcpy(mData, inOther.mData, inOther.mCount * sizeof(InkValue));
    mCount = inOther.mCount;
    return *this;
}

InkValueVector& InkValueVector::operator=(InkValueVector&& inOther) noexcept {
    if (this == &inOther)
        return *this;
    if (!IsInline())
        delete[] mData;
    mData = mInline;
    mCapacity = kInlineCapacity;
    mCount = 0;
    // Inline values must be copied, since a pointer taken from the source would point into the
    // other object; only a heap block can change owner.
    if (inOther.IsInline()) {
        std::memcpy(mInline, inOther.mInline, sizeof(mInline));
        mCount = inOther.mCount;
    } else {
        mData = inOther.mData;
        mCapacity = inOther.mCapacity;
        mCount = inOther.mCount;
        // The source returns to its own inline buffer, otherwise both destructors would delete the
        // same block.
        inOther.mData = inOther.mInline;
        inOther.mCapacity = kInlineCapacity;
    }
    inOther.mCount = 0;
    return *this;
}

InkValueVector::~InkValueVector() {
    if (!IsInline())
        delete[] mData;
}

void InkValueVector::Reserve(uint32_t inCapacity) {
    if (inCapacity <= mCapacity)
        return;
    // Allocating before any member changes leaves the vector intact if new throws. The old block
    // is freed only after its values are copied.
    auto* data = new InkValue[inCapacity];
    std::memcpy(data, mData, mCount * sizeof(InkValue));
    if (!IsInline())
        delete[] mData;
    mData = data;
    mCapacity = inCapacity;
}

InkValueVector InkValueVector::Zeros(uint32_t inCount) {
    InkValueVector v;
    v.ResizeZero(inCount);
    return v;
}

InkValueVector InkValueVector::FromFour(InkValue inA, InkValue inB, InkValue inC, InkValue inD) {
    return InkValueVector{inA, inB, inC, inD};
}

InkValueVector InkValueVector::FromThree(InkValue inA, InkValue inB, InkValue inC) {
    return InkValueVector{inA, inB, inC};
}

void InkValueVector::Resize(uint32_t inCount, InkValue inFill) {
    if (inCount > mCapacity)
        Reserve(inCount);
    // When shrinking, this loop does not run and the capacity stays as it was.
    for (uint32_t i = mCount; i < inCount; ++i)
        mData[i] = inFill;
    mCount = inCount;
}

// The value is passed by copy, so appending an element of this same vector still works after
// Reserve frees the old buffer.
void InkValueVector::PushBack(InkValue inValue) {
    if (mCount == mCapacity) {
        // Growth from the inline four goes 8, 16, 32, which keeps reallocations rare over many
        // appends.
        const uint64_t doubled = uint64_t(mCapacity) * 2;
        const uint64_t needed = uint64_t(mCount) + 1;
        Reserve(static_cast<uint32_t>(std::max(doubled, needed)));
    }
    mData[mCount++] = inValue;
}

bool InkValueVector::Equals(const InkValueVector& inOther) const {
    // The counts are compared first so that memcmp stays within both buffers; it then compares raw
    // bits, whatever sign kind they stand for.
    return mCount == inOther.mCount &&
           std::memcmp(mData, inOther.mData, mCount * sizeof(InkValue)) == 0;
}

InkValue InkValueVector::Sum() const {
    // A 64-bit total cannot overflow with a 32-bit count of 32-bit values. They are added as
    // unsigned, so a stored -1 counts as 4294967295.
    uint64_t sum = kNoInk;
    for (InkValue v : *this)
        sum += v;
    return static_cast<InkValue>(std::min<uint64_t>(sum, std::numeric_limits<InkValue>::max()));
}

float InkValueVector::Distance(const InkValueVector& inOther, InkSign inSign) const {
    if (mCount != inOther.mCount)
        return std::numeric_limits<float>::infinity();
    float sum = 0.0f;
    for (uint32_t i = 0; i < mCount; ++i) {
        // For example, {500000, 0} against {530000, 40000} differs by 3 and 4 percent, which gives
        // a distance of 5.
        const float d =
            InkValuePercent(mData[i], inSign) - InkValuePercent(inOther.mData[i], inSign);
        sum += d * d;
    }
    return std::sqrt(sum);
}

void InkValueVector::Scale(float inFactor) {
    // Values are read as unsigned, and a negative factor leaves no ink. Above 16777216 a float
    // cannot hold every integer, so even a factor of 1 may change the value.
    for (uint32_t i = 0; i < mCount; ++i)
        mData[i] = SaturateProduct(static_cast<float>(mData[i]) * inFactor, InkSign::Unsigned);
}
