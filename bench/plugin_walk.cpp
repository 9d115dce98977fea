// plugin-walk FILE... [--normalise OUTDIR]: files through the readers of the
// plug-in exchange, one line per file:
//
//   PATH <tab> FORMAT <tab> STATUS <tab> DETAIL
//
// - key streams (".ks"): a layout report through fillPluginReport (items
//   counted), otherwise a plug-in message through readPluginTicket;
// - PostScript and EPS (plain or DOS EPS, or named .ps, .eps, .epsf, .epsi):
//   the normaliser's header parser and the placed-EPS parser; with
//   --normalise, also through the normaliser driver and program into
//   OUTDIR/NAME.pdf;
// - TIFF, JPEG, BMP and Photoshop, by their magic: the header probe of that
//   format, as a placed graphic of the report.
//
// STATUS is "read" (probed: the header gave a size, resolution or colour
// mode), "not-matched" (the probe found no header it reads), "refused" (a
// clear error), "skipped" (no format of ours) or "missing". Exit status 0
// unless an argument is wrong.
#include "plugins/FillPluginReport.h"
#include "plugins/NormaliserDriver.h"
#include "plugins/PSCommentParser.h"
#include "plugins/PluginMessages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text.substr(0, 200);
}

void removeProfile(const umessage& item) {
    const ustring profile = item.string_value("iccPath");
    if (!profile.empty())
        ::unlink(profile.str().c_str());
}

// The graphics format of the file's first bytes, as the report names it;
// empty when none of ours.
std::string formatOf(const std::string& head, const std::string& path) {
    auto starts = [&head](const char* magic, std::size_t n) {
        return head.size() >= n && std::memcmp(head.data(), magic, n) == 0;
    };
    if (starts("\xC5\xD0\xD3\xC6", 4))
        return "EPS";
    if (starts("%!", 2)) {
        const std::string first = head.substr(0, head.find_first_of("\r\n"));
        return first.find("EPSF") != std::string::npos ? "EPS" : "PS";
    }
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return "TIFF";
    if (starts("\xFF\xD8\xFF", 3))
        return "JPEG";
    if (starts("BM", 2))
        return "BMP";
    if (starts("8BPS", 4))
        return "PSD";
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".ks")
        return "KS";
    // PostScript without a header line still goes through the parsers.
    if (extension == ".ps" || extension == ".eps" || extension == ".epsf" || extension == ".epsi")
        return "PS";
    return {};
}

std::string sizeDetail(const umessage& item) {
    std::ostringstream out;
    out << item.int_or("originalSize", 0, 0) << "x" << item.int_or("originalSize", 1, 0) << " res "
        << item.double_or("originalRes", 0, 0.0) << " " << item.double_or("originalRes", 1, 0.0)
        << " CS " << item.string_value("CS").str() << " knowables "
        << item.int_or("knowables", 0, 0);
    const ustring creator = item.string_value("creator");
    if (!creator.empty())
        out << " creator " << creator.str();
    return out.str();
}

struct Line {
    std::string format;
    std::string status;
    std::string detail;
};

Line walkKeyStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    umessage report;
    fillPluginReport(in, report);
    std::uint64_t items = 0;
    const bool isReport = report.get_message("structure").value_count("pageItems", items);
    const Line asReport{"KS", isReport ? "read" : "refused",
                        isReport ? "report " + std::to_string(items) + " items"
                                 : "neither report nor message"};
    // A stream without page items may be a plug-in message.
    if (isReport && items > 0)
        return asReport;
    in.clear();
    in.seekg(0);
    try {
        WTicketT ticket;
        PluginData plugin;
        readPluginTicket(in, ticket, plugin);
        return {"KS", "read",
                "message session " + oneLine(plugin.pluginSessionID.str()) + " pages " +
                    std::to_string(plugin.nbOfPage)};
    } catch (const std::exception& e) {
        if (isReport)
            return asReport;
        return {"KS", "refused", oneLine(e.what())};
    }
}

