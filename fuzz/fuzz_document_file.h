// Opens a fuzz input as a document the way a user's file is opened: the
// bytes are written to a file of this process (removed at exit) and opened
// from there. Null when the file cannot be written, does not open, or stays
// locked.
#pragma once

#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

inline std::shared_ptr<LPdfPDFDoc> OpenFuzzDocumentFile(const uint8_t* inData, size_t inSize) {
    static const std::string* path = [] {
        auto* made = new std::string("/tmp/tessarin-fuzz-" + std::to_string(getpid()) + ".pdf");
        std::atexit([] { std::remove(path->c_str()); });
        return made;
    }();
    FILE* file = std::fopen(path->c_str(), "wb");
    if (file == nullptr)
        return nullptr;
    const bool written = std::fwrite(inData, 1, inSize, file) == inSize;
    if (std::fclose(file) != 0 || !written)
        return nullptr;
    std::shared_ptr<LPdfPDFDoc> doc =
        UPdfObjectManager::OpenDocumentFile(UFileSpecCore(path->c_str()));
    if (!doc || !doc->IsOpen() || doc->IsSecure())
        return nullptr;
    return doc;
}

// The same with the log silenced first (a damaged file logs a great deal).
inline std::shared_ptr<LPdfPDFDoc> OpenQuietFuzzDocument(const uint8_t* inData, size_t inSize) {
    static const bool quiet = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)quiet;
    return OpenFuzzDocumentFile(inData, inSize);
}
