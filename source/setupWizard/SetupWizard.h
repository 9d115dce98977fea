// The setup wizard's entry points as the rest of the program calls them.
// Until the wizard itself is built these are stand-ins: the first-start
// wizard lets the program go on, the other variants show nothing. Tests
// replace what the calls do through setSetupWizardHooks. While a variant
// runs (its hook included) the wizard counts as running and the database
// synchronisation is blocked (blockDatabaseSync), as the real wizard does.
#pragma once

#include <functional>

class SetupWizard {
  public:
    // True while a wizard is shown (the isRunning hook, when set, answers).
    static bool isRunning();
    // The first-start wizard; false when the user cancelled it.
    static bool runInitialSetup(bool newBuildOrInclude, bool regionMissing, bool databaseMissing);
    static void changeDatabase();
    static void changeDatabaseContent();
    static void installPlugins();
};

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
