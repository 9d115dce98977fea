// The software-updates window (form "SoftwareUpdates.ui"): the running and
// the latest version, the release date, the pages about the new version in
// a web view and the download button. One window at a time; it deletes
// itself when closed and keeps its own copy of the reply's table.
//
// Only secure addresses are opened, in the web view or by the desktop:
// https, or plain http to this machine's loopback address.
#pragma once

#include "updater/SoftwareUpdateLookup.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QComboBox;
class QLabel;

class SoftwareUpdatesWindow : public QWidget {
    Q_OBJECT

  public:
    explicit SoftwareUpdatesWindow(QWidget* parent = nullptr);
    ~SoftwareUpdatesWindow() override;

    // Creates the window when none is open, fills it, shows and raises it;
    // null when the form cannot be loaded (logged).
    static SoftwareUpdatesWindow* showResult(const UpdateResult& result);
    // The open window, or null.
    static SoftwareUpdatesWindow* current();
    // The text a version key is shown as ("5.7.0r770"); empty for no key.
    static QString versionText(const ustring& key);
    // Whether a page or download address may be opened.
    static bool isSecureAddress(const QUrl& url);

    void fillFromReply(const UpdateResult& result);

    // What the web view was last given: a page's address, or the HTML of
    // a message (the other one empty).
    const QUrl& shownPage() const { return mShownPage; }
    const QString& shownMessage() const { return mShownMessage; }

  public slots:
    void closeWindow();
    void on_downloadPushButton_clicked(bool checked = false);
    void on_infoRadioButton_clicked(bool checked = false);
    void on_newRadioButton_clicked(bool checked = false);
    void on_fixedRadioButton_clicked(bool checked = false);
    void on_frequencyComboBox_currentIndexChanged(int index);

  private:
    bool setup();
    ustring tableValue(const char* key) const;
    void showPage(const ustring& address);
    void showMessage(const QString& html);

    QLabel* mLatestVersion = nullptr;
    QLabel* mAvailability = nullptr;
    QLabel* mCurrentlyRunning = nullptr;
    QAbstractButton* mDownload = nullptr;
    QAbstractButton* mInfo = nullptr;
    QAbstractButton* mNew = nullptr;
    QAbstractButton* mFixed = nullptr;
    QWidget* mWebView = nullptr;
    QComboBox* mFrequency = nullptr;
    std::map<ustring, ustring> mTable;
    QUrl mShownPage;
    QString mShownMessage;
};

// Opens an address with the desktop's handler for it (QDesktopServices by
// default); answers the previous opener. Tests put their own in.
using UpdateUrlOpener = std::function<bool(const QUrl& url)>;
UpdateUrlOpener setUpdateUrlOpener(UpdateUrlOpener opener);
