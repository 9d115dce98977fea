// What the poppler tools read from a PDF file, in the terms of the
// inspector's font and image tabs, for the inspector's tests and tools:
// pdffonts' fonts as "name|type|emb|sub" (the type as the font tab names it),
// pdfimages -list's images and stencil masks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace inspectorpoppler {

// The file name quoted for the shell.
inline std::string Quoted(const std::string& file) {
    std::string out = "'";
    for (char c : file)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The lines the command writes; the exit status into status (-1 when it
// could not run).
// The user password argument of the poppler tools; none when empty.
inline std::string PasswordArgument(const std::string& password) {
    return password.empty() ? std::string() : "-upw " + Quoted(password) + " ";
}

// Whether pdfinfo reads the file at all (with the password).
inline bool PopplerReads(const std::string& file, const std::string& password = std::string());

inline std::vector<std::string> OutputLines(const std::string& command, int* status = nullptr) {
    std::vector<std::string> lines;
    if (status)
        *status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    const int ended = pclose(pipe);
    if (status && ended != -1 && WIFEXITED(ended))
        *status = WEXITSTATUS(ended);
    return lines;
}

inline std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A subset font's name without its six-letter tag.
inline std::string Untagged(const std::string& name) {
    static const std::regex tag("^[A-Z]{6}\\+");
    return std::regex_replace(name, tag, "");
}

// The font table's type text of a pdffonts type.
inline std::string TableType(const std::string& popplerType) {
    static const std::map<std::string, std::string> kTypes = {
        {"Type 1", "Type 1"},
        {"Type 1C", "Type 1"},
        {"Type 3", "Type 3"},
        {"TrueType", "TrueType"},
        {"CID Type 0", "Type 1 (CID)"},
        {"CID Type 0C", "Type 1 (CID)"},
        {"CID TrueType", "TrueType (CID)"},
    };
    auto it = kTypes.find(popplerType);
    return it == kTypes.end() ? popplerType : it->second;
}

// "name|type|emb|sub" of each font pdffonts lists; the columns are cut
// where the dashes of its second line say.
inline std::vector<std::string> PopplerFonts(const std::string& file,
                                             const std::string& password = std::string()) {
    const auto lines =
        OutputLines("pdffonts " + PasswordArgument(password) + Quoted(file) + " 2>/dev/null");
    std::vector<std::string> out;
    if (lines.size() < 2)
        return out;
    std::vector<std::pair<size_t, size_t>> columns;
    const std::string& dashes = lines[1];
    for (size_t at = 0; at < dashes.size();) {
        const size_t end = dashes.find(' ', at);
        columns.emplace_back(at, (end == std::string::npos ? dashes.size() : end) - at);
        at = end == std::string::npos ? dashes.size() : dashes.find('-', end);
    }
    if (columns.size() < 5)
        return out;
    for (size_t i = 2; i < lines.size(); ++i) {
        const auto cell = [&](size_t c) {
            return lines[i].size() > columns[c].first
                       ? Trimmed(lines[i].substr(columns[c].first, columns[c].second))
                       : std::string();
        };
        out.push_back(Untagged(cell(0)) + "|" + TableType(cell(1)) + "|" + cell(3) + "|" + cell(4));
    }
    // Two font objects of one name, type and embedding are one row of the
    // font tab.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The same for a row of the font tab: its name, type and embedding texts
// (a font without a name, as pdffonts has it, "[none]").
inline std::string FontRowKey(std::string name, const std::string& type,
                              const std::string& embedding) {
    if (name.rfind("Unnamed font", 0) == 0)
        name = "[none]";
    const bool embedded = embedding == "Embedded" || embedding == "Embedded Subset";
    return Untagged(name) + "|" + type + "|" + (embedded ? "yes" : "no") + "|" +
           (embedding == "Embedded Subset" ? "yes" : "no");
}

struct PopplerImage {
    int width = 0, height = 0, bpc = 0, xppi = 0, yppi = 0;
};

// pdfimages -list's images and stencil masks (soft masks belong to the
// image they mask).
inline std::vector<PopplerImage> PopplerImages(const std::string& file,
                                               const std::string& password = std::string()) {
    std::vector<PopplerImage> out;
    const auto lines = OutputLines("pdfimages -list " + PasswordArgument(password) + Quoted(file) +
                                   " 2>/dev/null");
    for (size_t i = 2; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.size() < 14 || (w[2] != "image" && w[2] != "stencil"))
            continue;
        out.push_back({std::atoi(w[3].c_str()), std::atoi(w[4].c_str()), std::atoi(w[7].c_str()),
                       std::atoi(w[12].c_str()), std::atoi(w[13].c_str())});
    }
    return out;
}

// What an image row shows: its name (" (xN)" when placed N times), the
// image's pixel size and bits, and the resolution column.
struct ImageRowFacts {
    std::string name;
    int width = 0, height = 0, bpc = 0, resolution = 0;
};

// The placements a row stands for: N of " (xN)", else 1.
inline int PlacementsOf(const std::string& rowName) {
    static const std::regex times(" \\(x([0-9]+)\\)$");
    std::smatch match;
    return std::regex_search(rowName, match, times) ? std::stoi(match[1]) : 1;
}

// Whether pdfimages lists an image of the row's size and bits whose smaller
// resolution is the row's (within 1 ppi).
inline bool ListedIn(const std::vector<PopplerImage>& images, const ImageRowFacts& row) {
    return std::any_of(images.begin(), images.end(), [&](const PopplerImage& p) {
        return p.width == row.width && p.height == row.height && p.bpc == row.bpc &&
               std::abs(std::min(p.xppi, p.yppi) - row.resolution) <= 1;
    });
}

inline bool PopplerReads(const std::string& file, const std::string& password) {
    int status = -1;
    OutputLines("pdfinfo " + PasswordArgument(password) + Quoted(file) + " 2>/dev/null", &status);
    return status == 0;
}

} // namespace inspectorpoppler
