// The settings-lock dialog (form "UserPrivileges.ui"): the nine privilege
// boxes of the preference private1, guarded by the password kept in letter
// form as private2. Locked while a password is stored and not yet typed;
// a stored text that is no valid letter form keeps it locked for good (no
// typed password matches it). Typing a new password asks for it twice.
// Save writes both preferences; Clear removes the password and grants
// every privilege once saved. At most one dialog exists; it is
// application-modal and deleted when closed.
#pragma once

#include "utils/string/ustring.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class UserPrivilegesDialog : public QWidget {
    Q_OBJECT

  public:
    explicit UserPrivilegesDialog(QWidget* parent = nullptr);
    ~UserPrivilegesDialog() override;

    // Builds the dialog when none is open, shows, raises and activates
    // it; null when the form cannot be loaded (logged).
    static UserPrivilegesDialog* showDialog();
    // The open dialog, or null.
    static UserPrivilegesDialog* current();

    bool isUnlocked() const { return mUnlocked; }
    // The nine boxes in bit order.
    QCheckBox* box(int bit) const { return mBoxes[static_cast<std::size_t>(bit)]; }
    QAbstractButton* saveButton() const;

  public slots:
    void passwordChanged();
    void canChooseCheckSettingChanged(int i_state);
    void canSyncDBChanged(int i_state);
    void on_clearButton_clicked();
    void acceptDialog();
    void closeWindow();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool setup();
    void dependentsFollow(int parentBit, int i_state);
    void fitToContents();

    QLineEdit* mPassword = nullptr;
    QLineEdit* mConfirm = nullptr;
    QWidget* mConfirmLabel = nullptr;
    QLabel* mPrompt = nullptr;
    QAbstractButton* mClear = nullptr;
    QWidget* mGroup = nullptr;
    QDialogButtonBox* mButtons = nullptr;
    std::array<QCheckBox*, 9> mBoxes{};
    // Remembered states of the edit, delete and content boxes, taken when
    // their parent was last unchecked.
    std::array<bool, 9> mRemembered{};
    ustring mStoredPassword;
    bool mUnreadable = false;
    bool mUnlocked = false;
};
