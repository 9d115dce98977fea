// Empty tab members: each tab's own file replaces its group here.
#include "pdfInspector/PDFInspectorView.h"

// ---- overview ----
void PDFInspectorView::setupOverview() {}
void PDFInspectorView::clearOverview() {}
void PDFInspectorView::loadOverview() {}
void PDFInspectorView::findOverviewSelectionInPreview(bool) {}
void PDFInspectorView::findOverviewRowAt(const tsu::Point2D&) {}
void PDFInspectorView::on_overviewTreeView_selectionChanged() {}

// ---- colours ----
void PDFInspectorView::setupColours() {}
void PDFInspectorView::clearColours() {}
void PDFInspectorView::loadColours() {}
void PDFInspectorView::findColourSelectionInPreview(bool) {}
void PDFInspectorView::findColourRowAt(const tsu::Point2D&) {}
void PDFInspectorView::on_colourTreeView_selectionChanged() {}

// ---- fonts ----
void PDFInspectorView::setupFonts() {}
void PDFInspectorView::clearFonts() {}
void PDFInspectorView::loadFonts() {}
void PDFInspectorView::findFontSelectionInPreview(bool) {}
void PDFInspectorView::findFontRowAt(const tsu::Point2D&) {}
void PDFInspectorView::on_fontsTreeView_selectionChanged() {}

// ---- images ----
void PDFInspectorView::setupImages() {}
void PDFInspectorView::clearImages() {}
void PDFInspectorView::loadImages() {}
void PDFInspectorView::clearImageDetails() {}
void PDFInspectorView::showImageDetails(bool) {}
void PDFInspectorView::findImageRowAt(const tsu::Point2D&) {}
void PDFInspectorView::on_imageTableView_selectionChanged() {}

// ---- preview finder (finds nothing) ----
#include "pdfInspector/PreviewFinder.h"

PreviewFinder::PreviewFinder(AnalysisRecord root, int targetPage, bool jump)
    : mRoot(std::move(root)), mTargetPage(targetPage), mJump(jump) {}
void PreviewFinder::addItem(const AnalysisPageItem&) {}
void PreviewFinder::addItemAt(uint64_t) {}
void PreviewFinder::addColourSpaceItems(const AnalysisColourSpace&) {}
void PreviewFinder::addColourItems(const AnalysisColour&) {}
void PreviewFinder::addPatternItems() {}
void PreviewFinder::addShadingItems(const AnalysisShading&) {}
void PreviewFinder::addFontItems(const AnalysisFont&) {}
void PreviewFinder::addTextItems(const AnalysisFont&, double, int, const AnalysisColour&) {}
void PreviewFinder::finish() { mFinished = true; }
