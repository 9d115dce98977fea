// The setup wizard's last pages: what the database holds (countries and
// publications), its synchronisation from the server, and the plug-ins of
// the layout applications.
#pragma once

#include "plugins/InstallPlugins.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/TSDatabaseContentWindow.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost {
class thread;
}

class QCheckBox;
class QElideLabel;
class QLabel;
class QProgressBar;
class QPushButton;

// The country choices: the content window over the wizard's database. Next
// waits for the country list; it is accepted when a country holds all its
// publications or a selected one, and the choices are then stored.
class SelectPublisherWizardPage : public TSWizardPage, public DatabaseContentPage {
    Q_OBJECT
  public:
    explicit SelectPublisherWizardPage(SetupWizard* wizard);
    ~SelectPublisherWizardPage() override;
    ustring title() const override;
    // False without a database (the reason was shown).
    bool enterPage() override;
    void cancelPage() override;
    bool validatePage() override;

    TSDatabaseContentWindow* contentWindow() const { return mWindow; }

    // DatabaseContentPage
    WizardDatabase* databaseUpdater() override;
    void enableNextButton(bool enable) override;
    void on_show_exception(const QString& text, const QString& detail) override;

  private:
    TSDatabaseContentWindow* mWindow = nullptr;
};

// The synchronisation on a thread of its own, with progress and commentary.
// A run that failed (reported by the updater or not) is shown; the button
// then reads "Retry" and runs it again with a newly opened database.
class SyncDatabaseWizardPage : public TSWizardPage {
    Q_OBJECT
  public:
    enum class State { Idle, Running, Finished, Failed };

    explicit SyncDatabaseWizardPage(SetupWizard* wizard);
    // Interrupts and joins a running synchronisation.
    ~SyncDatabaseWizardPage() override;
    ustring title() const override;
    ustring nextButtonText(bool isLast) const override;
    // Starts the synchronisation; a thread that cannot start is shown.
    bool enterPage() override;
    // Interrupts the synchronisation and waits for its thread.
    void cancelPage() override;
    // Finished: true. Failed: starts the synchronisation again, false.
    bool validatePage() override;

    State state() const { return mState; }
    bool threadRunning() const;
    QLabel* commentaryLabel() const { return mCommentary; }
    QProgressBar* progressBar() const { return mProgress; }

    // The run on the synchronisation thread: synchronise, then publish;
    // true when both succeeded (an unchanged database has nothing to
    // publish). Errors may be raised. Null restores the default.
    using SyncRun = std::function<bool(TSDBUpdater& updater, const UFileSpecCore& dataFolder)>;
    static SyncRun setSyncRun(SyncRun run);
    static bool defaultSyncRun(TSDBUpdater& updater, const UFileSpecCore& dataFolder);
    // Starts the thread running body (a boost::thread by default, whose
    // interruption the updater observes). Null restores the default.
    using ThreadStarter = std::function<std::unique_ptr<boost::thread>(std::function<void()> body)>;
    static ThreadStarter setThreadStarter(ThreadStarter starter);

  signals:
    void progress_signal(int percent);
    void commentary_signal(const QString& text);
    void exception_signal(const QString& mainText, const QString& infoText);
    // outcome: 0 finished, 1 failed, 2 cancelled; the failure's text when
    // no error was reported.
    void ended_signal(int outcome, const QString& failure);

  private slots:
    void on_progress_main_thread(int percent);
    void on_commentary_main_thread(const QString& text);
    void on_exception_main_thread(const QString& mainText, const QString& infoText);
    void on_ended_main_thread(int outcome, const QString& failure);

  private:
    void startSync();
    void runSync(TSDBUpdater* updater, const UFileSpecCore& dataFolder);
    void showFailure(const QString& mainText, const QString& infoText);
    void joinThread();

    QLabel* mCommentary = nullptr;
    QProgressBar* mProgress = nullptr;
    std::unique_ptr<boost::thread> mThread;
    State mState = State::Idle;
    // The error the updater reported during the present run.
    QString mReportedMain, mReportedInfo;
    bool mReported = false;
};

// What the plug-ins page asks of the installer (InstallPlugins by default;
// tests give a double).
class WizardPluginInstaller {
  public:
    virtual ~WizardPluginInstaller() = default;
    virtual std::vector<PluginHostRecord> listPlugins() const = 0;
    // Installs the records' plug-ins; one text per failure.
    virtual std::vector<std::string> install(const std::vector<PluginHostRecord>& records) = 0;
};
// Makes the installer (reading the catalogue); called off the GUI thread.
// Null restores the default: the configuration's catalogue.
using WizardPluginInstallerMaker = std::function<std::unique_ptr<WizardPluginInstaller>()>;
WizardPluginInstallerMaker setWizardPluginInstallerMaker(WizardPluginInstallerMaker maker);

// The plug-ins of the catalogue, each with its host application's folder;
// a plug-in is installed only into a folder that exists, and a ticked one
// without a folder asks for one (declined: it is unticked).
class PluginsWizardPage : public TSWizardPage {
    Q_OBJECT
  public:
    explicit PluginsWizardPage(SetupWizard* wizard);
    ~PluginsWizardPage() override;
    ustring title() const override;
    // Installs the ticked plug-ins behind a progress window and shows the
    // outcome; true in every case.
    bool validatePage() override;

    const std::vector<PluginHostRecord>& plugins() const { return mPlugins; }
    QCheckBox* checkBox(int index) const;
    QElideLabel* pathLabel(int index) const;
    QPushButton* browseButton(int index) const;

  public slots:
    void on_checkbox_toggled(bool checked);
    void on_browse_clicked();

  private:
    // Asks for plug-in i's folder; true when one that exists was chosen.
    bool chooseFolder(int index);
    void showFolder(int index);

    std::unique_ptr<WizardPluginInstaller> mInstaller;
    std::vector<PluginHostRecord> mPlugins;
    std::vector<QCheckBox*> mBoxes;
    std::vector<QElideLabel*> mLabels;
    std::vector<QPushButton*> mButtons;
};
