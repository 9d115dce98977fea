/*
 * Holds three separate ways to scramble text with a key. RC4 gives base64 text and falls back to a
 * default key; KeyedScrambler changes a buffer in place and carries its state from call to call;
 * the letter functions chain a password's bytes and write each as two letters of kByteLetters.
 * Only the update lookup key is shared between calls without being passed in, and g_key_lock
 * guards it.
 */
#include "utils/system/Scrambler.h"

#include "utils/string/TextHelpers.h"

// The low-level RC4 calls are deprecated in OpenSSL 3 but, unlike RC4 through
// EVP, do not need the legacy provider to be loaded.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::mutex g_key_lock;
ustring g_update_lookup_key(kDefaultUpdateLookupKey);

// A byte buffer that keeps short texts inside the object and takes a heap
// block only for longer ones.
class ScratchBuffer {
  public:
    static constexpr std::size_t kInline = 128;

    explicit ScratchBuffer(std::size_t size) : m_size(size) {
        if (size > kInline) {
            m_heap = std::make_unique<unsigned char[]>(size);
        }
    }
    // Chosen on each call rather than stored, so no pointer into the object itself has to be kept
    // valid.
    unsigned char* data() { return m_heap ? m_heap.get() : m_inline; }
    std::size_t size() const { return m_size; }

  private:
    unsigned char m_inline[kInline];
    std::unique_ptr<unsigned char[]> m_heap;
    std::size_t m_size;
};

int letter_value(char c) {
    // strchr also finds the terminator, so '\0' is ruled out first; otherwise it would get an
    // index past the last letter.
    const char* found = c != '\0' ? std::strchr(kByteLetters, c) : nullptr;
    return found != nullptr ? static_cast<int>(found - kByteLetters) : -1;
}

} // namespace

// Returns a copy made under the lock, so the caller's text is unaffected by a later
// set_update_lookup_key().
ustring update_lookup_key() {
    std::lock_guard<std::mutex> guard(g_key_lock);
    return g_update_lookup_key;
}

void set_update_lookup_key(const ustring& key) {
    std::lock_guard<std::mutex> guard(g_key_lock);
    // An empty key restores the default.
    g_update_lookup_key = key.empty() ? ustring(kDefaultUpdateLookupKey) : key;
}

ustring rc4_text_with_key(const ustring& text, const ustring& key) {
    // An empty key here means the default key, not the one last stored by set_update_lookup_key().
    const ustring used_key = key.empty() ? ustring(kDefaultUpdateLookupKey) : key;
    RC4_KEY schedule;
    RC4_set_key(&schedule, static_cast<int>(used_key.size()),
                reinterpret_cast<const unsigned char*>(used_key.data()));
    // RC4 output is as long as its input, so text.size() bytes are enough.
    ScratchBuffer output(text.size());
    RC4(&schedule, text.size(), reinterpret_cast<const unsigned char*>(text.data()), output.data());
    return base64_encode(output.data(), output.size());
}

ustring rc4_fixed_key_text(const ustring& text) {
    return rc4_text_with_key(text, update_lookup_key());
}

// Both directions must start from this same state, since each byte depends on the one before it
// and on its position.
void keyed_scrambler_init(KeyedScrambler& scrambler, const ustring& key) {
    scrambler.key = key;
    scrambler.previous = 0;
    scrambler.position = 0;
}

namespace {

std::uint8_t key_byte(const KeyedScrambler& scrambler) {
    const std::size_t length = scrambler.key.size();
    // An empty key adds nothing to the XOR and must not reach the modulo below.
    if (length == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(scrambler.key.data()[scrambler.position % length]);
}

} // namespace

// Each byte is XORed with the plain byte before it and a key byte. With key "A" (0x41), "ab" (0x61
// 0x62) becomes 0x20, then 0x61 ^ 0x62 ^ 0x41 = 0x42. A long buffer may be passed in pieces, in
// order, because previous and position carry on.
void keyed_scrambler_scramble(KeyedScrambler& scrambler, void* buffer, std::size_t length) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) {
        // Kept before the overwrite, as the next byte needs the plain value.
        const std::uint8_t plain = bytes[i];
        bytes[i] = static_cast<std::uint8_t>(scrambler.previous ^ plain ^ key_byte(scrambler));
        scrambler.previous = plain;
        ++scrambler.position;
    }
}

void keyed_scrambler_unscramble(KeyedScrambler& scrambler, void* buffer, std::size_t length) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t plain =
            static_cast<std::uint8_t>(scrambler.previous ^ bytes[i] ^ key_byte(scrambler));
        bytes[i] = plain;
        scrambler.previous = plain;
        ++scrambler.position;
    }
}

// An odd length or a character outside kByteLetters makes the whole result empty, not just
// shortened.
ustring letters_to_bytes(const ustring& letters) {
    const std::size_t size = letters.size();
    if (size % 2 != 0) {
        return ustring();
    }
    std::string bytes;
    bytes.reserve(size / 2);
    for (std::size_t i = 0; i < size; i += 2) {
        const int high = letter_value(letters.data()[i]);
        const int low = letter_value(letters.data()[i + 1]);
        if (high < 0 || low < 0) {
            return ustring();
        }
        // Letter values 4 and 1 give 4 * 16 + 1 = 65.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return ustring(std::string_view(bytes));
}

ustring bytes_to_letters(const void* bytes, std::size_t length) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string letters;
    letters.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        letters.push_back(kByteLetters[in[i] >> 4]);
        letters.push_back(kByteLetters[in[i] & 0x0F]);
    }
    return ustring(std::string_view(letters));
}

namespace {
// The answer refers to storage, which must outlive it. The key's length is a divisor for the
// callers, hence the substitute for an empty key.
const std::string& lockKeyOr(const ustring& key, std::string& storage) {
    storage = key.empty() ? std::string(kLockKey) : key.str();
    return storage;
}
} // namespace

ustring scramble_to_letters(const ustring& key, const ustring& password) {
    std::string storage;
    const std::string& k = lockKeyOr(key, storage);
    std::string scrambled;
    scrambled.reserve(password.size());
    unsigned char carry = 0;
    for (std::size_t i = 0; i < password.size(); ++i) {
        // Here the chain runs over scrambled bytes, unlike KeyedScrambler: with key "A", "ab"
        // gives 0x20, then 0x20 ^ 0x62 ^ 0x41 = 0x03.
        carry = static_cast<unsigned char>(carry ^ static_cast<unsigned char>(password.data()[i]) ^
                                           static_cast<unsigned char>(k[i % k.size()]));
        scrambled.push_back(static_cast<char>(carry));
    }
    return bytes_to_letters(scrambled.data(), scrambled.size());
}

ustring unscramble_from_letters(const ustring& key, const ustring& letters) {
    std::string storage;
    const std::string& k = lockKeyOr(key, storage);
    const ustring bytes = letters_to_bytes(letters);
    std::string plain;
    unsigned char carry = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        const unsigned char p =
            static_cast<unsigned char>(carry ^ c ^ static_cast<unsigned char>(k[i % k.size()]));
        // The first zero byte ends the password, and whatever follows it is dropped.
        if (p == 0)
            break;
        plain.push_back(static_cast<char>(p));
        // The scrambled byte is carried, not the plain one, to mirror scramble_to_letters().
        carry = c;
    }
    return ustring(std::string_view(plain));
}
