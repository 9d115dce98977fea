// pdf-roundtrip IN.pdf [OUT.pdf] [--password PW]
//
// Opens a PDF file with the library, loads every object, decodes every
// stream and, with OUT.pdf, saves a full rewrite. Prints one line with the
// page count, the object count and the time of each step. Exit status: 0 on
// success, 1 on a clean failure (the library's error text on standard
// error), 2 on a usage error. Used by tools/run-pdf-corpus over many files.
#include "pdf_roundtrip_lib.h"

#include "Base/LPdfException.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pdf-roundtrip IN.pdf [OUT.pdf] [--password PW]\n");
    return 2;
}

// False when the command line is not IN [OUT] [--password PW] in any order
// of the option.
bool ParseArguments(int argc, char** argv, pdfroundtrip::Options& outOptions) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0) {
            if (i + 1 >= argc || outOptions.password.has_value())
                return false;
            outOptions.password = std::string(argv[++i]);
        } else if (positional == 0) {
            outOptions.input = argv[i];
            ++positional;
        } else if (positional == 1) {
            outOptions.output = argv[i];
            ++positional;
        } else {
            return false;
        }
    }
    return positional >= 1 && !outOptions.input.empty();
}

int Fail(const char* inKind, const char* inText) {
    std::fprintf(stderr, "pdf-roundtrip: %s: %s\n", inKind, inText);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    pdfroundtrip::Options options;
    if (!ParseArguments(argc, argv, options))
        return Usage();
    try {
        const pdfroundtrip::Report report = pdfroundtrip::Run(options);
        std::printf("%s\n", pdfroundtrip::FormatReport(report).c_str());
        return 0;
    } catch (const LPdfException& e) {
        const std::string text = e.key().empty() ? std::string(e.what())
                                                 : std::string(e.key().c_str()) + ": " + e.what();
        return Fail("library error", text.c_str());
    } catch (const std::bad_alloc&) {
        return Fail("error", "out of memory");
    } catch (const std::exception& e) {
        return Fail("error", e.what());
    }
}
