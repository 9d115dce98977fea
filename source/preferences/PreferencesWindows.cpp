/*
 * Passes requests to open windows on to replaceable callbacks kept in one static object; with an
 * empty callback nothing opens, and openProfileEditorWindow returns false.
 */
#include "preferences/PreferencesWindows.h"

#include <utility>

namespace {
PreferencesWindowHooks& hooks() {
    static PreferencesWindowHooks h;
    return h;
}
} // namespace

PreferencesWindowHooks setPreferencesWindowHooks(PreferencesWindowHooks h) {
    // Returns the previous hooks, so a caller can put them back.
    return std::exchange(hooks(), std::move(h));
}

void showPreferencesWindow() {
    if (hooks().showPreferencesWindow)
        hooks().showPreferencesWindow();
}

bool openProfileEditorWindow(const UFileSpecCore& path) {
    return hooks().openProfileEditor && hooks().openProfileEditor(path);
}

void UserPrivileges::showDialog() {
    if (hooks().showUserPrivileges)
        hooks().showUserPrivileges();
}
