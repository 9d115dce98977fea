// The preferences window, the settings-lock dialog and the check-settings
// editor as the desktop program opens them. The windows live in libraries
// above this one: the program installs them with setPreferencesWindowHooks
// (tests see the calls the same way); without hooks nothing is shown.
#pragma once

#include <functional>

class UFileSpecCore;

void showPreferencesWindow();

// Opens the check-settings editor on a profile file; false when it cannot.
bool openProfileEditorWindow(const UFileSpecCore& path);

class UserPrivileges {
  public:
    static void showDialog();
};

struct PreferencesWindowHooks {
    std::function<void()> showPreferencesWindow;
    std::function<void()> showUserPrivileges;
    std::function<bool(const UFileSpecCore& path)> openProfileEditor;
};
PreferencesWindowHooks setPreferencesWindowHooks(PreferencesWindowHooks hooks);
