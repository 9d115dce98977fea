// The only file of the GUI helpers that includes the web engine.
#include "widgets/WebView.h"

#include "widgets/ScreenScale.h"
#include "widgets/WebRendering.h"

#include <QWebEngineView>

QWidget* createWebView(QWidget* parent, const QString& name) {
    // How web views draw is settled before the first one is made.
    webrendering::chooseForDisplay();
    QWebEngineView* view = new QWebEngineView(parent);
    view->setObjectName(name);
    return view;
}

void scaleWebView(QWidget* webView, const QWidget* widget) {
    if (QWebEngineView* view = qobject_cast<QWebEngineView*>(webView))
        view->setZoomFactor(screenScale(widget));
}
