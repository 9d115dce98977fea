#include "preferences/InstallWindows.h"

#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindows.h"
#include "preferences/ProfileEditor.h"

void installPreferencesWindows() {
    PreferencesWindowHooks hooks = setPreferencesWindowHooks({});
    hooks.showPreferencesWindow = [] { openPreferencesWindow(); };
    hooks.openProfileEditor = [](const UFileSpecCore& path) {
        return ProfileEditorWindow::openForFile(path, true) != nullptr;
    };
    setPreferencesWindowHooks(std::move(hooks));
    PreferencesWindowServices services = setPreferencesWindowServices({});
    if (!services.openProfileEditor)
        services.openProfileEditor = [](const UFileSpecCore& file, bool writable) {
            ProfileEditorWindow::openForFile(file, writable);
        };
    setPreferencesWindowServices(std::move(services));
}
