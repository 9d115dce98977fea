/*
 * Reads a small settings file of key and value lines once and then deletes it. takeIniFile checks
 * the size, reads the bytes and hands them to parseIniText, which works on text alone and touches
 * no file. iniFilePath gives the usual place of the file.
 */
#include "app/IniFile.h"

#include "utils/log/Logger.h"

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Carriage returns count as space here but not in isBlank, so Windows line ends vanish before a
// line is split.
std::string_view trimmed(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::map<ustring, ustring> parseIniText(std::string_view text) {
    std::map<ustring, ustring> values;
    while (!text.empty()) {
        // The last line may lack its line feed: find then gives npos, substr takes the whole rest,
        // and removing text.size() characters ends the loop.
        const std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // The line is trimmed and not empty, so it starts with a key character and the key is
        // never empty. "Path  a b" splits at 4 into the key "Path" and the value "a b"; blanks
        // inside the value stay.
        std::size_t split = 0;
        while (split < line.size() && !isBlank(line[split]))
            ++split;
        if (split == line.size())
            continue;
        const std::string_view value = trimmed(line.substr(split));
        if (value.empty())
            continue;
        // emplace leaves an existing entry alone, which makes the first occurrence of a key count.
        values.emplace(ustring(line.substr(0, split)), ustring(value));
    }
    return values;
}

UFileSpecCore iniFilePath() {
    UFileSpecCore path;
    if (!path.set_special_folder(UFileSpecCore::kCommonAppDataFolder))
        return UFileSpecCore();
    path.append("Tessarin.ini");
    return path;
}

std::map<ustring, ustring> takeIniFile(const UFileSpecCore& path) {
    std::map<ustring, ustring> values;
    if (!path.is_valid() || !path.is_file())
        return values;
    struct stat info;
    if (::stat(path.native_path().c_str(), &info) != 0 || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > kIniFileLimit) {
        TS_LOG_WARN("takeIniFile") << "ini file refused for its size: " << path.path();
    } else {
        std::ifstream in;
        path.open_ifstream(in, std::ios::binary);
        std::string text;
        text.reserve(static_cast<std::size_t>(info.st_size));
        // Bounded again while reading: the file may grow meanwhile.
        char buffer[4096];
        // Reading stops once the text exceeds the limit, so at most one buffer more than the limit
        // is held. A file of exactly 1048576 bytes is still accepted. The last, short read sets
        // the stream's fail state, but gcount still gives its bytes.
        while (in && text.size() <= kIniFileLimit) {
            in.read(buffer, sizeof buffer);
            text.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        if (text.size() > kIniFileLimit)
            TS_LOG_WARN("takeIniFile") << "ini file refused for its size: " << path.path();
        else
            values = parseIniText(text);
    }
    path.remove();
    return values;
}
