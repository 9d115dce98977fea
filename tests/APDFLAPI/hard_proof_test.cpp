// Hard proofs: paper formats, the proof's scale and the header laid out with Qt.
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/HardProof.h"
#include "APDFLAPI/RasterReader.h"
#include "peer_page_count.h"
#include "render_fixtures.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

using adaptertest::Scratch;
using namespace printServiceUtils;

namespace {

// Qt's text layout needs a GUI application; the tests run without a display.
// The application lives until the test environment is torn down, before the
// static objects it relies on go away.
struct GuiEnvironment : testing::Environment {
    std::unique_ptr<QGuiApplication> app;
    void TearDown() override { app.reset(); }
};

void EnsureGuiApplication() {
    static GuiEnvironment* environment = nullptr;
    if (QCoreApplication::instance())
        return;
    if (!environment)
        environment =
            static_cast<GuiEnvironment*>(testing::AddGlobalTestEnvironment(new GuiEnvironment));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "apdflapi_tests";
    static char* argv[] = {name, nullptr};
    environment->app = std::make_unique<QGuiApplication>(argc, argv);
}

std::string Capture(const std::string& inCommand) {
    std::string out;
    FILE* pipe = popen(inCommand.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 512> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

void Write(const std::string& inPath, const std::string& inText) {
    std::ofstream(inPath, std::ios::binary) << inText;
}

// The left edge of the first word inWord on the PDF's first page (points), -1
// when it is not there.
double WordLeft(const std::string& inPdf, const std::string& inWord) {
    const std::string html = Capture("pdftotext -bbox '" + inPdf + "' - 2>&1");
    const size_t word = html.find(">" + inWord + "</word>");
    if (word == std::string::npos)
        return -1;
    const size_t x = html.rfind("xMin=\"", word);
    if (x == std::string::npos)
        return -1;
    double value = -1;
    std::istringstream in(html.substr(x + 6));
    in.imbue(std::locale::classic());
    in >> value;
    return value;
}

} // namespace

TEST(AdapterHardProof, PaperFormatsInWholePointsWithMarginFallback) {
    struct Case {
        const char* name;
        double width, height;
    };
    for (const Case& c : {Case{"A4", 595, 841}, Case{"a4", 595, 841}, Case{"Letter", 612, 792},
                          Case{"A3", 841, 1190}}) {
        SCOPED_TRACE(c.name);
        const PaperFormat paper = paperFormatFromName(c.name, 10, 0, 12.5, 0.00001, 7);
        EXPECT_EQ(paper.width, c.width);
        EXPECT_EQ(paper.height, c.height);
        EXPECT_DOUBLE_EQ(paper.top, 10);
        EXPECT_DOUBLE_EQ(paper.left, 7); // missing: fallback
        EXPECT_DOUBLE_EQ(paper.right, 12.5);
        EXPECT_DOUBLE_EQ(paper.bottom, 7);
    }
    try {
        paperFormatFromName("NoSuchForm", 0, 0, 0, 0);
        FAIL() << "unknown form accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "getPaperFormat(): cannot get form NoSuchForm");
    }
}

TEST(AdapterHardProof, UnknownPrinterIsReported) {
    EnsureGuiApplication();
    try {
        getPaperFormat("no printer of this name", "A4");
        FAIL() << "unknown printer accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "getPaperFormat(): cannot open printer no printer of this name");
    }
}

TEST(AdapterHardProof, ScaleFitsThePrintableAreaBelowTheHeader) {
    constexpr double c = 1.4173228346456694;
    const PaperFormat paper{600, 800, 20, 30, 40, 50};
    const double availableWidth = 600 - 40 - (30 + c) - c;
    const double availableHeight = 800 - 20 - (50 + c) - c;
    struct Case {
        const char* what;
        double header, mediaWidth, mediaHeight;
        int percent;
    };
    for (const Case& k : {
             Case{"twice the printable width", 0, 2 * availableWidth, 10, 50},
             Case{"small page never enlarged", 0, 100, 100, 100},
             Case{"header and gap take height", 40, 10, 2 * (availableHeight - 50), 50},
             Case{"no header: only the gap", 0, 10, 2 * (availableHeight - 10), 50},
             Case{"negative sizes count by magnitude", 0, -2 * availableWidth, -10, 50},
             Case{"29 % is not floored to 28", 0, availableWidth / 0.29, 10, 29},
         }) {
        SCOPED_TRACE(k.what);
        const ProofLayout layout = layoutProof(paper, false, k.header, k.mediaWidth, k.mediaHeight);
        EXPECT_EQ(layout.percent, k.percent);
        EXPECT_DOUBLE_EQ(layout.x0, 30 + c);
        EXPECT_DOUBLE_EQ(layout.y0, 50 + c);
        EXPECT_DOUBLE_EQ(layout.availableWidth, availableWidth);
        EXPECT_DOUBLE_EQ(layout.availableHeight, availableHeight);
    }
}

TEST(AdapterHardProof, LandscapeExchangesThePaperSides) {
    constexpr double c = 1.4173228346456694;
    const PaperFormat paper{600, 800, 20, 30, 40, 50};
    const ProofLayout layout = layoutProof(paper, true, 0, 100, 100);
    EXPECT_DOUBLE_EQ(layout.paperWidth, 800);
    EXPECT_DOUBLE_EQ(layout.paperHeight, 600);
    EXPECT_DOUBLE_EQ(layout.x0, 20 + c); // the top margin becomes the horizontal offset
    EXPECT_DOUBLE_EQ(layout.y0, 30 + c);
    EXPECT_DOUBLE_EQ(layout.availableWidth, 800 - 50 - (20 + c) - c);
    EXPECT_DOUBLE_EQ(layout.availableHeight, 600 - 40 - (30 + c) - c);
}

TEST(AdapterHardProof, UnreadableBoxesAndUnfittablePagesFailClearly) {
    const PaperFormat paper{600, 800, 20, 30, 40, 50};
    struct Case {
        double width, height;
    };
    for (const Case& k : {Case{0, 0}, Case{100, 0}, Case{0, 100}, Case{std::nan(""), 100},
                          Case{100, std::numeric_limits<double>::infinity()}})
        EXPECT_THROW(layoutProof(paper, false, 0, k.width, k.height), std::runtime_error)
            << k.width << " x " << k.height;
    // A page a thousand times the paper does not fit even at 1 %.
    EXPECT_THROW(layoutProof(paper, false, 0, 600000, 800000), std::runtime_error);
    // A header taller than the paper leaves no room.
    EXPECT_THROW(layoutProof(paper, false, 900, 100, 100), std::runtime_error);
}

TEST(AdapterHardProof, HeaderPdfShowsThePercentageOnAPageOfTheGivenSize) {
    EnsureGuiApplication();
    Scratch scratch;
    const std::string tmpl = scratch.file("header.html");
    Write(tmpl, "<p><b>Proof</b> at ##% of ##%</p>");
    const std::string out = scratch.file("header.pdf");
    const double height = renderHeaderOnThread(tmpl, out, 500, 700, 73);
    EXPECT_GT(height, 4);
    EXPECT_LT(height, 40);
    const std::string info = Capture("pdfinfo '" + out + "' 2>&1");
    EXPECT_NE(info.find("500 x 700 pts"), std::string::npos) << info;
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(out), 1) << info;
    const std::string text = Capture("pdftotext '" + out + "' - 2>&1");
    EXPECT_NE(text.find("Proof at 73% of 73%"), std::string::npos) << text;
}

TEST(AdapterHardProof, PlainTextHeaderKeepsLinesAndSpaces) {
    EnsureGuiApplication();
    Scratch scratch;
    const std::string tmpl = scratch.file("header.txt");
    Write(tmpl, "Job 17\nScale:    ##%\n");
    const std::string out = scratch.file("header.pdf");
    const double twoLines = renderHeaderOnThread(tmpl, out, 500, 700, 50);
    const std::string text = Capture("pdftotext '" + out + "' - 2>&1");
    EXPECT_NE(text.find("Job 17\nScale:"), std::string::npos) << text;
    // The four spaces are kept: "50%" starts further right than after one.
    const double fourSpaces = WordLeft(out, "50%");
    Write(tmpl, "Scale: ##%");
    renderHeaderOnThread(tmpl, out, 500, 700, 50);
    const double oneSpace = WordLeft(out, "50%");
    EXPECT_GT(fourSpaces - oneSpace, 3) << fourSpaces << " " << oneSpace;
    Write(tmpl, "Job 17\nScale:    ##%\n");
    Write(tmpl, "Job 17");
    const double oneLine = renderHeaderOnThread(tmpl, "", 500, 700, 50);
    EXPECT_GT(twoLines, 1.5 * oneLine);
}

TEST(AdapterHardProof, HeaderFontSizeFollowsThePageWidth) {
    EnsureGuiApplication();
    Scratch scratch;
    const std::string tmpl = scratch.file("header.txt");
    Write(tmpl, "Proof");
    const double wide = renderHeaderOnThread(tmpl, "", 401, 700, 50);
    const double narrow = renderHeaderOnThread(tmpl, "", 400, 700, 50);
    ASSERT_GT(narrow, 0);
    EXPECT_NEAR(wide / narrow, 8.0 / 6.0, 0.15);
}

TEST(AdapterHardProof, MissingTemplateLaysNothingOut) {
    EnsureGuiApplication();
    Scratch scratch;
    const std::string out = scratch.file("header.pdf");
    EXPECT_EQ(renderHeaderOnThread(scratch.file("missing.html"), out, 500, 700, 50), 0);
    EXPECT_FALSE(std::ifstream(out).good());
}

namespace {

// The images pdfimages lists: page number and horizontal resolution.
struct PlacedImage {
    int page = 0;
    double xPpi = 0;
};

std::vector<PlacedImage> ListImages(const std::string& inPdf) {
    std::vector<PlacedImage> out;
    std::istringstream lines(Capture("pdfimages -list '" + inPdf + "' 2>/dev/null"));
    lines.imbue(std::locale::classic());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        PlacedImage image;
        std::string skip;
        if (!(fields >> image.page))
            continue; // heading
        for (int i = 0; i < 11; ++i)
            fields >> skip;
        if (fields >> image.xPpi)
            out.push_back(image);
    }
    return out;
}

// A one-page PDF whose page has the given boxes and rotation and draws in
// blue.
std::string OneBluePage(const std::string& inPageEntries,
                        const std::string& inContent = "0 0 1 rg 0 0 200 100 re f") {
    return adaptertest::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + inPageEntries + " /Resources << >> /Contents 4 0 R >>",
        adaptertest::Stream("", inContent),
    });
}

