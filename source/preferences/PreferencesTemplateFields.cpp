// The preferences window's two file-name template fields: the menus of
// their tokens (built only for a user who may change the file-name
// settings), the insertion of a token at the cursor or over the selection,
// the menus' "Restore default" and the check of a template before saving.
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"
#include "utils/string/UstringQt.h"

#include "utils/string/StringTableQt.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace prefwindow;

// Connects the two token menus with their line edits. buildTemplateMenu stores in an action's data
// either a token identifier or the marker RestoreDefault, and the menu slots decide by that data,
// since the visible texts are localised. A token goes through insertTemplateToken, while the
// marker fetches the default from the controller. validateFilenameTemplate is a separate path,
// called by savePrefs, that can rewrite a field as well as report an error.
void TSPreferencesWindowQt::buildTemplateMenu(const char* buttonName,
                                              const std::vector<TemplateToken>& tokens,
                                              const char* slot) {
    auto* button = child<QToolButton>(buttonName);
    if (button == nullptr)
        return;
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    auto* menu = new QMenu(button);
    menu->addAction(prefText("Restore default"))->setData(QStringLiteral("RestoreDefault"));
    menu->addSeparator();
    // An identifier is shown in angle brackets with its description but stored bare, as
    // insertTemplateToken adds the brackets itself.
    for (const TemplateToken& token : tokens)
        menu->addAction(QStringLiteral("<%1> - %2")
                            .arg(toQString(token.identifier),
                                 localised_qstring(token.descriptionKey, "metadata")))
            ->setData(toQString(token.identifier));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    connect(menu, SIGNAL(triggered(QAction*)), this, slot);
}

void TSPreferencesWindowQt::insertTemplateToken(QLineEdit* field, const QString& identifier) {
    if (field == nullptr)
        return;
    const TemplateInsertion where =
        templateInsertion(field->text(), field->hasSelectedText() ? field->selectionStart() : -1,
                          field->selectedText().size(), field->cursorPosition());
    // A cursor of 0 or more means inserting at that point, a negative one replacing a range. With
    // selectStart 3 and selectEnd 8, setSelection gets the length 5, and insert() then overwrites
    // those five characters.
    if (where.cursor >= 0) {
        field->deselect();
        field->setCursorPosition(where.cursor);
    } else {
        field->setSelection(where.selectStart, where.selectEnd - where.selectStart);
    }
    field->insert(QStringLiteral("<%1>").arg(identifier));
}

ustring TSPreferencesWindowQt::validateFilenameTemplate(QLineEdit* field, bool isPageSplit) {
    if (field == nullptr)
        return ustring();
    ustring text = toUstring(field->text());
    const ustring before = text;
    const ustring error = checkFilenameTemplate(text, isPageSplit, filenameTemplateTokens());
    // A changed text is written back even when an error is returned.
    if (text != before) {
        if (isPageSplit)
            setPageSplitNameFormat(text);
        else
            setExportNameFormat(text);
    }
    return error;
}

void TSPreferencesWindowQt::on_filenameTemplateMenu(QAction* i_action) {
    if (i_action == nullptr)
        return;
    const QString data = i_action->data().toString();
    if (data == QLatin1String("RestoreDefault")) {
        if (controller != nullptr)
            setExportNameFormat(controller->defaultExportNameFormat());
    } else if (!data.isEmpty()) {
        insertTemplateToken(child<QLineEdit>("filenameTemplate"), data);
    }
}

void TSPreferencesWindowQt::on_filenameMPTemplateMenu(QAction* i_action) {
    if (i_action == nullptr)
        return;
    const QString data = i_action->data().toString();
    if (data == QLatin1String("RestoreDefault")) {
        // The default comes from the table of preference defaults, not from the format last saved.
        if (controller != nullptr)
            setPageSplitNameFormat(controller->defaultPageSplitNameFormat());
    } else if (!data.isEmpty()) {
        insertTemplateToken(child<QLineEdit>("filenameMPTemplate"), data);
    }
}
