// Storage, editing, search and comparison of ustring.
#include "utils/string/ustring.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Texts up to this length live inside the object; longer ones get a heap block.
constexpr std::size_t kShortCap = ustring::kShortCapacity;
// From this capacity on, growth jumps straight to the largest block.
constexpr std::size_t kBigCapacity = 8388591;
// An even number, so the low bit is free for the mark that the long form sets in cap.
constexpr std::size_t kLargestBlock = 0xFFFFFE;

[[noreturn]] void throwLength() {
    throw std::length_error("ustring");
}
[[noreturn]] void throwRange() {
    throw std::out_of_range("ustring");
}

// Block size for a text built at once: capacity + NUL rounded up to 16.
std::size_t buildBlockSize(std::size_t n) {
    // The result always leaves room for the NUL: 31 bytes give a block of 32, and 32 bytes give
    // 48. Callers check the limit first, so the addition cannot wrap.
    return (n + 16) & ~std::size_t(15);
}

// Blocks come from malloc, so they must be released with std::free. Callers allocate before they
// change a text, so a failure leaves that text as it was.
char* allocBlock(std::size_t size) {
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

} // namespace

// Internal helpers that need access to the representation.
struct ustring_internal {
    // Makes `s` (currently empty, short) a text of n uninitialised bytes,
    // sized as for construction; returns the text pointer.
    static char* initBuild(ustring& s, std::size_t n) {
        if (n > kLargestBlock)
            throwLength();
        if (n <= kShortCap) {
            // Twice the length keeps the low bit of the tag clear, while the long form sets the
            // low bit of cap. The two forms are told apart by this, so both writes must keep to
            // it.
            s.rep_.s.tag = static_cast<unsigned char>(n * 2);
            s.rep_.s.text[n] = '\0';
            return s.rep_.s.text;
        }
        std::size_t block = buildBlockSize(n);
        char* p = allocBlock(block);
        s.rep_.l.cap = block | 1;
        s.rep_.l.len = n;
        s.rep_.l.ptr = p;
        p[n] = '\0';
        return p;
    }
};

// ---- construction -----------------------------------------------------------------

ustring::ustring(const char* p, size_type n) : rep_{} {
    // The length alone decides what is copied, so NUL bytes inside the source are kept. With n
    // zero p is not read and may be null.
    char* d = ustring_internal::initBuild(*this, n);
    if (n)
        std::memcpy(d, p, n);
}

// A null pointer gives the empty text.
ustring::ustring(const char* cstr) : ustring(cstr, cstr ? std::strlen(cstr) : 0) {}

ustring::ustring(size_type count, char c) : rep_{} {
    char* d = ustring_internal::initBuild(*this, count);
    std::memset(d, static_cast<unsigned char>(c), count);
}

ustring::ustring(std::string_view bytes) : ustring(bytes.data(), bytes.size()) {}

ustring::ustring(const ustring& other) : rep_{} {
    if (!other.is_long())
        std::memcpy(&rep_, &other.rep_, sizeof rep_);
    else {
        // The block is sized for the length, not for the source's capacity. A long source that has
        // since shrunk to 5 bytes therefore gives a short copy without a block.
        char* d = ustring_internal::initBuild(*this, other.size());
        std::memcpy(d, other.c_str(), other.size());
    }
}

ustring::ustring(ustring&& other) noexcept : rep_(other.rep_) {
    // All zero bytes form a valid empty short text. Without this both objects would own the same
    // block and free it twice.
    std::memset(&other.rep_, 0, sizeof other.rep_);
}

ustring::~ustring() {
    if (is_long())
        std::free(rep_.l.ptr);
}

ustring ustring::from_cstr(const char* cstr) {
    return ustring(cstr);
}
ustring ustring::ustring_fill(size_type count, char c) {
    return ustring(count, c);
}
ustring ustring::ustring_copy(const ustring& other) {
    return ustring(other);
}