// Pages of 200 × 100 and 100 × 300 points.
std::string TwoSizes() {
    return "%!PS\n<< /PageSize [200 100] >> setpagedevice\n"
           "0 0 1 setrgbcolor 0 0 200 100 rectfill showpage\n"
           "<< /PageSize [100 300] >> setpagedevice\n"
           "1 0 0 setrgbcolor 0 0 100 300 rectfill showpage\n";
}

// The extent in pixels of the coloured (neither gray nor white) pixels of
// page inPage (from 1) of a PDF drawn at 72 dpi: one pixel per point.
struct Extent {
    int width = 0, height = 0;
};
Extent ColouredExtent(const Scratch& inScratch, const std::string& inPdf, int inPage) {
    const std::string png = inScratch.file("extent.png");
    if (!APDFLAPI::RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                             "-sDEVICE=png16m", "-r72", "-dFirstPage=" + std::to_string(inPage),
                             "-dLastPage=" + std::to_string(inPage), "-sOutputFile=" + png, inPdf},
                            APDFLAPI::RenderLimits{})
             .ok())
        return {};
    std::string bytes;
    APDFLAPI::ImagePtr image;
    if (APDFLAPI::ReadWholeFile(png.c_str(), bytes))
        image = APDFLAPI::ReadPNG(bytes);
    if (!image)
        return {};
    int left = image->width, right = -1, top = image->height, bottom = -1;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint8_t* p = image->row(y) + x * image->channels;
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 100)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? Extent{} : Extent{right - left + 1, bottom - top + 1};
}

} // namespace

