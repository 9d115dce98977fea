// What the check-settings editor's page costs the program when it opens:
// the script of the shipped profiles (dynamic://pdf_standards.js, every
// ".mvs" under Required/Settings parsed and written again) and the page's
// texts (eight ".strings" tables read into one record). The anchor is
// reading the same files' bytes and nothing else, in the same run; the
// figure is the ratio, with the machine's load.
#include "best_time.h"

#include "preferences/EditorBridge.h"
#include "preferences/ProfileEditor.h"
#include "utils/file/ResourceFolders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> pageFiles(const UFileSpecCore& settings) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(settings.native_path()))
        if (entry.path().extension() == ".mvs")
            files.push_back(entry.path());
    for (const char* table :
         {"MVSGroupNames", "MVSSettingNames", "MVSTitles", "MVSFixTitles", "MVSDescriptions",
          "MVSFixExtra", "UnitNamesShort", "ProfileEditor"}) {
        const UFileSpecCore path = find_localised_resource(ustring(table) + ".strings");
        if (path.is_file())
            files.push_back(path.native_path());
    }
    return files;
}

std::string load() {
    std::ifstream input("/proc/loadavg");
    std::string line;
    std::getline(input, line);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 20;
    if (argc > 2 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    const UFileSpecCore settings = find_localised_resource("Required/Settings");
    if (!settings.is_directory()) {
        std::fprintf(stderr,
                     "editor_page_bench: no Resources/Required/Settings beside the program\n");
        return 1;
    }
    const std::vector<fs::path> files = pageFiles(settings);
    std::size_t bytes = 0;
    const double anchor = Seconds(
        [&] {
            bytes = 0;
            for (const fs::path& file : files) {
                std::ifstream input(file, std::ios::binary);
                std::ostringstream all;
                all << input.rdbuf();
                bytes += all.str().size();
            }
        },
        runs);
    std::size_t written = 0;
    const double page = Seconds(
        [&] {
            const QByteArray script = pdfStandardsScript(settings);
            std::ostringstream texts;
            editorTranslations().write(texts);
            written = static_cast<std::size_t>(script.size()) + texts.str().size();
        },
        runs);
    std::printf("files %zu, %zu bytes read, %zu bytes written\n", files.size(), bytes, written);
    std::printf("pdf_standards.js + translations: %.3f ms\n", page * 1000);
    std::printf("anchor (reading the same files): %.3f ms\n", anchor * 1000);
    std::printf("ratio %.2f; load %s\n", anchor > 0 ? page / anchor : 0.0, load().c_str());
    return 0;
}