ustring ustring::from_wstring(const std::u16string& w) {
    ustring s;
    s.assign_utf16(w.data(), w.size());
    return s;
}

ustring ustring::from_wchars(const char16_t* w) {
    ustring s;
    s.assign_wchars(w);
    return s;
}

ustring ustring::from_wchars_n(const char16_t* w, size_type count) {
    ustring s;
    s.assign_utf16(w, count);
    return s;
}

ustring ustring::from_std_string(const std::string& str) {
    ustring s;
    s.assign_std_string(str);
    return s;
}

// ---- assignment ---------------------------------------------------------------------

ustring& ustring::operator=(const ustring& other) {
    return assign(other);
}

ustring& ustring::operator=(ustring&& other) noexcept {
    // Without this test, moving a text onto itself would free its block and then clear the text.
    if (this != &other) {
        if (is_long())
            std::free(rep_.l.ptr);
        rep_ = other.rep_;
        std::memset(&other.rep_, 0, sizeof other.rep_);
    }
    return *this;
}

ustring& ustring::assign(const ustring& other) {
    if (this == &other)
        return *this;
    return assign_bytes(other.c_str(), other.size());
}

ustring& ustring::assign_bytes(const char* p, size_type n) {
    if (n <= capacity()) {
        // The source may lie inside this text, hence memmove, and the length is set only
        // afterwards because its NUL could overwrite source bytes. With "abcdef" and 3 bytes from
        // offset 2, "cde" moves to the front and the NUL then lands on offset 3. The capacity
        // stays as it was.
        if (n)
            std::memmove(data(), p, n);
        set_length(n);
        return *this;
    }
    // Needs a new block; the source cannot lie inside this (shorter) text.
    grow_splice(0, size(), p, n);
    return *this;
}

ustring& ustring::assign_cstr(const char* cstr) {
    return assign_bytes(cstr, cstr ? std::strlen(cstr) : 0);
}

ustring& ustring::assign_fill(size_type count, char c) {
    if (count <= capacity()) {
        std::memset(data(), static_cast<unsigned char>(c), count);
        set_length(count);
        return *this;
    }
    // The whole old text is removed, so the returned gap is the start of the new text.
    char* gap = grow_splice(0, size(), nullptr, count);
    std::memset(gap, static_cast<unsigned char>(c), count);
    return *this;
}

// ---- internal editing ------------------------------------------------------------

void ustring::set_length(size_type n) noexcept {
    // Writes the length and the closing NUL in whichever form is in use. It never allocates, so n
    // must not exceed the capacity, and the bytes before n must already be in place or be filled
    // by the caller.
    if (is_long()) {
        rep_.l.len = n;
        rep_.l.ptr[n] = '\0';
    } else {
        rep_.s.tag = static_cast<unsigned char>(n * 2);
        rep_.s.text[n] = '\0';
    }
}

