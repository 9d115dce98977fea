// Splitting a multi-page ad file page by page, judged by other programs:
// each output is a sound one-page file that renders like its source page
// and holds that page's images only.
#include "../Folmarin/document_fixture.h"
#include "PageExtractor/UPageExtractor.h"
#include "peer_page_count.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRefTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pdfroundtrip::RunProgram;

// The page's images as `pdfimages -list` describes them, without the
// columns that name the page and the object.
std::vector<std::string> ImageRows(const std::string& inPath, int inPage) {
    const std::string page = std::to_string(inPage);
    const auto listed = RunProgram({"pdfimages", "-list", "-f", page, "-l", page, inPath});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<std::string> rows;
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the rows of images, not the heading or the reader's warnings.
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string word; words >> word;)
            columns.push_back(word);
        if (columns.size() < 16 || !std::isdigit(static_cast<unsigned char>(columns[0][0])))
            continue;
        std::string row;
        for (size_t c = 2; c < columns.size(); ++c)
            if (c != 10 && c != 11) // object number and generation
                row += columns[c] + " ";
        rows.push_back(row);
    }
    return rows;
}

// The page rendered at 72 dpi as raw PPM bytes: by Ghostscript without the
// annotations (it reports a circular reference in the annotation
// appearances of the multi-level source and leaves them out there, so the
// two would differ for a reason of its own), and by mutool with them.
std::string Render(const doctest::TempFolder& inFolder, const std::string& inPath, int inPage,
                   bool inGhostscript) {
    const std::string out = inFolder.Path("render.ppm");
    const std::string page = std::to_string(inPage);
    const auto run =
        inGhostscript
            ? RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r72",
                          "-dShowAnnots=false", "-dFirstPage=" + page, "-dLastPage=" + page,
                          "-sOutputFile=" + out, inPath})
            : RunProgram({"mutool", "draw", "-q", "-r", "72", "-o", out, inPath, page});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string bytes = doctest::ReadFile(out);
    std::filesystem::remove(out);
    return bytes;
}

// What poppler (pdftotext), mutool (draw) and qpdf (--json) say about the
// file, each line after the program's name; empty when none complains.
// mutool's notice that it was built without ICC support is about the
// program, not the file, and is left out.
std::string ReaderWarnings(const std::string& inPath) {
    const std::vector<std::vector<std::string>> readers = {
        {"pdftotext", inPath, "/dev/null"},
        {"mutool", "draw", "-q", "-o", "/dev/null", inPath},
        {"qpdf", "--json", inPath, "/dev/null"},
    };
    std::string warnings;
    for (const std::vector<std::string>& argv : readers) {
        const auto run = RunProgram(argv);
        if (run.exitCode != 0)
            warnings += argv[0] + ": exit " + std::to_string(run.exitCode) + "\n";
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line != "warning: ICC support is not available")
                warnings += argv[0] + ": " + line + "\n";
    }
    return warnings;
}

TEST(PageSplit, EveryPageOfAnAdFileStandsAlone) {
    for (const char* tool :
         {pdfroundtrip::kPython3, "qpdf", "gs", "mutool", "pdfimages", "pdftotext"})
        ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(tool)) << tool << " is not installed";
    doctest::TempFolder folder;
    const auto made = RunProgram(
        {pdfroundtrip::kPython3,
         std::string(TS_SOURCE_DIR) + "/tests/data/fixing/split_fixtures.py", folder.Root()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string source = folder.Path("split-ad.pdf");

    int32_t pages = 0;
    {
        auto doc = doctest::Open(source);
        ASSERT_TRUE(doc);
        pages = doc->GetCatalog()->GetPageCount();
    }
    ASSERT_EQ(pages, 7);
    ASSERT_EQ(ReaderWarnings(source), "");
    int pagesWithImages = 0;
    for (int32_t index = 0; index < pages; ++index) {
        SCOPED_TRACE("page " + std::to_string(index + 1));
        const std::string out = folder.Path("page-" + std::to_string(index + 1) + ".pdf");
        {
            auto doc = doctest::Open(source);
            ASSERT_TRUE(doc);
            auto target = std::make_shared<LPdfPDFDoc>();
            ASSERT_TRUE(target->NewPDFDoc());
            ASSERT_TRUE(ExtractPages(*doc, index, *target));
            ASSERT_TRUE(target->SavePDFDocAs(UFileSpecCore(out.c_str())));
        }
        const auto check = RunProgram({"qpdf", "--check", out});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(pdfroundtrip::QpdfPageCount(out), 1);
        // No reader finds fault with it (each is silent about the source):
        // fields, named destinations and links that led to the pages left
        // out are gone, not left as null.
        EXPECT_EQ(ReaderWarnings(out), "");
        // The output claims the source's version: its features came along.
        EXPECT_EQ(doctest::ReadFile(out).substr(0, 8), "%PDF-1.6");

        for (const bool ghostscript : {true, false}) {
            const std::string expected = Render(folder, source, index + 1, ghostscript);
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(expected == Render(folder, out, 1, ghostscript))
                << (ghostscript ? "gs" : "mutool") << " renders it differently";
        }

        const std::vector<std::string> images = ImageRows(source, index + 1);
        pagesWithImages += images.empty() ? 0 : 1;
        EXPECT_EQ(ImageRows(out, 1), images);
        // Nothing else in the file: its only images are those of the page.
        auto written = doctest::Open(out);
        ASSERT_TRUE(written);
        int imageObjects = 0;
        for (int32_t n = 1; n < written->GetXRefTable()->GetSize(); ++n) {
            const StPdfElement object = doctest::Fetch(*written, n);
            std::string subtype;
            if (object.isStream() && object.getDict()->FetchNameWithKey("Subtype", subtype) &&
                subtype == "Image")
                ++imageObjects;
        }
        EXPECT_EQ(imageObjects, int(images.size()));
    }
    EXPECT_GE(pagesWithImages, 4);
}

} // namespace
