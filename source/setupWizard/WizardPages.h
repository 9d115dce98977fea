// The setup wizard's region and database pages, and the dialog that asks
// for the service user before a new database is made.
#pragma once

#include "setupWizard/SetupWizard.h"
#include "tsdb/source/HGDLLQuery.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QDialogButtonBox;
class TSDBAccess;
struct TSDBSpec;

// The locations of the region box, in box order, with the region code
// each stores (several locations share a server region).
struct WizardRegion {
    const char* location;
    const char* code;
};
const std::vector<WizardRegion>& wizardRegions();

class RegionWizardPage : public TSWizardPage {
    Q_OBJECT
  public:
    explicit RegionWizardPage(SetupWizard* wizard);
    ustring title() const override;
    // Stores the chosen location's code; a store that fails is shown and
    // the page stays.
    bool validatePage() override;
    QComboBox* regionBox() const { return mBox; }

  private:
    QComboBox* mBox = nullptr;
};

// Stores the region code as the configuration's DEFAULT_REGION so that the
// next lookups use that region's addresses; false when it cannot be stored.
// By default the value is written into the roaming configuration copy
// (setDefaultRegion) and the configuration is read again.
using RegionStore = std::function<bool(const ustring& code)>;
RegionStore setRegionStore(RegionStore store);

class TSCreateDatabaseDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TSCreateDatabaseDialog(QWidget* parent = nullptr);
    ~TSCreateDatabaseDialog() override;

    void setup(const ustring& firstPart, const ustring& secondPart, const ustring& syncAddress,
               const ustring& imageAddress);
    // After an accepted run: where the database goes, who it is for, and
    // the server settings the user was checked against.
    const UFileSpecCore& databaseFile() const { return mFile; }
    const ServiceCredentials& credentials() const { return mCredentials; }
    const ServerConnectionSettings& settings() const { return mSettings; }
    bool busy() const { return mBusy; }

  public slots:
    void on_textEdited(const QString& text);
    void accept_create();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void restoreInputs();

    QLineEdit* mUser = nullptr;
    QLineEdit* mPassword = nullptr;
    QDialogButtonBox* mButtons = nullptr;
    ustring mSyncAddress;
    ustring mImageAddress;
    UFileSpecCore mFile;
    ServiceCredentials mCredentials;
    ServerConnectionSettings mSettings;
    bool mBusy = false;
};

// Asks the server whether the credentials are valid (TSDBAccess::validateUser
// by default); errors are raised.
using WizardUserCheck =
    std::function<bool(const ServerConnectionSettings&, const ServiceCredentials&)>;
WizardUserCheck setWizardUserCheck(WizardUserCheck check);
// Makes a new database at the path the TSDBSpec names (TSDBAccess::createNew by
// default): true when it was made and committed; errors are raised.
using WizardDatabaseMaker = std::function<bool(const TSDBSpec&, const ServerConnectionSettings&,
                                               const ServiceCredentials&)>;
WizardDatabaseMaker setWizardDatabaseMaker(WizardDatabaseMaker maker);
// Runs the new-database dialog (exec by default).
using CreateDatabaseDialogRunner = std::function<int(TSCreateDatabaseDialog& dialog)>;
CreateDatabaseDialogRunner setCreateDatabaseDialogRunner(CreateDatabaseDialogRunner runner);

// Makes the database under a new name beside `target` and renames it over
// the target only when it was made and committed; a file at the target
// whose lock file another holder has is not replaced. False with the reason
// otherwise, the target and its neighbours as they were. A file that was
// replaced stays reachable under *kept (a new name beside it) so that it
// can be put back; empty when there was none. Runs on the calling thread.
bool createDatabaseBeside(const UFileSpecCore& target, const ServerConnectionSettings& settings,
                          const ServiceCredentials& credentials, ustring& failure,
                          UFileSpecCore* kept = nullptr);

// Copies the folder's content into the destination: each file through a new
// sibling renamed over the old one; links are not followed; folders deeper
// than kMaxCopyDepth are refused. False with the reason on the first
// failure.
constexpr int kMaxCopyDepth = 8;
bool copyFolderTree(const UFileSpecCore& source, const UFileSpecCore& destination,
                    ustring& failure);

class DatabaseWizardPage : public TSWizardPage {
    Q_OBJECT
  public:
    DatabaseWizardPage(SetupWizard* wizard, const UFileSpecCore& includeFolder);
    ustring title() const override;
    // Shows the configured database; Next is enabled when there is one.
    // Never makes a database.
    bool enterPage() override;
    bool validatePage() override;
    int nextPageOffset() const override { return mSkipContent ? 2 : 1; }

    QString databaseText() const;
    QCheckBox* includeBox() const { return mIncludeBox; }

  public slots:
    void on_browse_clicked();
    void on_create_clicked();

  private:
    UFileSpecCore mInclude;
    QCheckBox* mIncludeBox = nullptr;
    QLabel* mDatabase = nullptr;
    bool mSkipContent = true;
};
