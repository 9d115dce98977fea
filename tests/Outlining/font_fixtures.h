// The font fixtures of tests/data/outlining/make_font_fixtures.py, which the
// build writes into TS_FONT_FIXTURE_DIR: one page per file, its font /F1 is
// object 5.
#pragma once

#include "glyph_fixture.h"
#include "run_program.h"

#include <sstream>
#include <string>

namespace fontfixture {

inline std::string Path(const std::string& inFile) {
    return std::string(TS_FONT_FIXTURE_DIR) + "/" + inFile;
}

// A fixture file opened, with its font /F1.
struct Fixture {
    explicit Fixture(const std::string& inFile) : doc(glyphtest::ReadFile(Path(inFile))) {
        font = glyphtest::FontAt(doc, 5);
    }
    glyphtest::Document doc;
    std::shared_ptr<LPdfFont> font;
};

// pdffonts' line of the file's one font: {type, emb}, e.g. {"CID Type 0C",
// "yes"}. The test fails when pdffonts is missing.
inline std::pair<std::string, std::string> PdffontsKind(const std::string& inFile) {
    const pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram({"pdffonts", Path(inFile)});
    EXPECT_TRUE(r.started) << "pdffonts is not installed (scripts/setup installs it)";
    std::istringstream lines(r.output);
    std::string line, header;
    size_t typeAt = std::string::npos, encodingAt = std::string::npos, embAt = std::string::npos;
    while (std::getline(lines, line)) {
        if (line.rfind("name ", 0) == 0) {
            header = line;
            typeAt = line.find("type");
            encodingAt = line.find("encoding");
            embAt = line.find("emb");
            continue;
        }
        if (header.empty() || line.rfind("---", 0) == 0 || line.size() <= embAt)
            continue;
        // A long name pushes the columns right: find them from the end.
        const size_t shift = line.size() - header.size();
        auto field = [&](size_t inFrom, size_t inTo) {
            std::string f = line.substr(inFrom + shift, inTo - inFrom);
            f.erase(f.find_last_not_of(' ') + 1);
            return f;
        };
        return {field(typeAt, encodingAt), field(embAt, embAt + 3)};
    }
    ADD_FAILURE() << "no font line from pdffonts: " << r.output;
    return {};
}

} // namespace fontfixture
