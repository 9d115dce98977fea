#include "Analyse/PatternContentWalk.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageAnalysisHandlers.h"
#include "Analyse/PageContentWalk.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Resource/Patterns/LPdfPattern.h"
#include "Resource/XObjects/LPdfFormChain.h"
#include "utils/log/Logger.h"

namespace {

// The pattern cell's state for a scope: pushed over the state the painting
// content began with, popped again also when an error leaves the walk.
class StPatternCellState {
  public:
    StPatternCellState(FM::GraphicState& ioTracker, const tsu::Matrix2D& inMatrix)
        : mTracker(ioTracker), mStates(ioTracker.GetStateCount()) {
        mTracker.PushPatternState(inMatrix);
        mPushed = mTracker.GetStateCount() > mStates;
    }
    ~StPatternCellState() {
        if (mPushed && mTracker.GetStateCount() == mStates + 1)
            mTracker.RestoreState();
    }
    StPatternCellState(const StPatternCellState&) = delete;
    StPatternCellState& operator=(const StPatternCellState&) = delete;

  private:
    FM::GraphicState& mTracker;
    size_t mStates;
    bool mPushed = false;
};

} // namespace

void AnalysePatternContent(FM::GraphicState& ioTracker, const std::string& inPath,
                           LPdfTilingPattern& inPattern, PageAnalysisHandlers& ioHandlers) {
    PageAnalysisContext& context = ioHandlers.GetContext();
    StPdfFormVisit visit(context.GetFormChain(), inPattern.GetPatternDict());
    if (!visit.Entered()) {
        TS_LOG_WARN("AnalysePatternContent")
            << (visit.Result() == LPdfFormChain::EEnter::kCycle ? "pattern paints with itself: "
                                                                : "patterns nested too deep: ")
            << inPath;
        context.NoteSkippedReference();
        ioHandlers.GetStructure().unknownObjects = true;
        return;
    }
    FM::PDFCommandStream commands;
    FM::getCommandStreamFromPDFStream(StPdfElement(inPattern.GetPatternDict()),
                                      inPattern.GetResources(), commands);
    ioTracker.PushResources(inPattern.GetResources());
    WalkContentCommands(ioTracker, inPath, commands, ioHandlers);
    ioTracker.PopResources();
}

void AnalysePatternCell(FM::GraphicState& ioTracker, const std::string& inPath,
                        LPdfTilingPattern& inPattern, PageAnalysisHandlers& ioHandlers) {
    StPatternCellState cell(ioTracker, inPattern.GetMatrix());
    AnalysePatternContent(ioTracker, inPath, inPattern, ioHandlers);
}
