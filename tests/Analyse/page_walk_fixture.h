// Pages made in the test and walked with a handler set that records what it
// is handed: the kind of call and the path, and for painted paths the state
// the handler saw.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageAnalysisHandlers.h"
#include "Analyse/PageContentWalk.h"
#include "Analyse/PageItemFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "pdf_file_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace walktest {

class Recorder : public PageAnalysisHandlers {
  public:
    using PageAnalysisHandlers::PageAnalysisHandlers;

    struct Painted {
        std::string path;
        tsu::Matrix2D ctm;
        Rect2D clip;
        double lineWidth = 0;
    };

    void AnalyseImageItem(const std::string& inPath, const std::shared_ptr<LPdfImage>& inImage,
                          FM::GraphicState&) override {
        calls.push_back("image " + inPath + (inImage ? "" : " (none)"));
    }
    void AnalyseTextItem(const std::string& inPath, FM::PDFCommandStream::iterator&,
                         FM::GraphicState& ioTracker) override {
        calls.push_back("text " + inPath);
        textMatrices.push_back(ioTracker.textMatrix);
        spacings.push_back({ioTracker.topState().wordSpacing, ioTracker.topState().charSpacing});
    }
    void AnalyseVectorItem(const std::string& inPath, FM::PDFCommandStream::iterator&,
                           FM::GraphicState& ioTracker) override {
        calls.push_back("vector " + inPath);
        const FM::GraphicState::State& state = ioTracker.topState();
        painted.push_back({inPath, state.ctm, ioTracker.GetClipBox(), state.lineWidth});
        if (probePattern) {
            // A tiling pattern's cell begins from the state the content
            // using it began with.
            ioTracker.PushPatternState(tsu::Matrix2D(1, 0, 0, 1, 0, 0));
            patternCtm.push_back(ioTracker.topState().ctm);
            ioTracker.RestoreState();
        }
    }
    void AnalyseXObject(const std::string& inPath, const std::shared_ptr<LPdfXObject>& inXObject,
                        FM::GraphicState& ioTracker) override {
        calls.push_back("xobject " + inPath + (inXObject ? "" : " (none)"));
        PageAnalysisHandlers::AnalyseXObject(inPath, inXObject, ioTracker);
    }

    std::vector<std::string> calls;
    std::vector<Painted> painted;
    // The text matrix and the word and character spacing each run is
    // measured with.
    std::vector<tsu::Matrix2D> textMatrices;
    std::vector<std::pair<double, double>> spacings;
    bool probePattern = false;
    std::vector<tsu::Matrix2D> patternCtm;
};

// Objects: 1 catalog, 2 page tree, 3 the content every page shows, inExtra
// from 4, then the pages, each with inResources.
inline std::string PagesFile(const std::string& inContent, const std::string& inResources,
                             const std::vector<std::string>& inExtra, int inPages = 1) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        analysetest::StreamObject("", inContent)};
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    std::string kids;
    for (int i = 0; i < inPages; ++i) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " +
                          inResources + " >> /Contents 3 0 R >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>";
    return analysetest::BuildPdf(objects);
}

// One run over the pages of a file: a context, a structure, a recorder per
// page (the last one kept).
class Run {
  public:
    explicit Run(const std::string& inFile) {
        InitPdfLibrary();
        doc = doctest::Open(mFolder.Write("walk.pdf", inFile));
    }

    // Walks page inIndex; false when the file or page is missing.
    bool Walk(int32_t inIndex, bool inProbePattern = false) {
        recorder = std::make_unique<Recorder>(context, inIndex, structure);
        recorder->probePattern = inProbePattern;
        return WalkWith(inIndex, *recorder);
    }
    // Walks page inIndex with the item handlers that make text and vector
    // items.
    bool WalkFacts(int32_t inIndex) {
        facts = std::make_unique<ItemFactsHandlers>(context, inIndex, structure);
        return WalkWith(inIndex, *facts);
    }
    bool WalkWith(int32_t inIndex, PageAnalysisHandlers& ioHandlers) {
        if (!doc || doc->GetCatalog() == nullptr)
            return false;
        LPdfPage* page = doc->GetCatalog()->GetPageAt(inIndex);
        if (page == nullptr)
            return false;
        context.SetPageBoxes(Rect2D(0, 0, 200, 200), Rect2D(-9, -9, 218, 218));
        FM::GraphicState tracker;
        AnalysePageContent(tracker, PageItemPath(inIndex), *page, ioHandlers);
        statesLeft = tracker.GetStateCount();
        return true;
    }

    std::shared_ptr<LPdfPDFDoc> doc;
    PageAnalysisContext context;
    BDocumentStructure structure;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<ItemFactsHandlers> facts;
    size_t statesLeft = 0;

  private:
    doctest::TempFolder mFolder;
};

} // namespace walktest
