// Showing the destination editor's pages in its web view. The view runs no
// script and never leaves the page it was given: a clicked web or mail link
// opens in the user's browser (through a replaceable opener), every other
// navigation is refused. The web engine's headers stay in InfoWebView.cpp.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QUrl;
class QWidget;
class TicketModel;
class TSDBReader;

// Shows html in webView (a QWebEngineView; anything else is left alone),
// with the view disabled while the page is set. The first call gives the
// view its restricted page.
void showInfoPage(QWidget* webView, const QString& html);

// What the destination editor shows when a field asks for a page: html
// when it is not empty, else the destination page of the model's current
// destination (the model's check settings, the reader as given); with
// neither the view keeps its page.
void showRequestedPage(QWidget* webView, const QString& html, const TicketModel& model,
                       const std::shared_ptr<TSDBReader>& reader);

// Who opens a clicked link; null restores the system browser.
void setInfoLinkOpener(std::function<void(const QUrl&)> opener);

// The navigation rule of the view's page: a clicked http, https or mailto
// link goes to the opener and is refused; otherwise only the main frame's
// loading of the content set by showInfoPage (a data: or about:blank
// address) is accepted.
bool acceptInfoPageNavigation(const QUrl& url, bool linkClicked, bool mainFrame);