TEST(AdapterHardProof, EveryPageIsLaidOutAtTheScaleItsHeaderShows) {
    EnsureGuiApplication();
    Scratch scratch;
    ProofRequest request;
    request.document = scratch.pdf("pages", TwoSizes());
    ASSERT_FALSE(request.document.empty());
    request.headerTemplate = scratch.file("header.txt");
    Write(request.headerTemplate, "Proof ##% scale");
    request.paper = PaperFormat{200, 300, 10, 10, 10, 10};
    request.printerMarks = true;
    const std::string out = scratch.file("proof.pdf");
    hardProof(request, "", out);
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);

    const std::string info = Capture("pdfinfo '" + out + "' 2>&1");
    EXPECT_NE(info.find("200 x 300 pts"), std::string::npos) << info;
    const std::string text = Capture("pdftotext '" + out + "' - 2>&1");
    // One header per page, each with its own percentage.
    std::vector<int> percents;
    for (size_t at = text.find("Proof "); at != std::string::npos; at = text.find("Proof ", at + 1))
        percents.push_back(std::atoi(text.c_str() + at + 6));
    ASSERT_EQ(percents.size(), 2u) << text;
    // The wide page is limited by the width, the tall one by the height.
    EXPECT_NE(percents[0], percents[1]);
    const Extent sizes[2] = {{200, 100}, {100, 300}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(percents[size_t(i)], 1);
        EXPECT_LT(percents[size_t(i)], 100);
        const Extent drawn = ColouredExtent(scratch, out, i + 1);
        EXPECT_NEAR(drawn.width, sizes[i].width * percents[size_t(i)] / 100.0, 1.5);
        EXPECT_NEAR(drawn.height, sizes[i].height * percents[size_t(i)] / 100.0, 1.5);
    }
}

