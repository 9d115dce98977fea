// Empty tab members: each tab's own file replaces its group here.
#include "pdfInspector/PDFInspectorView.h"

// ---- problem list ----
void PDFInspectorView::setupProblems() {}
// setAnalysis calls the clear functions before it tests the record, so they run for a null record
// too.
void PDFInspectorView::clearProblems() {}
void PDFInspectorView::showProblems() {}
void PDFInspectorView::showDamaged(const QString&) {}
void PDFInspectorView::showPasswordProtected() {}
void PDFInspectorView::findSelectedProblem(bool) {}
void PDFInspectorView::on_problemList_selectionChanged() {}
void PDFInspectorView::on_problemList_itemClicked(QModelIndex) {}
void PDFInspectorView::on_contextMenuOnItemView(QPoint) {}

// ---- boxes ----
void PDFInspectorView::setupBoxes() {}
void PDFInspectorView::clearBoxes() {}
void PDFInspectorView::loadBoundsChoice() {}
void PDFInspectorView::findBoxSelectionInPreview() {}
// setDocument calls this once it has set the current page to 0.
void PDFInspectorView::setBoxesForPage() {}
void PDFInspectorView::on_boxTableView_selectionChanged() {}

// ---- details ----
void PDFInspectorView::setupDetails() {}
// The pointer is null when the record has no "details" message; setAnalysis passes it on without a
// check.
void PDFInspectorView::loadDetails(const umessage*) {}
