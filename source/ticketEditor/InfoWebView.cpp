// The only file of the destination editor that includes the web engine.
#include "ticketEditor/InfoWebView.h"

#include "ticketEditor/InfoPages.h"
#include "ticketHandling/TicketModel.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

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
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

void setInfoLinkOpener(std::function<void(const QUrl&)> opener) {
    linkOpener() = std::move(opener);
}

bool acceptInfoPageNavigation(const QUrl& url, bool linkClicked, bool mainFrame) {
    const QString scheme = url.scheme().toLower();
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
    return mainFrame &&
           (scheme == QLatin1String("data") || url == QUrl(QStringLiteral("about:blank")));
}

void showInfoPage(QWidget* webView, const QString& html) {
    QWebEngineView* view = qobject_cast<QWebEngineView*>(webView);
    if (view == nullptr)
        return;
    if (dynamic_cast<InfoWebPage*>(view->page()) == nullptr) {
        view->setContextMenuPolicy(Qt::NoContextMenu);
        view->setPage(new InfoWebPage(view));
    }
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
    const std::shared_ptr<BDestination> destination = model.currentDestination();
    if (!destination)
        return;
    const ustring page = destinationHtml(*destination, reader, model.localSettingsName());
    showInfoPage(webView, QString::fromUtf8(page.c_str(), int(page.size())));
}
