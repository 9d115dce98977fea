/*
 * Shows the outcome of an update lookup in a single reusable window. showResult finds or builds
 * the window, setup binds the form's widgets, and fillFromReply copies the reply's table and picks
 * one of three displays: an error, a page about a newer version, or an up-to-date message. The
 * buttons later read their addresses from that copied table, so it must be filled before they are
 * used. Addresses from the table pass isSecureAddress before they are loaded or handed to the
 * desktop.
 */
#include "preferences/SoftwareUpdatesWindow.h"

#include "updater/UpdateReply.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/net/ServiceTrust.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "utils/time/UDateTime.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/WebView.h"
#include "widgets/WindowState.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The QPointer turns null by itself when the widget is destroyed, so a window that deleted itself
// on closing is never returned as a dangling pointer.
QPointer<SoftwareUpdatesWindow>& openWindow() {
    static QPointer<SoftwareUpdatesWindow> window;
    return window;
}

// Empty until setUpdateUrlOpener puts something in; an empty opener means the desktop's handler is
// used.
UpdateUrlOpener& urlOpener() {
    static UpdateUrlOpener opener;
    return opener;
}

QString updatesText(const ustring& key) {
    return localised_qstring(key, "SoftwareUpdates");
}

// The pages of the update service: whatever they link to, the view only
// goes to secure addresses and opens no windows of its own.
class UpdatesPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    // QWebEnginePage::setHtml delivers its content as a "data" address, so that scheme has to pass
    // or the window's own messages would be refused. Everything else is held to the same rule as
    // the addresses in the reply.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank"))
            return true;
        return SoftwareUpdatesWindow::isSecureAddress(url);
    }
};

} // namespace

// The previous opener is handed back so that a caller can restore it; passing an empty one brings
// back the desktop's handler.
UpdateUrlOpener setUpdateUrlOpener(UpdateUrlOpener opener) {
    return std::exchange(urlOpener(), std::move(opener));
}

SoftwareUpdatesWindow::SoftwareUpdatesWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
}

SoftwareUpdatesWindow::~SoftwareUpdatesWindow() {
    // The state is saved in this destructor's body because the child widgets are still alive here;
    // QWidget's destructor deletes them afterwards.
    saveWindowState(this);
    // A window whose setup failed was never registered, so the pointer is cleared only when it
    // refers to this very object.
    if (openWindow() == this)
        openWindow() = nullptr;
}

SoftwareUpdatesWindow* SoftwareUpdatesWindow::current() {
    return openWindow();
}

QString SoftwareUpdatesWindow::versionText(const ustring& key) {
    return toQString(update::versionText(key));
}

bool SoftwareUpdatesWindow::isSecureAddress(const QUrl& url) {
    // Plain http only to this machine (the tests' update service); the
    // address as it would be asked for is judged by the program's one rule.
    return url.isValid() &&
           urlTrust(url.toEncoded(QUrl::FullyEncoded).toStdString()) != UrlTrust::refused;
}

