// Documents opened from files written by the tests into a private folder.
#pragma once

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace doctest {

// A folder removed with everything in it when the test ends.
class TempFolder {
  public:
    // mkdtemp fills in the X's of pattern in place, so the string holds the folder's real name
    // afterwards. When it fails, mPath stays empty.
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarin-doc-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TempFolder() {
        // The error_code overload keeps remove_all from throwing out of a destructor. The check
        // for an empty path skips the removal when no folder was made.
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& inName) const { return mPath + "/" + inName; }
    // Binary mode keeps every byte where the cross-reference offsets expect it. The stream closes
    // on return, so the caller can open the path at once.
    std::string Write(const std::string& inName, const std::string& inBytes) const {
        const std::string path = Path(inName);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(inBytes.data(), std::streamsize(inBytes.size()));
        return path;
    }
    // Counts direct entries only, without going into subfolders. Tests use it to show that a save
    // left no temporary file behind.
    size_t CountFiles() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mPath))
            ++count;
        return count;
    }
    const std::string& Root() const { return mPath; }

  private:
    std::string mPath;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::shared_ptr<LPdfPDFDoc> Open(const std::string& inPath) {
    return UPdfObjectManager::OpenDocumentFile(UFileSpecCore(inPath.c_str()));
}

// The result of FetchElement is dropped, so callers must test the returned element before they use
// it.
inline StPdfElement Fetch(LPdfPDFDoc& ioDoc, int inNumber, int inGen = 0) {
    StPdfElement element;
    ioDoc.FetchElement(inNumber, inGen, element);
    return element;
}

// The page's commands as text, one per line.
inline std::string PageText(LPdfPDFDoc& inDoc, int32_t inIndex) {
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*inDoc.GetCatalog()->GetPageAt(inIndex), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    return text.str();
}

} // namespace doctest
