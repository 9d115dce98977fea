#include "setupWizard/SetupWizard.h"

#include "main/ui/DatabaseSync.h"

#include <utility>

namespace {
SetupWizardHooks& hooks() {
    static SetupWizardHooks h;
    return h;
}

// Wizards shown now (they are modal, so one, or one over another); the GUI
// thread is the only one that shows or counts them.
int& shownWizards() {
    static int count = 0;
    return count;
}

// For the time a wizard is shown: it counts as running, and the database
// synchronisation is stopped and kept from starting, as the database it
// works on may change under it.
class ShownWizard {
  public:
    ShownWizard() {
        ++shownWizards();
        blockDatabaseSync();
    }
    ~ShownWizard() {
        unblockDatabaseSync();
        --shownWizards();
    }
    ShownWizard(const ShownWizard&) = delete;
    ShownWizard& operator=(const ShownWizard&) = delete;
};
} // namespace

SetupWizardHooks setSetupWizardHooks(SetupWizardHooks h) {
    return std::exchange(hooks(), std::move(h));
}

bool SetupWizard::isRunning() {
    return hooks().isRunning ? hooks().isRunning() : shownWizards() > 0;
}

bool SetupWizard::runInitialSetup(bool newBuildOrInclude, bool regionMissing,
                                  bool databaseMissing) {
    ShownWizard shown;
    if (hooks().runInitialSetup)
        return hooks().runInitialSetup(newBuildOrInclude, regionMissing, databaseMissing);
    return true;
}

void SetupWizard::changeDatabase() {
    ShownWizard shown;
    if (hooks().changeDatabase)
        hooks().changeDatabase();
}

void SetupWizard::changeDatabaseContent() {
    ShownWizard shown;
    if (hooks().changeDatabaseContent)
        hooks().changeDatabaseContent();
}

void SetupWizard::installPlugins() {
    ShownWizard shown;
    if (hooks().installPlugins)
        hooks().installPlugins();
}
