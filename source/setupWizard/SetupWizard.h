// The setup wizard: a modal dialog that leads the user through a stack of
// pages (region, database, database content, synchronisation, plug-ins),
// and its four entry points as the rest of the program calls them.
//
// Tests replace what the entry points do through setSetupWizardHooks, and
// how a built wizard is run through setSetupWizardRunner. While an entry
// point runs (its hook included) the wizard counts as running and the
// database synchronisation is blocked (blockDatabaseSync).
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class SetupWizard;
class TSDBAccess;
class TSDBUpdater;
class WizardDatabase;

// The base of every wizard page.
class TSWizardPage : public QWidget {
    Q_OBJECT
  public:
    explicit TSWizardPage(SetupWizard* wizard, QWidget* parent = nullptr);

    virtual void setWizard(SetupWizard* wizard) { mWizard = wizard; }
    virtual ustring title() const = 0;
    // "Finish" on the last page, else "Next".
    virtual ustring nextButtonText(bool isLast) const;
    // Called when the page becomes current; false on the first page keeps
    // the wizard from opening.
    virtual bool enterPage() { return true; }
    // Called when the wizard is cancelled while the page is current.
    virtual void cancelPage() {}
    // Called on Next and Finish; false keeps the page current.
    virtual bool validatePage() { return true; }
    // How many pages Next moves forward.
    virtual int nextPageOffset() const { return 1; }

  protected:
    SetupWizard* wizard() const { return mWizard; }

  private:
    SetupWizard* mWizard;
};

enum class WizardPageKind { Region, Database, Publishers, Synchronisation, Plugins };

// The pages an entry point shows, in order. An include folder found on a
// first run or a region request adds the region and database pages. The
// plug-ins page is listed whenever asked for; it is left out later when
// its catalogue is empty.
std::vector<WizardPageKind> wizardPageKinds(bool firstRun, bool region, bool database, bool content,
                                            bool plugins, bool includeFound);

class SetupWizard : public QDialog {
    Q_OBJECT
  public:
    // True while a wizard is assembled or shown (the isRunning hook, when
    // set, answers).
    static bool isRunning();
    // The entry points: true when the wizard was finished or had no page
    // to show, false when it was cancelled or its first page could not be
    // entered.
    static bool runInitialSetup(bool newBuildOrInclude, bool regionMissing, bool databaseMissing);
    static bool changeDatabase();
    static bool changeDatabaseContent();
    static bool installPlugins();
    // Builds the page stack and runs the wizard; the preferences are saved
    // after it closes.
    static bool build(bool firstRun, bool region, bool database, bool content, bool plugins);
    // The folder of pre-configured settings ("include"): the localised
    // resource of that name, else the one beside the program, else the one
    // in the program folder's parent; empty when there is none.
    static UFileSpecCore findIncludeFolder();

    explicit SetupWizard(QWidget* parent = nullptr);
    ~SetupWizard() override;

    // Adds a page at the end of the stack; the wizard owns it.
    void addPage(TSWizardPage* page);
    int pageCount() const;
    int currentIndex() const;
    TSWizardPage* page(int index) const;
    QPushButton* nextButton() const { return mNext; }
    QPushButton* cancelButton() const { return mCancel; }
    QString titleText() const;

    // Makes the page current and enters it; the page's answer.
    bool showPage(int index);
    // The updater of the configured database, opened on first need; null
    // (the reason shown) when none can be had.
    TSDBUpdater* databaseUpdater();
    // The same updater as the database windows' view of it; null when
    // databaseUpdater is.
    WizardDatabase* wizardDatabase();
    // Drops the updater and the database, so that the next databaseUpdater
    // opens the database the preferences name then.
    void releaseDatabase();
    // A file this wizard made; Cancel removes it again.
    void noteCreatedFile(const UFileSpecCore& path);
    // A file this wizard replaced, kept under another name: Cancel puts it
    // back, Finish removes the kept name.
    void noteReplacedFile(const UFileSpecCore& path, const UFileSpecCore& kept);

  public slots:
    void enableNextButton(bool enable);
    void nextPage();
    void on_setProxyBtn_clicked();
    // Cancel: the current page's cancelPage, then the database preferences
    // the wizard started with come back and files it made are removed.
    void reject() override;

  private:
    QLabel* mTitle = nullptr;
    QStackedWidget* mStack = nullptr;
    QPushButton* mCancel = nullptr;
    QPushButton* mNext = nullptr;
    std::shared_ptr<TSDBAccess> mAccess;
    std::unique_ptr<TSDBUpdater> mUpdater;
    std::unique_ptr<WizardDatabase> mWizardDatabase; // over mUpdater
    // The database preferences as they were when the wizard was made.
    std::map<ustring, ustring> mStartPreferences;
    std::vector<UFileSpecCore> mCreatedFiles;
    // Replaced file, its kept copy; in the order of replacement.
    std::vector<std::pair<UFileSpecCore, UFileSpecCore>> mReplacedFiles;
};

// Makes one kind of page for a wizard being built (the include folder is
// given to the database page); null leaves the page out.
using WizardPageMaker =
    std::function<TSWizardPage*(SetupWizard& wizard, const UFileSpecCore& includeFolder)>;
// Installs the maker of a kind (null restores the default: the region and
// database pages are built in, the other kinds have none); answers the
// previous one.
WizardPageMaker setWizardPageMaker(WizardPageKind kind, WizardPageMaker maker);

// Runs a built wizard whose first page was entered: exec by default; tests
// drive the pages and answer the dialog's result. Answers the previous one.
using SetupWizardRunner = std::function<int(SetupWizard& wizard)>;
SetupWizardRunner setSetupWizardRunner(SetupWizardRunner runner);

struct SetupWizardHooks {
    std::function<bool()> isRunning;
    std::function<bool(bool newBuildOrInclude, bool regionMissing, bool databaseMissing)>
        runInitialSetup;
    std::function<void()> changeDatabase;
    std::function<void()> changeDatabaseContent;
    std::function<void()> installPlugins;
};
// Replaces the calls that are set; answers the previous hooks.
SetupWizardHooks setSetupWizardHooks(SetupWizardHooks hooks);
