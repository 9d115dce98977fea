// pdf-analyse IN.pdf [--password PW] [--profile P.icc] [--json OUT]
//
// Builds the analysis model of a PDF file as a check run builds it (every
// page walked, items collected; no checks) and prints one line of counts:
// pages, items by kind, colours in use, colour spaces, fonts, shadings,
// blends, images met and those not analysed by reason, the flags set, and
// failures by kind. With --json the structure section of the check report
// is written to OUT. A page whose analysis fails is counted (its error on
// standard error) and the next page is analysed. Exit status: 0 when the
// document was analysed, 1 on a clean failure (the error on standard
// error), 2 on a usage error. tools/run-pdf-analyse-corpus runs it over a
// corpus.
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BColour.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/BShading.h"
#include "Analyse/StructureReport.h"
#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "Metadata/DocumentFacts.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "command_line.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pdf-analyse IN.pdf [--password PW] [--profile P.icc] [--json OUT]\n");
    return 2;
}

// Returns 1, the exit status of a clean failure, so that main can end with a single return
// Fail(...) from the file check and from each handler.
int Fail(const std::string& inText) {
    std::fprintf(stderr, "pdf-analyse: error: %s\n", inText.c_str());
    return 1;
}

// A kind as one word of the line.
std::string Key(std::string inText) {
    // The cut comes before the replacement, so it may split a multi-byte character. The output
    // stays plain ASCII all the same, because the loop below replaces each leftover byte on its
    // own.
    if (inText.size() > 80)
        inText.resize(80);
    for (char& c : inText) {
        const auto b = static_cast<unsigned char>(c);
        // The line is split at spaces and at '=', so neither may occur inside a key. Control
        // bytes, DEL and non-ASCII bytes go too: "page: bad x=1" becomes "page:_bad_x_1".
        if (b <= ' ' || c == '=' || b >= 0x7F)
            c = '_';
    }
    return inText;
}

const char* KindName(uint32_t inKind) {
    // The report's own type name wins. Only a kind for which ReportTypeName gives null falls
    // through to "group" or "other", so the result is never null and can serve as a map key.
    if (const char* name = ReportTypeName(inKind))
        return name;
    return inKind == kItemTransparencyGroup ? "group" : "other";
}

// The table order is the output order, and a name must hold no space or comma if the field is to
// stay one word. With two flags set the result reads like "InvalidXMP,Locked"; with none set it is
// "none", so the field is not left empty.
std::string SetFlags(const BDocumentStructure& inS) {
    const std::pair<const char*, bool> flags[] = {
        {"ContainsLZWCompression", inS.containsLZWCompression},
        {"ContainsASCIICompression", inS.containsASCIICompression},
        {"HalftonePhaseSet", inS.halftonePhaseSet},
        {"EmbeddedPostScript", inS.embeddedPostScript},
        {"UsesRGBBlendingColourspace", inS.usesRGBBlendingColourspace},
        {"UnderColourRemovalSet", inS.underColourRemovalSet},
        {"BlackGenerationSet", inS.blackGenerationSet},
        {"ViewerPreferences", inS.viewerPreferences},
        {"MissingTrailerID", inS.missingTrailerID},
        {"ContainsRawStreams", inS.containsRawStreams},
        {"CompressedMetaDataDetected", inS.compressedMetaDataDetected},
        {"InvalidXMP", inS.invalidXMP},
        {"ObjectLevelCompression", inS.objectLevelCompression},
        {"UnknownObjects", inS.unknownObjects},
        {"PageScalingSpecified", inS.pageScalingSpecified},
        {"PDFRotated", inS.pdfRotated},
        {"PDFHasSecurity", inS.hasSecurity},
        {"Locked", inS.isLocked},
        {"LayersInPDF", inS.layersInPDF},
        {"JavaScripts", inS.javaScripts},
        {"EmbeddedFiles", inS.embeddedFiles},
        {"AlternatePresentations", inS.alternatePresentations},
        {"StreamsReferringToExternalFiles", inS.streamsReferringToExternalFiles},
        {"FormFields", inS.formFields},
        {"FieldActions", inS.fieldActions},
        {"OpenAction", inS.openAction},
        {"DocumentActions", inS.documentActions},
        {"AnnotationActions", inS.annotationActions},
        {"PreSeparatedPages", inS.preSeparatedPages},
        {"HasUnequalPageSizes", inS.hasUnequalPageSizes},
        {"PrinterMarksDetected", inS.printerMarksDetected},
        {"OPIDetected", inS.opiDetected},
    };
    std::string text;
    for (const auto& [name, set] : flags) {
        if (!set)
            continue;
        if (!text.empty())
            text += ",";
        text += name;
    }
    return text.empty() ? "none" : text;
}

