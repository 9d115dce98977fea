/*
 * Connects the application's entry points to the actual windows by filling two sets of callbacks
 * and the update display.
 */
#include "preferences/InstallWindows.h"

#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindows.h"
#include "preferences/ProfileEditor.h"
#include "preferences/SoftwareUpdatesWindow.h"
#include "preferences/UserPrivilegesDialog.h"

void installPreferencesWindows() {
    // The set handed back by the setter is changed and then put in again, so members not assigned
    // here keep their values.
    PreferencesWindowHooks hooks = setPreferencesWindowHooks({});
    hooks.showPreferencesWindow = [] { openPreferencesWindow(); };
    hooks.openProfileEditor = [](const UFileSpecCore& path) {
        return ProfileEditorWindow::openForFile(path, true) != nullptr;
    };
    hooks.showUserPrivileges = [] { UserPrivilegesDialog::showDialog(); };
    setPreferencesWindowHooks(std::move(hooks));
    setSoftwareUpdateDisplay(
        [](const UpdateResult& result) { SoftwareUpdatesWindow::showResult(result); });
    PreferencesWindowServices services = setPreferencesWindowServices({});
    // An editor callback that is already present is kept; this one only fills the gap.
    if (!services.openProfileEditor)
        services.openProfileEditor = [](const UFileSpecCore& file, bool writable) {
            ProfileEditorWindow::openForFile(file, writable);
        };
    setPreferencesWindowServices(std::move(services));
}
