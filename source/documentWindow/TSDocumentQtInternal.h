// What the document window's files share and nothing outside them uses:
// the texts of its string table and the width of its boxes.
#pragma once

#include "documentWindow/TSDocumentQt.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "widgets/MessageBoxes.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

namespace docwindow {

// The window's string table.
const char* const kTable = "TSDocument";

inline QString tableText(const char* key, const char* table = kTable) {
    return toQString(ustring_load(ustring(key), ustring(table)));
}

// The boxes' width: a message box sizes itself from its main text when it
// is shown and ignores its minimum width, so a short headline squeezed the
// informative text into a narrow column. A spacer of that width under the
// texts holds the box open. Called once the texts, icon and check box are
// set (each of them lays the box out anew).
inline void setBoxMinimumWidth(QMessageBox& box, int width) {
    box.setMinimumWidth(width);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// A critical box with the headline and the reason beneath it.
inline void showFailure(QWidget* parent, const QString& headline, const QString& reason) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    box.setText(headline);
    box.setInformativeText(reason);
    setBoxMinimumWidth(box, 400);
    messagebox::addButtons(box, QMessageBox::Ok, QMessageBox::Ok);
    messagebox::run(box);
}

} // namespace docwindow
