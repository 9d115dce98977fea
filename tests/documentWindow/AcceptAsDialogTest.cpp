// The accept-as and send-as dialog: the name check, the buttons by mode,
// the folder popup over the accept-paths file, and what run answers.
#include "dialog_test_support.h"

#include "documentWindow/AMAcceptAsDialog.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/ModalDialogRunner.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#ifndef TS_ACCEPT_PATHS_DIR
#error TS_ACCEPT_PATHS_DIR names the folder of the accept-paths cases
#endif

namespace accept_as_dialog_test {

// Ends in a slash so that a folder name can be appended directly; the popup test expects the entry
// Beta to give this path plus "beta".
const std::string kFolders = std::string(TS_ACCEPT_PATHS_DIR) + "/folders/";

// Gives a case its own data folder and accept folder under m_root, and resets the state that
// outlives a dialog: the preferences, the on-hold configuration value and the folders chosen
// earlier, which AMAcceptAsDialog keeps in static state.
class AcceptAsDialogTest : public dialogtest::ScratchSettings {
  protected:
    void SetUp() override {
        ScratchSettings::SetUp();
        // A folder chosen in one case would otherwise be offered and preselected in the next, and
        // the exact popup lists below would no longer match.
        AMAcceptAsDialog::forgetAcceptPaths();
        m_data = m_root + "/data";
        m_accept = m_root + "/accept";
        QDir().mkpath(QString::fromStdString(m_data));
        QDir().mkpath(QString::fromStdString(m_accept));
        TSPreferences::instance().setApplicationDataFolder(ustring(m_data.c_str()));
        setPreference("AcceptFolder", m_accept);
    }
    // Runs even when an ASSERT ended the test body early, so values set halfway through a table of
    // cases do not leak. The base tear-down comes last, as its set-up came first.
    void TearDown() override {
        AMAcceptAsDialog::forgetAcceptPaths();
        setPreference("AcceptFolder", "");
        TSPreferences::instance().setApplicationDataFolder(ustring());
        setConfigValue(ustring("SUPPORTS_ON_HOLD"), ustring());
        ScratchSettings::TearDown();
    }
    static void setPreference(const char* key, const std::string& value) {
        TSPreferences::instance().setValue(ustring(key), ustring(value.c_str()));
    }
    // Puts a case file where the dialog looks for its accept paths, so call it before constructing
    // the dialog. QFile::copy does not overwrite, so a second call in the same test fails. An
    // ASSERT in here leaves this helper but not the calling test.
    void useAcceptPaths(const char* caseFile) const {
        const QString from =
            QString::fromStdString(std::string(TS_ACCEPT_PATHS_DIR) + "/" + caseFile);
        ASSERT_TRUE(QFile::exists(from)) << "missing case " << caseFile;
        ASSERT_TRUE(QFile::copy(from, QString::fromStdString(m_data + "/TessarinAcceptPaths.cfg")));
    }
    // An entry without text, such as a separator, comes back as an empty string, so positions in
    // the list equal popup indexes.
    static QStringList items(const QComboBox& popup) {
        QStringList all;
        for (int i = 0; i < popup.count(); ++i)
            all << popup.itemText(i);
        return all;
    }

    std::string m_data;
    std::string m_accept;
};

// Installs a dialog runner for one scope.
class DialogRunner {
  public:
    // Installing a runner hands back the one it replaces, which is kept so that scopes can nest
    // and unwind in reverse order.
    explicit DialogRunner(ModalDialogRunner runner)
        : m_previous(setModalDialogRunner(std::move(runner))) {}
    ~DialogRunner() { setModalDialogRunner(std::move(m_previous)); }

