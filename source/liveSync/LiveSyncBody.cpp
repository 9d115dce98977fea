#include "liveSync/LiveSyncBody.h"

#include <charconv>
#include <sstream>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The end (one past) of the JSON value that starts with '{' or '[' at
// begin, skipping over strings; npos when it does not end, nests deeper
// than the record reader accepts, or holds what JSON does not (comments,
// single quotes), so that the value ends where the record reader ends it.
std::size_t endOfComposite(const std::string& text, std::size_t begin) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = begin; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '/' || c == '\'') {
            return std::string::npos;
        } else if (c == '{' || c == '[') {
            if (++depth > umessage::max_nesting_depth)
                return std::string::npos;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return std::string::npos;
}

std::size_t skipSpace(const std::string& text, std::size_t at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Reads exactly one JSON object from text[begin, end).
bool readObject(const std::string& text, std::size_t begin, std::size_t end, umessage& out) {
    std::istringstream in(text.substr(begin, end - begin));
    ustring error;
    return out.read(in, error);
}

} // namespace

std::vector<umessage> readLiveSyncBody(const std::string& body) {
    std::vector<umessage> out;
    if (body.size() > kLiveSyncBodyLimit)
        return out;
    try {
        std::size_t at = skipSpace(body, 0);
        if (at >= body.size())
            return out;
        if (body[at] == '{') {
            const std::size_t end = endOfComposite(body, at);
            if (end == std::string::npos || skipSpace(body, end) != body.size())
                return out;
            umessage object;
            if (readObject(body, at, end, object))
                out.push_back(std::move(object));
            return out;
        }
        if (body[at] != '[')
            return out;
        // An array of objects, separated by commas, and nothing after it.
        at = skipSpace(body, at + 1);
        bool first = true;
        while (at < body.size() && body[at] != ']') {
            if (!first) {
                if (body[at] != ',')
                    return {};
                at = skipSpace(body, at + 1);
            }
            first = false;
            if (at >= body.size() || body[at] != '{')
                return {};
            const std::size_t end = endOfComposite(body, at);
            if (end == std::string::npos)
                return {};
            umessage object;
            if (!readObject(body, at, end, object))
                return {};
            out.push_back(std::move(object));
            at = skipSpace(body, end);
        }
        if (at >= body.size() || skipSpace(body, at + 1) != body.size())
            return {};
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

std::string encodeLiveSyncPathSegment(const ustring& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text.c_str()[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
