// The content value model: checked access, the binary form and string
// decoding.
#include "Gfx/FMPDFObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace FM {

namespace {

// Turns content values into a compact tagged byte form and back, and gives checked, typed access
// to them. WriteBinary puts a tag byte, then a fixed-size value or a length and its bytes, and
// moves the caller's cursor past them; ReadBinary switches on the tag's low four bits and consumes
// the same layout, going down into arrays, dictionaries and streams. No buffer end is passed
// either way: a writer needs GetBinarySize bytes reserved beforehand, and a reader needs a cursor
// on a value written here. Sizes and writers must therefore change together.
constexpr uint8_t kTagIntegerBit = 0x80;

// Texts and counts longer than an int32 have no binary form.
void CheckLength(size_t inLength) {
    // The limit is 16 below the int32 maximum, so 2147483631 is the largest length accepted.
    if (inLength > size_t(std::numeric_limits<int32_t>::max()) - 16)
        throw std::length_error("content value too large");
}

void PutByte(uint8_t*& ioCursor, uint8_t inByte) {
    *ioCursor++ = inByte;
}

// Lowest byte first on any platform: 258 is written as 2, 1, 0, 0. The unsigned copy keeps the
// shifts well defined for negative values.
void PutInt32(uint8_t*& ioCursor, int32_t inValue) {
    const uint32_t v = uint32_t(inValue);
    ioCursor[0] = uint8_t(v);
    ioCursor[1] = uint8_t(v >> 8);
    ioCursor[2] = uint8_t(v >> 16);
    ioCursor[3] = uint8_t(v >> 24);
    ioCursor += 4;
}

// Copies the bit pattern, so a real comes back exactly as it was, with no rounding through text.
void PutDouble(uint8_t*& ioCursor, double inValue) {
    uint64_t bits;
    std::memcpy(&bits, &inValue, 8);
    for (int i = 0; i < 8; ++i)
        ioCursor[i] = uint8_t(bits >> (8 * i));
    ioCursor += 8;
}

// The size must have passed CheckLength before, as it is cast to int32 here.
void PutBytes(uint8_t*& ioCursor, const std::string& inBytes) {
    PutInt32(ioCursor, int32_t(inBytes.size()));
    if (!inBytes.empty())
        std::memcpy(ioCursor, inBytes.data(), inBytes.size());
    ioCursor += inBytes.size();
}

int32_t GetInt32(const uint8_t*& ioCursor) {
    const uint32_t v = uint32_t(ioCursor[0]) | (uint32_t(ioCursor[1]) << 8) |
                       (uint32_t(ioCursor[2]) << 16) | (uint32_t(ioCursor[3]) << 24);
    ioCursor += 4;
    return int32_t(v);
}

double GetDouble(const uint8_t*& ioCursor) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(ioCursor[i]) << (8 * i);
    ioCursor += 8;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

std::string GetCounted(const uint8_t*& ioCursor) {
    // A negative length is taken as 0, which keeps the cast to size_t from becoming a huge count.
    const int32_t length = std::max<int32_t>(0, GetInt32(ioCursor));
    std::string text(reinterpret_cast<const char*>(ioCursor), size_t(length));
    ioCursor += length;
    return text;
}

// Byte-wise order, bytes taken as unsigned; a prefix sorts first.
bool KeyLess(const std::string& inA, const std::string& inB) {
    // Plain char may be signed; with the casts, byte 0xE9 sorts after 'z' (0x7A) everywhere.
    return std::lexicographical_compare(inA.begin(), inA.end(), inB.begin(), inB.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

// Never returns, so the accessors below can use their pointer right after the check.
[[noreturn]] void WrongType() {
    throw std::runtime_error("wrong type");
}

int HexValue(int inByte) {
    if (inByte >= '0' && inByte <= '9')
        return inByte - '0';
    if (inByte >= 'a' && inByte <= 'f')
        return inByte - 'a' + 10;
    if (inByte >= 'A' && inByte <= 'F')
        return inByte - 'A' + 10;
    return -1;
}

} // namespace

// ---- checked access -------------------------------------------------------------

const PDFArray& PDFObject::GetArray(const PDFObjectPtr& inValue) {
    // An empty pointer and a value of another kind fail alike, by exception. The result refers
    // into the object, so the caller must keep inValue's object alive while using it. The
    // accessors below follow the same pattern.
    const PDFArray* typed = inValue ? inValue->AsArray() : nullptr;
    if (typed == nullptr)
        WrongType();
    return *typed;
}

bool PDFObject::GetBoolean(const PDFObjectPtr& inValue) {
    const PDFBoolean* typed = inValue ? inValue->AsBoolean() : nullptr;
    if (typed == nullptr)
        WrongType();
    return typed->GetValue();
}

const PDFDictionary& PDFObject::GetDictionary(const PDFObjectPtr& inValue) {
    const PDFDictionary* typed = inValue ? inValue->AsDictionary() : nullptr;
    if (typed == nullptr)
        WrongType();
    return *typed;
}

const std::string& PDFObject::GetName(const PDFObjectPtr& inValue) {
    const PDFName* typed = inValue ? inValue->AsName() : nullptr;
    if (typed == nullptr)
        WrongType();
    return typed->GetText();
}

double PDFObject::GetNumber(const PDFObjectPtr& inValue) {
    // Integers and reals are both PDFNumber, so either passes.
    const PDFNumber* typed = inValue ? inValue->AsNumber() : nullptr;
    if (typed == nullptr)
        WrongType();
    return typed->GetReal();
}

const PDFStream& PDFObject::GetStream(const PDFObjectPtr& inValue) {
    const PDFStream* typed = inValue ? inValue->AsStream() : nullptr;
    if (typed == nullptr)
        WrongType();
    return *typed;
}

const PDFString& PDFObject::GetString(const PDFObjectPtr& inValue) {
    const PDFString* typed = inValue ? inValue->AsString() : nullptr;
    if (typed == nullptr)
        WrongType();
    return *typed;
}

// ---- reading the binary form ---------------------------------------------------

PDFObjectPtr PDFObject::ReadBinary(const uint8_t*& ioCursor) {
    // The tag is only looked at here; each case moves the cursor itself. Dictionaries and streams
    // get it still on the tag, because their own ReadBinary steps over it.
    const uint8_t tag = *ioCursor;
    switch (tag & 0x0F) {
    case kBoolean: {
        const bool value = ioCursor[1] != 0;
        ioCursor += 2;
        return PDFBoolean::New(value);
    }
    case kNumber:
        ++ioCursor;
        // The high bit tells 4 bytes of integer from 8 bytes of real, so the cursor moves by the
        // right amount.
        if (tag & kTagIntegerBit)
            return PDFNumber::NewInteger(GetInt32(ioCursor));
        return PDFNumber::NewReal(GetDouble(ioCursor));
    case kString:
        ++ioCursor;
        return PDFString::New(GetCounted(ioCursor));
    case kName:
        ++ioCursor;
        return PDFName::New(GetCounted(ioCursor));
    case kArray: {
        ++ioCursor;
        const int32_t count = std::max<int32_t>(0, GetInt32(ioCursor));
        std::vector<PDFObjectPtr> items;
        items.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            PDFObjectPtr item = ReadBinary(ioCursor);
            // An unknown tag inside the array ends it early with the items read so far.
            if (!item)
                break;
            items.push_back(std::move(item));
        }
        return PDFArray::New(std::move(items));
    }
    case kDictionary: {
        auto dict = std::make_shared<PDFDictionary>();
        dict->ReadBinary(ioCursor);
        return dict;
    }
    case kStream: {
        auto stream = std::make_shared<PDFStream>();
        stream->ReadBinary(ioCursor);
        return stream;
    }
    case kNull:
        ++ioCursor;
        return PDFNull::New();
    case kObjectRef: {
        ++ioCursor;
        const int32_t number = GetInt32(ioCursor);
        const int32_t generation = GetInt32(ioCursor);
        return PDFObjectRef::New(number, generation);
    }
    default:
        // The cursor has not moved, so callers must stop on an empty result instead of trying
        // again.
        return {};
    }
}

// Reads a number without creating an object. For any other kind it returns false with the cursor
// and both outputs untouched, so the caller can go on with ReadBinary.
bool PDFObject::ReadBinaryNumber(const uint8_t*& ioCursor, double& outValue, bool& outInteger) {
    const uint8_t tag = *ioCursor;
    if ((tag & 0x0F) != kNumber)
        return false;
    ++ioCursor;
    outInteger = (tag & kTagIntegerBit) != 0;
    outValue = outInteger ? double(GetInt32(ioCursor)) : GetDouble(ioCursor);
    return true;
}

// ---- kinds ----------------------------------------------------------------------

void PDFBoolean::WriteBinary(uint8_t*& ioCursor) const {
    PutByte(ioCursor, kBoolean);
    PutByte(ioCursor, mValue ? 1 : 0);
}

void PDFNumber::WriteBinary(uint8_t*& ioCursor) const {
    if (mIsInteger) {
        PutByte(ioCursor, kNumber | kTagIntegerBit);
        PutInt32(ioCursor, mValue.i);
    } else {
        PutByte(ioCursor, kNumber);
        PutDouble(ioCursor, mValue.r);
    }
}

int32_t PDFNumber::GetInt() const {
    if (mIsInteger)
        return mValue.i;
    const double r = mValue.r;
    // Converting NaN or an out-of-range double to int32 is undefined, so these cases are settled
    // first: NaN gives 0 and large values stop at the limits. The rest is cut towards zero, -2.7
    // to -2.
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

void PDFString::WriteBinary(uint8_t*& ioCursor) const {
    CheckLength(mText.size());
    PutByte(ioCursor, kString);
    PutBytes(ioCursor, mText);
}

// The text is kept with its delimiters, and the first byte picks the form: '<' for hex, '(' for
// literal; anything else is returned as it stands. A missing closing delimiter is no error, as the
// end of the text ends the string too.
std::string PDFString::Decode() const {
    std::string out;
    if (mText.empty())
        return out;
    const size_t n = mText.size();
    if (mText[0] == '<') {
        int high = -1;
        for (size_t i = 1; i < n && mText[i] != '>'; ++i) {
            const int v = HexValue(uint8_t(mText[i]));
            // Bytes that are not hex digits, such as spaces, are skipped without breaking up a
            // pair.
            if (v < 0)
                continue;
            if (high < 0) {
                high = v;
            } else {
                out.push_back(char(high * 16 + v));
                high = -1;
            }
        }
        // An odd last digit counts as if 0 followed: <4A4> gives 0x4A and 0x40.
        if (high >= 0)
            out.push_back(char(high * 16));
        return out;
    }
    if (mText[0] != '(')
        return mText;
    // The opening parenthesis is already counted. Balanced inner ones belong to the string, so
    // (a(b)c) gives a(b)c; escaped ones are handled apart and do not change the depth.
    int depth = 1;
    for (size_t i = 1; i < n; ++i) {
        const char c = mText[i];
        if (c == '\\') {
            if (i + 1 >= n)
                break;
            const char e = mText[++i];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case '(':
            case ')':
            case '\\':
                out.push_back(e);
                break;
            case '\r':
                // A backslash ends the line: the line break (CR, LF or CR LF)
                // is not part of the string.
                if (i + 1 < n && mText[i + 1] == '\n')
                    ++i;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    // One to three octal digits; 8 and 9 are not octal.
                    int value = e - '0';
                    // At most two more digits are taken: \053 gives 43, which is '+', while \0053
                    // gives byte 5 and then the character 3.
                    for (int k = 0;
                         k < 2 && i + 1 < n && mText[i + 1] >= '0' && mText[i + 1] <= '7'; ++k)
                        value = value * 8 + (mText[++i] - '0');
                    // Three digits can reach 511, so only the low eight bits are kept: \777 gives
                    // 255.
                    out.push_back(char(value & 0xFF));
                }
                // Any other escaped byte is dropped with its backslash.
                break;
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        }
        out.push_back(c);
    }
    return out;
}

void PDFName::WriteBinary(uint8_t*& ioCursor) const {
    CheckLength(mText.size());
    PutByte(ioCursor, kName);
    PutBytes(ioCursor, mText);
}

PDFArray::PDFArray(std::vector<PDFObjectPtr> inItems) : mItems(std::move(inItems)) {
    // Empty pointers are removed here, so the size and write loops can use each item without a
    // check.
    mItems.erase(std::remove(mItems.begin(), mItems.end(), nullptr), mItems.end());
}

int64_t PDFArray::GetBinarySize() const {
    // One tag byte and four for the count; WriteBinary puts the same five ahead of the items.
    int64_t size = 5;
    for (const auto& item : mItems)
        size += item->GetBinarySize();
    return size;
}

void PDFArray::WriteBinary(uint8_t*& ioCursor) const {
    CheckLength(mItems.size());
    PutByte(ioCursor, kArray);
    PutInt32(ioCursor, int32_t(mItems.size()));
    for (const auto& item : mItems)
        item->WriteBinary(ioCursor);
}

PDFDictionary::Entries::const_iterator PDFDictionary::Find(const std::string& inKey) const {
    // A binary search, which needs the entries sorted by KeyLess; SortEntries sets up that order.
    // The bound is the first key not less than inKey, so it is a match if inKey is not less than
    // it either.
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), inKey,
                               [](const PDFDictionaryEntry& inEntry, const std::string& inK) {
                                   return KeyLess(inEntry.first, inK);
                               });
    if (it != mEntries.end() && !KeyLess(inKey, it->first))
        return it;
    return mEntries.end();
}