  private:
    ModalDialogRunner m_previous;
};

TEST_F(AcceptAsDialogTest, TheNameIsCheckedAgainstLengthSanitiserAndForbiddenCharacters) {
    struct Case {
        const char* name;
        int limit;
        bool anyCharacter;
        bool enabled;
    };
    // The limit covers the whole name with its extension: "Ad_" is 3, <PAGE> is 1 and ".pdf" is 4,
    // which makes 8, so the first name passes at 8 and fails at 7. Allowing any character lets a
    // space stay but still refuses : " | * and the backslash.
    const Case cases[] = {
        {"Ad_<PAGE>.pdf", 8, false, true}, // the token counts one character
        {"Ad_<PAGE>.pdf", 7, false, false}, {"AD.PDF", 23, false, true},
        {"Advert", 23, false, false},      // no .pdf
        {".Advert.pdf", 23, false, false}, // leading period
        {"Ad..vert.pdf", 23, false, false}, {"Ad<1>.pdf", 23, false, false},
        {"My Advert.pdf", 23, false, true}, // shown as My_Advert.pdf
        {"My Advert.pdf", 23, true, true},  {"Ad:1.pdf", 23, true, false},
        {"Ad\"1.pdf", 23, true, false},     {"Ad|1.pdf", 23, true, false},
        {"Ad*1.pdf", 23, true, false},      {"Ad\\1.pdf", 23, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three flags after the name are sending, offering the folder popup, and forced on
        // hold.
        AMAcceptAsDialog dialog(nullptr, ustring(c.name), false, false, false, c.limit,
                                c.anyCharacter);
        ASSERT_NE(dialog.deliverButton(), nullptr);
        EXPECT_EQ(dialog.deliverButton()->isEnabled(), c.enabled);
    }
}

TEST_F(AcceptAsDialogTest, TypingTurnsSpacesIntoUnderscoresUnlessAnyCharacterIsAllowed) {
    for (bool any : {false, true}) {
        AMAcceptAsDialog dialog(nullptr, ustring(""), false, false, false, 23, any);
        // Keys arrive one at a time, as from a user. Without the any-character flag the space
        // becomes an underscore and the asterisk is dropped; with it both stay in the field,
        // although the name check above keeps the button off for an asterisk.
        QTest::keyClicks(dialog.nameEdit(), "my ad*.pdf");
        EXPECT_EQ(dialog.nameEdit()->text(), any ? "my ad*.pdf" : "my_ad.pdf");
    }
}

TEST_F(AcceptAsDialogTest, TheExtensionIsLeftUnselected) {
    // The selection covers the part a user would retype: 4 of the 8 characters of "Ad_1.PDF". A
    // name that is nothing but the extension, or has none, is selected whole.
    const std::pair<const char*, const char*> cases[] = {
        {"Ad_1.PDF", "Ad_1"}, {"a.pdf", "a"}, {".pdf", ".pdf"}, {"Advert", "Advert"}};
    for (const auto& [name, selected] : cases) {
        AMAcceptAsDialog dialog(nullptr, ustring(name), false, false, false, 23, false);
        EXPECT_EQ(dialog.nameEdit()->selectedText(), selected) << name;
        EXPECT_EQ(dialog.nameEdit()->selectionStart(), 0) << name;
    }
}

TEST_F(AcceptAsDialogTest, ButtonsFollowSendingOnHoldSupportAndTheSendDefault) {
    struct Case {
        bool sending;
        const char* supportsOnHold;
        bool forced;
        const char* sendIsDefault;
        const char* title;
        const char* deliver; // text, or null for none
        bool upload;
        bool uploadIsDefault;
    };
    // The upload button needs sending and on-hold support, and an empty SUPPORTS_ON_HOLD counts as
    // support while "0" does not. Forcing on hold removes the deliver button only where upload is
    // available: with "0" the forced row still shows Send.
    const Case cases[] = {
        {false, "", false, "", "Accept Job As...", "Accept", false, false},
        {true, "0", false, "", "Send Job As...", "Send", false, false},
        {true, "0", true, "", "Send Job As...", "Send", false, false},
        {true, "", true, "", "Send Job As...", nullptr, true, false},
        {true, "", false, "", "Send Job As...", "Send", true, false},
        {true, "1", false, "false", "Send Job As...", "Send", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " on-hold=" + c.supportsOnHold +
                     " forced=" + (c.forced ? "1" : "0") + " default=" + c.sendIsDefault);
        setConfigValue(ustring("SUPPORTS_ON_HOLD"), ustring(c.supportsOnHold));
        setSetting("sendIsDefault", c.sendIsDefault);
        // An empty string in the table stands for a setting that was never stored, so the key just
        // written is taken out again. Sending is then the default.
        if (*c.sendIsDefault == '\0')
            UserSettings().remove(ustring("sendIsDefault"));
        AMAcceptAsDialog dialog(nullptr, ustring("Ad.pdf"), c.sending, false, c.forced, 23, false);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        if (c.deliver == nullptr) {
            EXPECT_EQ(dialog.deliverButton(), nullptr);
        } else {
            ASSERT_NE(dialog.deliverButton(), nullptr);
            EXPECT_EQ(dialog.deliverButton()->text(), c.deliver);
            // The deliver button is marked as default only when it competes with an upload button;
            // standing alone it carries no mark.
            EXPECT_EQ(dialog.deliverButton()->isDefault(), c.upload && !c.uploadIsDefault);
        }
        // Fatal on a mismatch, because the lines below dereference the button whenever c.upload is
        // true.
        ASSERT_EQ(dialog.uploadButton() != nullptr, c.upload);
        if (c.upload) {
            EXPECT_EQ(dialog.uploadButton()->text(), "Upload into Vaultmere Cloud");
            EXPECT_EQ(dialog.uploadButton()->isDefault(), c.uploadIsDefault);
        }
        // Read before any click, so this is the starting answer: forced on hold gives true unless
        // support is switched off.
        EXPECT_EQ(dialog.leaveOnHold(), c.forced && *c.supportsOnHold != '0');
    }
}

TEST_F(AcceptAsDialogTest, RunAnswersNameFolderAndOnHoldAndRemembersTheSendDefault) {
    struct Case {
        const char* supportsOnHold;
        bool sending;
        bool forced;
        bool leaveOnHold; // clicks "Upload into Vaultmere Cloud"
        bool notOnHold;
        const char* sendIsDefault;
    };
    // Delivering stores "true", even when accepting, and uploading stores "false". In the last row
    // support is off, so a forced send goes out as an ordinary one and is reported as not on hold.
    const Case cases[] = {
        {"", false, false, false, true, "true"}, {"", true, false, false, true, "true"},
        {"", true, false, true, false, "false"}, {"", true, true, true, false, "false"},
        {"0", true, true, false, false, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sending=" << c.sending << " forced=" << c.forced
                                        << " hold=" << c.leaveOnHold);
        setConfigValue(ustring("SUPPORTS_ON_HOLD"), ustring(c.supportsOnHold));
        // The runner takes the place of the modal loop: it gets the dialog that run built, acts as
        // the user and returns the result code. The name must be set before the click, since the
        // click finishes the dialog.
        DialogRunner runner([&c](QDialog& shown) {
            auto& dialog = static_cast<AMAcceptAsDialog&>(shown);
            dialog.nameEdit()->setText("Ad_<PAGE>.pdf");
            (c.leaveOnHold ? dialog.uploadButton() : dialog.deliverButton())->click();
            return dialog.result();
        });
        ustring name("Advert.pdf");
        UFileSpecCore folder;
        // Starts as the opposite of the expected answer, so a run that never writes it fails the
        // check.
        bool notOnHold = !c.notOnHold;
        EXPECT_TRUE(AMAcceptAsDialog::run(nullptr, name, folder, c.sending, true, c.forced,
                                          &notOnHold, 23, false));
        EXPECT_EQ(name, "Ad_<PAGE>.pdf");
        EXPECT_EQ(folder.path_text(), m_accept.c_str());
        EXPECT_EQ(notOnHold, c.notOnHold);
        EXPECT_EQ(setting("sendIsDefault"), c.sendIsDefault);
    }
}

TEST_F(AcceptAsDialogTest, CancelWritesNothingAndAVanishedFolderIsAnError) {
    {
        // Rejects without touching the dialog. The caller's name must stay as it was and the
        // setting must stay unwritten, which reads as an empty string.
        DialogRunner runner([](QDialog&) { return int(QDialog::Rejected); });
        ustring name("Ad.pdf");
        UFileSpecCore folder;
        EXPECT_FALSE(
            AMAcceptAsDialog::run(nullptr, name, folder, false, true, false, nullptr, 23, false));
        EXPECT_EQ(name, "Ad.pdf");
        EXPECT_EQ(setting("sendIsDefault"), "");
    }
    // The folder exists while the dialog is built and is gone by the time it is accepted, so a
    // check made at construction alone would miss it.
    DialogRunner runner([this](QDialog& dialog) {
        QDir(QString::fromStdString(m_accept)).removeRecursively();
        dialog.accept();
        return dialog.result();
    });
    QString title;
    QString text;
    // Title and text are copied while the box is up, for comparison after run has returned.
    dialogtest::MessageBoxAnswers boxes([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        return dialogtest::click(box, QMessageBox::Ok);
    });
    ustring name("Ad.pdf");
    UFileSpecCore folder;
    EXPECT_FALSE(
        AMAcceptAsDialog::run(nullptr, name, folder, false, true, false, nullptr, 23, false));
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, QString::fromStdString("The folder \"" + m_accept + "\" cannot be located."));
}

TEST_F(AcceptAsDialogTest, ThePopupListsTheFileOnceAndFoldersChosenLaterWithoutWritingThem) {
    useAcceptPaths("repeated.cfg");
    const QString file = QString::fromStdString(m_data + "/TessarinAcceptPaths.cfg");
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();

    AMAcceptAsDialog first(nullptr, ustring("Ad.pdf"), false, true, false, 23, false);
    QComboBox* popup = first.folderPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(items(*popup),
              QStringList({"Accept Folder", "Choose a folder...", "", "Alpha", "", "Beta"}));
    EXPECT_EQ(popup->currentIndex(), 0);
    // Index 5 is Beta, counting the two entries without text at 2 and 4.
    popup->setCurrentIndex(5);
    EXPECT_EQ(first.folder().path_text(), (kFolders + "beta").c_str());

    const std::string chosen = m_root + "/chosen";
    QDir().mkpath(QString::fromStdString(chosen));
    // Must be in place before index 1 is selected, because that entry is a command that asks for a
    // folder at once, after which the popup moves to the folder chosen.
    dialogtest::FileDialogAnswers answers(
        [&](const FileDialogRequest&) { return QStringList{QString::fromStdString(chosen)}; });
    popup->setCurrentIndex(1);
    EXPECT_EQ(popup->currentText(), "chosen");
    EXPECT_EQ(first.folder().path_text(), chosen.c_str());

    // The next dialog offers and preselects it; the file is as it was.
    AMAcceptAsDialog second(nullptr, ustring("Ad.pdf"), false, true, false, 23, false);
    // The six entries from before plus the chosen folder. It reaches this dialog through memory,
    // as the byte comparison below shows that the file did not change.
    EXPECT_EQ(second.folderPopup()->count(), 7);
    EXPECT_EQ(second.folderPopup()->currentText(), "chosen");
    EXPECT_EQ(second.folder().path_text(), chosen.c_str());
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);