// Replaces `removed` bytes at pos by n bytes. When p is not null the bytes
// are copied from p (which may point into this text); otherwise the gap is
// left for the caller to fill. Returns a pointer to the gap. Checks the size
// limits before changing anything.
char* ustring::grow_splice(size_type pos, size_type removed, const char* p, size_type n) {
    const size_type len = size();
    const size_type cap = capacity();
    // Callers must have limited removed to the bytes that follow pos; otherwise the subtraction
    // wraps and the tail copies run out of range.
    const size_type newLen = len - removed + n;
    if (newLen <= cap) {
        char* d = data();
        const char* base = d;
        const bool aliased = p && p >= base && p <= base + len;
        std::string tmp;
        if (aliased && n) {
            tmp.assign(p, n); // read the source before the tail moves over it
            p = tmp.data();
        }
        // Only the tail moves, and a replacement of equal length moves nothing. Replacing 2 bytes
        // at 1 in "a%0b" by "xyz" shifts "b" from 3 to 4.
        if (newLen != len)
            std::memmove(d + pos + n, d + pos + removed, len - pos - removed);
        if (p && n)
            std::memcpy(d + pos, p, n);
        set_length(newLen);
        return d + pos;
    }
    // Growth rule.
    const size_type extra = newLen - cap;
    // Amounts to newLen > kMaxGrow, and is tested before the allocation.
    if (extra > ustring::kMaxGrow - cap)
        throwLength();
    size_type block;
    // Doubling keeps repeated appends cheap. A full text of capacity 31 that gains one byte gets
    // max(32, 62) + 16 = 78, rounded down to a block of 64, so its capacity becomes 63.
    if (cap < kBigCapacity)
        block = (std::max(newLen, 2 * cap) + 16) & ~size_type(15);
    else
        block = kLargestBlock;
    char* nb = allocBlock(block);
    const char* old = c_str();
    std::memcpy(nb, old, pos);
    if (p && n)
        std::memcpy(nb + pos, p, n);
    std::memcpy(nb + pos + n, old + pos + removed, len - pos - removed);
    // The old block may be freed only now, because p can point into it and both copies above read
    // from it. The long fields come last since a short text occupies the same storage in rep_.
    if (is_long())
        std::free(rep_.l.ptr);
    rep_.l.cap = block | 1;
    rep_.l.len = newLen;
    rep_.l.ptr = nb;
    nb[newLen] = '\0';
    return nb + pos;
}

// ---- growing and shrinking ---------------------------------------------------------

ustring& ustring::append(const char* p, size_type n) {
    if (n == 0)
        return *this;
    const size_type len = size();
    // Subtracting from the capacity avoids the overflow that len + n could have with a huge n.
    if (n <= capacity() - len) {
        // Fast path: nothing moves, so a source inside the text stays valid.
        char* d = data();
        std::memmove(d + len, p, n);
        set_length(len + n);
        return *this;
    }
    grow_splice(len, 0, p, n);
    return *this;
}

// Null adds nothing.
ustring& ustring::append_cstr(const char* cstr) {
    return cstr ? append(cstr, std::strlen(cstr)) : *this;
}

ustring& ustring::append_fill(size_type count, char c) {
    if (count) {
        // A null source makes grow_splice open the gap without filling it. Its bytes are undefined
        // until the memset.
        char* gap = grow_splice(size(), 0, nullptr, count);
        std::memset(gap, static_cast<unsigned char>(c), count);
    }
    return *this;
}

ustring& ustring::push_back(char c) {
    const size_type len = size();
    if (len < capacity()) {
        // Overwrites the old NUL; set_length writes a new one behind it.
        data()[len] = c;
        set_length(len + 1);
        return *this;
    }
    // Here c is the function's own copy, so it outlives the change of block even if the caller
    // passed a character of this text.
    return append(&c, 1);
}

ustring& ustring::insert(size_type pos, const char* p, size_type n) {
    // A position equal to the size is allowed and appends.
    if (pos > size())
        throwRange();
    if (n)
        grow_splice(pos, 0, p, n);
    return *this;
}

ustring& ustring::insert_cstr(size_type pos, const char* cstr) {
    return insert(pos, cstr, cstr ? std::strlen(cstr) : 0);
}

ustring& ustring::insert_fill(size_type pos, size_type count, char c) {
    if (pos > size())
        throwRange();
    if (count) {
        char* gap = grow_splice(pos, 0, nullptr, count);
        std::memset(gap, static_cast<unsigned char>(c), count);
    }
    return *this;
}

ustring& ustring::replace_range(size_type pos, size_type count, const char* p, size_type n) {
    const size_type len = size();
    if (pos > len)
        throwRange();
    // Limits count to what follows pos, so npos means up to the end.
    const size_type removed = std::min(count, len - pos);
    if (removed == 0 && n == 0)
        return *this;
    grow_splice(pos, removed, p, n);
    return *this;
}

ustring& ustring::replace_cstr(size_type pos, size_type count, const char* cstr) {
    return replace_range(pos, count, cstr, cstr ? std::strlen(cstr) : 0);
}

