// The document window's form (TSDocument.ui) with its destination editor,
// the LookupView named "jobInfo", for the tools and tests that show the
// editor without a document: the document widget is a plain widget, and so
// is the web view unless webView is true (a real one needs the web engine
// and a display).
#pragma once

#include <memory>

class QWidget;
class DestinationGroupingEngine;

// The form's top widget (owned by the caller); null when the form does not
// load.
QWidget* loadDocumentForm(bool webView);

// Groups destinations by their "style", in the order the styles first
// appear: the stand-in for the check engine's grouping where there is none.
std::unique_ptr<DestinationGroupingEngine> makeStyleGrouping();
