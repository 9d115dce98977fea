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

// The document window's web view made ahead. Starting a view's page (its
// web contents, its renderer and its drawing surface) costs the GUI thread
// 20 to 100 ms in one turn of the event loop, the turn the view is first
// shown; a window that opens with a started view shows it at once. While
// keeping is on, one view with its page started waits out of sight: made
// in a turn of its own after keeping is turned on, and, after a window took
// it, another is made ahead once the refill delay has passed (the taking
// window's opening over by then), or the view of a window that closes
// first goes back to waiting, its page emptied. Turning keeping off deletes
// the waiting view (the desktop program does so before its web engine
// stops).
void keepInfoWebViewReady(bool keep);

// How long after a window took the waiting view the next one is made
// (1 s); a negative delay makes none (tests).
void setInfoWebViewRefillDelay(int milliseconds);

// The waiting view, put into parent with that name, or else a new web view
// with the restricted page, to be started when it is first shown.
QWidget* takeInfoWebView(QWidget* parent, const QString& name);

// Takes a window's web view back before its window goes: it waits for the
// next window (out of its window, its page emptied) when keeping is on, no
// view waits and it has the restricted page; false leaves it to its window.
bool returnInfoWebView(QWidget* webView);

// The view that waits, null when none does.
QWidget* waitingInfoWebView();

// Who opens a clicked link; null restores the system browser.
void setInfoLinkOpener(std::function<void(const QUrl&)> opener);

// The navigation rule of the view's page: a clicked http, https or mailto
// link goes to the opener and is refused; otherwise only the main frame's
// loading of the content set by showInfoPage (a data: or about:blank
// address) is accepted.
bool acceptInfoPageNavigation(const QUrl& url, bool linkClicked, bool mainFrame);