ustring& ustring::erase(size_type pos, size_type count) {
    const size_type len = size();
    if (pos > len)
        throwRange();
    const size_type removed = std::min(count, len - pos);
    if (removed == 0)
        return *this;
    char* d = data();
    // The regions may overlap, hence memmove. Erasing never gives memory back; reserve does that.
    std::memmove(d + pos, d + pos + removed, len - pos - removed);
    set_length(len - removed);
    return *this;
}

ustring& ustring::resize(size_type n, char fill) {
    const size_type len = size();
    if (n > len)
        return append_fill(n - len, fill);
    // Shortening only moves the NUL and keeps the capacity.
    set_length(n);
    return *this;
}

ustring& ustring::reserve(size_type n) {
    if (n > kLargestBlock)
        throwLength();
    const size_type len = size();
    // The request can also shrink the storage, but never below the current length: reserve(0) on a
    // long text of 40 bytes moves it to a block of 48.
    const size_type target = std::max(n, len);
    const size_type block = target <= kShortCap ? kShortCap + 1 : buildBlockSize(target);
    // The block that would be chosen is the one in use. A short text whose target is still short
    // also returns here, as its capacity is kShortCap.
    if (block == capacity() + 1)
        return *this;
    // Only a long text gets this far with such a target, so reading the block pointer is valid.
    if (target <= kShortCap) {
        // Long text back into the short form.
        char* old = rep_.l.ptr;
        // Writing the short form overwrites the long fields, which is why the block pointer was
        // saved first.
        rep_.s.tag = static_cast<unsigned char>(len * 2);
        std::memcpy(rep_.s.text, old, len);
        rep_.s.text[len] = '\0';
        std::free(old);
        return *this;
    }
    char* nb = allocBlock(block);
    std::memcpy(nb, c_str(), len);
    nb[len] = '\0';
    if (is_long())
        std::free(rep_.l.ptr);
    rep_.l.cap = block | 1;
    rep_.l.len = len;
    rep_.l.ptr = nb;
    return *this;
}

// ---- access ---------------------------------------------------------------------------

ustring ustring::substr(size_type pos, size_type count) const {
    const size_type len = size();
    if (pos > len)
        throwRange();
    // A position equal to the size gives the empty text, and a count past the end is cut.
    return ustring(c_str() + pos, std::min(count, len - pos));
}

// ---- search ---------------------------------------------------------------------------

ustring::size_type ustring::find_char(char c, size_type pos) const noexcept {
    const size_type len = size();
    if (pos >= len)
        return npos;
    // Searches by length, so it also finds characters behind an embedded NUL, and the NUL itself.
    const void* hit = std::memchr(c_str() + pos, static_cast<unsigned char>(c), len - pos);
    return hit ? static_cast<const char*>(hit) - c_str() : npos;
}

ustring::size_type ustring::find(const char* p, size_type pos, size_type count) const noexcept {
    // Follows the rules of std::string_view: an empty search text is found at pos itself, as long
    // as pos is not past the end.
    return view().find(std::string_view(p, count), pos);
}

ustring::size_type ustring::find(const char* cstr, size_type pos) const noexcept {
    // Unlike the editing functions, the searches take no null pointer, since strlen would read it.
    return find(cstr, pos, std::strlen(cstr));
}

ustring::size_type ustring::rfind_char(char c, size_type pos) const noexcept {
    // Here pos is the last place where a match may start, so npos searches the whole text.
    return view().rfind(c, pos);
}

ustring::size_type ustring::rfind(const char* p, size_type pos, size_type count) const noexcept {
    return view().rfind(std::string_view(p, count), pos);
}

ustring::size_type ustring::rfind(const char* cstr, size_type pos) const noexcept {
    return rfind(cstr, pos, std::strlen(cstr));
}

ustring::size_type ustring::find_first_of(const char* set, size_type pos,
                                          size_type count) const noexcept {
    // The set is count bytes, not a C string, so it may contain a NUL.
    return view().find_first_of(std::string_view(set, count), pos);
}

