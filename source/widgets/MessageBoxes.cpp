// The modal message boxes, the box shown later and the shared button steps.
#include "widgets/MessageBoxes.h"

#include "utils/string/UstringQt.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>

#include <set>
#include <utility>
#include <vector>

namespace {

// Holds the one answerer that all boxes passed to run share. It is created empty on first use,
// which makes run fall back to exec, and the reference lets setMessageBoxAnswerer swap it in
// place.
MessageBoxAnswerer& installedAnswerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

// Ctrl+<first character> on every button with a text, unless two texts
// begin with the same byte (as "&Yes" and "&No" do): then none, so that no
// shortcut is ambiguous.
void addShortcuts(const std::vector<QPushButton*>& buttons) {
    std::set<char> firstBytes;
    for (QPushButton* button : buttons) {
        const QByteArray text = button->text().toUtf8();
        if (text.isEmpty())
            continue;
        // Bytes are compared, not characters: "Ä" (C3 84) and "Ö" (C3 96) count as alike.
        // Returning here sets no shortcut at all, since they are assigned only in the second loop.
        if (!firstBytes.insert(text.at(0)).second)
            return;
    }
    for (QPushButton* button : buttons) {
        const QString text = button->text();
        if (text.isEmpty())
            continue;
        // A character outside the BMP takes two UTF-16 units; taking only the first would cut the
        // pair in half.
        const int length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
        button->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + text.left(length)));
    }
}

} // namespace

MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    return std::exchange(installedAnswerer(), std::move(answerer));
}

void messagebox::addButtons(QMessageBox& box, int buttons, int defaultButton) {
    QDialogButtonBox* buttonBox = box.findChild<QDialogButtonBox*>();
    std::vector<QPushButton*> added;
    // Each standard button is one bit, so doubling visits them in ascending order; mask bits
    // outside this range are ignored.
    for (int bit = QMessageBox::Ok; bit <= QMessageBox::RestoreDefaults; bit <<= 1) {
        if ((buttons & bit) == 0)
            continue;
        QPushButton* button = box.addButton(QMessageBox::StandardButton(bit));
        if (button == nullptr)
            continue;
        added.push_back(button);
        if (box.defaultButton() != nullptr)
            continue;
        // With 0, Ok|Cancel makes Ok the default, but Yes|No gets none here, because their roles
        // are YesRole and NoRole. The check above lets the first match win.
        const bool isDefault = defaultButton != 0
                                   ? bit == defaultButton
                                   : buttonBox != nullptr && buttonBox->buttonRole(button) ==
                                                                 QDialogButtonBox::AcceptRole;
        if (isDefault)
            box.setDefaultButton(button);
    }
    // Comes last because the clash check needs the texts of all the added buttons.
    addShortcuts(added);
}

int messagebox::run(QMessageBox& box) {
    // A copy: the answerer may install another one while it runs.
    const MessageBoxAnswerer answerer = installedAnswerer();
    const int code = answerer ? answerer(box) : box.exec();
    // Tested before the clicked button, so -1 gives Cancel even when the box has no such button.
    if (code == -1)
        return QMessageBox::Cancel;
    // Any other code is dropped: an answerer has to click a button of the box, or the result is
    // NoButton.
    QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr ? int(box.standardButton(clicked)) : int(QMessageBox::NoButton);
}

int showMessageBox(QMessageBox::Icon icon, QWidget* parent, const ustring& title,
                   const ustring& text, int buttons, int defaultButton) {
    QMessageBox box(icon, toQString(title), toQString(text), QMessageBox::NoButton, parent);
    messagebox::addButtons(box, buttons, defaultButton);
    return messagebox::run(box);
}

int showCriticalMessage(QWidget* parent, const ustring& title, const ustring& text, int buttons,
                        int defaultButton) {
    return showMessageBox(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

int showInformationMessage(QWidget* parent, const ustring& title, const ustring& text, int buttons,
                           int defaultButton) {
    return showMessageBox(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

void showCriticalMessageLater(QWidget* parent, std::function<void(int)> done, const QString& text,
                              const QString& informativeText) {
    // On the heap because this function returns while the box is still open.
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Critical);
    box->setText(text);
    box->setInformativeText(informativeText);
    box->setStandardButtons(QMessageBox::Ok);
    if (done)
        QObject::connect(box, &QMessageBox::finished, box,
                         [done = std::move(done)](int result) { done(result); });
    box->show();
}
