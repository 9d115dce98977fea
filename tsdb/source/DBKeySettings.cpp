/*
 * Produces the key values in two layers: the built-in set is laid down first, then each stored
 * setting replaces its part only after passing a check. The page key text and its constant stand
 * or fall together, while the mirror table is judged separately.
 */
#include "tsdb/source/DBKeySettings.h"

#include "tsdb/source/DBColumnTable.h"
#include "tsdb/source/PageCodec.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <cstring>
#include <exception>

namespace {

constexpr const char* kDefaultPageKey = "Kv7#qLmP2x!Rz";
constexpr uint8_t kDefaultConstant = 0xA5;
constexpr const char* kDefaultMirrorKey = "t8#Vq2!mZr5@Lp9$Xw4^Nc7&Hb3*Kd6";

// Accepts exactly 31 bytes in 0x21..0x7e, so a space is refused.
bool printableTable(const std::string& text) {
    if (text.size() != 31)
        return false;
    for (char c : text)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

} // namespace

DBKeySettings DBKeySettings::defaults() {
    DBKeySettings s;
    s.pageKeyText = kDefaultPageKey;
    s.pageKeyConstant = kDefaultConstant;
    std::memcpy(s.mirrorKey.data(), kDefaultMirrorKey, 31);
    s.mirrorKey[31] = 0;
    return s;
}

std::string DBKeySettings::pagePad() const {
    return tsdb::pageCodecPad(pageKeyText, kPageKeyLength, pageKeyConstant);
}

// Length is tested first; then the pad must come out at its full 12 bytes.
bool DBKeySettings::pageKeyUsable() const {
    return pageKeyText.size() >= kPageKeyLength && pagePad().size() == kPageKeyLength;
}

DBKeySettings DBKeySettings::load() {
    DBKeySettings s = defaults();
    try {
        UserSettings settings;
        DBKeySettings stored = s;
        stored.pageKeyText = settings.get_string(kPageKeyName, ustring(kDefaultPageKey)).str();
        const int constant = settings.get_int(kPageConstantName, kDefaultConstant);
        stored.pageKeyConstant = static_cast<uint8_t>(constant & 0xff);
        // The range test uses the unmasked int: 257 would mask to 1 but is refused here. A good
        // text with a bad constant is dropped too, since the pad depends on both.
        if (constant >= 1 && constant <= 255 && stored.pageKeyUsable()) {
            s.pageKeyText = stored.pageKeyText;
            s.pageKeyConstant = stored.pageKeyConstant;
        } else {
            TS_LOG_WARN("DBKeySettings::load") << "unusable page key setting, default used";
        }
        // Only 31 bytes are replaced, so the closing zero from defaults() stays.
        const std::string table =
            settings.get_string(kMirrorKeyName, ustring(kDefaultMirrorKey)).str();
        if (printableTable(table))
            std::memcpy(s.mirrorKey.data(), table.data(), 31);
        else
            TS_LOG_WARN("DBKeySettings::load") << "unusable mirror key setting, default used";
    } catch (const std::exception&) {
        // no settings store: the built-in values
    }
    return s;
}
