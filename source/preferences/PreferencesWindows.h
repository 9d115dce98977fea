// The preferences window and the settings-lock dialog as the desktop
// program opens them. Until they are built these are stand-ins that show
// nothing; tests see their calls through setPreferencesWindowHooks.
#pragma once

#include <functional>

void showPreferencesWindow();

class UserPrivileges {
  public:
    static void showDialog();
};

struct PreferencesWindowHooks {
    std::function<void()> showPreferencesWindow;
    std::function<void()> showUserPrivileges;
};
PreferencesWindowHooks setPreferencesWindowHooks(PreferencesWindowHooks hooks);
