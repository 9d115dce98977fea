// What the preferences window lets the user change, by the privilege bits
// of the settings lock: the profile list and its buttons, the choice of the
// database, and the file-name settings (whose template menus are built only
// for a user who may change them).
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"

#include "preferences/FilenameTemplates.h"
#include "ticketHandling/Privileges.h"

#include <QAction>

using namespace prefwindow;

void TSPreferencesWindowQt::applyPrivileges() {
    const long bits = privilegeBits();
    const auto enable = [this](const char* name, bool on) {
        if (auto* widget = child<QWidget>(name))
            widget->setEnabled(on);
    };
    const bool choose = (bits & privileges::kCanChooseCheckSetting) != 0;
    enable("profileList", choose);
    enable("newProfile", choose && (bits & privileges::kCanEditCreateCheckSetting) != 0);
    enable("editProfile", choose && (bits & privileges::kCanEditCreateCheckSetting) != 0);
    enable("deleteProfile", choose && (bits & privileges::kCanDeleteCheckSetting) != 0);
    enable("chooseDatabase", (bits & privileges::kCanChooseCreateDatabase) != 0);
    if ((bits & privileges::kCanChangeFilenamePrefs) != 0) {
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
        button->setEnabled(enabled && allowed(privileges::kCanChooseCheckSetting |
                                              privileges::kCanDeleteCheckSetting));
}
