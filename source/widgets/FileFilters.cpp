// The extension test of the open-file dialogs. The parentheses are found by
// a plain scan: a regular-expression search recurses per character in the
// standard library and overflows the stack on long filters.
#include "widgets/FileFilters.h"

#include <string_view>
#include <vector>

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text between the first '(' and the last ')' that follows it on the
// same line, trying later lines when a line has no such pair; false when the
// piece has none. (What a greedy "\((.*)\)" search finds, '.' not crossing
// line ends.)
bool parenthesised(std::string_view piece, std::string_view& inside) {
    std::size_t at = 0;
    while (at < piece.size()) {
        std::size_t end = at;
        while (end < piece.size() && !isLineEnd(piece[end]))
            ++end;
        const std::string_view line = piece.substr(at, end - at);
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            inside = line.substr(open + 1, close - open - 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Adds the extensions of the "*.EXT" patterns of one piece.
void collectExtensions(std::string_view piece, std::vector<std::string_view>& extensions) {
    std::string_view inside;
    if (!parenthesised(piece, inside))
        return;
    std::size_t at = 0;
    while (at <= inside.size()) {
        std::size_t space = inside.find(' ', at);
        if (space == std::string_view::npos)
            space = inside.size();
        const std::string_view pattern = trimmed(inside.substr(at, space - at));
        if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.')
            extensions.push_back(pattern.substr(2));
        at = space + 1;
    }
}

} // namespace

bool filterAcceptsExtension(const ustring& extension, const ustring& filter) {
    const std::string_view text = filter.view();
    std::vector<std::string_view> extensions;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t semicolon = text.find(';', at);
        if (semicolon == std::string_view::npos)
            semicolon = text.size();
        if (semicolon > at)
            collectExtensions(text.substr(at, semicolon - at), extensions);
        at = semicolon + 1;
    }
    if (extensions.empty())
        return true;
    for (std::string_view accepted : extensions)
        if (accepted == "*" || equalIgnoringAsciiCase(accepted, extension.view()))
            return true;
    return false;
}
