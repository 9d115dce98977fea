// The check of UTF-8 text that fuzz targets make on what a reader or a cut
// hands back: every lead byte announces one to four bytes and that many
// follow, the ones after the lead all continuation bytes. The form only:
// overlong forms, surrogates and values past U+10FFFF pass; what the targets
// look for is text cut or joined inside a sequence.
#pragma once

#include <cstddef>
#include <string_view>

inline bool FuzzUtf8WellFormed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
