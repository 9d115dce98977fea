// Light scramblers of stored and transmitted values. None of them is
// encryption in the modern sense: they keep values from being read at a
// glance and match what the peers of these values expect.
//   - rc4_fixed_key_text: query values of the software-update lookup, RC4
//     under the update-lookup key, then Base64.
//   - KeyedScrambler: the XOR chain of the job transaction log.
//   - letters_to_bytes / bytes_to_letters: the letter form of stored bytes,
//     two letters of a sixteen-letter alphabet per byte.
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>
#include <cstdint>

// The RC4 key of the update lookup. It is a setting: the default is the key
// the update service has always used, and start-up may replace it with the
// value configured for the installation.
inline constexpr const char* kDefaultUpdateLookupKey = "Pz7qWm2R";
ustring update_lookup_key();
// An empty key restores the default.
void set_update_lookup_key(const ustring& key);

// The text's bytes RC4-encrypted under the update-lookup key, as standard
// Base64 with '=' padding. The empty text gives the empty text.
ustring rc4_fixed_key_text(const ustring& text);

// The same under a key of the caller's; an empty key means the default key.
ustring rc4_text_with_key(const ustring& text, const ustring& key);

// State of one scrambled stream: carries from call to call, so a stream may
// be fed in pieces of any size.
struct KeyedScrambler {
    ustring key;
    std::uint8_t previous = 0;
    std::uint64_t position = 0;
};

// Stores the key and starts a new stream. An empty key scrambles with zero
// key bytes (the chain alone).
void keyed_scrambler_init(KeyedScrambler& scrambler, const ustring& key);
// Each plain byte p becomes previous ^ p ^ key byte; p becomes previous.
void keyed_scrambler_scramble(KeyedScrambler& scrambler, void* buffer, std::size_t length);
// The inverse: p = previous ^ s ^ key byte; p becomes previous.
void keyed_scrambler_unscramble(KeyedScrambler& scrambler, void* buffer, std::size_t length);

// The sixteen letters; the letter at position i stands for the value i.
inline constexpr const char* kByteLetters = "ABCDEFGHIJKLMNOP";

// The key of the settings-lock password: 11 ASCII characters.
inline constexpr const char* kLockKey = "Tq4#Lm9vRz2";

// The lock password's letter form: with a carry c = 0, each byte p becomes
// c = c ^ p ^ key[i % 11], written as two letters. An empty key means
// kLockKey.
ustring scramble_to_letters(const ustring& key, const ustring& password);
// The inverse; the password up to its first zero byte, or the empty text
// for letters that are no valid letter text.
ustring unscramble_from_letters(const ustring& key, const ustring& letters);

// Two letters per byte, high half first. Empty for a text of odd length or
// one holding a character outside the alphabet.
ustring letters_to_bytes(const ustring& letters);
// The writer's side: each byte as two letters, high half first.
ustring bytes_to_letters(const void* bytes, std::size_t length);
