// Downloaded archives come from outside: unpacking any bytes, into a new and
// into an existing folder, may only end normally or with std::runtime_error,
// must never put anything outside the destination, and must never leave a
// temporary file behind.
#include "utils/file/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The working folder of this process, removed at exit. The text is never
// destroyed, so the exit handler can still read it.
const std::string& root() {
    static const std::string* folder = [] {
        // Memory-backed when available: every run writes and removes files.
        char shm[] = "/dev/shm/zip_reader_fuzz_XXXXXX";
        char tmp[] = "/tmp/zip_reader_fuzz_XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (made == nullptr)
            made = ::mkdtemp(tmp);
        if (made == nullptr)
            std::abort();
        auto* text = new std::string(made);
        std::atexit([] { UFileSpecCore(root().c_str()).remove(); });
        return text;
    }();
    return *folder;
}

// Aborts when a temporary file of the reader is left anywhere below folder.
void check_no_leftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (name.rfind(".tszip-", 0) == 0)
            std::abort();
        struct stat st;
        const std::string child = folder + "/" + name;
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            check_no_leftovers(child);
    }
    ::closedir(dir);
}

void unpack(const std::string& archive, const std::string& destination, bool check_leftovers) {
    try {
        ZipArchive zip(UFileSpecCore(archive.c_str()));
        zip.extract_to(UFileSpecCore(destination.c_str()));
    } catch (const std::runtime_error&) {
    }
    if (check_leftovers)
        check_no_leftovers(destination);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string base = root();
    const std::string archive = base + "/in.zip";
    std::FILE* out = std::fopen(archive.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();

    const std::string fresh = base + "/fresh";
    const std::string existing = base + "/existing";
    ::mkdir(existing.c_str(), 0777);
    // An archive may itself hold entries named like the reader's temporary files.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool check_leftovers = bytes.find(".tszip") == std::string_view::npos;
    unpack(archive, fresh, check_leftovers);
    unpack(archive, existing, check_leftovers);

    // Only the archive and the two destinations may stand in the root.
    DIR* dir = ::opendir(base.c_str());
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "in.zip" && name != "fresh" &&
            name != "existing")
            std::abort();
    }
    ::closedir(dir);
    UFileSpecCore(fresh.c_str()).remove();
    UFileSpecCore(existing.c_str()).remove();
    return 0;
}
