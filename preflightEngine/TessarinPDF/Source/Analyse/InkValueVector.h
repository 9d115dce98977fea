// Ink values of the analysis model and the small vector that holds them.
//
// Every colour component and alternate ink value of the model is a 32-bit
// fixed-point value on which kFullInk (1 000 000) stands for 1.0. Values of
// spaces whose components cannot be negative are unsigned; a space that
// allows negatives (Lab, ranges below zero) stores the two's complement of a
// signed value in the same 32 bits (read back with SignedInkValue), so that
// a* = -20 and a* = +20 stay different colours.
//
// Conversions saturate: NaN gives no ink, infinities and values beyond the
// 32-bit range give the largest (or smallest) value, never a wrap-around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

using InkValue = uint32_t;

inline constexpr InkValue kNoInk = 0;
inline constexpr InkValue kFullInk = 1000000;

// How a component is stored: unsigned (negatives become no ink) or signed
// (two's complement in the 32 bits).
enum class InkSign : uint8_t { Unsigned, Signed };

// The ink value of a graphics-state component c: c rounded to single
// precision, times 10000 and times 100 in single precision, truncated,
// saturated to the 32-bit range of the sign kind; NaN gives no ink.
InkValue InkValueFromComponent(double inComponent, InkSign inSign = InkSign::Unsigned);
// The value read as signed (for spaces that store signed values).
inline int32_t SignedInkValue(InkValue inValue) {
    return static_cast<int32_t>(inValue);
}
// The value as a fraction of full (value / 1 000 000 in single precision),
// read with the given sign kind.
float InkValueFraction(InkValue inValue, InkSign inSign = InkSign::Unsigned);
// The value in percent (value / 10000 in single precision).
float InkValuePercent(InkValue inValue, InkSign inSign = InkSign::Unsigned);

// A growable sequence of ink values; four live inside the object, a fifth
// moves them to the heap. Value semantics.
class InkValueVector {
  public:
    static constexpr uint32_t kInlineCapacity = 4;

    InkValueVector() = default;
    InkValueVector(std::initializer_list<InkValue> inValues);
    InkValueVector(const InkValueVector& inOther);
    InkValueVector(InkValueVector&& inOther) noexcept;
    InkValueVector& operator=(const InkValueVector& inOther);
    InkValueVector& operator=(InkValueVector&& inOther) noexcept;
    ~InkValueVector();

    static InkValueVector Zeros(uint32_t inCount);
    static InkValueVector FromFour(InkValue inA, InkValue inB, InkValue inC, InkValue inD);
    static InkValueVector FromThree(InkValue inA, InkValue inB, InkValue inC);
    static InkValueVector NoCMYKInk() { return FromFour(kNoInk, kNoInk, kNoInk, kNoInk); }
    static InkValueVector WhiteGray() { return InkValueVector{kFullInk}; }
    static InkValueVector WhiteRGB() { return FromThree(kFullInk, kFullInk, kFullInk); }
    static InkValueVector NoTint() { return InkValueVector{kNoInk}; }

    uint32_t Size() const { return mCount; }
    bool Empty() const { return mCount == 0; }
    uint32_t Capacity() const { return mCapacity; }
    bool IsInline() const { return mData == mInline; }
    InkValue operator[](uint32_t inIndex) const { return mData[inIndex]; }
    InkValue& operator[](uint32_t inIndex) { return mData[inIndex]; }
    const InkValue* begin() const { return mData; }
    const InkValue* end() const { return mData + mCount; }

    // Shrinks to inCount, or grows appending copies of inFill; when more room
    // is needed the new capacity is exactly inCount.
    void Resize(uint32_t inCount, InkValue inFill);
    void ResizeZero(uint32_t inCount) { Resize(inCount, kNoInk); }
    // Appends; when full the capacity becomes max(2 × old, count + 1).
    void PushBack(InkValue inValue);

    bool Equals(const InkValueVector& inOther) const;
    bool operator==(const InkValueVector& inOther) const { return Equals(inOther); }
    // Sum of all values, saturating at the largest 32-bit value.
    InkValue Sum() const;
    // Euclidean distance of the percent values, in single precision, the
    // values read with the given sign kind. Vectors of different lengths are
    // never near: the answer is infinity.
    float Distance(const InkValueVector& inOther, InkSign inSign = InkSign::Unsigned) const;
    // Every value v becomes trunc(v × factor) in single precision, saturated;
    // a NaN product gives no ink.
    void Scale(float inFactor);

  private:
    void Reserve(uint32_t inCapacity);

    InkValue* mData = mInline;
    uint32_t mCount = 0;
    uint32_t mCapacity = kInlineCapacity;
    InkValue mInline[kInlineCapacity] = {};
};
