// The engine layer of pdf-walk on a small labelled document: the page labels
// as the document facts report writes them, their compact text parsed back,
// the name through both sanitiser modes and page 0 through the JPEG writer.
#include "../fuzz/fuzz_pdf_text.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "log_sink_guard.h"
#include "pdf_walk_engine.h"

#include <gtest/gtest.h>

using enginetest::TempFolder;

namespace {

// A PDF of `pages` empty pages with the given PageLabels dictionary.
std::string LabelledPdf(int pages, const std::string& labels) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R" +
                                        (labels.empty() ? "" : " /PageLabels " + labels) + " >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " >>");
    for (int i = 0; i < pages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    return MakeFuzzPdfText(objects);
}

std::shared_ptr<LPdfPDFDoc> Open(const std::string& path) {
    return UPdfObjectManager::OpenDocumentFile(UFileSpecCore(ustring(path)));
}

} // namespace

TEST(PdfWalkEngineLayer, LabelsAsTheFactsReportWritesThem) {
    testsupport::LogSinkGuard quiet(nullptr);
    InitPdfLibrary();
    TempFolder folder;
    std::string path =
        folder.file("Labelled ad 2024 05.pdf",
                    LabelledPdf(10, "<< /Nums [0 << /S /r >> 4 << /S /D /P (A-) /St 5 >>] >>"));
    std::shared_ptr<LPdfPDFDoc> doc = Open(path);
    umessage report;
    pdfwalk::ReportPageLabels(*doc, report);
    ASSERT_EQ(report.message_at("pageLabels", 0).int_value("pageCount"), 4);
    EXPECT_EQ(report.message_at("pageLabels", 0).string_value("style"), "lowerRoman");
    EXPECT_EQ(report.message_at("pageLabels", 0).int_value("startPage"), 1);
    EXPECT_EQ(report.message_at("pageLabels", 1).int_value("pageCount"), 6);
    EXPECT_EQ(report.message_at("pageLabels", 1).string_value("prefix"), "A-");
    EXPECT_EQ(report.message_at("pageLabels", 1).int_value("startPage"), 5);

    // A-5 holds a dash, which a typed range cannot tell from its own: the
    // file is counted apart, not failed.
    pdfwalk::Tally tally;
    pdfwalk::WalkEngineLayer(*doc, tally, {});
    EXPECT_TRUE(tally.failed.empty()) << tally.failed.begin()->first;
    EXPECT_EQ(tally.seen["engine file type matches"], 1);
    EXPECT_EQ(tally.seen["engine labelled files"], 1);
    EXPECT_EQ(tally.seen["engine labels with separators"], 1);
    EXPECT_EQ(tally.seen["engine strict renames"], 1);
    EXPECT_EQ(tally.seen["engine lenient renames"], 0);

    std::string plain =
        folder.file("plain.pdf", LabelledPdf(6, "<< /Nums [0 << /S /A >> 3 << /S /D >>] >>"));
    pdfwalk::Tally second;
    pdfwalk::WalkEngineLayer(*Open(plain), second, {});
    EXPECT_TRUE(second.failed.empty());
    EXPECT_EQ(second.seen["engine label parse-backs"], 1);
    EXPECT_EQ(second.seen["engine repeated labels"], 0);
    EXPECT_EQ(second.seen.count("engine strict renames"), 0u);
}

TEST(PdfWalkEngineLayer, PageZeroThroughTheJpegWriter) {
    testsupport::LogSinkGuard quiet(nullptr);
    InitPdfLibrary();
    TempFolder folder;
    std::string path = folder.file("page.pdf", LabelledPdf(1, ""));
    pdfwalk::Tally tally;
    pdfwalk::EngineOptions options;
    options.render = true;
    pdfwalk::WalkEngineLayer(*Open(path), tally, options);
    EXPECT_TRUE(tally.failed.empty()) << tally.failed.begin()->first;
    EXPECT_EQ(tally.seen["engine jpeg pages"], 1);
}