PDFObjectPtr PDFDictionary::Get(const std::string& inKey) const {
    auto it = Find(inKey);
    return it == mEntries.end() ? PDFObjectPtr() : it->second;
}

void PDFDictionary::GetKeys(std::vector<std::string>& outKeys) const {
    outKeys.clear();
    for (const auto& entry : mEntries)
        outKeys.push_back(entry.first);
}

int64_t PDFDictionary::GetBinarySize() const {
    int64_t size = 5;
    for (const auto& entry : mEntries)
        size += int64_t(entry.first.size()) + 1 + entry.second->GetBinarySize();
    return size;
}

void PDFDictionary::WriteBinary(uint8_t*& ioCursor) const {
    CheckLength(mEntries.size());
    PutByte(ioCursor, kDictionary);
    PutInt32(ioCursor, int32_t(mEntries.size()));
    for (const auto& entry : mEntries) {
        // A key ends at its first zero byte in the binary form, so a key
        // holding one is written up to it (the reader then sees that prefix).
        const size_t keyLength = std::strlen(entry.first.c_str());
        std::memcpy(ioCursor, entry.first.data(), keyLength);
        // For a key of 'A', 0, 'B' one byte is copied and three zeros follow, 4 bytes in all,
        // which is the size() + 1 that GetBinarySize counts.
        ioCursor += keyLength;
        // Pad with zero bytes so that the size stays as computed.
        for (size_t i = keyLength; i <= entry.first.size(); ++i)
            PutByte(ioCursor, 0);
        entry.second->WriteBinary(ioCursor);
    }
}

