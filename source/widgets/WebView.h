#pragma once

#include <QString>

class QWidget;

// A web view (QWebEngineView) with that parent and object name. The web
// engine's headers stay in WebView.cpp; other code sees a QWidget.
QWidget* createWebView(QWidget* parent, const QString& name);

// Sets the web view's zoom to the screen scale of the widget; nothing when
// webView is not a web view.
void scaleWebView(QWidget* webView, const QWidget* widget);
