// What the tests of the content fixes share: a one-page document opened with
// its content parsed and a tracker over the page's resources, the fixture
// modules of tests/data/fixing run into a folder, and the oracles run on the
// files written (qpdf --check, Ghostscript renders and plates, mutool trace).
#pragma once

#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "APDFLAPI/RasterReader.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace contentfix {

// A 200 x 100 page with the resources (text of a dictionary) and the
// content; the extra objects are numbered from 5.
inline std::string PagePdf(const std::string& inResources, const std::string& inContent,
                           const std::vector<std::string>& inExtra = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources " + inResources +
            " /Contents 4 0 R >>",
        testpdf::StreamObject("", inContent),
    };
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    return testpdf::BuildPdf(objects);
}

// The commands as text, one per line.
inline std::string Text(FM::PDFCommandStream& inCommands) {
    std::ostringstream text;
    FM::writeCommandStream(text, inCommands);
    return text.str();
}

// The first page of a document, its content parsed and a tracker with the
// page's resources pushed, as the fix driver hands them to a content fix.
class OpenPage {
  public:
    explicit OpenPage(const std::string& inPath) : doc(doctest::Open(inPath)) {
        if (!doc || doc->GetCatalog() == nullptr || doc->GetCatalog()->GetPageCount() < 1)
            return;
        page = doc->GetCatalog()->GetPageAt(0);
        FM::GetPageCommandStream(*page, commands);
        tracker.PushResources(page->GetResources());
    }
    // Writes the commands back as the page's content and saves the
    // document as inPath; false when the save failed.
    bool Save(const std::string& inPath) {
        FM::SetPageCommandStream(*page, commands);
        return doc->SavePDFDocAs(UFileSpecCore(inPath.c_str()));
    }

    std::shared_ptr<LPdfPDFDoc> doc;
    LPdfPage* page = nullptr;
    FM::PDFCommandStream commands;
    FM::GraphicState tracker;
};

// Runs a program that must be installed and succeed; its output.
inline std::string Run(const std::vector<std::string>& inArgv) {
    pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram(inArgv);
    EXPECT_TRUE(r.started) << inArgv[0] << " is not installed (scripts/setup installs it)";
    EXPECT_EQ(r.exitCode, 0) << inArgv[0] << " failed: " << r.output;
    return r.output;
}

// Writes the fixtures of tests/data/fixing/<inModule>.py into inFolder
// (its write(outdir)); the names it answered, or none after a failure
// reported to the test.
inline std::vector<std::string> WriteFixtures(const std::string& inModule,
                                              const std::string& inFolder) {
    const std::string script = "import sys; sys.path.insert(0, sys.argv[1]); import " + inModule +
                               " as m; print('\\n'.join(m.write(sys.argv[2])))";
    pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, "-c", script, std::string(TS_SOURCE_DIR) + "/tests/data/fixing", inFolder});
    EXPECT_TRUE(r.started) << "python3 is not installed";
    EXPECT_EQ(r.exitCode, 0) << inModule << ": " << r.output;
    std::vector<std::string> names;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

// qpdf --check passes on the file.
inline void ExpectQpdfCheckPasses(const std::string& inPath) {
    pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram({"qpdf", "--check", inPath});
    EXPECT_TRUE(r.started) << "qpdf is not installed (scripts/setup installs it)";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("No syntax or stream encoding errors"), std::string::npos) << r.output;
}

inline APDFLAPI::ImagePtr ReadImage(const std::string& inPath) {
    std::string error;
    APDFLAPI::ImagePtr image = APDFLAPI::ReadTIFF(doctest::ReadFile(inPath), &error);
    EXPECT_TRUE(image) << inPath << ": " << error;
    return image;
}

// Ghostscript's separations of page 1 at 72 dpi (tiffsep simulates
// overprint on its plates): colorant name -> 8-bit plate, 255 for no ink.
inline std::map<std::string, APDFLAPI::ImagePtr> Plates(const std::string& inPdf,
                                                        const std::string& inFolder) {
    std::filesystem::create_directories(inFolder);
    Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-sDEVICE=tiffsep",
         "-sCompression=none", "-o", inFolder + "/p.tif", inPdf});
    std::map<std::string, APDFLAPI::ImagePtr> plates;
    for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
        plates[ink] = ReadImage(inFolder + "/p(" + std::string(ink) + ").tif");
    return plates;
}

// Ghostscript's RGB render of page 1 at 72 dpi.
inline APDFLAPI::ImagePtr Render(const std::string& inPdf, const std::string& inTiff) {
    Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-sDEVICE=tiff24nc", "-o", inTiff,
         inPdf});
    return ReadImage(inTiff);
}

// The ink of a plate at a point of the page (x right, y up, in points at
// 72 dpi): 0 none, 255 full.
inline int Ink(const APDFLAPI::ImagePtr& inPlate, int inX, int inY) {
    if (!inPlate || inX < 0 || inY < 0 || inX >= inPlate->width || inY >= inPlate->height)
        return -1;
    return 255 - inPlate->row(inPlate->height - 1 - inY)[inX * inPlate->channels];
}

} // namespace contentfix
