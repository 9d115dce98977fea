#include "ticketEditor/DocumentForm.h"

#include "main/ui/CustomWidgetLoader.h"
#include "ticketEditor/LookupView.h"

QWidget* loadDocumentForm(bool webView) {
    CustomWidgetLoader loader;
    auto plain = [](QWidget* parent, const QString& name) {
        auto* widget = new QWidget(parent);
        widget->setObjectName(name);
        return widget;
    };
    loader.registry["TSDocumentQt"] = plain;
    if (!webView)
        loader.registry["QWebEngineView"] = plain;
    loader.registry["LookupView"] = [](QWidget* parent, const QString& name) {
        auto* view = new LookupView(parent);
        view->setObjectName(name);
        return static_cast<QWidget*>(view);
    };
    return loadFormResource(loader, "TSDocument.ui");
}
