// Fuzzes the content-stream reader and the graphics-state tracker: content
// bytes in, a walk out. The first byte selects the mode:
//   bits 0-1  the content is cut into that many more streams of an array;
//   bit 2     throwing refused, so that the logged fallbacks run.
// The content is read with the resources of a small document (fonts of
// every kind, ExtGStates, colour spaces, a form), walked with the tracker
// and its text bounds (inline images made into document elements), written
// back and read again: the written text must read back into the same
// commands.
#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMGraphicState.h"
#include "fuzz_pdf_text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::shared_ptr<LPdfPDFDoc> OpenResources() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>",
        "<< /ExtGState << /G0 << /CA 0.5 /OP true /HT /Default /Font [5 0 R 12] /SMask /None >>"
        " /G1 << /op true /BM /Multiply /HT << /HalftoneType 5 >> /TR /Identity >> >>"
        " /ColorSpace << /C0 [/Indexed /DeviceRGB 1 <FF0000 00FF80>] /C1 /DeviceCMYK"
        " /C2 [/Pattern /DeviceRGB] /C3 [/DeviceN [/A /B] /DeviceCMYK 9 0 R] >>"
        " /Font << /F0 5 0 R /F1 6 0 R /F2 7 0 R >> /XObject << /X0 8 0 R >>"
        " /Pattern << /P0 << /PatternType 2 >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 34"
        " /Widths [250 500 750] /FontDescriptor << /FontBBox [0 -200 1000 800] >> >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V"
        " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
        " /FontDescriptor << /Type /FontDescriptor /FontName /X /Flags 4"
        " /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200"
        " /CapHeight 700 /StemV 80 >> /W [1 [500 600] 10 20 300] >>] >>",
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100]"
        " /FirstChar 65 /LastChar 65 /Widths [50] /CharProcs << >> /Encoding << >> >>",
        "<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>",
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("content-walk-fuzz-" + std::to_string(getpid()) + ".pdf");
    std::ofstream(path, std::ios::binary) << MakeFuzzPdfText(objects);
    std::shared_ptr<LPdfPDFDoc> doc =
        UPdfObjectManager::OpenDocumentFile(UFileSpecCore(path.string().c_str()));
    std::filesystem::remove(path);
    return doc;
}

std::string Written(FM::PDFCommandStream& ioCommands) {
    std::ostringstream out;
    FM::writeCommandStream(out, ioCommands);
    return out.str();
}

std::string Reread(const std::string& inText, const std::shared_ptr<LPdfResources>& inResources) {
    FM::PDFCommandStream commands;
    try {
        FM::ContentStreamReader reader({std::string_view(inText)});
        FM::readCommandStream(reader, inResources, commands);
    } catch (const std::runtime_error&) {
    }
    return Written(commands);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    // Kept for the whole run and never destroyed: at exit the library's
    // per-thread throw gate is gone before static objects are.
    static const auto* doc = new std::shared_ptr<LPdfPDFDoc>(OpenResources());
    static LPdfPage* page = *doc ? (*doc)->GetCatalog()->GetPageAt(0) : nullptr;
    if (inSize < 1 || page == nullptr)
        return 0;
    const uint8_t mode = inData[0];
    const std::string content(reinterpret_cast<const char*>(inData + 1), inSize - 1);
    std::vector<std::string_view> pieces;
    const size_t cuts = mode & 3;
    for (size_t i = 0; i <= cuts; ++i) {
        const size_t begin = content.size() * i / (cuts + 1);
        const size_t end = content.size() * (i + 1) / (cuts + 1);
        pieces.emplace_back(content.data() + begin, end - begin);
    }
    std::optional<StPdfThrowRefused> refuse;
    if (mode & 4)
        refuse.emplace();

    FM::PDFCommandStream commands;
    try {
        FM::ContentStreamReader reader(pieces);
        FM::readCommandStream(reader, page->GetResources(), commands);
    } catch (const std::runtime_error&) {
        // An invalid inline image ends the read; the commands before it stay.
    }
    FM::GraphicState state;
    state.PushResources(page->GetResources());
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        try {
            state.GetTextCommandBounds(it);
        } catch (const LPdfException&) {
        }
        if (it.GetOperator() == "BI" && it.GetOperandCount() == 1)
            FM::GraphicState::ValueToElement(it.GetOperand(0), doc->get());
        state.update(it);
        if (state.GetStateCount() == 0)
            std::abort();
    }
    state.GetClipBox();
    state.GetFillColor();
    state.PopResources();

    // What is written reads back into commands that write the same text
    // (after one round, where printed reals are settled). Damaged inline
    // images (data cut short, or EI inside filtered data) cannot come back
    // the same in any writing, so content with images is left out.
    bool hasImage = false;
    for (auto it = commands.begin(); it != commands.end() && !hasImage; ++it)
        hasImage = it.GetOperator() == "BI";
    if (hasImage)
        return 0;
    const std::string first = Written(commands);
    const std::string second = Reread(first, page->GetResources());
    if (Reread(second, page->GetResources()) != second)
        std::abort();
    return 0;
}
