// RecordHash: the mixer behind the page items' hash keys. Deterministic (no
// addresses, no per-process seed), so two runs over one file give one key
// per item and one order of the collected list.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

class RecordHash {
  public:
    void Add(uint64_t inValue) {
        mState = Mix(mState ^ (inValue + 0x9E3779B97F4A7C15ull + (mState << 6) + (mState >> 2)));
    }
    // Doubles by value: 0 and -0 compare equal and hash equal.
    void AddDouble(double inValue) {
        if (inValue == 0)
            inValue = 0;
        uint64_t bits;
        std::memcpy(&bits, &inValue, sizeof bits);
        Add(bits);
    }
    void AddBytes(std::string_view inBytes) {
        uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
        for (unsigned char c : inBytes)
            h = (h ^ c) * 0x100000001B3ull;
        Add(h);
    }
    uint64_t Value() const { return mState; }
    static uint32_t Fold(uint64_t inValue) { return uint32_t(inValue ^ (inValue >> 32)); }

  private:
    static uint64_t Mix(uint64_t z) { // splitmix64 finaliser
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t mState = 0;
};
