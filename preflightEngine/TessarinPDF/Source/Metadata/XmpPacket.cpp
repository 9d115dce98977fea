/*
 * Wraps one toolkit packet handle, which the object owns from construction to destruction, and
 * turns the toolkit's false or null results into exceptions carrying its error number. Incoming
 * bytes pass a nesting scan before the recursive parser sees them, and only a successful parse
 * replaces the packet held. The property methods then address that packet by namespace URI and
 * path, with Field and Item building the nested paths. Text coming back from the toolkit goes
 * through owned string handles and is copied out, so no caller holds toolkit memory.
 */
#include "Metadata/XmpPacket.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

XmpPtr Xmp(void* inXmp) {
    return static_cast<XmpPtr>(inXmp);
}

// The toolkit keeps only an error number per thread.
[[noreturn]] void Fail(const char* inOperation, const std::string& inPath) {
    const int code = xmp_get_error();
    std::string text = std::string(inOperation) + " failed";
    if (!inPath.empty())
        text += " at " + inPath;
    text += " (XMP error " + std::to_string(code) + ")";
    throw XmpError(code, text);
}

struct StringDeleter {
    void operator()(_XmpString* inString) const { xmp_string_free(inString); }
};
using XmpText = std::unique_ptr<_XmpString, StringDeleter>;

// Gives an owned toolkit string, so that it is freed on each way out, also when Fail throws.
XmpText NewText() {
    XmpText text(xmp_string_new());
    if (!text)
        throw std::bad_alloc();
    return text;
}

std::string ToString(const XmpText& inText) {
    // The length is passed along so that a zero byte inside the text does not cut it short.
    return std::string(xmp_string_cstr(inText.get()), xmp_string_len(inText.get()));
}

// The packet's characters as the toolkit decodes them: UTF-8 unless the
// first bytes hold a zero byte or a byte-order mark of UTF-16 or UTF-32.
// Only ASCII matters to the nesting scan, so every unit is read as a number.
class PacketUnits {
  public:
    // Only the pointer is kept, so the bytes must outlive this object. The width follows from
    // where the zero bytes lie around an ASCII first character: 3C 00 is UTF-16 little-endian, 00
    // 3C big-endian, 3C 00 00 00 UTF-32 little-endian and 00 00 00 3C big-endian. Fewer than two
    // bytes, or a UTF-8 byte-order mark, leave the width at 1.
    PacketUnits(const char* inBytes, size_t inLength)
        : mBytes(reinterpret_cast<const unsigned char*>(inBytes)) {
        const unsigned char* b = mBytes;
        if (inLength >= 2) {
            const bool fourZeroTail = inLength >= 4 && b[2] == 0 && b[3] == 0;
            if (b[0] == 0) {
                mBigEndian = true;
                mWidth = inLength >= 4 && b[1] == 0 ? 4 : 2;
            } else if (b[0] < 0x80) {
                if (b[1] == 0)
                    mWidth = fourZeroTail ? 4 : 2;
            } else if (b[0] == 0xFE && b[1] == 0xFF) {
                mBigEndian = true;
                mWidth = 2;
            } else if (b[0] == 0xFF && b[1] == 0xFE) {
                // FF FE begins the little-endian mark of both encodings; two zero bytes after it
                // mean UTF-32.
                mWidth = fourZeroTail ? 4 : 2;
            }
        }
        // Rounds down, so an incomplete unit at the end is ignored and no index below the count
        // reads past the buffer.
        mCount = inLength / mWidth;
    }
    size_t size() const { return mCount; }
    uint32_t operator[](size_t inIndex) const {
        const unsigned char* unit = mBytes + inIndex * mWidth;
        uint32_t value = 0;
        for (size_t k = 0; k < mWidth; ++k)
            value = (value << 8) | unit[mBigEndian ? k : mWidth - 1 - k];
        return value;
    }

  private:
    const unsigned char* mBytes;
    size_t mWidth = 1;
    bool mBigEndian = false;
    size_t mCount = 0;
};

} // namespace

