// Text of unknown origin goes through the UTF converters, encoding
// detection, the 8-bit code pages and the text helpers. None may crash, and
// the conversions must agree with each other: converting back gives a
// prefix of the input, and converting in small target blocks gives the same
// result as converting at once.
#include "utils/string/EncodedText.h"
#include "utils/string/TextHelpers.h"
#include "utils/string/ustring.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool isPrefix(std::string_view prefix, std::string_view whole) {
    return whole.substr(0, prefix.size()) == prefix;
}

// UTF-8 to UTF-16 through a target of `room` units at a time.
std::u16string utf8ToUtf16InBlocks(const ustring& s, std::size_t room) {
    std::u16string out;
    const auto* src = reinterpret_cast<const UTF8*>(s.c_str());
    const UTF8* end = src + s.size();
    std::vector<UTF16> buf(room);
    while (src < end) {
        UTF16* tgt = buf.data();
        const ConversionResult r = convert_utf8_to_utf16(&src, end, &tgt, buf.data() + room);
        out.append(buf.data(), tgt);
        if (r != target_exhausted)
            break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const ustring text(raw);

    // UTF-8 -> UTF-16 -> UTF-8 gives back a prefix of the input.
    const std::u16string w = text.to_wstring();
    const ustring back = ustring::from_wstring(w);
    check(isPrefix(back.view(), text.view()));
    if (size > 0) {
        const std::size_t room = 2 + data[0] % 7; // always room for a surrogate pair
        const std::u16string blocks = utf8ToUtf16InBlocks(text, room);
        // The block conversion (no ASCII shortcut) agrees wherever no NUL
        // ended the ASCII shortcut early.
        if (text.view().find('\0') == std::string_view::npos)
            check(blocks == w);
    }

    // UTF-16 units from the bytes: UTF-16 -> UTF-8 -> UTF-16 is a prefix.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::u16string again = ustring::from_wstring(units).to_wstring();
    check(again.size() <= units.size() && units.compare(0, again.size(), again) == 0);

    // UTF-32 code points from the bytes.
    std::u32string cps(size / 4, U'\0');
    for (std::size_t i = 0; i < cps.size(); ++i)
        cps[i] = static_cast<char32_t>(data[4 * i] | data[4 * i + 1] << 8 | data[4 * i + 2] << 16 |
                                       static_cast<std::uint32_t>(data[4 * i + 3]) << 24);
    (void)utf32_to_utf8(cps);
    (void)utf8_to_utf32(text);

    ustring detected;
    detected.assign_detect_encoding(raw.data(), raw.size());

    // Text helpers.
    (void)ustring::trimmed(text);
    (void)ustring::split(text, ',');
    (void)fullwidth_to_ascii(text);
    (void)replace_kanji_numerals(text);
    (void)percent_unescape(text);
    (void)substringAfterLast(text, ".");
    (void)base64_encode(data, size);
    (void)text.lower().compare_natural(text.upper());
    (void)text.compare_nocase(detected);
    (void)ustring("%1 %0 %2").arg(text).arg_pair(text, detected);

    // 8-bit code pages: decoding never fails for the known names, and
    // encoding what was decoded gives one byte per decoded character.
    for (const char* enc : {"WINDOWS-1252", "MACROMAN", "LATIN1"}) {
        const ustring decoded = EncodedText(std::string(raw), enc).to_ustring();
        const EncodedText encoded = EncodedText::from_ustring(decoded, enc);
        check(encoded.bytes.size() >= (raw.find('\0') == std::string_view::npos ? size : 0));
        (void)EncodedText::from_ustring(text, enc);
    }
    return 0;
}
