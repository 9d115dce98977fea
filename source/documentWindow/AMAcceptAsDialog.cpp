/*
 * Runs a modal dialog that edits an output name, settles a target folder and, for sending, whether
 * the job stays on hold. The static run builds the dialog, waits for it and copies the answers
 * out. Folder changes go through setFolder, which recomputes the name limit and queues
 * nameChanged; typing reaches nameChanged directly, and that slot enables or disables the
 * accepting buttons. The folder list and the last chosen folder are statics shared by successive
 * dialogs, and popup rows map to list entries by position, so the two must stay in step.
 */
#include "documentWindow/AMAcceptAsDialog.h"

#include "Output/SanitizeFilename.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"
#include "widgets/TSFileDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <exception>
#include <memory>

#include <unistd.h>

namespace {

const char* const kTable = "AMAcceptAsDialog";

QString text(const char* key) {
    return localised_qstring(ustring(key), ustring(kTable));
}

UFileSpecCore acceptFolderPreference() {
    return UFileSpecCore(TSPreferences::read(ustring("AcceptFolder")));
}

// What the popup calls a folder: its name without extension, or the whole
// path text when that is empty.
ustring folderDisplayName(const UFileSpecCore& folder) {
    ustring name = folder.name(false);
    return name.empty() ? folder.path_text() : name;
}

// A null pointer means that no list exists yet in this run. fillFolderPopup tests for that before
// it calls acceptPathList, because that call creates the list and so ends the state that triggers
// reading the file.
std::unique_ptr<AcceptPathList>& pathList() {
    static std::unique_ptr<AcceptPathList> list;
    return list;
}

} // namespace

RestrictedValidator::RestrictedValidator(QObject* parent)
    : QValidator(parent), mPattern(QStringLiteral("^[A-Za-z0-9\\.\\-_<>]*$")) {}