// Walks the markup with a counter instead of recursion, so the depth of the input costs no stack.
// Start tags raise the counter, end tags lower it, and self-closing tags leave it alone:
// "<a><b/><c></c></a>" gives 2. It checks neither tag names nor well-formedness; that is left to
// the parser.
size_t XmpPacket::NestingDepth(const char* inBytes, size_t inLength, size_t inLimit) {
    const PacketUnits text(inBytes, inLength);
    const size_t n = text.size();
    const auto startsAt = [&](size_t inAt, const char* inWord) {
        for (size_t k = 0; inWord[k] != 0; ++k)
            if (inAt + k >= n || text[inAt + k] != uint32_t(uint8_t(inWord[k])))
                return false;
        return true;
    };
    // The position after the first inEnd at or after inFrom; n when none.
    const auto past = [&](size_t inFrom, const char* inEnd) {
        for (size_t i = inFrom; i < n; ++i)
            if (text[i] == uint32_t(uint8_t(inEnd[0])) && startsAt(i, inEnd))
                return i + std::strlen(inEnd);
        return n;
    };
    size_t depth = 0, deepest = 0;
    size_t i = 0;
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Tags written inside comments, CDATA sections and processing instructions are no elements
        // and must not count. These tests have to come before the one for "<!", which would end a
        // comment at its first '>' and count the tags after it. An unterminated section runs to n
        // and ends the scan.
        if (startsAt(i, "<!--")) {
            i = past(i + 4, "-->");
            continue;
        }
        if (startsAt(i, "<![CDATA[")) {
            i = past(i + 9, "]]>");
            continue;
        }
        if (startsAt(i, "<?")) {
            i = past(i + 2, "?>");
            continue;
        }
        if (startsAt(i, "<!")) { // a declaration: the toolkit refuses those anyway
            i = past(i + 2, ">");
            continue;
        }
        const bool closing = startsAt(i, "</");
        // To the end of the tag; a '>' inside a quoted value does not end it.
        size_t j = i + 1;
        // The quote that is open, or 0, and the last character of the tag that is not white space
        // outside quotes. A final '/' marks a self-closing tag, as in "<a />"; in <a b="x/"> the
        // last character is the closing quote, so the slash of the value does not count.
        uint32_t quote = 0, last = 0;
        for (; j < n; ++j) {
            const uint32_t c = text[j];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                last = c;
                continue;
            }
            if (c == '>')
                break;
            if (c == '"' || c == '\'')
                quote = c;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                last = c;
        }
        if (closing) {
            // The counter is unsigned: a stray end tag at depth 0 would otherwise wrap it to a
            // huge value.
            if (depth > 0)
                --depth;
        } else if (last != '/') {
            deepest = std::max(deepest, ++depth);
            // Stops as soon as the answer is known to exceed the limit; with a limit of 256 the
            // result is then 257, which is what parse tests for.
            if (deepest > inLimit)
                return deepest;
        }
        // Steps over the '>'. For an unterminated tag j is n, so i becomes n + 1 and the loop
        // ends.
        i = j + 1;
    }
    return deepest;
}

XmpPacket::XmpPacket() : mXmp(xmp_new_empty()) {
    if (mXmp == nullptr)
        Fail("xmp_new_empty", "");
}

XmpPacket::~XmpPacket() {
    xmp_free(Xmp(mXmp));
}

// The toolkit may answer with another prefix than the one asked for when the URI is already
// registered, so paths must be built with the returned prefix.
std::string XmpPacket::registerNamespace(const char* inUri, const char* inPrefix) {
    XmpText prefix = NewText();
    if (!xmp_register_namespace(inUri, inPrefix, prefix.get()))
        Fail("xmp_register_namespace", inUri);
    return ToString(prefix);
}

void XmpPacket::parse(const char* inBytes, size_t inLength) {
    if (NestingDepth(inBytes, inLength, kMaxNesting) > kMaxNesting)
        throw XmpError(XMPErr_BadXML,
                       "XMP packet nests deeper than " + std::to_string(kMaxNesting) + " elements");
    // Parses into a packet of its own, so that a failure leaves the current one as it was; the old
    // handle is freed only after the parse has succeeded.
    XmpPtr fresh = xmp_new_empty();
    if (fresh == nullptr)
        Fail("xmp_new_empty", "");
    if (!xmp_parse(fresh, inBytes, inLength)) {
        xmp_free(fresh);
        Fail("xmp_parse", "");
    }
    xmp_free(Xmp(mXmp));
    mXmp = fresh;
}

