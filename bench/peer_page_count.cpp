#include "peer_page_count.h"

#include "run_program.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace pdfroundtrip {

namespace {

// A new empty file for a program to write into, removed with this object.
class TemporaryFile {
  public:
    TemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/peer-pages-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            mPath = pattern;
        }
    }
    ~TemporaryFile() {
        if (!mPath.empty())
            unlink(mPath.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return mPath; }

  private:
    std::string mPath;
};

} // namespace

int QpdfPageCount(const std::string& inPath, const std::vector<std::string>& inOptions) {
    // The JSON goes to a file of its own: qpdf's warnings on a damaged file
    // would mix with it on the output.
    const TemporaryFile json;
    if (json.Path().empty())
        return -1;
    std::vector<std::string> argv{"qpdf"};
    argv.insert(argv.end(), inOptions.begin(), inOptions.end());
    for (const char* word : {"--json", "--json-key=pages"})
        argv.emplace_back(word);
    argv.push_back(inPath);
    argv.push_back(json.Path());
    const ProgramResult result = RunProgram(argv);
    // Exit 0 without warnings, 3 with them.
    if (!result.started || result.signal != 0 || (result.exitCode != 0 && result.exitCode != 3))
        return -1;
    std::ifstream in(json.Path(), std::ios::binary);
    const nlohmann::json data = nlohmann::json::parse(in, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return -1;
    const auto pages = data.find("pages");
    if (pages == data.end() || !pages->is_array())
        return -1;
    return int(pages->size());
}

int MutoolPageCount(const std::string& inPath) {
    // The listing goes to a file of its own: the output kept of a program
    // is cut short, and a line a page outgrows it over a few thousand pages.
    // Standard output is sent there by a shell (the paths its arguments,
    // never part of its command): mutool's own -o file is left empty when
    // mutool stops at a page it cannot find.
    const TemporaryFile listing;
    if (listing.Path().empty())
        return -1;
    const ProgramResult result = RunProgram(
        {"sh", "-c", "exec mutool show \"$1\" pages >\"$2\"", "sh", inPath, listing.Path()});
    if (!result.started || result.signal != 0 || result.exitCode == 127)
        return -1;
    // mutool stops at the first page it cannot find, with exit 1: the pages
    // listed before stand. Its warnings and errors go to standard error.
    static const std::regex kPageLine("page [0-9]+ = [0-9]+ [0-9]+ R");
    std::ifstream lines(listing.Path(), std::ios::binary);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += std::regex_match(line, kPageLine) ? 1 : 0;
    return count == 0 && result.exitCode != 0 ? -1 : count;
}

int GhostscriptPageCount(const std::string& inPath) {
    // The path goes in as a string of its own (-s), so that no character of
    // it is read as PostScript; only that file may be read.
    const ProgramResult result = RunProgram(
        {"gs", "-q", "-dNODISPLAY", "-dSAFER", "--permit-file-read=" + inPath,
         "-sPDFFile=" + inPath, "-c", "PDFFile (r) file runpdfbegin pdfpagecount = quit"});
    if (!result.started || result.signal != 0 || result.exitCode != 0)
        return -1;
    // The count is the last line of digits, after any warnings. A file it
    // cannot read at all gives 0 pages and an error.
    std::istringstream lines(result.output);
    int count = -1;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            count = std::atoi(line.c_str());
    if (count == 0 && result.output.find("Error") != std::string::npos)
        return -1;
    return count;
}

} // namespace pdfroundtrip
