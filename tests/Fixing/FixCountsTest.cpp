// The counts of the fixer's tally, which pdf-fix prints and the corpus run
// adds up: images resized and refused, removed PostScript XObjects and
// XObject entries, hidden content, what goes outside the print area. The
// text counts are checked with the fonts they remove (UnusedFontsTest).
#include "PassFixSupport.h"

#include "ImageFixSupport.h"
#include "numbered_pdf.h"

#include <map>

namespace {

struct Row {
    const char* fixture;
    std::vector<fixtest::SettingRow> keys; // fix settings switched on
    bool reported;                         // the keys are also in the previous report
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

// Two 20 x 20 images placed at 10 pt (144 ppi), the second with a
// colour-key mask, which the resampler refuses.
std::string ImagesPdf() {
    const std::string samples(400, '\x40');
    return imagefix::PagePdf(
        "q 10 0 0 10 0 0 cm /A Do Q q 10 0 0 10 20 0 cm /B Do Q", "/A 5 0 R /B 6 0 R",
        {imagefix::ImageObject(20, 20, "/DeviceGray", 8, samples),
         imagefix::ImageObject(20, 20, "/DeviceGray", 8, samples, "/Mask [0 10]")});
}

} // namespace

TEST(FixCounts, TallyCountsWhatTheFixesDid) {
    const Row rows[] = {
        {"xobjects.pdf",
         {{"EmbeddedPostScript", 1},
          {"OPIDetected", 1},
          {"ReferenceXObjects", 1},
          {"PrintingAlternates", 1}},
         false,
         {{"removed: PostScript XObject paintings", 2},
          {"removed: XObject OPI entries", 2},
          {"removed: XObject Ref entries", 1},
          {"removed: XObject Alternates entries", 1}}},
        {"images.pdf",
         {{"ResTooHighContone", 1, 72, 72}},
         false,
         {{"images resized", 1}, {"images refused: colour-key Mask array", 1}}},
        {"layers.pdf",
         {{"LayersInPDF", 1}},
         false,
         {{"removed: hidden content sequences", 4},
          {"hidden content sequences painting nothing", 1},
          {"removed: hidden XObject paintings", 2}}},
        {"outside.pdf",
         {{"OutOfPrintArea", 1}},
         true,
         {{"removed outside the print area: objects", 1},
          {"removed outside the print area: paths", 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        doctest::TempFolder folder;
        const std::string name = row.fixture;
        const std::string path = name == "outside.pdf"  ? folder.Write(name, OutsidePdf())
                                 : name == "images.pdf" ? folder.Write(name, ImagesPdf())
                                                        : passfix::Fixture(name);
        passfix::FixerRun run(path);
        std::vector<std::string> reported;
        for (const fixtest::SettingRow& key : row.keys) {
            run.settings.add(key);
            reported.push_back(key.key);
        }
        if (row.reported)
            run.Report(reported);
        run.Plan().FixPages();
        EXPECT_EQ(run.fixer->tally().counts(), row.counts);
        // One line per count, tab-separated, as the corpus script reads it.
        std::string lines;
        for (const auto& [what, n] : row.counts)
            lines += "count\t" + what + "\t" + std::to_string(n) + "\n";
        EXPECT_EQ(run.fixer->tally().FormatCounts(), lines);
    }
}