    // A cancelled choice goes back to the folder chosen last.
    dialogtest::FileDialogAnswers cancel([](const FileDialogRequest&) { return QStringList(); });
    second.folderPopup()->setCurrentIndex(1);
    EXPECT_EQ(second.folderPopup()->currentText(), "chosen");
}

TEST_F(AcceptAsDialogTest, ADamagedAcceptPathsFileKeepsItsEarlierPairs) {
    useAcceptPaths("odd.cfg");
    AMAcceptAsDialog dialog(nullptr, ustring("Ad.pdf"), false, true, false, 23, false);
    EXPECT_EQ(items(*dialog.folderPopup()),
              QStringList({"Accept Folder", "Choose a folder...", "", "Alpha", "Beta"}));
}

TEST_F(AcceptAsDialogTest, NamesFitTheFolderOfThisSystemAndADeepFolderSaysSo) {
    // 250 bytes of folder path leave room for long names here.
    std::string deep = m_root + "/";
    // Adds path parts of at most 40 letters, well under the usual 255-byte limit for one name, and
    // keeps a byte for the slash so the total lands on 250. From 230, for example, it adds 19
    // letters and a slash.
    while (deep.size() < 250)
        deep += std::string(std::min<size_t>(40, 250 - deep.size() - 1), 'd') + "/";
    deep.resize(250);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
    setPreference("AcceptFolder", deep);
    AMAcceptAsDialog dialog(nullptr, ustring("An_advert_of_the_week.pdf"), false, true, false, 242,
                            false);
    // A 250-byte folder leaves 4096 - 250 - 2 = 3844 bytes, more than the 242 asked for, so the
    // limit passed in stands.
    EXPECT_EQ(dialog.maxNameLength(), 242);
    EXPECT_TRUE(dialog.deliverButton()->isEnabled());
    // The dialog is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the label would appear along with its dialog.
    EXPECT_FALSE(dialog.folderWarning()->isVisibleTo(&dialog));

    // Here the path is the tighter bound: 94 bytes remain, fewer than 242. The folder need not
    // exist for this sum.
    EXPECT_EQ(AMAcceptAsDialog::nameLengthFor(UFileSpecCore(ustring(std::string(4000, 'x'))), 242),
              4096 - 4000 - 2);
    const UFileSpecCore tooDeep(ustring("/" + std::string(PATH_MAX, 'x')));
    EXPECT_LT(AMAcceptAsDialog::nameLengthFor(tooDeep, 242), 1);
    // Set before the dialog is built, which takes its folder from this preference.
    setPreference("AcceptFolder", tooDeep.path_text().str());
    AMAcceptAsDialog tooLong(nullptr, ustring("Ad.pdf"), false, true, false, 242, false);
    EXPECT_TRUE(tooLong.folderWarning()->isVisibleTo(&tooLong));
    // "Ad.pdf" is a valid name by itself; the button is off because the folder leaves no room for
    // even one character.
    EXPECT_FALSE(tooLong.deliverButton()->isEnabled());
}

} // namespace accept_as_dialog_test
