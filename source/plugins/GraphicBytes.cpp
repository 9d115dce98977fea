/*
 * Helpers for header data that report trouble by their return value, false or 0, so a stored 0 and
 * an unreadable number look alike to the caller.
 */
#include "plugins/GraphicBytes.h"

#include <charconv>

namespace placeditem {

bool readBytes(std::istream& in, void* out, std::size_t count) {
    // A short read also sets the stream's failbit, so later reads fail too until the state is
    // cleared.
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return in.gcount() == static_cast<std::streamsize>(count);
}
std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    // The bytes 01 02 give 258 here and 513 in littleEndian.
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}
std::uint32_t littleEndian(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}
void skipForward(std::istream& in, std::int64_t count) {
    if (count <= 65536)
        in.ignore(static_cast<std::streamsize>(count));
    else
        in.seekg(count, std::ios::cur);
}
std::int64_t streamSize(std::istream& in) {
    const std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    return end < 0 ? 0 : static_cast<std::int64_t>(end);
}

double parseReal(std::string_view text) {
    double value = 0;
    // from_chars skips no leading space and takes no plus, so text starting with either gives 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}
std::int64_t parseInteger(std::string_view text) {
    std::int64_t value = 0;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

} // namespace placeditem
