// The inspector's details tab: document information, output intents and the
// history of earlier checks, drawn by PDFDetailsDelegate.
#include "pdfInspector/DetailsTree.h"
#include "pdfInspector/PDFInspectorView.h"

#include <QTreeWidget>

void PDFInspectorView::setupDetails() {
    pdfDetailsTreeWidget->setItemDelegate(new PDFDetailsDelegate(pdfDetailsTreeWidget));
}

void PDFInspectorView::loadDetails(const umessage* details) {
    fillDetailsTree(pdfDetailsTreeWidget, details);
}