ustring::size_type ustring::find_first_of(const char* set, size_type pos) const noexcept {
    return find_first_of(set, pos, std::strlen(set));
}

ustring::size_type ustring::find_first_not_of(const char* set, size_type pos,
                                              size_type count) const noexcept {
    return view().find_first_not_of(std::string_view(set, count), pos);
}

ustring::size_type ustring::find_first_not_of(const char* set, size_type pos) const noexcept {
    return find_first_not_of(set, pos, std::strlen(set));
}

ustring::size_type ustring::find_last_of(const char* set, size_type pos,
                                         size_type count) const noexcept {
    // Searches backwards from pos; the result is the last position at or before it that holds a
    // byte of the set.
    return view().find_last_of(std::string_view(set, count), pos);
}

ustring::size_type ustring::find_last_of(const char* set, size_type pos) const noexcept {
    return find_last_of(set, pos, std::strlen(set));
}

// ---- comparison -----------------------------------------------------------------------

bool ustring::equals(const ustring& other) const noexcept {
    const size_type len = size();
    // The sizes are compared first, so memcmp never reads past the shorter text.
    return len == other.size() && std::memcmp(c_str(), other.c_str(), len) == 0;
}

bool ustring::operator<(const ustring& other) const noexcept {
    return compare(other) < 0;
}

