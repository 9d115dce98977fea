// What the preferences window lets the user change, by the privilege bits
// of the settings lock: the profile list and its buttons, the choice of the
// database, and the file-name settings (whose template menus are built only
// for a user who may change them).
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"

#include "preferences/FilenameTemplates.h"
#include "preferences/Privileges.h"

#include <QAction>

using namespace prefwindow;

void TSPreferencesWindowQt::applyPrivileges() {
    const long bits = privilegeBits();
    const auto enable = [this](const char* name, bool on) {
        if (auto* widget = child<QWidget>(name))
            widget->setEnabled(on);
    };
    const bool choose = (bits & privilege::kChooseCheckSetting) != 0;
    enable("profileList", choose);
    enable("newProfile", choose && (bits & privilege::kEditCreateCheckSetting) != 0);
    enable("editProfile", choose && (bits & privilege::kEditCreateCheckSetting) != 0);
    enable("deleteProfile", choose && (bits & privilege::kDeleteCheckSetting) != 0);
    enable("chooseDatabase", (bits & privilege::kChooseCreateDatabase) != 0);
    if ((bits & privilege::kChangeFilenamePrefs) != 0) {
        const std::vector<TemplateToken> tokens = filenameTemplateTokens();
        buildTemplateMenu("filenameMPTemplateMenu", tokens,
                          SLOT(on_filenameMPTemplateMenu(QAction*)));
        buildTemplateMenu("filenameTemplateMenu", tokens, SLOT(on_filenameTemplateMenu(QAction*)));
    } else {
        for (const char* name :
             {"longFileName", "anyCharacter", "filenameTemplate", "filenameMPTemplate",
              "filenameTemplateMenu", "filenameMPTemplateMenu"})
            enable(name, false);
    }
}

void TSPreferencesWindowQt::setDeleteProfileEnabled(bool enabled) {
    if (auto* button = child<QWidget>("deleteProfile"))
        button->setEnabled(
            enabled && allowed(privilege::kChooseCheckSetting | privilege::kDeleteCheckSetting));
}