// Formats what the analysis has already gathered and changes none of it. inFailures is the map
// that main's pageError callback fills, so the call belongs after AnalyseDocument has returned.
std::string CountLine(const BDocumentStructure& inS, const AnalysisSummary& inSummary,
                      const std::map<std::string, int64_t>& inFailures) {
    std::map<std::string, int64_t> items;
    int64_t placements = 0;
    for (const auto& item : inS.pageItems) {
        // A slot in pageItems may be null; it counts neither as an item nor towards the
        // placements.
        if (!item)
            continue;
        ++items[KindName(item->kind)];
        placements += int64_t(item->placements.size());
    }
    int64_t colours = 0;
    // The structure can list colours with a use count of zero; those are left out, so the field
    // gives colours in use and not the length of the list.
    for (const auto& colour : inS.colours)
        colours += colour->useCount > 0 ? 1 : 0;
    int64_t blends = 0;
    // Blends sit in the same list as the other shadings and are told apart only by their type. The
    // shadings field below subtracts them: five entries, two of them blends, print shadings=3 and
    // blends=2.
    for (const auto& shading : inS.shadings)
        blends += shading->shadingType == BShading::kBlendType ? 1 : 0;

    std::string line = "pages=" + std::to_string(inS.pageCount) +
                       " pages_walked=" + std::to_string(inSummary.pagesWalked);
    // A fixed list instead of a loop over the map keeps the fields and their order the same for
    // each document, with 0 for a kind that did not occur. A new name from ReportTypeName has to
    // be added here, or its items are counted but not printed.
    for (const char* kind : {"txt", "vec", "img", "group", "placed", "other"}) {
        auto it = items.find(kind);
        line += std::string(" items_") + kind + "=" +
                std::to_string(it == items.end() ? 0 : it->second);
    }
    line += " placements=" + std::to_string(placements);
    line += " colours=" + std::to_string(colours) +
            " colourspaces=" + std::to_string(inS.colourSpaces.Size()) +
            " fonts=" + std::to_string(inS.fonts.size()) +
            " shadings=" + std::to_string(int64_t(inS.shadings.size()) - blends) +
            " blends=" + std::to_string(blends) +
            " shadings_incomplete=" + std::to_string(inSummary.shadingsIncomplete) +
            " output_intents=" + std::to_string(inS.outputIntents.size());
    line += " images=" + std::to_string(inSummary.imagesMet);
    // The total is summed first so that it stands before the per-reason fields, which appear only
    // for reasons that occurred.
    uint64_t notAnalysed = 0;
    for (const auto& [reason, count] : inSummary.imagesNotAnalysed)
        notAnalysed += count;
    line += " images_not_analysed=" + std::to_string(notAnalysed);
    for (const auto& [reason, count] : inSummary.imagesNotAnalysed)
        line += " image_not_analysed:" + Key(reason) + "=" + std::to_string(count);
    line += " commands=" + std::to_string(inSummary.commandsWalked) +
            " forms_skipped=" + std::to_string(inSummary.referencesSkipped) +
            " pages_stopped_by_bound=" + std::to_string(inSummary.pagesStoppedByBound);
    line += " flags=" + SetFlags(inS);
    // This part comes last because its length varies: "failed: none", or one key=count word for
    // each distinct failure text.
    line += " failed:";
    if (inFailures.empty())
        line += " none";
    for (const auto& [kind, count] : inFailures)
        line += " " + Key(kind) + "=" + std::to_string(count);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    AnalysisOptions options;
    std::string input;
    std::string json;
    std::string password;
    bool hasPassword = false;
    benchcli::CommandLine line;
    line.Password("--password", password, hasPassword);
    line.Value("--profile", options.processProfilePath);
    line.Value("--json", json);
    std::vector<std::string> positional;
    std::string why;
    if (!line.Read(argc, argv, positional, why) || positional.size() > 1)
        return Usage();
    // Set only when the option was given; otherwise the password in options keeps its default.
    if (hasPassword)
        options.password = password;
    if (!positional.empty())
        input = positional[0];
    if (input.empty())
        return Usage();

    // The engine's reader of the document information fills the version,
    // Info texts and metadata flags of the structure.
    options.readDocumentInfo = [](LPdfPDFDoc& ioDoc, BDocumentStructure& ioStructure) {
        // The reader needs a record to write to, but only what it puts into ioStructure is used
        // here; this one is dropped when the callback returns.
        umessage facts;
        ReadDocumentInfo(UUnits(UUnits::kMillimetres), ioDoc, ioStructure, facts);
    };
    std::map<std::string, int64_t> failures;
    // Returning normally records the failure without ending the run. The lambda holds failures by
    // reference, so the map must outlive the analysis. Equal texts add up: the same error on three
    // pages gives one entry with count 3.
    options.pageError = [&](int32_t inPage, const std::string& inText) {
        // A negative page number marks a failure of the document as a whole. The "document: " and
        // "page: " prefixes keep the two apart in the map even when the text is the same.
        if (inPage < 0) {
            std::fprintf(stderr, "pdf-analyse: document-level facts: %s\n", inText.c_str());
            ++failures["document: " + inText];
            return;
        }
        std::fprintf(stderr, "pdf-analyse: page %d: %s\n", int(inPage), inText.c_str());
        ++failures["page: " + inText];
    };
    try {
        // The library is set up inside the try block, so a failure here is also reported as an
        // error line with status 1.
        InitPdfLibrary();
        std::shared_ptr<LPdfPDFDoc> doc = OpenDocumentForAnalysis(input, options);
        BDocumentStructure structure;
        const AnalysisSummary summary = AnalyseDocument(*doc, structure, options);
        if (!json.empty()) {
            umessage report;
            WriteStructureReport(structure, report);
            std::ofstream out(json, std::ios::binary | std::ios::trunc);
            report.write(out);
            out << '\n';
            // Closing flushes the buffered output, and a write error may show only then, for
            // instance on a full disk. Testing the stream before the close could miss it.
            out.close();
            if (!out)
                return Fail("cannot write " + json);
        }
        // Printed after the report is written, so a failed --json leaves no count line on standard
        // output. Failures recorded by pageError appear in the line but do not change the status
        // of 0.
        std::printf("%s\n", CountLine(structure, summary, failures).c_str());
        return 0;
    } catch (const LPdfException& e) {
        // The key goes in front of the text when there is one, as "key: text"; otherwise the text
        // stands alone.
        return Fail(e.key().empty() ? std::string(e.what())
                                    : std::string(e.key().c_str()) + ": " + e.what());
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, the base class of
        // bad_alloc, which would otherwise catch it and print the library's own text.
        return Fail("out of memory");
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