int ustring::compare(const ustring& other) const noexcept {
    const size_type a = size(), b = other.size();
    // memcmp compares unsigned bytes, which puts well-formed UTF-8 in code point order. If the
    // common part is equal the shorter text comes first: "ab" before "abc".
    const int r = std::memcmp(c_str(), other.c_str(), std::min(a, b));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int ustring::compare_range(size_type pos, size_type count, const char* p, size_type n) const {
    const size_type len = size();
    // A length of npos is refused for the other text, whereas count may be npos to mean the rest
    // of this one.
    if (pos > len || n == npos)
        throwRange();
    // Comparing 3 bytes from offset 2 of "abcdef" with "cd" sets "cde" against "cd". The first two
    // bytes agree, so the longer part gives 1.
    const size_type part = std::min(count, len - pos);
    const int r = std::memcmp(c_str() + pos, p, std::min(part, n));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return part < n ? -1 : (part > n ? 1 : 0);
}

int ustring::compare_cstr(const char* cstr) const {
    return compare_range(0, npos, cstr, cstr ? std::strlen(cstr) : 0);
}

int ustring::compare_range_cstr(size_type pos, size_type count, const char* cstr) const {
    return compare_range(pos, count, cstr, cstr ? std::strlen(cstr) : 0);
}

namespace {

inline unsigned char lowerByte(unsigned char c) {
    // Bytes from 0x80 up are returned unchanged, so the parts of a multibyte UTF-8 sequence are
    // never altered.
    return (c >= 0x21 && c <= 0x7D) ? static_cast<unsigned char>(std::tolower(c)) : c;
}

inline bool isDigitByte(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Decimal value of the digit run at p (leading zeros do not count); very
// long runs saturate instead of overflowing.
long long digitRunValue(const unsigned char* p, const unsigned char* end) {
    long long v = 0;
    for (; p < end && isDigitByte(*p); ++p) {
        // Keeps the next step within range. Runs of up to 18 digits are always exact, since the
        // value is still below 10^17 before the last digit is added.
        if (v <= (LLONG_MAX - 9) / 10)
            v = v * 10 + (*p - '0');
    }
    return v;
}

} // namespace

// Orders texts without regard to ASCII case and by the value of their numbers, so "file9" comes
// before "file10". The common start is skipped, then the first difference decides. A result of 0
// does not mean equals(): "File" and "file" also give 0.
int ustring::compare_natural(const ustring& other) const noexcept {
    const auto* a = reinterpret_cast<const unsigned char*>(c_str());
    const auto* b = reinterpret_cast<const unsigned char*>(other.c_str());
    const size_type la = size(), lb = other.size();
    const size_type m = std::min(la, lb);
    size_type i = 0;
    while (i < m && lowerByte(a[i]) == lowerByte(b[i]))
        ++i;
    const bool digitA = i < la && isDigitByte(a[i]);
    const bool digitB = i < lb && isDigitByte(b[i]);
    if (digitA || digitB) {
        // The difference may lie inside a number, so go back to its first digit. "a12" and "a13"
        // differ at 2, but the comparison starts at 1 with 12 against 13. Testing one text is
        // enough, as both have the same digits before i.
        while (i > 0 && isDigitByte(a[i - 1]))
            --i;
        // One text ends just where the other has a number, as with "a" and "a1"; the shorter comes
        // first.
        if (i == m)
            return la < lb ? -1 : (la > lb ? 1 : 0);
        if (isDigitByte(a[i]) && isDigitByte(b[i])) {
            const long long va = digitRunValue(a + i, a + la);
            const long long vb = digitRunValue(b + i, b + lb);
            return va < vb ? -1 : (va > vb ? 1 : 0);
        }
    } else {
        if (i == la)
            return la < lb ? -1 : (la > lb ? 1 : 0);
        if (i == lb)
            return 1;
    }
    // Both texts still have a byte at i here. Taken as signed, bytes from 0x80 up are negative and
    // sort before ASCII, unlike in compare(): 0xC3 against 'z' gives -61 - 122 = -183. Callers may
    // rely on the sign only, not on -1 or 1.
    return static_cast<int>(static_cast<signed char>(lowerByte(a[i]))) -
           static_cast<int>(static_cast<signed char>(lowerByte(b[i])));
}

// ---- case mapping -------------------------------------------------------------------

namespace {
template <int (*Map)(int)> ustring mapCase(const ustring& s) {
    ustring r(s);
    char* d = r.data();
    for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        // As a signed char, a byte from 0x80 up is negative and fails the range test, so UTF-8
        // sequences pass through whole. The length never changes, which allows mapping the copy in
        // place.
        const signed char c = static_cast<signed char>(d[i]);
        if (c >= 0x21 && c <= 0x7D)
            d[i] = static_cast<char>(Map(c));
    }
    return r;
}
} // namespace

ustring ustring::lower() const {
    return mapCase<std::tolower>(*this);
}
ustring ustring::upper() const {
    return mapCase<std::toupper>(*this);
}

// ---- concatenation ------------------------------------------------------------------

namespace {
ustring concatBytes(const char* a, std::size_t na, const char* b, std::size_t nb) {
    // The second test subtracts so that the sum cannot wrap before it is checked.
    if (na > kLargestBlock || nb > kLargestBlock - na)
        throwLength();
    ustring r;
    // Reserving the full length first lets both appends work without another allocation. A null
    // pointer comes with length zero, which append ignores.
    r.reserve(na + nb);
    r.append(a, na).append(b, nb);
    return r;
}
} // namespace

ustring ustring::concat(const ustring& a, const ustring& b) {
    return concatBytes(a.c_str(), a.size(), b.c_str(), b.size());
}

ustring ustring::concat_cstr(const ustring& a, const char* cstr) {
    return concatBytes(a.c_str(), a.size(), cstr, cstr ? std::strlen(cstr) : 0);
}

ustring ustring::cstr_concat(const char* cstr, const ustring& a) {
    return concatBytes(cstr, cstr ? std::strlen(cstr) : 0, a.c_str(), a.size());
}

// ---- streams ----------------------------------------------------------------------------

std::ostream& ustring_ostream_insert(std::ostream& os, const ustring& text) {
    // Written as a C string, so the output ends at the first NUL in the text, and the stream's
    // width and fill apply.
    return os << text.c_str();
}

std::ostream& operator<<(std::ostream& os, const ustring& text) {
    return ustring_ostream_insert(os, text);
}
