/*
 * Feeds the commands of a tiling pattern's cell to the dispatch that page content goes through.
 * AnalysePatternCell opens a state scope and calls AnalysePatternContent, which enters the pattern
 * in the form chain, fetches its commands and walks them with the pattern's resources pushed.
 * PatternOf and PatternCommands give the context's pattern objects and command lists, both looked
 * up by the pattern's dictionary.
 */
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
// content began with, popped again also when an error leaves the walk. The
// painting command's current path and text matrices, which the cell's own
// content replaces and its handler reads after registering the colour, are
// put back.
class StPatternCellState {
  public:
    // The state count and the copies are taken before the push. Comparing the counts afterwards
    // shows whether a state was really added.
    StPatternCellState(FM::GraphicState& ioTracker, const tsu::Matrix2D& inMatrix)
        : mTracker(ioTracker), mStates(ioTracker.GetStateCount()), mPath(ioTracker.currentPath),
          mTextMatrix(ioTracker.textMatrix), mTextLineMatrix(ioTracker.textLineMatrix) {
        mTracker.PushPatternState(inMatrix);
        mPushed = mTracker.GetStateCount() > mStates;
    }
    ~StPatternCellState() {
        // Pops only when the scope's own state is on top. At any other depth a pop would remove a
        // state that belongs to someone else; the path and matrices are put back in either case.
        if (mPushed && mTracker.GetStateCount() == mStates + 1)
            mTracker.RestoreState();
        mTracker.currentPath = std::move(mPath);
        mTracker.textMatrix = mTextMatrix;
        mTracker.textLineMatrix = mTextLineMatrix;
    }
    // A copy would restore the tracker a second time.
    StPatternCellState(const StPatternCellState&) = delete;
    StPatternCellState& operator=(const StPatternCellState&) = delete;

  private:
    FM::GraphicState& mTracker;
    size_t mStates;
    LPdfPath mPath;
    tsu::Matrix2D mTextMatrix;
    tsu::Matrix2D mTextLineMatrix;
    bool mPushed = false;
};

} // namespace

std::shared_ptr<FM::PDFCommandStream>
PageAnalysisContext::PatternCommands(const LPdfTilingPattern& inPattern) {
    return CachedCommands(inPattern.GetPatternDict(), [&](FM::PDFCommandStream& outCommands) {
        FM::getCommandStreamFromPDFStream(StPdfElement(inPattern.GetPatternDict()),
                                          inPattern.GetResources(), outCommands);
    });
}

// The entry holds the dictionary so that its address stays a valid key. A pattern that could not
// be made is cached as null and not tried again.
std::shared_ptr<LPdfPattern> PageAnalysisContext::PatternOf(const TPdfElement<LPdfDict>& inDict) {
    const void* key = inDict.get();
    if (key == nullptr)
        return nullptr;
    auto found = mPatterns.find(key);
    if (found != mPatterns.end())
        return found->second.pattern;
    ++mPatternsMade;
    std::shared_ptr<LPdfPattern> pattern = LPdfPattern::NewPattern(StPdfElement(inDict));
    mPatterns.emplace(key, CachedPattern{StPdfElement(inDict), pattern});
    return pattern;
}

void AnalysePatternContent(FM::GraphicState& ioTracker, const std::string& inPath,
                           LPdfTilingPattern& inPattern, PageAnalysisHandlers& ioHandlers) {
    PageAnalysisContext& context = ioHandlers.GetContext();
    // Has to live until the walk below ends, since it keeps the pattern on the chain that nested
    // uses are checked against.
    StPdfFormVisit visit(context.GetFormChain(), inPattern.GetPatternDict());
    if (!visit.Entered()) {
        if (context.NoteSkippedReference())
            TS_LOG_WARN("AnalysePatternContent")
                << (visit.Result() == LPdfFormChain::EEnter::kCycle ? "pattern paints with itself: "
                                                                    : "patterns nested too deep: ")
                << inPath;
        // Set for each skipped pattern, even when no warning is logged.
        ioHandlers.GetStructure().unknownObjects = true;
        return;
    }
    // Shared with other uses of the pattern; held here in case the cache
    // lets it go.
    const std::shared_ptr<FM::PDFCommandStream> commands = context.PatternCommands(inPattern);
    ioTracker.PushResources(inPattern.GetResources());
    WalkContentCommands(ioTracker, inPath, *commands, ioHandlers);
    ioTracker.PopResources();
}

void AnalysePatternCell(FM::GraphicState& ioTracker, const std::string& inPath,
                        LPdfTilingPattern& inPattern, PageAnalysisHandlers& ioHandlers) {
    // Destroyed after the walk returns or throws, which gives the painting command its path and
    // text matrices back.
    StPatternCellState cell(ioTracker, inPattern.GetMatrix());
    AnalysePatternContent(ioTracker, inPath, inPattern, ioHandlers);
}