TEST(AdapterHardProof, SmallPagesAreNotEnlargedOnLandscapePaper) {
    EnsureGuiApplication();
    Scratch scratch;
    ProofRequest request;
    request.document = scratch.pdf("pages", TwoSizes());
    ASSERT_FALSE(request.document.empty());
    request.paper = paperFormatFromName("A4", 0, 0, 0, 0, 12);
    request.landscape = true;
    const std::string out = scratch.file("proof.pdf");
    hardProof(request, "", out);
    const std::string info = Capture("pdfinfo '" + out + "' 2>&1");
    EXPECT_NE(info.find("841 x 595 pts"), std::string::npos) << info;
    const Extent first = ColouredExtent(scratch, out, 1);
    EXPECT_NEAR(first.width, 200, 1);
    EXPECT_NEAR(first.height, 100, 1);

    // A page shown turned a quarter is laid out as it is shown: its lower
    // band of 200 × 50 points stands 50 wide and 200 high.
    scratch.write("turned.pdf",
                  OneBluePage("/MediaBox [0 0 200 100] /Rotate 90", "0 0 1 rg 0 0 200 50 re f"));
    request.document = scratch.file("turned.pdf");
    hardProof(request, "", out);
    const Extent turned = ColouredExtent(scratch, out, 1);
    EXPECT_NEAR(turned.width, 50, 1);
    EXPECT_NEAR(turned.height, 200, 1);
}

namespace {

// The start of the first crop mark (upper left, drawn from left − 18 to the
// trim box's left at its top) on page 1 of the proof; (-1, -1) without marks.
std::pair<double, double> FirstMarkStart(const std::string& inPdf) {
    apdfl::document doc(inPdf.c_str(), "");
    if (!doc.isOpen())
        return {-2, -2};
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*doc.get()->GetCatalog()->GetPageAt(0), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    const std::string content = text.str();
    const size_t stroke = content.find(" RG\n");
    const size_t move = stroke == std::string::npos ? stroke : content.find(" m\n", stroke);
    if (move == std::string::npos)
        return {-1, -1};
    const size_t line = content.rfind('\n', move) + 1;
    std::istringstream in(content.substr(line, move - line));
    in.imbue(std::locale::classic());
    double x = 0, y = 0;
    in >> x >> y;
    return {x, y};
}

} // namespace

