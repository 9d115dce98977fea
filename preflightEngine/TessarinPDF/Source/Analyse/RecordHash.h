// RecordHash: the page items' hash keys, mixed with the records' hash steps
// (BHash.h). Deterministic (no addresses, no per-process seed), so two runs
// over one file give one key per item and one order of the collected list.
#pragma once

#include "Analyse/BHash.h"

#include <cstdint>
#include <cstring>
#include <string_view>

class RecordHash {
  public:
    void Add(uint64_t inValue) { mState = bhash::Mix(mState, inValue); }
    // Doubles by value: 0 and -0 compare equal and hash equal.
    void AddDouble(double inValue) {
        if (inValue == 0)
            inValue = 0;
        uint64_t bits;
        std::memcpy(&bits, &inValue, sizeof bits);
        Add(bits);
    }
    void AddBytes(std::string_view inBytes) { mState = bhash::MixBytes(mState, inBytes); }
    uint64_t Value() const { return mState; }
    // The 32-bit key: both halves folded together.
    static uint32_t Fold(uint64_t inValue) { return uint32_t(inValue ^ (inValue >> 32)); }

  private:
    uint64_t mState = bhash::kSeed;
};
