// AnalyseDocument: builds the analysis model of one document in the order a
// check run drives it, without the checks: the first pass over the pages
// (page count, UserUnit, rotation, separated pages, unequal sizes), the
// output intents, then per page the trim and bleed boxes, the page's own
// transparency group, the content walk with a fresh graphics-state tracker,
// the merge of the page's spot colour spaces, the page-item collection and
// the annotations; then the document-level facts. The streams the document
// cut at its decoded-size limit while they were read go into the
// structure's cutStreams, and those whose end the file's structure told
// (their Length could not be used) into its repairedStreams, under the page
// whose analysis met them (those met before the pages or by the
// document-level facts under the document).
//
// An error of the library or of the walk (the command bound of a page)
// leaves the call and ends the run, as in a check run, unless the options
// give a page-error handler: then the page's error is handed to it and the
// next page is analysed.
#pragma once

#include "Analyse/PageAnalysisContext.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class BDocumentStructure;
class LPdfPDFDoc;

struct AnalysisOptions {
    // The run's process profile (a CMYK or grey ICC file), used to measure
    // ink in images; empty: none.
    std::string processProfilePath;
    // Unlocks an encrypted document in OpenDocumentForAnalysis.
    std::optional<std::string> password;
    // Commands walked for one page at most (forms and pattern cells
    // included).
    uint64_t commandBound = PageAnalysisContext::kDefaultCommandBound;
    // When set, a page whose analysis fails is handed here (page index,
    // error text) and the run goes on; otherwise the error leaves the run.
    // A failure of the document-level facts comes with the index -1.
    std::function<void(int32_t, const std::string&)> pageError;
    // Reads the document information (PDF version, Info texts, metadata
    // flags, output intents) into the structure before the pages; the
    // engine's reader, which this library cannot reach by itself.
    std::function<void(LPdfPDFDoc&, BDocumentStructure&)> readDocumentInfo;
    // The steps a check run adds to the analysis, each called when set:
    // at the start of each page of the first pass (before its facts), once
    // after the first pass (before the document information), and at the
    // start of each page of the second pass with the page's trim and bleed
    // boxes, which it may replace.
    std::function<void(int32_t)> firstPassPage;
    std::function<void()> afterFirstPass;
    std::function<void(int32_t, Rect2D&, Rect2D&)> secondPassPage;
};

// What the run did besides filling the structure, for tools and tests.
struct AnalysisSummary {
    int32_t pagesWalked = 0;
    int32_t pagesFailed = 0;
    // Pages whose walk ended at the command bound.
    int32_t pagesStoppedByBound = 0;
    uint64_t commandsWalked = 0;
    // Forms and patterns skipped as cycles or nested too deep.
    uint64_t referencesSkipped = 0;
    // Images the walk met (inline and by Do), and those whose analysis was
    // given up, by reason.
    uint64_t imagesMet = 0;
    std::map<std::string, uint64_t> imagesNotAnalysed;
    // Shadings whose record could not be completed (their sampling cut at
    // its bound or failed), counted by the shading analysis.
    uint64_t shadingsIncomplete = 0;
    // The document-level facts ended by an error (with a page-error handler).
    int32_t documentStepsFailed = 0;
};

// Opens the file and unlocks it with the options' password. Fails with
// std::runtime_error when it cannot be opened or stays locked.
std::shared_ptr<LPdfPDFDoc> OpenDocumentForAnalysis(const std::string& inPath,
                                                    const AnalysisOptions& inOptions);

// Fills ioStructure (freshly made) from the document.
AnalysisSummary AnalyseDocument(LPdfPDFDoc& ioDoc, BDocumentStructure& ioStructure,
                                const AnalysisOptions& inOptions);