Line walkPostScript(const std::string& path, const std::string& format,
                    const std::string& outFolder) {
    Line line{format, "read", ""};
    std::string header = "header ";
    try {
        std::ifstream in(path, std::ios::binary);
        AInputParser parser(in);
        parser.parse();
        header += parser.boundingBox.isEmpty() ? "no box" : "box";
    } catch (const std::exception& e) {
        header += oneLine(e.what());
        line.status = "refused";
    }
    umessage item;
    item.add_string("gformat", "EPS");
    item.add_string("file", ustring(path));
    std::string placed = "placed ";
    try {
        FillPluginReport::HandlePlacedGraphic(item);
        placed += sizeDetail(item);
    } catch (const std::exception& e) {
        placed += oneLine(e.what());
        line.status = "refused";
    }
    removeProfile(item);
    line.detail = header + "; " + placed;
    if (!outFolder.empty()) {
        const std::string name = fs::path(path).filename().string();
        const fs::path work = fs::path(outFolder) / (name + ".work");
        std::error_code ignored;
        fs::remove_all(work, ignored);
        fs::create_directories(work, ignored);
        PluginData data;
        data.tempFolder = UFileSpecCore(ustring(work.string()));
        data.exportedFileSpec = UFileSpecCore(ustring(path));
        const fs::path pdf = fs::path(outFolder) / (name + ".pdf");
        int result = -3;
        std::string error;
        try {
            NormaliserDriver normaliser(data, UFileSpecCore(ustring(pdf.string())),
                                        WEffectiveProfileT());
            result = normaliser.Normalize();
        } catch (const std::exception& e) {
            error = " " + oneLine(e.what());
        }
        fs::remove_all(work, ignored);
        line.detail += "; normalise " + std::to_string(result) + error;
    }
    return line;
}

Line walkGraphic(const std::string& path, const std::string& format) {
    umessage item;
    item.add_string("gformat", ustring(format));
    item.add_string("file", ustring(path));
    try {
        FillPluginReport::HandlePlacedGraphic(item);
    } catch (const std::exception& e) {
        removeProfile(item);
        return {format, "refused", oneLine(e.what())};
    }
    removeProfile(item);
    // A probe whose header matched sets at least one of these.
    std::uint64_t count = 0;
    bool matched = false;
    for (const char* name : {"originalSize", "originalRes", "CS", "mask"})
        matched = matched || item.value_count(name, count);
    return {format, matched ? "read" : "not-matched", sizeDetail(item)};
}

Line walk(const std::string& given, const std::string& outFolder) {
    std::error_code error;
    const std::string path = fs::absolute(given, error).lexically_normal().string();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {"-", "missing", std::strerror(errno)};
    if (!S_ISREG(info.st_mode))
        return {"-", "skipped", "not a regular file"};
    std::string head(256, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(std::size_t(in.gcount()));
    }
    const std::string format = formatOf(head, path);
    if (format.empty())
        return {"-", "skipped", ""};
    if (format == "KS")
        return walkKeyStream(path);
    if (format == "EPS" || format == "PS")
        return walkPostScript(path, format, outFolder);
    return walkGraphic(path, format);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string outFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--normalise" && i + 1 < argc)
            outFolder = argv[++i];
        else if (arg.rfind("--", 0) == 0) {
            std::cerr << "usage: plugin-walk FILE... [--normalise OUTDIR]\n";
            return 2;
        } else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::cerr << "usage: plugin-walk FILE... [--normalise OUTDIR]\n";
        return 2;
    }
    if (!outFolder.empty()) {
        std::error_code error;
        fs::create_directories(outFolder, error);
        NormaliserDriver::setProgram(TS_NORMALISE_PROGRAM);
    }
    for (const std::string& file : files) {
        const Line line = walk(file, outFolder);
        std::cout << file << '\t' << line.format << '\t' << line.status << '\t' << line.detail
                  << std::endl;
    }
    return 0;
}
