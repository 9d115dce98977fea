// The counts of the fixer's tally, which pdf-fix prints and the corpus run
// adds up: removed PostScript XObjects and XObject entries, hidden content,
// what goes outside the print area.
#include "PassFixSupport.h"

#include "numbered_pdf.h"

#include <map>

namespace {

struct Row {
    const char* fixture;
    std::vector<std::string> keys; // fix settings switched on
    bool reported;                 // the keys are also in the previous report
    std::map<std::string, int64_t> counts;
};

// A page whose trim box leaves out an image and two painted paths, beside
// a path inside it; the text outside stays, since its font (not embedded,
// no metrics in this binary) cannot measure it.
std::string OutsidePdf() {
    const std::string content = "0 0 1 rg 60 60 20 20 re f 0 0 10 10 re f 190 0 10 10 re S "
                                "q 10 0 0 10 0 180 cm /Im Do Q "
                                "BT /F1 10 Tf 0 190 Td (Out) Tj ET";
    return testpdf::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /TrimBox [50 50 150 150] "
         "/BleedBox [50 50 150 150] /Resources << /XObject << /Im 5 0 R >> /Font << /F1 6 0 R "
         ">> >> /Contents 4 0 R >>",
         testpdf::StreamObject("", content),
         testpdf::StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                               "/DeviceGray /BitsPerComponent 8",
                               std::string(1, '\x80')),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

} // namespace

TEST(FixCounts, TallyCountsWhatTheFixesDid) {
    const Row rows[] = {
        {"xobjects.pdf",
         {"EmbeddedPostScript", "OPIDetected", "ReferenceXObjects", "PrintingAlternates"},
         false,
         {{"removed: PostScript XObject paintings", 2},
          {"removed: XObject OPI entries", 2},
          {"removed: XObject Ref entries", 1},
          {"removed: XObject Alternates entries", 1}}},
        {"layers.pdf",
         {"LayersInPDF"},
         false,
         {{"removed: hidden content sequences", 4},
          {"hidden content sequences painting nothing", 1},
          {"removed: hidden XObject paintings", 2}}},
        {"outside.pdf",
         {"OutOfPrintArea"},
         true,
         {{"removed outside the print area: objects", 1},
          {"removed outside the print area: paths", 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        doctest::TempFolder folder;
        const std::string path = std::string(row.fixture) == "outside.pdf"
                                     ? folder.Write("outside.pdf", OutsidePdf())
                                     : passfix::Fixture(row.fixture);
        passfix::FixerRun run(path);
        if (row.reported)
            run.Report(row.keys);
        for (const std::string& key : row.keys)
            run.settings.add({key.c_str(), 1});
        run.Plan().FixPages();
        EXPECT_EQ(run.fixer->tally().counts(), row.counts);
        // One line per count, tab-separated, as the corpus script reads it.
        std::string lines;
        for (const auto& [what, n] : row.counts)
            lines += "count\t" + what + "\t" + std::to_string(n) + "\n";
        EXPECT_EQ(run.fixer->tally().FormatCounts(), lines);
    }
}
