// The only file of the destination editor that includes the web engine.
#include "ticketEditor/InfoWebView.h"

#include "ticketEditor/InfoPages.h"
#include "ticketHandling/TicketModel.h"
#include "widgets/WebView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The static is made at the first call, so it exists whichever function needs it first. Returning
// a reference lets setInfoLinkOpener replace the stored function.
std::function<void(const QUrl&)>& linkOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// A page without script, plug-ins, windows of its own or navigation.
class InfoWebPage : public QWebEnginePage {
  public:
    explicit InfoWebPage(QObject* parent) : QWebEnginePage(parent) {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return acceptInfoPageNavigation(url, type == NavigationTypeLinkClicked, isMainFrame);
    }
    // No page is supplied for a request to open a new window, so the request comes to nothing.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Gives view the restricted page.
InfoWebPage* installInfoPage(QWebEngineView* view) {
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // The view is the page's parent and deletes it, so callers have nothing to free.
    auto* page = new InfoWebPage(view);
    view->setPage(page);
    return page;
}

// State of the one spare view. making is true from the scheduling until the timer runs, which
// keeps a second timer from starting. The QPointer turns null by itself if the view is destroyed
// elsewhere.
struct WaitingView {
    bool keep = false;
    bool making = false;
    int refillDelay = 1000; // ms; negative: no refill
    QPointer<QWebEngineView> view;
};

WaitingView& waiting() {
    static WaitingView state;
    return state;
}

// Makes the waiting view, its page started by an empty page of its own.
void makeWaitingView() {
    WaitingView& state = waiting();
    // Cleared before the tests, so that an early return doesn't block later scheduling. The tests
    // repeat because, during the delay, keep may have been switched off or a view may have been
    // returned.
    state.making = false;
    if (!state.keep || state.view || QCoreApplication::closingDown())
        return;
    auto* view = qobject_cast<QWebEngineView*>(createWebView(nullptr, QString()));
    if (view == nullptr)
        return;
    installInfoPage(view)->setHtml(QString(), QUrl());
    state.view = view;
}

// Makes the waiting view in a turn of its own after delay ms, unless one
// waits or is on its way.
void scheduleWaitingView(int delay) {
    WaitingView& state = waiting();
    QCoreApplication* app = QCoreApplication::instance();
    if (!state.keep || state.view || state.making || app == nullptr)
        return;
    state.making = true;
    QTimer::singleShot(delay, app, makeWaitingView);
}

} // namespace

void setInfoWebViewRefillDelay(int milliseconds) {
    waiting().refillDelay = milliseconds;
}

void keepInfoWebViewReady(bool keep) {
    WaitingView& state = waiting();
    state.keep = keep;
    if (!keep) {
        // The QPointer becomes null with the deletion. A timer still pending does no harm:
        // makeWaitingView finds keep false and returns.
        delete state.view.data();
        return;
    }
    scheduleWaitingView(0);
}

QWidget* takeInfoWebView(QWidget* parent, const QString& name) {
    WaitingView& state = waiting();
    if (QWebEngineView* view = state.view.data()) {
        // Must come before the scheduling below, which does nothing while a view is waiting. From
        // here on the parent owns the view.
        state.view.clear();
        view->setParent(parent);
        view->setObjectName(name);
        // The next window's view, made once this window's opening is over.
        if (state.refillDelay >= 0)
            scheduleWaitingView(state.refillDelay);
        return view;
    }
    auto* view = qobject_cast<QWebEngineView*>(createWebView(parent, name));
    if (view != nullptr)
        installInfoPage(view);
    return view;
}

// On true the view has lost its parent and waits here for the next takeInfoWebView. On false it is
// unchanged and stays with the caller, for example when another view already waits or its page
// isn't an InfoWebPage.
bool returnInfoWebView(QWidget* webView) {
    WaitingView& state = waiting();
    auto* view = qobject_cast<QWebEngineView*>(webView);
    if (!state.keep || state.view || view == nullptr ||
        dynamic_cast<InfoWebPage*>(view->page()) == nullptr || QCoreApplication::closingDown())
        return false;
    view->setParent(nullptr);
    view->setEnabled(true);
    // Replaces the old content, so the next window doesn't start with the previous page.
    view->setHtml(QString(), QUrl());
    state.view = view;
    return true;
}

QWidget* waitingInfoWebView() {
    return waiting().view.data();
}

void setInfoLinkOpener(std::function<void(const QUrl&)> opener) {
    linkOpener() = std::move(opener);
}

bool acceptInfoPageNavigation(const QUrl& url, bool linkClicked, bool mainFrame) {
    const QString scheme = url.scheme().toLower();
    // A clicked link is refused inside the view in every case. An http, https or mailto address
    // goes to the opener, or to the desktop if none is set; a clicked "file:" link does nothing.
    if (linkClicked) {
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("mailto")) {
            if (linkOpener())
                linkOpener()(url);
            else
                QDesktopServices::openUrl(url);
        }
        return false;
    }
    // setHtml itself loads its text as a data URL, so refusing that scheme would leave the view
    // blank. Frames inside a page are refused.
    return mainFrame &&
           (scheme == QLatin1String("data") || url == QUrl(QStringLiteral("about:blank")));
}

void showInfoPage(QWidget* webView, const QString& html) {
    QWebEngineView* view = qobject_cast<QWebEngineView*>(webView);
    if (view == nullptr)
        return;
    // A view that came without the restricted page gets it here, before any content is loaded.
    if (dynamic_cast<InfoWebPage*>(view->page()) == nullptr)
        installInfoPage(view);
    view->setEnabled(false);
    view->setHtml(html, QUrl());
    view->setEnabled(true);
}

void showRequestedPage(QWidget* webView, const QString& html, const TicketModel& model,
                       const std::shared_ptr<TSDBReader>& reader) {
    if (!html.isEmpty()) {
        showInfoPage(webView, html);
        return;
    }
    // An empty html asks for the destination page. The shared pointer holds the destination while
    // the page is built; without a current destination the view keeps what it shows.
    const std::shared_ptr<BDestination> destination = model.currentDestination();
    if (!destination)
        return;
    const ustring page = destinationHtml(*destination, reader, model.localSettingsName());
    showInfoPage(webView, QString::fromUtf8(page.c_str(), int(page.size())));
}
