// PageAnalysisHandlers: what the page, form and pattern-cell walks call for
// the things they meet. Each handler set is bound to the run's context, the
// index of the page being walked and the run's document structure.
//
// The item handlers (images, text runs, painted paths) are overridden by the
// analysis that makes page items; here they do nothing. The others set the
// structure's flags: XObjects (forms are walked, transparency groups and OPI
// versions noted), ExtGState dictionaries, the printer-marks tag and
// commands the graphics-state tracker could not apply.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/FMPDFCommandStream.h"

#include <cstdint>
#include <memory>
#include <string>

class BDocumentStructure;
class LPdfDict;
class LPdfImage;
class LPdfXObject;
class PageAnalysisContext;
namespace FM {
class GraphicState;
}

class PageAnalysisHandlers {
  public:
    PageAnalysisHandlers(PageAnalysisContext& ioContext, int32_t inPageIndex,
                         BDocumentStructure& ioStructure)
        : mContext(ioContext), mPageIndex(inPageIndex), mStructure(ioStructure) {}
    virtual ~PageAnalysisHandlers() = default;
    PageAnalysisHandlers(const PageAnalysisHandlers&) = delete;
    PageAnalysisHandlers& operator=(const PageAnalysisHandlers&) = delete;

    // ---- items: each call is one numbered item ------------------------------
    virtual void AnalyseImageItem(const std::string& inPath,
                                  const std::shared_ptr<LPdfImage>& inImage,
                                  FM::GraphicState& ioTracker);
    virtual void AnalyseTextItem(const std::string& inPath,
                                 FM::PDFCommandStream::iterator& ioCommand,
                                 FM::GraphicState& ioTracker);
    virtual void AnalyseVectorItem(const std::string& inPath,
                                   FM::PDFCommandStream::iterator& ioCommand,
                                   FM::GraphicState& ioTracker);
    // An XObject invoked by Do (empty when the name was not found); also a
    // numbered item. Images go to AnalyseImageItem, forms are walked.
    virtual void AnalyseXObject(const std::string& inPath,
                                const std::shared_ptr<LPdfXObject>& inXObject,
                                FM::GraphicState& ioTracker);

    // ---- unnumbered ----------------------------------------------------------
    virtual void AnalyseExtGState(const TPdfElement<LPdfDict>& inExtGState);
    virtual void AnalyseOtherCommand(FM::PDFCommandStream::iterator& ioCommand);
    virtual void NoteUnhandledCommand();

    PageAnalysisContext& GetContext() const { return mContext; }
    int32_t GetPageIndex() const { return mPageIndex; }
    BDocumentStructure& GetStructure() const { return mStructure; }

  private:
    PageAnalysisContext& mContext;
    int32_t mPageIndex;
    BDocumentStructure& mStructure;
};