void PDFDictionary::SortEntries(Entries& ioEntries) {
    // The sort must be stable: entries of the same key keep their reading order, so the later one
    // wins below. A 1, B 2, A 3 sorts to A 1, A 3, B 2 and ends as A 3, B 2.
    std::stable_sort(ioEntries.begin(), ioEntries.end(),
                     [](const PDFDictionaryEntry& inA, const PDFDictionaryEntry& inB) {
                         return KeyLess(inA.first, inB.first);
                     });
    // An entry followed by one of the same key gives way to it.
    size_t kept = 0;
    for (size_t i = 0; i < ioEntries.size(); ++i) {
        if (i + 1 < ioEntries.size() && !KeyLess(ioEntries[i].first, ioEntries[i + 1].first))
            continue;
        // Avoids moving an entry onto itself, which could leave it empty.
        if (kept != i)
            ioEntries[kept] = std::move(ioEntries[i]);
        ++kept;
    }
    ioEntries.resize(kept);
}

void PDFDictionary::ReadBinary(const uint8_t*& ioCursor) {
    ++ioCursor;
    const int32_t count = std::max<int32_t>(0, GetInt32(ioCursor));
    for (int32_t i = 0; i < count; ++i) {
        const char* key = reinterpret_cast<const char*>(ioCursor);
        const size_t keyLength = std::strlen(key);
        std::string keyText(key, keyLength);
        ioCursor += keyLength + 1;
        // Padding left by a key that held a zero byte.
        PDFObjectPtr value;
        // This relies on tag bytes never being 0; a value starting with such a byte would be taken
        // for padding.
        while (*ioCursor == 0)
            ++ioCursor;
        value = PDFObject::ReadBinary(ioCursor);
        if (!value)
            break;
        mEntries.emplace_back(std::move(keyText), std::move(value));
    }
    // Keys cut at a zero byte may now be equal to others or out of order, and Find needs them
    // sorted and single.
    SortEntries(mEntries);
}