// Crop marks go around the trim box: the page's own, or the one the
// analysis gives; a trim box closer than 18 points to the page's edge moves
// the page in by the difference; marks already on the page are not doubled.
TEST(AdapterHardProof, CropMarksFollowTheTrimBox) {
    EnsureGuiApplication();
    constexpr double c = 1.4173228346456694;
    Scratch scratch;
    scratch.write("trimmed.pdf", OneBluePage("/MediaBox [0 0 200 100] /TrimBox [20 10 180 90]"));
    auto record = [](const char* inField, std::vector<double> inValues) {
        umessage analysis;
        auto page = std::make_shared<umessage>();
        for (double value : inValues)
            page->append<double>(inField, umessage_details::type_double, value, true);
        analysis.append<umessage>("pages", umessage_details::type_message, page, true);
        return analysis;
    };
    umessage marked;
    marked.add_message_copy("details", [] {
        umessage details;
        details.append<int>("printerMarksSize", umessage_details::type_int, 18);
        return details;
    }());
    struct Case {
        const char* what;
        umessage analysis;
        double x, y; // expected start of the first mark, relative to (x0, y0)
    };
    // At 100 %: the page's trim box is 20 points in from the left (no room
    // needed) and 10 up from the bottom (8 points of room).
    const Case cases[] = {
        {"the page's trim box", umessage(), 20 - 18, 8 + 90},
        {"the analysis' trim box", record("trimBox", {30, 5, 100, 60}), 30 - 18, 13 + 65},
        {"marks already there", marked, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ProofRequest request;
        request.document = scratch.file("trimmed.pdf");
        request.analysis = k.analysis;
        request.paper = PaperFormat{400, 400, 10, 10, 10, 10};
        request.printerMarks = true;
        const std::string out = scratch.file("proof.pdf");
        hardProof(request, "", out);
        const auto [x, y] = FirstMarkStart(out);
        if (k.x < 0) {
            EXPECT_EQ(x, -1);
            continue;
        }
        EXPECT_NEAR(x, 10 + c + k.x, 0.01);
        EXPECT_NEAR(y, 10 + c + k.y, 0.01);
    }
}

TEST(AdapterHardProof, FailuresLeaveNoProofBehind) {
    EnsureGuiApplication();
    Scratch scratch;
    ProofRequest request;
    request.paper = PaperFormat{200, 300, 10, 10, 10, 10};
    const std::string out = scratch.file("proof.pdf");

    // A document that has gone is told as such.
    request.document = scratch.file("gone.pdf");
    try {
        hardProof(request, "", out);
        ADD_FAILURE() << "a missing document was proofed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("document cannot be read"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(std::ifstream(out).good());

    scratch.write("broken.pdf", "%PDF-1.4\nnot a document\n");
    request.document = scratch.file("broken.pdf");
    EXPECT_THROW(hardProof(request, "", out), std::runtime_error);
    EXPECT_FALSE(std::ifstream(out).good());

    // Paper too small for the page at 1 %.
    request.document = scratch.pdf("pages", adaptertest::ProcessPages());
    request.paper = PaperFormat{30, 30, 10, 10, 10, 10};
    EXPECT_THROW(hardProof(request, "", out), std::runtime_error);
    EXPECT_FALSE(std::ifstream(out).good());

    // A page whose media box is empty fails instead of dividing by zero.
    scratch.write("empty.pdf", OneBluePage("/MediaBox [0 0 0 0]"));
    request.document = scratch.file("empty.pdf");
    request.paper = PaperFormat{200, 300, 10, 10, 10, 10};
    EXPECT_THROW(hardProof(request, "", out), std::runtime_error);
    EXPECT_FALSE(std::ifstream(out).good());

    request.document = scratch.pdf("pages", adaptertest::ProcessPages());
    EXPECT_THROW(hardProof(request, "", ""), std::runtime_error); // no printer named
}

// The print dialog where no print server runs offers only "Print to File
// (PDF)": it leaves its printer writing PDF into the chosen file, with no
// printer name. The proof goes into that file, on the paper chosen there.
TEST(AdapterHardProof, PrintToFileFromTheDialogWritesTheChosenFileOnItsPaper) {
    EnsureGuiApplication();
    Scratch scratch;
    ProofRequest request;
    request.document = scratch.pdf("pages", TwoSizes());
    ASSERT_FALSE(request.document.empty());
    struct Case {
        const char* name;
        QPageSize paper;
        QPageLayout::Orientation orientation;
        const char* pages; // as pdfinfo gives the size
    };
    const Case cases[] = {
        {"A5 upright", QPageSize(QPageSize::A5), QPageLayout::Portrait, "419 x 595 pts"},
        {"Letter turned", QPageSize(QPageSize::Letter), QPageLayout::Landscape, "792 x 612 pts"},
        {"a size of its own", QPageSize(QSizeF(250, 180), QPageSize::Millimeter),
         QPageLayout::Portrait, "708 x 510 pts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = scratch.file(std::string("chosen ") + c.name + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(QString());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out));
        printer.setPageSize(c.paper);
        printer.setPageOrientation(c.orientation);
        ASSERT_TRUE(printer.printerName().isEmpty());

        const PrintChoice choice = readPrintChoice(printer);
        EXPECT_EQ(choice.printer, "");
        EXPECT_EQ(choice.outputPdf, out);
        hardProof(request, choice);
        const std::string info = Capture("pdfinfo '" + out + "' 2>&1");
        EXPECT_NE(info.find(c.pages), std::string::npos) << info;
        EXPECT_EQ(pdfroundtrip::QpdfPageCount(out), 2) << info;
    }

    // A printer chosen by name is asked for its paper, and no file is made.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QStringLiteral("no printer of this name"));
    const PrintChoice choice = readPrintChoice(printer);
    EXPECT_EQ(choice.outputPdf, "");
    try {
        hardProof(request, choice);
        ADD_FAILURE() << "proofed on a printer that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open printer"), std::string::npos) << e.what();
    }
}

// Printing draws every page at the resolution on a sheet of its size, once
// per copy.
TEST(AdapterHardProof, PrintingRepeatsThePagesPerCopy) {
    EnsureGuiApplication();
    Scratch scratch;
    const std::string pdf = scratch.pdf("pages", TwoSizes());
    ASSERT_FALSE(pdf.empty());
    const std::string out = scratch.file("printed.pdf");
    printPDF(pdf, "", "", 3, 72, out);
    const std::string info = Capture("pdfinfo -f 1 -l 2 '" + out + "' 2>&1");
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(out), 6) << info;
    EXPECT_NE(info.find("Page    1 size:  200 x 100 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  100 x 300 pts"), std::string::npos) << info;
    const std::vector<PlacedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), 6u);
    for (const PlacedImage& image : images)
        EXPECT_NEAR(image.xPpi, 72, 1);

    EXPECT_THROW(printPDF(scratch.file("missing.pdf"), "", "", 1, 72, out), std::runtime_error);
    EXPECT_THROW(printPDF(pdf, "", "", 1, 72, ""), std::runtime_error); // no printer named
}

