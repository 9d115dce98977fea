/*
 * Reduces a text to a usable file name and can make it end in a given extension. The name is
 * filtered by UTF-16 unit, then its dots are tidied and an empty result is replaced; the extension
 * comes last, so the replacement gets it too.
 */
#include "Output/SanitizeFilename.h"

#include <string>

namespace {

bool isDigit(char16_t unit) {
    return unit < 127 && unit >= u'0' && unit <= u'9';
}

// SanitizeFilename lets digits through before this test. Modes other than lenient keep only ASCII
// letters, '-', '.' and '_', so spaces and accented letters go.
bool keeps(char16_t unit, int mode) {
    if (unit == u'<' || unit == u'>')
        return false;
    if (mode == kSanitizeLenient) {
        if (unit < 32)
            return false;
        switch (unit) {
        case u'"':
        case u'*':
        case u'/':
        case u':':
        case u'?':
        case u'\\':
        case u'|':
            return false;
        default:
            return true;
        }
    }
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'-' ||
           unit == u'.' || unit == u'_';
}

bool equalsIgnoringAsciiCase(const ustring& a, const char* b) {
    ustring lowerA = a.lower();
    ustring lowerB = ustring(b).lower();
    return lowerA == lowerB;
}

} // namespace

int SanitizeFilename(ustring& name, int mode, const char* extension) {
    std::u16string units = name.convert_to_wstring();
    std::u16string kept;
    kept.reserve(units.size());
    bool dropped = false;
    bool lastKeptIsDigit = false;
    for (char16_t unit : units) {
        bool digit = isDigit(unit);
        // In lenient mode "12/34" becomes "12_34", while "12/a" becomes "12a".
        if (!digit && !keeps(unit, mode)) {
            dropped = true;
            continue;
        }
        // Two numbers never run together where characters were removed.
        if (dropped && lastKeptIsDigit && digit && !kept.empty())
            kept.push_back(u'_');
        kept.push_back(unit);
        lastKeptIsDigit = digit;
        dropped = false;
    }
    // Dots at both ends go, so ".." is emptied here and ends as "X".
    size_t begin = kept.find_first_not_of(u'.');
    if (begin == std::u16string::npos)
        kept.clear();
    else
        kept = kept.substr(begin, kept.find_last_not_of(u'.') - begin + 1);

    // Runs of dots become one dot (in one pass over the text).
    std::string converted = ustring::from_wstring(kept).str();
    std::string text;
    text.reserve(converted.size());
    for (char c : converted)
        if (c != '.' || text.empty() || text.back() != '.')
            text.push_back(c);
    if (text.empty())
        text = "X";
    ustring result(text);
    if (extension != nullptr) {
        // Only the text after the last dot counts: with "pdf" asked for, "a.PDF" stays as it is
        // and "a.txt" becomes "a.txt.pdf".
        size_t dot = text.rfind('.');
        ustring current = dot == std::string::npos ? ustring() : ustring(text.substr(dot + 1));
        if (!equalsIgnoringAsciiCase(current, extension)) {
            result += ".";
            result += extension;
        }
    }
    int changed = result == name ? 0 : 1;
    name = result;
    return changed;
}