SoftwareUpdatesWindow* SoftwareUpdatesWindow::showResult(const UpdateResult& result) {
    SoftwareUpdatesWindow* window = openWindow();
    if (window == nullptr) {
        CustomWidgetLoader loader;
        // The form names this class as its top widget; the registry entry lets the loader create
        // it, and the cast below relies on that.
        loader.registry["SoftwareUpdatesWindow"] = [](QWidget* parent, const QString& name) {
            auto* widget = new SoftwareUpdatesWindow(parent);
            widget->setObjectName(name);
            return widget;
        };
        QWidget* form = loadFormResource(loader, "SoftwareUpdates.ui");
        window = qobject_cast<SoftwareUpdatesWindow*>(form);
        // The form is deleted through its own pointer because the cast gives null when the top
        // widget is of another class. Deleting a null form does nothing.
        if (window == nullptr || !window->setup()) {
            delete form;
            TS_LOG_ERROR("SoftwareUpdatesWindow") << "SoftwareUpdates.ui is missing or damaged";
            return nullptr;
        }
        // Registered only after setup has succeeded, so current() never returns a window with
        // unbound widgets.
        openWindow() = window;
    }
    window->fillFromReply(result);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool SoftwareUpdatesWindow::setup() {
    mLatestVersion = findChild<QLabel*>("latestVersion");
    mAvailability = findChild<QLabel*>("availability");
    mCurrentlyRunning = findChild<QLabel*>("currentlyRunning");
    mDownload = findChild<QAbstractButton*>("downloadPushButton");
    mInfo = findChild<QAbstractButton*>("infoRadioButton");
    mNew = findChild<QAbstractButton*>("newRadioButton");
    mFixed = findChild<QAbstractButton*>("fixedRadioButton");
    mWebView = findChild<QWidget*>("webView");
    mFrequency = findChild<QComboBox*>("frequencyComboBox");
    auto* view = qobject_cast<QWebEngineView*>(mWebView);
    // Every widget is checked here once, so the other methods use the pointers without testing
    // them. The combo box needs at least three entries because fillFromReply selects index 0, 1 or
    // 2.
    if (mLatestVersion == nullptr || mAvailability == nullptr || mCurrentlyRunning == nullptr ||
        mDownload == nullptr || mInfo == nullptr || mNew == nullptr || mFixed == nullptr ||
        view == nullptr || mFrequency == nullptr || mFrequency->count() < 3)
        return false;
    // The view is the page's parent, so the page is freed together with it.
    view->setPage(new UpdatesPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    scaleWebView(mWebView, this);
    connect(mDownload, &QAbstractButton::clicked, this,
            &SoftwareUpdatesWindow::on_downloadPushButton_clicked);
    connect(mInfo, &QAbstractButton::clicked, this,
            &SoftwareUpdatesWindow::on_infoRadioButton_clicked);
    connect(mNew, &QAbstractButton::clicked, this,
            &SoftwareUpdatesWindow::on_newRadioButton_clicked);
    connect(mFixed, &QAbstractButton::clicked, this,
            &SoftwareUpdatesWindow::on_fixedRadioButton_clicked);
    connect(mFrequency, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SoftwareUpdatesWindow::on_frequencyComboBox_currentIndexChanged);
    loadWindowState(this);
    return true;
}

// A missing key and an empty value both come back as empty text, and callers treat the two alike.
ustring SoftwareUpdatesWindow::tableValue(const char* key) const {
    const auto found = mTable.find(ustring(key));
    return found == mTable.end() ? ustring() : found->second;
}

void SoftwareUpdatesWindow::fillFromReply(const UpdateResult& result) {
    // Copied first, because tableValue reads from mTable in everything that follows.
    mTable = result.table;
    mCurrentlyRunning->setText(versionText(result.runningKey));
    {
        // Showing the stored frequency writes nothing.
        const QSignalBlocker quiet(mFrequency);
        mFrequency->setCurrentIndex(
            result.frequency >= 0 && result.frequency <= 2 ? result.frequency : 0);
    }
    const auto disableButtons = [this] {
        for (QAbstractButton* button : {mDownload, mInfo, mNew, mFixed})
            button->setEnabled(false);
    };
    if (!result.error.empty()) {
        mLatestVersion->clear();
        mAvailability->clear();
        disableButtons();
        // The error is a key into the string table; its text is escaped because it is placed
        // inside HTML.
        showMessage(QStringLiteral("<h3><center><font color='#CC0000'>") +
                    updatesText(result.error).toHtmlEscaped() +
                    QStringLiteral("</font></center></h3>"));
        return;
    }
    const ustring latest = tableValue("latest_version");
    mLatestVersion->setText(versionText(latest));
    const QString released = toQString(tableValue("release_date"));
    // The first eight digits are split four, two and two into year, month and day, and whatever
    // follows them is ignored. Text that does not begin with eight digits leaves the availability
    // label empty.
    const QRegularExpressionMatch date =
        QRegularExpression("^([0-9]{4})([0-9]{2})([0-9]{2})").match(released);
    mAvailability->clear();
    if (date.hasMatch()) {
        UDateTime day;
        day.set_date(date.captured(1).toInt(), date.captured(2).toInt(), date.captured(3).toInt());
        if (!day.is_null())
            mAvailability->setText(toQString(day.relative_day_text(UDateTime::kLongDate)));
    }
    // The keys are compared as text, character by character, so they must be written so that text
    // order is version order: "0509" sorts before "0510". A reply without "latest_version" gives
    // an empty key, which is never greater, and so ends in the up-to-date message.
    if (result.runningKey.str() < latest.str()) {
        const std::string major = tableValue("is_major_upgrade").str();
        // strtol gives 0 for empty or non-numeric text as well as for "0", so only a non-zero
        // number such as "1" selects the major-upgrade page.
        if (std::strtol(major.c_str(), nullptr, 10) == 0) {
            mInfo->hide();
            // setChecked does not emit clicked, so the slot does not run and the page has to be
            // shown explicitly.
            mNew->setChecked(true);
            showPage(tableValue("whats_new_url"));
        } else {
            mInfo->setChecked(true);
            showPage(tableValue("major_upgrade_msg_url"));
        }
        return;
    }
    showMessage(QStringLiteral("<h3><center>") + updatesText("kCurrentlyUptodate").toHtmlEscaped() +
                QStringLiteral("</center></h3>"));
    disableButtons();
}

// An empty address leaves the view as it was. StrictMode makes a malformed address invalid instead
// of repairing it, and isSecureAddress refuses invalid ones.
void SoftwareUpdatesWindow::showPage(const ustring& address) {
    if (address.empty())
        return;
    const QUrl url(toQString(address), QUrl::StrictMode);
    if (!isSecureAddress(url)) {
        TS_LOG_ERROR("SoftwareUpdatesWindow") << "not shown, not a secure address: " << address;
        showMessage(QStringLiteral("<h3><center>") +
                    updatesText("kInsecurePageAddress").toHtmlEscaped() +
                    QStringLiteral("</center></h3>"));
        return;
    }
    // The two shown fields change together, here and in showMessage, so that one of them is always
    // empty.
    mShownPage = url;
    mShownMessage.clear();
    if (auto* view = qobject_cast<QWebEngineView*>(mWebView))
        view->load(url);
}

// The text goes into the view as HTML, so callers escape whatever they insert into it.
void SoftwareUpdatesWindow::showMessage(const QString& html) {
    mShownPage.clear();
    mShownMessage = html;
    if (auto* view = qobject_cast<QWebEngineView*>(mWebView))
        view->setHtml(html);
}

void SoftwareUpdatesWindow::closeWindow() {
    close();
}

// The address comes from the table at the time of the click and is checked before it leaves the
// program. A refusal replaces the page in the view with a message.
void SoftwareUpdatesWindow::on_downloadPushButton_clicked(bool) {
    const ustring address = tableValue("update_url");
    if (address.empty())
        return;
    const QUrl url(toQString(address), QUrl::StrictMode);
    if (!isSecureAddress(url)) {
        TS_LOG_ERROR("SoftwareUpdatesWindow") << "not opened, not a secure address: " << address;
        showMessage(QStringLiteral("<h3><center>") +
                    updatesText("kInsecurePageAddress").toHtmlEscaped() +
                    QStringLiteral("</center></h3>"));
        return;
    }
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

// This and the next two slots differ only in the table key; when the reply lacks that key, the
// page already shown stays.
void SoftwareUpdatesWindow::on_infoRadioButton_clicked(bool) {
    showPage(tableValue("major_upgrade_msg_url"));
}

void SoftwareUpdatesWindow::on_newRadioButton_clicked(bool) {
    showPage(tableValue("whats_new_url"));
}

void SoftwareUpdatesWindow::on_fixedRadioButton_clicked(bool) {
    showPage(tableValue("whats_fixed_url"));
}

void SoftwareUpdatesWindow::on_frequencyComboBox_currentIndexChanged(int index) {
    // Qt reports -1 when the combo box has no selection, which is not a frequency to store.
    if (index < 0)
        return;
    try {
        UserSettings settings;
        // The index itself is stored as decimal text, so choosing the second entry writes "1".
        settings.set_string("FreqUpdate", ustring(std::to_string(index).c_str()));
    } catch (const std::exception& e) {
        TS_LOG_ERROR("SoftwareUpdatesWindow") << "cannot store the frequency: " << e.what();
    }
}
