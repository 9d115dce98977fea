// Puts the preferences window and the check-settings editor behind the
// entries the application object calls (preferences/PreferencesWindows.h),
// with the settings-lock dialog and the software-updates window.
// The program calls registerEditorScheme (ProfileEditor.h) before its
// QApplication exists and this once after.
#pragma once

void installPreferencesWindows();