void RestrictedValidator::fixup(QString& input) const {
    input.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Spaces are replaced before the match, so "my job.pdf" becomes "my_job.pdf" and is Acceptable;
// the length stays the same, so the cursor position remains right. An empty field matches too. The
// length limit is left to nameChanged.
QValidator::State RestrictedValidator::validate(QString& input, int& /*pos*/) const {
    fixup(input);
    return mPattern.match(input).hasMatch() ? Acceptable : Invalid;
}

AcceptPathList& AMAcceptAsDialog::acceptPathList() {
    if (!pathList())
        pathList() = std::make_unique<AcceptPathList>();
    return *pathList();
}

UFileSpecCore& AMAcceptAsDialog::lastChosenFolder() {
    static UFileSpecCore folder;
    return folder;
}

// Destroys the list, so references obtained earlier from acceptPathList dangle; the next
// fillFolderPopup reads the file again.
void AMAcceptAsDialog::forgetAcceptPaths() {
    pathList().reset();
    lastChosenFolder().clear();
}

int AMAcceptAsDialog::nameLengthFor(const UFileSpecCore& folder, int nameLengthLimit) {
    const std::int64_t folderBytes = static_cast<std::int64_t>(folder.path_text().size());
    std::int64_t longestName = NAME_MAX;
    errno = 0;
    // pathconf gives -1 when the folder cannot be queried or has no fixed limit; the NAME_MAX set
    // above then stays in force.
    const long asked = ::pathconf(folder.native_path().c_str(), _PC_NAME_MAX);
    if (asked > 0)
        longestName = asked;
    // The folder, a separator and the name within the longest path (its
    // terminating NUL included).
    const std::int64_t pathRoom = std::int64_t(PATH_MAX) - folderBytes - 2;
    // With PATH_MAX 4096, a longest name of 255 and a limit of 200, a folder path of 4000 bytes
    // leaves 4096 - 4000 - 2 = 94, which wins. A path of 4095 bytes gives -1; signed arithmetic
    // keeps that negative instead of wrapping.
    return static_cast<int>(std::min({std::int64_t(nameLengthLimit), longestName, pathRoom}));
}

AMAcceptAsDialog::AMAcceptAsDialog(QWidget* parent, const ustring& name, bool sending,
                                   bool askForFolder, bool forcedOnHold, int nameLengthLimit,
                                   bool anyCharacter)
    : QDialog(parent), mMaxNameLength(nameLengthLimit), mNameLengthLimit(nameLengthLimit),
      mAnyCharacter(anyCharacter) {
    // Made first: choosing the folder below shows or hides it.
    mFolderWarning = new QLabel(text("The folder path is too long for any file name."), this);
    mFolderWarning->setWordWrap(true);
    mFolderWarning->setStyleSheet(QStringLiteral("color: #b00020;"));
    mFolderWarning->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    auto* nameLabel = new QLabel(text("Name:"), this);
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mNameEdit = new QLineEdit(this);
    mNameEdit->setMinimumWidth(320);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(mNameEdit, 0, 1);
    connect(mNameEdit, &QLineEdit::textChanged, this, &AMAcceptAsDialog::nameChanged);
    if (!anyCharacter)
        mNameEdit->setValidator(new RestrictedValidator(mNameEdit));

    if (askForFolder) {
        auto* folderLabel = new QLabel(text("Destination:"), this);
        folderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mFolderPopup = new QComboBox(this);
        grid->addWidget(folderLabel, 1, 0);
        grid->addWidget(mFolderPopup, 1, 1);
        fillFolderPopup();
        // A folder chosen earlier in the run is preselected if the popup still offers it;
        // otherwise the preference is used. The popup's signal is connected afterwards, so these
        // index changes do not run folderPopupChanged.
        if (!selectKnownFolder(lastChosenFolder())) {
            setFolder(acceptFolderPreference());
            mFolderPopup->setCurrentIndex(0);
        }
        connect(mFolderPopup, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &AMAcceptAsDialog::folderPopupChanged);
    } else {
        // Without a folder question the result is the temporary folder and mFolderPopup stays
        // null, so the methods that touch the popup must not be called.
        UFileSpecCore temporary;
        UFileSpecCore::temporary_folder(temporary);
        setFolder(temporary);
    }

    layout->addWidget(mFolderWarning);

    auto* hint = new QLabel(
        anyCharacter ? text("Please limit the length, and do not start or end the name with a "
                            "period. Some characters not allowed, depending on your file system.")
                     : text("Please use only letters, numbers, underscores, hyphens and periods "
                            "in the name, and limit its length. Do not start or end the name with "
                            "a period or have two consecutive periods. The file name must end "
                            "with a .pdf extension."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* buttons = new QDialogButtonBox(this);
    if (sending) {
        setWindowTitle(text("Send Job As..."));
        if (getConfigValue(ustring("SUPPORTS_ON_HOLD")) == "0") {
            mDeliverButton = buttons->addButton(text("Send"), QDialogButtonBox::AcceptRole);
        } else if (forcedOnHold) {
            mUploadButton = buttons->addButton(text("Upload into Vaultmere Cloud"),
                                               QDialogButtonBox::AcceptRole);
            // This button accepts directly, without passing through sendAndLeaveOnHold, so the
            // flag is set here.
            mLeaveOnHold = true;
        } else {
            mDeliverButton = buttons->addButton(text("Send"), QDialogButtonBox::AcceptRole);
            // ActionRole does not emit the box's accepted signal, so the button needs its own
            // connection, which sets the hold flag before accepting.
            mUploadButton = buttons->addButton(text("Upload into Vaultmere Cloud"),
                                               QDialogButtonBox::ActionRole);
            connect(mUploadButton, &QPushButton::clicked, this,
                    &AMAcceptAsDialog::sendAndLeaveOnHold);
            const bool sendIsDefault = UserSettings().get_bool(ustring("sendIsDefault"), true);
            (sendIsDefault ? mDeliverButton : mUploadButton)->setDefault(true);
        }
    } else {
        setWindowTitle(text("Accept Job As..."));
        mDeliverButton = buttons->addButton(text("Accept"), QDialogButtonBox::AcceptRole);
    }
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Typing replaces the name and keeps its extension.
    const QString shown = toQString(name);
    mNameEdit->setText(shown);
    // For "Report.pdf" the first 6 of 10 characters are selected; a bare ".pdf" is shorter than 5
    // and is selected whole.
    if (shown.size() >= 5 && shown.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        mNameEdit->setSelection(0, shown.size() - 4);
    else
        mNameEdit->selectAll();
    // An empty name leaves the field's text unchanged and emits no textChanged, so the button
    // state is set explicitly.
    nameChanged(shown);
}

// Rebuilds the rows: 0 is the Accept folder, 1 the folder chooser and, when the list has entries,
// 2 a separator, with list entry n at row n + 3. A "-" entry takes a row as well, which keeps this
// true: A, B, "-", C land in rows 3, 4, 5 and 6. Clearing drops the selection, so the caller has
// to select a row again.
void AMAcceptAsDialog::fillFolderPopup() {
    // The reader keeps only existing folders: a list read just now is not
    // tested again.
    const bool readNow = !pathList();
    if (readNow) {
        AcceptPathList& list = acceptPathList();
        UFileSpecCore file(TSPreferences::readDataFolder());
        if (file.is_valid())
            file.append(ustring("TessarinAcceptPaths.cfg"));
        // A damaged file must not take the dialog down: the pairs before the
        // fault are offered, the fault is logged once (the file is not read
        // again in this run).
        try {
            if (file.is_valid())
                readAcceptPaths(file, list);
        } catch (const std::exception& e) {
            TS_LOG_WARN("AMAcceptAsDialog::fillFolderPopup")
                << file.path_text() << ": " << e.what();
        }
    }
    AcceptPathList& list = acceptPathList();
    mFolderPopup->clear();
    mFolderPopup->addItem(text("Accept Folder"));
    mFolderPopup->addItem(text("Choose a folder..."));
    if (!readNow)
        dropMissingAcceptPaths(list);
    if (list.empty())
        return;
    mFolderPopup->insertSeparator(2);
    // The names between separators go in at once: one insertion into the
    // popup's model per run rather than per name.
    QStringList names;
    const auto addNames = [&] {
        if (!names.isEmpty())
            mFolderPopup->addItems(names);
        names.clear();
    };
    for (const AcceptPathEntry& entry : list) {
        if (entry.name == "-") {
            addNames();
            mFolderPopup->insertSeparator(mFolderPopup->count());
        } else {
            names.append(toQString(entry.name));
        }
    }
    addNames();
}

// Selects a folder the popup already offers and makes it current; on false nothing has changed.
// The argument may be a reference to lastChosenFolder() itself, so it must not be read after the
// clear() below.
bool AMAcceptAsDialog::selectKnownFolder(const UFileSpecCore& path) {
    if (!path.is_valid() || !path.is_directory())
        return false;
    const UFileSpecCore acceptFolder = acceptFolderPreference();
    if (path.equals(acceptFolder)) {
        setFolder(acceptFolder);
        mFolderPopup->setCurrentIndex(0);
        lastChosenFolder().clear();
        return true;
    }
    const ustring name = folderDisplayName(path);
    const AcceptPathList& list = acceptPathList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name && list[i].folder.equals(path)) {
            mFolderPopup->setCurrentIndex(static_cast<int>(i) + 3);
            lastChosenFolder() = path;
            setFolder(path);
            return true;
        }
    }
    return false;
}

// Needs mNameEdit to exist already. The limit depends on the folder's path, so the name must be
// judged anew; the queued call runs once control is back in the event loop, when the constructor
// has finished and the buttons exist. nameChanged reads the field itself, so a stale argument does
// no harm.
void AMAcceptAsDialog::setFolder(const UFileSpecCore& path) {
    mFolder = path;
    mMaxNameLength = nameLengthFor(path, mNameLengthLimit);
    if (mFolderWarning != nullptr)
        mFolderWarning->setVisible(mMaxNameLength < 1);
    QMetaObject::invokeMethod(this, "nameChanged", Qt::QueuedConnection,
                              Q_ARG(QString, mNameEdit->text()));
}

void AMAcceptAsDialog::selectAcceptFolder() {
    setFolder(acceptFolderPreference());
    lastChosenFolder().clear();
    mFolderPopup->setCurrentIndex(0);
}

void AMAcceptAsDialog::folderPopupChanged(int i) {
    // The code below may refill and reselect the popup; unblocked, those index changes would
    // re-enter this slot.
    const QSignalBlocker blocker(mFolderPopup);
    AcceptPathList& list = acceptPathList();
    if (i == 0) {
        setFolder(acceptFolderPreference());
        lastChosenFolder().clear();
    } else if (i == 1) {
        const UFileSpecCore chosen = TSFileDialog::getExistingDirectory(
            ustring("choose_accept_folder"), UFileSpecCore::kDocumentsFolder, this, ustring());
        if (chosen.is_valid() && chosen.is_directory()) {
            if (!selectKnownFolder(chosen)) {
                list.push_back({folderDisplayName(chosen), chosen});
                fillFolderPopup();
                mFolderPopup->setCurrentIndex(mFolderPopup->count() - 1);
                setFolder(chosen);
                lastChosenFolder() = chosen;
            }
        } else if (!selectKnownFolder(lastChosenFolder())) {
            // No folder was picked and the earlier choice is gone or was never made; without this
            // the popup would stay on the "Choose a folder..." row.
            selectAcceptFolder();
        }
    } else if (i >= 3 && static_cast<std::size_t>(i - 3) < list.size()) {
        // Row 4 is list[1]. Row 2, the separator, and -1, Qt's index for no selection, match no
        // branch.
        setFolder(list[static_cast<std::size_t>(i - 3)].folder);
        lastChosenFolder() = list[static_cast<std::size_t>(i - 3)].folder;
    }
}

void AMAcceptAsDialog::nameChanged(const QString& /*i_text*/) {
    std::string name = mNameEdit->text().toUtf8().toStdString();
    // The page-number token stands for one character.
    for (std::size_t at = name.find("<PAGE>"); at != std::string::npos;
         at = name.find("<PAGE>", at + 1))
        name.replace(at, 6, "1");
    // Bytes are counted, not characters, and after the token is shortened: "Job<PAGE>.pdf" counts
    // 8, not 13. The second test is needed because an empty name has size 0 and would pass a limit
    // of 0.
    bool refused = static_cast<std::int64_t>(name.size()) > mMaxNameLength || mMaxNameLength < 1;
    if (!refused) {
        ustring sanitised(name);
        refused = SanitizeFilename(sanitised, mAnyCharacter ? kSanitizeLenient : kSanitizeStrict,
                                   "pdf") != 0;
    }
    // Complete tokens were replaced above, so an angle bracket left over, which the validator lets
    // through while typing, refuses the name here.
    if (!refused)
        refused = name.find_first_of("\\/:*?<>|\"") != std::string::npos;
    if (mDeliverButton != nullptr)
        mDeliverButton->setEnabled(!refused);
    if (mUploadButton != nullptr)
        mUploadButton->setEnabled(!refused);
}

void AMAcceptAsDialog::sendAndLeaveOnHold() {
    mLeaveOnHold = true;
    accept();
}

bool AMAcceptAsDialog::run(QWidget* parent, ustring& name, UFileSpecCore& folder, bool sending,
                           bool askForFolder, bool forcedOnHold, bool* notOnHold,
                           int nameLengthLimit, bool anyCharacter) {
    AMAcceptAsDialog dialog(parent, name, sending, askForFolder, forcedOnHold, nameLengthLimit,
                            anyCharacter);
    if (runModalDialog(dialog) != QDialog::Accepted)
        return false;
    // The constructor reads this back to decide whether Send or Upload is the default button next
    // time.
    UserSettings().set_bool(ustring("sendIsDefault"), !dialog.mLeaveOnHold);
    name = toUstring(dialog.mNameEdit->text());
    folder = dialog.mFolder;
    if (notOnHold != nullptr)
        *notOnHold = forcedOnHold ? false : !dialog.mLeaveOnHold;
    if (dialog.mFolder.is_valid() && dialog.mFolder.is_directory())
        return true;
    showCriticalMessage(&dialog, ustring_load("Error", kTable),
                        ustring_load("The folder \"%0\" cannot be located.", kTable)
                            .arg(dialog.mFolder.path_text()),
                        QMessageBox::Ok);
    return false;
}
