// Fuzzes text to outlines with the input as a page's content: the page has
// an embedded TrueType font (DejaVu Sans, when installed), a vertical
// composite font over it and a font without a program. The content is
// outlined and written back; the tracker must end as it began.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/TextToOutlines.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "fuzz_pdf_text.h"
#include "utils/log/Logger.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// When the font is not installed the stream fails to open and the result is an empty string, so
// the document is still built, with a font program of length zero.
std::string ReadProgram() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<LPdfPDFDoc> MakeDocument() {
    const std::string program = ReadProgram();
    std::string widths;
    // One width for each code from FirstChar 32 to LastChar 126, which makes 95 entries; the loop
    // bounds and those two keys must change together.
    for (int code = 32; code <= 126; ++code)
        widths += " 600";
    // Position gives the object number, so the references inside the texts depend on this order:
    // the sixth entry is the program that "/FontFile2 6 0 R" names, and an entry inserted before
    // it would shift them. That entry starts with a NUL, which makes the rest a stream; only the
    // first NUL splits, so NUL bytes within the font survive.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R"
        " /F2 7 0 R /F3 9 0 R >> >> >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126"
        " /Widths [" +
            widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 -200 1000 900]"
        " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
        std::string() + '\0' + program,
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSansV /Encoding /Identity-V"
        " /DescendantFonts [8 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSansV /CIDSystemInfo"
        " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W2 [3 [-900 300 800]]"
        " /FontDescriptor 5 0 R /CIDToGIDMap /Identity >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    auto doc = std::make_shared<LPdfPDFDoc>();
    if (!doc->OpenBytes(MakeFuzzPdfText(objects)))
        return {};
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    // Built on the first input and shared by the later ones. If the document does not open, the
    // pointer stays null and every input returns at the page check below.
    static std::shared_ptr<LPdfPDFDoc> doc = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        InitPdfLibrary();
        return MakeDocument();
    }();
    LPdfPage* page = doc && doc->GetCatalog() ? doc->GetCatalog()->GetPageAt(0) : nullptr;
    if (page == nullptr)
        return 0;
    // The reader is given a view of this string, not a copy, so it is declared outside the try
    // block and outlives the reader.
    const std::string content(reinterpret_cast<const char*>(inData), inSize);
    try {
        FM::PDFCommandStream commands;
        FM::ContentStreamReader reader(std::vector<std::string_view>{content});
        FM::readCommandStream(reader, page->GetResources(), commands);
        FM::GraphicState tracker;
        tracker.PushResources(page->GetResources());
        // Counted after the page's resources are pushed, so that level is part of both counts and
        // only what outlining leaves behind can make them differ.
        const size_t states = tracker.GetStateCount();
        OutlineReport report;
        // The three subtypes are those of F1, F2 and F3, so text in any of the page's fonts is
        // asked for.
        OutlineFonts(commands, tracker, {"TrueType", "Type0", "Type1"}, report);
        if (tracker.GetStateCount() != states)
            std::abort();
        tracker.PopResources();
        std::ostringstream out;
        FM::writeCommandStream(out, commands);
    } catch (const std::exception&) {
        // A malformed content the reader or the tracker refuses.
    }
    return 0;
}