// A long document is printed holding one page image at a time; a page that
// cannot be drawn part-way through leaves no output file behind.
TEST(AdapterHardProof, PrintingHoldsOnePageAtATime) {
    EnsureGuiApplication();
    Scratch scratch;
    const std::string out = scratch.file("pages.pdf");
    std::vector<std::weak_ptr<APDFLAPI::Image>> drawn;
    int failAt = -1;
    size_t mostHeld = 0;
    auto draw = [&](int32_t inPage, APDFLAPI::PageBoxRecord& outBox) -> APDFLAPI::RGBImagePtr {
        size_t held = 1;
        for (const auto& image : drawn)
            held += image.expired() ? 0 : 1;
        mostHeld = std::max(mostHeld, held);
        if (inPage == failAt)
            return nullptr;
        outBox.width = 100;
        outBox.height = 100;
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = image->height = 10;
        image->channels = 3;
        image->stride = 30;
        image->pixels.assign(300, uint8_t(inPage * 20));
        drawn.push_back(image);
        return image;
    };
    printPages(8, draw, "", 2, out);
    EXPECT_EQ(drawn.size(), 16u); // every page of every copy
    EXPECT_EQ(mostHeld, 1u);
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(out), 16);

    drawn.clear();
    failAt = 5;
    std::remove(out.c_str());
    EXPECT_THROW(printPages(8, draw, "", 1, out), std::runtime_error);
    EXPECT_FALSE(std::ifstream(out).good());
}
