// Hash mixing for the equality hashes of the analysis records: every field an
// IsEqual compares is fed in, so equal records hash equal. The values are
// fixed by the records' contents alone (never by addresses), so two runs
// over one file give the same hashes.
#pragma once

#include <cstdint>
#include <string_view>

namespace bhash {

inline constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;

// One 64-bit step of a strong mixer (splitmix64's finaliser over the sum).
inline uint64_t Mix(uint64_t inHash, uint64_t inValue) {
    uint64_t z = inHash + 0x9E3779B97F4A7C15ull + inValue;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// FNV-1a over the bytes, then mixed in with the length.
inline uint64_t MixBytes(uint64_t inHash, std::string_view inBytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : inBytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return Mix(Mix(inHash, inBytes.size()), h);
}

} // namespace bhash
