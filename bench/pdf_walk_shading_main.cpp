// pdf-walk-shading IN.pdf [--password PW] [--failures]
//
// Opens a PDF file as pdf-roundtrip does and runs the shading layer of
// pdf-walk over it. Prints one line of counts ("kind=count" pairs, then the
// number of failures); with --failures, one more line per failure kind.
// Exit status: 0 on success, 1 when the file cannot be opened (the library's
// error on standard error), 2 on a usage error.
#include "pdf_roundtrip_lib.h"
#include "pdf_walk_shading.h"

#include "Document/LPdfPDFDoc.h"
#include "Support/Error/LPdfException.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    std::string input;
    std::optional<std::string> password;
    bool listFailures = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc && !password) {
            password = std::string(argv[++i]);
        } else if (std::strcmp(argv[i], "--failures") == 0) {
            listFailures = true;
        } else if (input.empty()) {
            input = argv[i];
        } else {
            input.clear();
            break;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: pdf-walk-shading IN.pdf [--password PW] [--failures]\n");
        return 2;
    }
    std::shared_ptr<LPdfPDFDoc> doc;
    try {
        doc = pdfroundtrip::OpenDocument(input, password);
    } catch (const LPdfException& e) {
        const std::string text = e.key().empty() ? std::string(e.what())
                                                 : std::string(e.key().c_str()) + ": " + e.what();
        std::fprintf(stderr, "pdf-walk-shading: library error: %s\n", text.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdf-walk-shading: error: %s\n", e.what());
        return 1;
    }
    pdfwalk::Tally tally;
    WalkShadingLayer(*doc, tally);
    std::string line;
    for (const auto& [kind, count] : tally.seen)
        line += kind + "=" + std::to_string(count) + "; ";
    int64_t failures = 0;
    for (const auto& entry : tally.failed)
        failures += entry.second;
    line += "failures=" + std::to_string(failures);
    std::printf("%s\n", line.c_str());
    if (listFailures)
        for (const auto& [kind, count] : tally.failed)
            std::printf("  %lld  %s\n", (long long)count, kind.c_str());
    return 0;
}
