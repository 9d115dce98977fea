// What the tests of the engine's runs share: an engine whose settings list
// resolves a small description table of the test's own, effective profiles
// from JSON text, and PDF files of pages given as dictionary entries.
#pragma once

#include "../support/numbered_pdf.h"
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "Settings/StandardsHandler.h"

#include <memory>
#include <string>
#include <vector>

namespace runtest {

// The keys the runs resolve.
inline const char* kRunDescriptions = R"({
    "PrinterMarksNotSet": {"type": "boolean"},
    "PrinterMarksDetected": {"type": "boolean"},
    "Setting_PrinterMarks": {"type": "parameter"},
    "Transparency": {"type": "boolean"},
    "PDFTitleAbsent": {"type": "boolean"},
    "MissingTrimBox": {"type": "boolean"},
    "OutOfPrintArea": {"type": "boolean"},
    "ResTooLowContone": {"type": "limitsLow"},
    "Setting_Font": {"type": "stringParameter"}})";

struct Engine {
    ProblemDescriptionTable descriptions;
    StandardsHandler standards;
    std::unique_ptr<PDFPreflight> engine;

    explicit Engine(const std::string& inContext = "{}")
        : descriptions(enginetest::Record(kRunDescriptions)) {
        const umessage context = enginetest::Record(inContext);
        engine = std::make_unique<PDFPreflight>(&context);
        engine->settings().setTables(&descriptions, &standards);
    }
    PDFPreflight* operator->() { return engine.get(); }
    PDFPreflight& operator*() { return *engine; }
};

inline WTicketT Profile(const std::string& inJson) {
    return WTicketT(std::make_shared<umessage>(enginetest::Record(inJson)));
}

struct Page {
    std::string entries; // of the page dictionary
    std::string content; // of its content stream; none when empty
};

// Pages under one Pages node whose own entries are inPagesEntries.
inline std::string PagesPdf(const std::vector<Page>& inPages,
                            const std::string& inPagesEntries = "") {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (const Page& page : inPages) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        std::string dict = "<< /Type /Page /Parent 2 0 R /Resources << >> " + page.entries;
        if (!page.content.empty())
            dict += " /Contents " + std::to_string(objects.size() + 2) + " 0 R";
        objects.push_back(dict + " >>");
        if (!page.content.empty())
            objects.push_back(testpdf::StreamObject("", page.content));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages.size()) +
                 " " + inPagesEntries + " >>";
    return testpdf::BuildPdf(objects);
}

// n pages of 200 x 100 points, each with a filled square.
inline std::string SimplePdf(int inPages) {
    return PagesPdf(std::vector<Page>(size_t(inPages), Page{"", "0 0 1 rg 10 10 20 20 re f"}),
                    "/MediaBox [0 0 200 100]");
}

} // namespace runtest
