// A private folder of the fuzzing process for the files one input is
// written to and saved as, removed at exit, and a whole-file writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// "/tmp/<inPrefix>-XXXXXX", made on the first call (the prefix of that call
// names it). The path is never destroyed, so the exit handler can still
// read it.
inline const std::string& FuzzPrivateFolder(const char* inPrefix) {
    static const std::string* folder = [inPrefix] {
        std::string pattern = std::string("/tmp/") + inPrefix + "-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort();
        auto* path = new std::string(made);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return path;
    }();
    return *folder;
}

inline bool WriteFuzzFile(const std::string& inPath, const uint8_t* inData, size_t inSize) {
    FILE* file = std::fopen(inPath.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(inData, 1, inSize, file) == inSize;
    return std::fclose(file) == 0 && written;
}
