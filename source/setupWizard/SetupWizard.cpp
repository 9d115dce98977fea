#include "setupWizard/SetupWizard.h"

#include <utility>

namespace {
SetupWizardHooks& hooks() {
    static SetupWizardHooks h;
    return h;
}
} // namespace

SetupWizardHooks setSetupWizardHooks(SetupWizardHooks h) {
    return std::exchange(hooks(), std::move(h));
}

bool SetupWizard::isRunning() {
    return hooks().isRunning ? hooks().isRunning() : false;
}

bool SetupWizard::runInitialSetup(bool newBuildOrInclude, bool regionMissing,
                                  bool databaseMissing) {
    if (hooks().runInitialSetup)
        return hooks().runInitialSetup(newBuildOrInclude, regionMissing, databaseMissing);
    return true;
}

void SetupWizard::changeDatabase() {
    if (hooks().changeDatabase)
        hooks().changeDatabase();
}

void SetupWizard::changeDatabaseContent() {
    if (hooks().changeDatabaseContent)
        hooks().changeDatabaseContent();
}

void SetupWizard::installPlugins() {
    if (hooks().installPlugins)
        hooks().installPlugins();
}