std::string XmpPacket::serialize() const {
    XmpText text = NewText();
    if (!xmp_serialize(Xmp(mXmp), text.get(), 0, 0))
        Fail("xmp_serialize", "");
    return ToString(text);
}

bool XmpPacket::has(const char* inNs, const std::string& inPath) const {
    return xmp_has_property(Xmp(mXmp), inNs, inPath.c_str());
}

std::optional<std::string> XmpPacket::get(const char* inNs, const std::string& inPath) const {
    XmpText value = NewText();
    uint32_t options = 0;
    // A false result gives nothing instead of an exception, because absence is an ordinary answer
    // here.
    if (!xmp_get_property(Xmp(mXmp), inNs, inPath.c_str(), value.get(), &options))
        return std::nullopt;
    return ToString(value);
}

void XmpPacket::set(const char* inNs, const std::string& inPath, const std::string& inValue) {
    if (!xmp_set_property(Xmp(mXmp), inNs, inPath.c_str(), inValue.c_str(), 0))
        Fail("xmp_set_property", inPath);
}

void XmpPacket::setStruct(const char* inNs, const std::string& inPath) {
    // The toolkit wants an empty text, not none, for a composite value.
    if (!xmp_set_property(Xmp(mXmp), inNs, inPath.c_str(), "", XMP_PROP_VALUE_IS_STRUCT))
        Fail("xmp_set_property", inPath);
}

void XmpPacket::setBag(const char* inNs, const std::string& inPath) {
    if (!xmp_set_property(Xmp(mXmp), inNs, inPath.c_str(), "", XMP_PROP_VALUE_IS_ARRAY))
        Fail("xmp_set_property", inPath);
}

void XmpPacket::setSeq(const char* inNs, const std::string& inPath) {
    if (!xmp_set_property(Xmp(mXmp), inNs, inPath.c_str(), "",
                          XMP_PROP_VALUE_IS_ARRAY | XMP_PROP_ARRAY_IS_ORDERED))
        Fail("xmp_set_property", inPath);
}

void XmpPacket::appendItem(const char* inNs, const std::string& inArrayPath,
                           const std::string& inValue) {
    // The array option describes the array to create when the path holds none, here an unordered
    // one; the final 0 makes the item a plain text value.
    if (!xmp_append_array_item(Xmp(mXmp), inNs, inArrayPath.c_str(), XMP_PROP_VALUE_IS_ARRAY,
                               inValue.c_str(), 0))
        Fail("xmp_append_array_item", inArrayPath);
}

void XmpPacket::remove(const char* inNs, const std::string& inPath) {
    if (has(inNs, inPath) && !xmp_delete_property(Xmp(mXmp), inNs, inPath.c_str()))
        Fail("xmp_delete_property", inPath);
}

// Collects the simple values below the path as copies, so the result stays valid after the packet
// changes. The three text handles are refilled on each step of the iterator.
std::vector<XmpPacket::Leaf> XmpPacket::leaves(const char* inNs, const std::string& inPath) const {
    std::vector<Leaf> result;
    XmpIteratorPtr it =
        xmp_iterator_new(Xmp(mXmp), inNs, inPath.c_str(),
                         XmpIterOptions(XMP_ITER_JUSTLEAFNODES | XMP_ITER_OMITQUALIFIERS));
    if (it == nullptr)
        return result;
    XmpText ns = NewText(), path = NewText(), value = NewText();
    uint32_t options = 0;
    while (xmp_iterator_next(it, ns.get(), path.get(), value.get(), &options)) {
        // A struct or array has no text of its own, so it yields no leaf even if the iterator
        // stops at it.
        if ((options & XMP_PROP_COMPOSITE_MASK) != 0)
            continue;
        result.push_back({ToString(ns), ToString(path), ToString(value)});
    }
    xmp_iterator_free(it);
    return result;
}

std::string XmpPacket::Field(const std::string& inPath, const std::string& inPrefix,
                             const std::string& inField) {
    return inPath + "/" + inPrefix + inField;
}

// Combines with Field for structs in arrays: Field(Item("history", 2), "corvalen:", "ticket")
// gives "history[2]/corvalen:ticket".
std::string XmpPacket::Item(const std::string& inPath, uint64_t inIndex) {
    return inPath + "[" + std::to_string(inIndex) + "]";
}
