// The accept-as and send-as dialog: the output name for editing, the target
// folder (the Accept folder of the preferences, the folders of the
// accept-paths file, or one chosen on the spot) and, when sending, the
// choice to leave the job on hold. The buttons are enabled only for a name
// that can be delivered into the chosen folder.
#pragma once

#include "documentWindow/AcceptPaths.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <QDialog>
#include <QRegularExpression>
#include <QValidator>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Letters, digits, '.', '-', '_' and the angle brackets of "<PAGE>"; a typed
// space becomes '_'.
class RestrictedValidator : public QValidator {
  public:
    explicit RestrictedValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  private:
    QRegularExpression mPattern;
};

class AMAcceptAsDialog : public QDialog {
    Q_OBJECT

  public:
    // Builds the dialog; `run` shows it modally.
    AMAcceptAsDialog(QWidget* parent, const ustring& name, bool sending, bool askForFolder,
                     bool forcedOnHold, int nameLengthLimit, bool anyCharacter);

    // True when the user accepted and the chosen folder exists; name, folder
    // and notOnHold are written for every accepted dialog.
    static bool run(QWidget* parent, ustring& name, UFileSpecCore& folder, bool sending,
                    bool askForFolder, bool forcedOnHold, bool* notOnHold, int nameLengthLimit,
                    bool anyCharacter);

    // The longest name (bytes of UTF-8) the folder can take: the least of the
    // limit, the folder's longest file name and what its path leaves of the
    // longest path. Below 1 no name fits.
    static int nameLengthFor(const UFileSpecCore& folder, int nameLengthLimit);

    // The list of the popup (read from the accept-paths file on first use)
    // and the folder chosen last, both kept for the program run.
    static AcceptPathList& acceptPathList();
    static UFileSpecCore& lastChosenFolder();
    // Back to the start of the run: no list read, no folder chosen.
    static void forgetAcceptPaths();

    int maxNameLength() const { return mMaxNameLength; }
    const UFileSpecCore& folder() const { return mFolder; }
    bool leaveOnHold() const { return mLeaveOnHold; }
    QLineEdit* nameEdit() const { return mNameEdit; }
    QPushButton* uploadButton() const { return mUploadButton; }
    QPushButton* deliverButton() const { return mDeliverButton; }
    QComboBox* folderPopup() const { return mFolderPopup; }
    // Shown when the folder's path leaves no room for a name.
    QLabel* folderWarning() const { return mFolderWarning; }

  public slots:
    void folderPopupChanged(int i);
    void nameChanged(const QString& i_text);
    void sendAndLeaveOnHold();

  private:
    void fillFolderPopup();
    bool selectKnownFolder(const UFileSpecCore& path);
    void setFolder(const UFileSpecCore& path);
    void selectAcceptFolder();

    int mMaxNameLength;
    int mNameLengthLimit;
    bool mAnyCharacter;
    UFileSpecCore mFolder;
    bool mLeaveOnHold = false;
    QLineEdit* mNameEdit = nullptr;
    QPushButton* mUploadButton = nullptr;
    QPushButton* mDeliverButton = nullptr;
    QComboBox* mFolderPopup = nullptr;
    QLabel* mFolderWarning = nullptr;
};
