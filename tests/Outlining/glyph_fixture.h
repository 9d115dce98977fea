// Pages with embedded fonts made in the tests, and their text runs walked
// through the glyph check of a font cache.
#pragma once

#include "../Analyse/pdf_file_fixture.h"
#include "../Folmarin/document_fixture.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Common/PdfFontFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace glyphtest {

// The bytes of a file; the test fails when it is missing.
inline std::string ReadFile(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test data " << inPath;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string TestFont(const std::string& inName) {
    return ReadFile(std::string(TS_TEST_DATA_DIR) + "/fonts/" + inName);
}

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// A font descriptor's required entries with the flags and a program entry
// ("/FontFile2 7 0 R"; empty for none).
inline std::string Descriptor(int inFlags, const std::string& inProgram) {
    return "<< /Type /FontDescriptor /FontName /Test /Flags " + std::to_string(inFlags) +
           " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700"
           " /StemV 80 " +
           inProgram + " >>";
}

// Objects: 1 catalog, 2 page tree, 3 the page (resources inResources), 4
// its content, inExtra from 5.
inline std::string PageFile(const std::string& inContent, const std::string& inResources,
                            const std::vector<std::string>& inExtra) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + inResources +
            " >> /Contents 4 0 R >>",
        analysetest::StreamObject("", inContent)};
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    return analysetest::BuildPdf(objects);
}

// An open file.
class Document {
  public:
    explicit Document(const std::string& inFile) {
        InitPdfLibrary();
        doc = doctest::Open(mFolder.Write("glyphs.pdf", inFile));
    }

    // The glyph check's answer for every text-showing command of the page,
    // in order.
    std::vector<bool> CheckRuns(UTSPdfFontCache& ioCache) {
        std::vector<bool> answers;
        LPdfPage* page = doc && doc->GetCatalog() ? doc->GetCatalog()->GetPageAt(0) : nullptr;
        EXPECT_NE(page, nullptr);
        if (page == nullptr)
            return answers;
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(*page, commands);
        FM::GraphicState tracker;
        tracker.PushResources(page->GetResources());
        for (auto it = commands.begin(); it != commands.end(); ++it) {
            const std::string_view op = it.GetOperator();
            if (op == "Tj" || op == "TJ" || op == "'" || op == "\"")
                answers.push_back(ioCache.RenderGlyphOutlines(tracker, it));
            tracker.update(it);
        }
        tracker.PopResources();
        return answers;
    }

    std::shared_ptr<LPdfPDFDoc> doc;

  private:
    doctest::TempFolder mFolder;
};

// The document's font object of the font dictionary inObject.
inline std::shared_ptr<LPdfFont> FontAt(Document& ioDoc, int32_t inObject) {
    if (!ioDoc.doc || ioDoc.doc->GetFontManager() == nullptr)
        return {};
    SPdfObjRef ref;
    ref.mObjNum = inObject;
    ref.mGenNum = 0;
    return ioDoc.doc->GetFontManager()->FetchCreateFont(ref);
}

} // namespace glyphtest
