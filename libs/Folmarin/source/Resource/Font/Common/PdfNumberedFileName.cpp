// MakeNumberedFileName: the first free numbered name beside a file.
#include "Resource/Font/Common/PdfNumberedFileName.h"

#include <climits>
#include <string>

void MakeNumberedFileName(UFileSpecCore& ioFile) {
    if (!ioFile.exists())
        return;
    // The folder part is kept as text (with its separator) rather than
    // re-joined, so that any byte a name may hold survives.
    const std::string path = ioFile.path_text().str();
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    // The extension is taken from the name only, never from a folder.
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);

    for (int n = 1; n < INT_MAX; ++n) {
        const UFileSpecCore candidate(
            ustring(std::string_view(folder + stem + std::to_string(n) + "." + extension)));
        if (!candidate.exists()) {
            ioFile = candidate;
            return;
        }
    }
}
