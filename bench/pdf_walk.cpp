// pdf-walk IN.pdf [--password PW] [--rewrite OUT.pdf] [--render] [--compare-fonts]
//
// Opens a PDF file with the library and walks the whole document through
// the library's read layers, one after another (content first). Prints one
// line: pages, operators, bytes of content, what each layer read, and per
// kind what could not be read. Exit status: 0 when the file was walked
// (damaged parts are counted, not fatal), 1 on a clean failure (the
// library's error on standard error), 2 on a usage error. Used by
// tools/run-pdf-corpus -w over many files. With --rewrite, every content is
// then rewritten through the graphics accessor with nothing changed and the
// document saved as OUT.pdf. The last two layers, the colour conversion to
// CMYK and the adapter's page edits, change the document: they run after
// the rewrite. With --render it also
// draws page 0 of the edited document through the adapter's renderer. With
// --compare-fonts the records layer compares its font records with what
// pdffonts lists (each difference on standard error, counted as a failure).
#include "pdf_roundtrip_lib.h"
#include "pdf_walk_adapter.h"
#include "pdf_walk_analysis.h"
#include "pdf_walk_cid.h"
#include "pdf_walk_colour.h"
#include "pdf_walk_content.h"
#include "pdf_walk_convert.h"
#include "pdf_walk_edit.h"
#include "pdf_walk_engine.h"
#include "pdf_walk_fonts.h"
#include "pdf_walk_records.h"
#include "pdf_walk_shading.h"
#include "pdf_walk_tally.h"
#include "pdf_walk_xobjects.h"

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "utils/file/Cleanup.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

pdfwalk::AdapterOptions gAdapterOptions;
pdfwalk::EngineOptions gEngineOptions;

void EngineLayer(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) {
    pdfwalk::WalkEngineLayer(ioDoc, ioTally, gEngineOptions);
}

void AdapterLayer(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) {
    pdfwalk::WalkAdapterLayer(ioDoc, ioTally, gAdapterOptions);
}

// The layers in the order they run; each adds its counts to the tally. The
// read layers leave the document as it was; a layer that edits it comes
// after them, and --rewrite saves before the first such layer.
using Layer = void (*)(LPdfPDFDoc&, pdfwalk::Tally&);
struct LayerEntry {
    Layer run;
    bool editsDocument;
};
// clang-format off
const LayerEntry kLayers[] = {
    {pdfwalk::WalkContentLayer, false},
    {pdfwalk::WalkColourLayer, false},
    {pdfwalk::WalkFontLayer, false},
    {pdfwalk::WalkCIDLayer, false},
    {pdfwalk::WalkXObjectLayer, false},
    {pdfwalk::WalkShadingLayer, false},
    {pdfwalk::WalkEditLayer, false},
    {pdfwalk::WalkRecordsLayer, false},
    {pdfwalk::WalkAnalysisLayer, false},
    {EngineLayer, false},
    {pdfwalk::WalkConvertLayer, true},
    {AdapterLayer, true},
};
// clang-format on

int Usage() {
    std::fprintf(stderr, "usage: pdf-walk IN.pdf [--password PW] [--rewrite OUT.pdf] [--render] "
                         "[--compare-fonts]\n");
    return 2;
}

int Fail(const char* inKind, const std::string& inText) {
    std::fprintf(stderr, "pdf-walk: %s: %s\n", inKind, inText.c_str());
    return 1;
}

std::string Key(const std::string& inKind) {
    std::string key = inKind;
    for (char& c : key) {
        if (c == ' ' || c == '=' || c == '\t' || c == '\n')
            c = '_';
    }
    return key;
}

std::string FormatTally(const pdfwalk::Tally& inTally) {
    auto seen = [&](const char* inKind) {
        auto it = inTally.seen.find(inKind);
        return it == inTally.seen.end() ? 0LL : static_cast<long long>(it->second);
    };
    std::string line = "pages=" + std::to_string(seen("pages")) +
                       " operators=" + std::to_string(seen("operators")) +
                       " bytes=" + std::to_string(seen("content bytes"));
    for (const auto& [kind, count] : inTally.seen) {
        if (kind != "pages" && kind != "operators" && kind != "content bytes")
            line += " " + Key(kind) + "=" + std::to_string(count);
    }
    line += " failed:";
    if (inTally.failed.empty())
        line += " none";
    for (const auto& [kind, count] : inTally.failed)
        line += " " + Key(kind) + "=" + std::to_string(count);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a time limit's SIGTERM ends the walk at once, renderer
    // included (exit status 128 + the signal).
    cleanup_end_process_on_stop_signals();
    pdfroundtrip::Options options;
    std::string rewrite;
    bool compareFonts = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rewrite") == 0) {
            if (i + 1 >= argc || !rewrite.empty())
                return Usage();
            rewrite = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--render") == 0) {
            gAdapterOptions.render = true;
            gEngineOptions.render = true;
            continue;
        }
        if (std::strcmp(argv[i], "--compare-fonts") == 0) {
            compareFonts = true;
            continue;
        }
        if (std::strcmp(argv[i], "--password") == 0) {
            if (i + 1 >= argc || options.password.has_value())
                return Usage();
            options.password = std::string(argv[++i]);
            gEngineOptions.password = *options.password;
        } else if (options.input.empty()) {
            options.input = argv[i];
        } else {
            return Usage();
        }
    }
    if (options.input.empty())
        return Usage();
    if (compareFonts)
        pdfwalk::SetRecordsFontCheck(options.input, options.password.value_or(""));
    try {
        InitPdfLibrary();
        std::shared_ptr<LPdfPDFDoc> doc =
            pdfroundtrip::OpenDocument(options.input, options.password);
        pdfwalk::Tally tally;
        bool pendingRewrite = !rewrite.empty();
        auto rewriteAndSave = [&] {
            pendingRewrite = false;
            pdfwalk::RewriteEditLayer(*doc, tally);
            return doc->SavePDFDocAs(UFileSpecCore(rewrite.c_str()));
        };
        for (const LayerEntry& layer : kLayers) {
            if (layer.editsDocument && pendingRewrite && !rewriteAndSave())
                return Fail("error", "cannot save " + rewrite);
            layer.run(*doc, tally);
        }
        if (pendingRewrite && !rewriteAndSave())
            return Fail("error", "cannot save " + rewrite);
        std::printf("%s\n", FormatTally(tally).c_str());
        return 0;
    } catch (const LPdfException& e) {
        const std::string text = e.key().empty() ? std::string(e.what())
                                                 : std::string(e.key().c_str()) + ": " + e.what();
        return Fail("library error", text);
    } catch (const std::bad_alloc&) {
        return Fail("error", "out of memory");
    } catch (const std::exception& e) {
        return Fail("error", e.what());
    }
}
