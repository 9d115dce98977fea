// pdf-walk-fonts IN.pdf [--password PW]
//
// Runs the fonts layer of pdf-walk over one file and prints one line: the
// fonts per kind and the failures per kind. Exit status: 0 when the file
// was walked, 1 when it could not be opened, 2 on a usage error.
#include "pdf_roundtrip_lib.h"
#include "pdf_walk_fonts.h"

#include "Resource/Font/Common/PdfFontFolders.h"
#include "Support/Error/LPdfException.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    std::string input;
    std::optional<std::string> password;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc && !password)
            password = std::string(argv[++i]);
        else if (input.empty())
            input = argv[i];
        else
            input.clear(), i = argc;
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: pdf-walk-fonts IN.pdf [--password PW]\n");
        return 2;
    }
    InitPdfLibrary();
    pdfwalk::Tally tally;
    try {
        auto doc = pdfroundtrip::OpenDocument(input, password);
        if (!doc)
            throw LPdfException(ustring(), ustring("cannot open"), kPdfErrParam);
        WalkFontLayer(*doc, tally);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdf-walk-fonts: %s\n", e.what());
        return 1;
    }
    std::string line;
    for (const auto& [kind, count] : tally.seen)
        line += kind + "=" + std::to_string(count) + " ";
    for (const auto& [kind, count] : tally.failed)
        line += "FAILED " + kind + "=" + std::to_string(count) + " ";
    std::printf("%s\n", line.empty() ? "no fonts" : line.c_str());
    return 0;
}
