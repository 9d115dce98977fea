// The inspector view's selection and the preview: a finder's result
// outlined on the page or its page shown, a click into the preview handed to
// the list on show, the focused list finding its rows again once a page has
// rendered, and the positions of records in the structure's lists.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PreviewFinder.h"

#include <QApplication>
#include <QTreeView>

#include <climits>
#include <cmath>
#include <unordered_map>

// ---- free services -----------------------------------------------------------

int structureIndexOfColour(const umessage* structure, const AnalysisColour& colour) {
    return structure ? positionInList(*structure, "colours", colour) : -1;
}

int structureIndexOfColourSpace(const umessage* structure, const AnalysisColourSpace& space) {
    return structure ? positionInList(*structure, "colourspaces", space) : -1;
}

int structureIndexOfFont(const umessage* structure, const AnalysisFont& font) {
    return structure ? positionInList(*structure, "fonts", font) : -1;
}

void coloursInColourSpace(const umessage* structure, int colourSpace, std::set<int>& out) {
    if (!structure)
        return;
    static const ustring kColourSpace("colourspace");
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; i < INT_MAX && structure->get_message_ptr("colours", i, entry); ++i)
        if (entry && wholeNumberOf(*entry, kColourSpace, -1) == colourSpace)
            out.insert(static_cast<int>(i));
}

// ---- finding -------------------------------------------------------------------------------

void PDFInspectorView::applyFindRequest(PreviewFinder& finder) {
    finder.finish();
    if (finder.targetPage() == mCurrentPage)
        mPreview->setSelection(finder.placements());
    else if (finder.targetPage() >= 0 && (finder.targetPage() < mPageCount || mPageCount == 0))
        goToPage(finder.targetPage());
    mPageSet = finder.pages();
}

bool PDFInspectorView::hitsPageItem(const tsu::Point2D& point, const AnalysisPageItem& item) const {
    if (item.empty() || item.page() != mCurrentPage)
        return false;
    uint64_t count = item.placementCount();
    for (uint64_t i = 0; i < count; ++i) {
        tsu::Matrix2D placement;
        if (!item.placement(i, placement))
            continue;
        double determinant = placement.a * placement.d - placement.b * placement.c;
        if (determinant == 0 || !std::isfinite(determinant) || !placement.invert())
            continue;
        tsu::Point2D mapped = placement.transform_point(point);
        if (mapped.x >= 0 && mapped.x <= 1 && mapped.y >= 0 && mapped.y <= 1)
            return true;
    }
    return false;
}

const PDFInspectorView::StructureIndex& PDFInspectorView::structureIndex() const {
    if (!mStructureIndex) {
        mStructureIndex = std::make_unique<StructureIndex>();
        if (mStructure) {
            auto fill = [this](const char* list, std::unordered_map<const umessage*, int>& out) {
                std::shared_ptr<umessage> entry;
                for (uint64_t i = 0; i < INT_MAX && mStructure->get_message_ptr(list, i, entry);
                     ++i)
                    out.emplace(entry.get(), static_cast<int>(i));
            };
            fill("colours", mStructureIndex->colours);
            fill("colourspaces", mStructureIndex->colourSpaces);
            fill("fonts", mStructureIndex->fonts);
        }
    }
    return *mStructureIndex;
}

namespace {
int lookUp(const std::unordered_map<const umessage*, int>& index, const umessage* record) {
    auto found = record ? index.find(record) : index.end();
    return found == index.end() ? -1 : found->second;
}
} // namespace

int PDFInspectorView::colourIndex(const AnalysisColour& colour) const {
    return lookUp(structureIndex().colours, colour.record());
}

int PDFInspectorView::colourSpaceIndex(const AnalysisColourSpace& space) const {
    return lookUp(structureIndex().colourSpaces, space.record());
}

int PDFInspectorView::fontIndex(const AnalysisFont& font) const {
    return lookUp(structureIndex().fonts, font.record());
}

void PDFInspectorView::reselectFocusedList(bool pageChange) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus == overviewTreeView)
        findOverviewSelectionInPreview(pageChange);
    else if (focus && focus == colourTreeView)
        findColourSelectionInPreview(pageChange);
    else if (focus && focus == fontsTreeView)
        findFontSelectionInPreview(pageChange);
    else if (focus && focus == imageTableView)
        showImageDetails(pageChange);
    else if (focus && focus == problemList)
        findSelectedProblem(pageChange);
    else
        findBoxSelectionInPreview();
}

void PDFInspectorView::on_preview_renderingDoneForPage(int page) {
    // A proof asked for before its page failed to draw is never rendered.
    if (mProofWaiting && page == mProofPage && mPreview->state() == APDFPreview::Failed)
        softProofArrived(page, QImage());
    reselectFocusedList(false);
}

void PDFInspectorView::handlePreviewFind(tsu::Point2D point) {
    if (!mAnalysis)
        return;
    if (overviewTreeView->isVisible())
        findOverviewRowAt(point);
    else if (colourTreeView->isVisible())
        findColourRowAt(point);
    else if (fontsTreeView->isVisible())
        findFontRowAt(point);
    else if (imageTableView->isVisible())
        findImageRowAt(point);
}
