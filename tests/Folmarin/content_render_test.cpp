// Content read into command streams and written back unchanged renders the
// same: every page's content, and every form, tiling pattern and Type 3
// glyph procedure it uses, goes through the reader and the writer; the
// rewritten file and the original are rendered by Ghostscript and compared
// pixel by pixel. Generated pages cover text (TJ, Tz, Ts, TL, '), paths,
// clips, inline images (also an Indexed one given inline), forms, patterns,
// a Type 3 font and marked content; committed samples add the same kinds as
// Ghostscript and cairo write them. More files can be given in TS_CONTENT_RENDER_FILES
// (separated by ':'), for checks over a corpus.
#include "pdf_roundtrip_lib.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "content_render_helpers.h"
#include "log_sink_guard.h"
#include "page_tree_fixture.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

using namespace std::string_literals;

namespace {

// Reads and writes back every content of the file; saves the result.
void RewriteContent(const std::string& inPath, const std::string& inOut) {
    std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(inPath, std::nullopt);
    LPdfCatalog* catalog = doc->GetCatalog();
    std::set<LPdfElement*> seen;
    for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
        LPdfPage* page = catalog->GetPageAt(i);
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(*page, commands);
        FM::SetPageCommandStream(*page, commands);
        std::vector<TPdfElement<LPdfDict>> streams;
        contentrender::CollectStreams(page->GetPageDict(), seen, streams);
        // Resources inherited from the page tree.
        StPdfElement holder;
        StPdfElement resources;
        if (page->FetchInheritedElement("Resources", resources, &holder) && holder.isDict())
            contentrender::CollectStreams(holder.getDict(), seen, streams);
        for (const auto& stream : streams) {
            FM::GetFormCommandStream(stream, commands);
            FM::SetFormCommandStream(stream, commands);
        }
    }
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(inOut.c_str())));
}

void CheckRendersAlike(const std::string& inPath, const doctest::TempFolder& inFolder) {
    SCOPED_TRACE(inPath);
    const std::string rewrite = inFolder.Path("rewrite.pdf");
    RewriteContent(inPath, rewrite);
    const std::string before = contentrender::Render(inPath, inFolder.Path("before.ppm"));
    const std::string after = contentrender::Render(rewrite, inFolder.Path("after.ppm"));
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(before == after) << "the rewrite renders differently";
}

} // namespace

TEST(ContentRender, RewrittenContentRendersTheSame) {
    if (!pdfroundtrip::IsProgramInstalled("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    testsupport::LogSinkGuard logSink(nullptr);
    doctest::TempFolder folder;
    CheckRendersAlike(folder.Write("generated.pdf", contentrender::GeneratedPdf()), folder);
    CheckRendersAlike(std::string(TS_TEST_DATA_DIR) + "/pdf-sample/ghostscript.pdf", folder);
    // Type 3 font, tiling pattern, form, inline images and marked content
    // as Ghostscript and cairo write them (tests/data/content-sample/make.sh).
    for (const char* name : {"ghostscript.pdf", "cairo.pdf"})
        CheckRendersAlike(std::string(TS_TEST_DATA_DIR) + "/content-sample/" + name, folder);
    if (const char* extra = std::getenv("TS_CONTENT_RENDER_FILES")) {
        std::stringstream list(extra);
        for (std::string path; std::getline(list, path, ':');) {
            if (!path.empty())
                CheckRendersAlike(path, folder);
        }
    }
}