PDFStream::PDFStream(PDFDictionary::Entries inEntries, std::shared_ptr<std::vector<uint8_t>> inData,
                     int64_t inLength)
    : mDictionary(std::move(inEntries)), mData(std::move(inData)), mLength(inLength) {
    // Tests the members because inData has been moved from. Data may be longer than the length,
    // and a length of 0 needs no data at all. Negative lengths are refused before the cast to
    // size_t below.
    if (mLength < 0 || (mLength > 0 && (!mData || int64_t(mData->size()) < mLength)))
        throw std::length_error("inline image data shorter than its length");
    CheckLength(size_t(mLength));
}

int64_t PDFStream::GetBinarySize() const {
    // The stream's tag, the dictionary with its own tag, four bytes of length and the data.
    return 1 + mDictionary.GetBinarySize() + 4 + mLength;
}

void PDFStream::WriteBinary(uint8_t*& ioCursor) const {
    PutByte(ioCursor, kStream);
    mDictionary.WriteBinary(ioCursor);
    PutInt32(ioCursor, int32_t(mLength));
    // Only the first mLength bytes are written, even if the buffer holds more; at 0 the data
    // pointer may be null and is not touched.
    if (mLength > 0)
        std::memcpy(ioCursor, mData->data(), size_t(mLength));
    ioCursor += mLength;
}

void PDFStream::ReadBinary(const uint8_t*& ioCursor) {
    ++ioCursor;
    mDictionary.ReadBinary(ioCursor);
    const int32_t length = std::max<int32_t>(0, GetInt32(ioCursor));
    // The bytes are copied out, so the stream stays valid after the packed buffer is freed.
    mData = std::make_shared<std::vector<uint8_t>>(ioCursor, ioCursor + length);
    mLength = length;
    ioCursor += length;
}

void PDFNull::WriteBinary(uint8_t*& ioCursor) const {
    PutByte(ioCursor, kNull);
}

void PDFObjectRef::WriteBinary(uint8_t*& ioCursor) const {
    PutByte(ioCursor, kObjectRef);
    PutInt32(ioCursor, mNumber);
    PutInt32(ioCursor, mGeneration);
}

} // namespace FM
