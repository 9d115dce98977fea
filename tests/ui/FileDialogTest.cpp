// File dialogs that start where the last choice for their purpose ended, and
// the filter test of open-file choices.
#include "widgets/TSFileDialog.h"

#include "dialog_test_support.h"

#include "gui_test.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

using dialogtest::FileDialogAnswers;

class FileDialogs : public dialogtest::ScratchSettings {
  protected:
    void SetUp() override {
        ScratchSettings::SetUp();
        m_documents = m_root + "/Documents";
        QDir().mkpath(QString::fromStdString(m_documents));
        setenv("TS_DOCUMENTS_DIR", m_documents.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TS_DOCUMENTS_DIR");
        ScratchSettings::TearDown();
    }

    std::string file(const std::string& relative) {
        const std::string path = m_root + "/" + relative;
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        std::ofstream(path) << "x";
        return path;
    }

    // Answers every dialog with `answer` and records the requests.
    FileDialogAnswers answering(QStringList answer) {
        return FileDialogAnswers([this, answer](const FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    // Records the message boxes (the refusal notices) and answers Ok.
    dialogtest::MessageBoxAnswers noticing() {
        return dialogtest::MessageBoxAnswers([this](QMessageBox& box) {
            notices.push_back(box.text());
            return dialogtest::click(box, QMessageBox::Ok);
        });
    }

    std::string m_documents;
    std::vector<FileDialogRequest> requests;
    QStringList notices;
};

TEST_F(FileDialogs, OpenFileIgnoresExtensionCaseAndRemembersTheChoice) {
    const std::string ad = file("in/AD.PDF");
    auto notices_ = noticing();
    {
        auto answers = answering({QString::fromStdString(ad)});
        const UFileSpecCore chosen =
            TSFileDialog::getOpenFileName("openPDF", 9, nullptr, "Open", "PDF files (*.pdf)");
        EXPECT_EQ(chosen.path_text().str(), ad);
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::OpenFile);
    EXPECT_EQ(requests[0].path.toStdString(), m_documents) << "nothing remembered yet";
    EXPECT_EQ(requests[0].filter, "PDF files (*.pdf)");
    EXPECT_EQ(requests[0].caption, "Open");
    EXPECT_EQ(setting("openPDF"), ad);
    EXPECT_TRUE(notices.isEmpty());

    // The next dialog of the purpose starts at the remembered file.
    auto cancel = answering({});
    EXPECT_FALSE(
        TSFileDialog::getOpenFileName("openPDF", 9, nullptr, "Open", "(*.pdf)").is_valid());
    EXPECT_EQ(requests.back().path.toStdString(), ad);
    EXPECT_EQ(setting("openPDF"), ad) << "a cancel writes nothing";
    EXPECT_TRUE(notices.isEmpty()) << "a cancel is not a refusal";
}

TEST_F(FileDialogs, RefusedFileIsSaidSoAndNotRemembered) {
    const std::string text = file("in/notes.txt");
    auto notices_ = noticing();
    auto answers = answering({QString::fromStdString(text)});
    EXPECT_FALSE(
        TSFileDialog::getOpenFileName("openPDF", 9, nullptr, "Open", "(*.pdf)").is_valid());
    EXPECT_EQ(setting("openPDF"), "");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("notes.txt")) << notices[0].toStdString();
}

TEST_F(FileDialogs, OpenFilesKeepsTheAcceptedInOrder) {
    const std::string a = file("in/a.pdf"), b = file("in/b.txt"), c = file("in/C.Pdf");
    auto notices_ = noticing();
    {
        auto answers = answering({QString::fromStdString(b), QString::fromStdString(b)});
        EXPECT_TRUE(TSFileDialog::getOpenFileNames("many", 9, nullptr, "Open", "(*.pdf)").empty());
        EXPECT_EQ(setting("many"), "") << "nothing accepted: the remembered value stays";
        ASSERT_EQ(notices.size(), 1) << "one notice for the refused files";
    }
    auto answers = answering(
        {QString::fromStdString(c), QString::fromStdString(b), QString::fromStdString(a)});
    const std::vector<UFileSpecCore> chosen =
        TSFileDialog::getOpenFileNames("many", 9, nullptr, "Open", "(*.pdf)");
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].path_text().str(), c);
    EXPECT_EQ(chosen[1].path_text().str(), a);
    EXPECT_EQ(setting("many"), c);
    EXPECT_EQ(requests.back().kind, FileDialogRequest::OpenFiles);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[1].contains("b.txt"));
}

TEST_F(FileDialogs, SaveAndFolderChoices) {
    const std::string report = m_root + "/out/report.html";
    {
        auto answers = answering({QString::fromStdString(report)});
        // No extension check on saving.
        EXPECT_EQ(TSFileDialog::getSaveFileName("report", 9, nullptr, "Save", "(*.pdf)")
                      .path_text()
                      .str(),
                  report);
        EXPECT_EQ(requests.back().kind, FileDialogRequest::SaveFile);
        EXPECT_EQ(setting("report"), report);
    }
    const std::string folder = m_root + "/out";
    QDir().mkpath(QString::fromStdString(folder));
    {
        auto answers = answering({QString::fromStdString(folder)});
        EXPECT_EQ(TSFileDialog::getExistingDirectory("acceptFolder", 9, nullptr, "Folder")
                      .path_text()
                      .str(),
                  folder);
        EXPECT_EQ(requests.back().kind, FileDialogRequest::Folder);
        EXPECT_TRUE(requests.back().foldersOnly);
        EXPECT_EQ(setting("acceptFolder"), folder);

        EXPECT_EQ(TSFileDialog::getFolder("/tmp", nullptr, "Pick").path_text().str(), folder);
        EXPECT_EQ(requests.back().path, "/tmp");
    }
    auto cancel = answering({});
    EXPECT_FALSE(TSFileDialog::getExistingDirectory("acceptFolder", 9, nullptr, "F").is_valid());
    EXPECT_EQ(requests.back().path.toStdString(), folder);
    EXPECT_FALSE(TSFileDialog::getSaveFileName("report", 9, nullptr, "S", "").is_valid());
    EXPECT_EQ(setting("report"), report);
}

// Every name Linux takes is kept whole by each kind of choice, and
// remembered as chosen; the next dialog of the purpose starts there.
TEST_F(FileDialogs, OddNamesAreKeptWhole) {
    const char* const names[] = {"what?.pdf",          "#1.pdf",        "100%.pdf",
                                 " spaced  name .pdf", "a?b#c%d e.pdf", "%3F?.pdf"};
    auto notices_ = noticing();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = file(std::string("odd?/") + name);
        const QString chosen = QString::fromStdString(path);
        {
            auto answers = answering({chosen});
            EXPECT_EQ(TSFileDialog::getOpenFileName("odd", 9, nullptr, "Open", "(*.pdf)")
                          .path_text()
                          .str(),
                      path);
            EXPECT_EQ(setting("odd"), path);
            const std::vector<UFileSpecCore> many =
                TSFileDialog::getOpenFileNames("oddMany", 9, nullptr, "Open", "(*.pdf)");
            ASSERT_EQ(many.size(), 1u);
            EXPECT_EQ(many[0].path_text().str(), path);
            EXPECT_EQ(setting("oddMany"), path);
            EXPECT_EQ(
                TSFileDialog::getSaveFileName("oddSave", 9, nullptr, "Save", "").path_text().str(),
                path);
            EXPECT_EQ(setting("oddSave"), path);
        }
        auto cancel = answering({});
        TSFileDialog::getOpenFileName("odd", 9, nullptr, "Open", "(*.pdf)");
        EXPECT_EQ(requests.back().path, chosen) << "starts at the remembered file";
        TSFileDialog next("odd", 9, nullptr, "Open", "(*.pdf)");
        EXPECT_EQ(next.startFolder().toStdString(), m_root + "/odd?");
        EXPECT_EQ(next.suggestedName().toStdString(), name);
    }
    const std::string folder = m_root + "/odd?";
    auto answers = answering({QString::fromStdString(folder)});
    EXPECT_EQ(
        TSFileDialog::getExistingDirectory("oddFolder", 9, nullptr, "Folder").path_text().str(),
        folder);
    EXPECT_EQ(setting("oddFolder"), folder);
    EXPECT_EQ(TSFileDialog::getFolder("/tmp", nullptr, "Pick").path_text().str(), folder);
    EXPECT_TRUE(notices.isEmpty());
}

// Blanks at the end of a name do not change its kind: the filter takes
// "ad.pdf " as a PDF, as the program's open path does, and the file is kept
// by its whole name, blanks and all. Other blanks, or text after them, do
// change it.
TEST_F(FileDialogs, BlanksAtTheEndOfANameDoNotChangeItsKind) {
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {
        {"ad.pdf ", true},
        {"AD.PDF   ", true},
        {"ad.pdf\t", true},
        {"ad.pdf\r\n", true},
        {"ad.pdf\xE3\x80\x80", true},    // U+3000, the ideographic space
        {"ad.pdf \xE2\x80\x8B\t", true}, // U+200B among them
        {"ad.pdf x", false},
        {"ad. pdf", false},
        {"ad.pdf\xC2\xA0", false}, // U+00A0 is no blank the program trims
        {"pdf ", false},
        {"notes.txt ", false},
    };
    auto notices_ = noticing();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
        const std::string path = file(std::string("blanks/") + c.name);
        const QString chosen = QString::fromStdString(path);
        notices.clear();
        auto answers = answering({chosen});
        EXPECT_EQ(TSFileDialog::getOpenFileName("blanks", 9, nullptr, "Open", "PDF files (*.pdf)")
                      .path_text()
                      .str(),
                  c.taken ? path : std::string());
        const std::vector<UFileSpecCore> many =
            TSFileDialog::getOpenFileNames("blanksMany", 9, nullptr, "Open", "PDF files (*.pdf)");
        ASSERT_EQ(many.size(), c.taken ? 1u : 0u);
        if (c.taken)
            EXPECT_EQ(many[0].path_text().str(), path);
        EXPECT_EQ(notices.size(), c.taken ? 0 : 2);
    }
}

// "ad.pdf " typed into Qt's own dialog, as a user does: the file is opened,
// with its blank, and no refusal is shown.
TEST_F(FileDialogs, QtDialogTakesANameWithBlanksAtItsEnd) {
    const std::string ad = file("typed/ad.pdf ");
    file("typed/other.pdf");
    auto notices_ = noticing();
    QStringList qtBoxes; // a box of Qt's own dialog ("File not found")
    bool typed = false;
    QElapsedTimer waited;
    waited.start();
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            qtBoxes << box->text();
            box->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr)
            return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        if (typed) {
            // Still open after the name was typed and confirmed: given up.
            answerer.stop();
            dialog->reject();
            return;
        }
        // Typed once the folder is listed (its other PDF is there), which
        // would undo a choice made before; given up after a generous while.
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (waited.elapsed() > 30000) {
            answerer.stop();
            dialog->reject();
            return;
        }
        if (model == nullptr ||
            model->rowCount(model->index(dialog->directory().absolutePath())) < 1)
            return;
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("ad.pdf "));
        typed = true;
        QTest::keyClick(name, Qt::Key_Return);
    });
    answerer.start(50);
    // The dialog starts in the folder with no name chosen: a remembered file
    // would be selected once the folder is listed, over the typed name.
    setSetting("typed", m_root + "/typed");
    const UFileSpecCore chosen =
        TSFileDialog::getOpenFileName("typed", 9, nullptr, "Open", "PDF files (*.pdf)");
    answerer.stop();
    EXPECT_TRUE(qtBoxes.isEmpty()) << qtBoxes.join("\n").toStdString();
    EXPECT_EQ(chosen.path_text().str(), ad);
    EXPECT_TRUE(notices.isEmpty()) << notices.join("\n").toStdString();
    EXPECT_EQ(setting("typed"), ad);
}

// A choice whose text cannot name the chosen file (bytes that are no UTF-8
// shown as U+FFFD, a NUL) is an error, said so, not a cancel; the remembered
// path stays.
TEST_F(FileDialogs, AChoiceThatCannotBeKeptIsAnErrorAndLeavesTheRememberedPath) {
    const std::string remembered = file("in/ad.pdf");
    // "café.pdf" in Latin-1, as another system wrote it, and as the dialog
    // shows it under a UTF-8 locale.
    std::ofstream(m_root + "/in/caf\xe9.pdf") << "x";
    const QString shown = QString::fromStdString(m_root + "/in/caf") +
                          QChar(QChar::ReplacementCharacter) + QStringLiteral(".pdf");
    QString withNul = QString::fromStdString(m_root + "/in/a");
    withNul += QChar(0);
    withNul += QStringLiteral("b.pdf");
    for (const QString& chosen : {shown, withNul}) {
        SCOPED_TRACE(chosen.toStdString());
        setSetting("bad", remembered);
        notices.clear();
        auto notices_ = noticing();
        auto answers = answering({chosen});
        EXPECT_FALSE(
            TSFileDialog::getOpenFileName("bad", 9, nullptr, "Open", "(*.pdf)").is_valid());
        EXPECT_EQ(setting("bad"), remembered);
        EXPECT_TRUE(TSFileDialog::getOpenFileNames("bad", 9, nullptr, "Open", "(*.pdf)").empty());
        EXPECT_EQ(setting("bad"), remembered);
        EXPECT_FALSE(TSFileDialog::getSaveFileName("bad", 9, nullptr, "Save", "").is_valid());
        EXPECT_EQ(setting("bad"), remembered);
        ASSERT_EQ(notices.size(), 3);
        for (const QString& notice : notices)
            EXPECT_TRUE(notice.startsWith("The chosen name cannot be used"))
                << notice.toStdString();
    }
}

// The object form starts at the remembered path: in a remembered folder, or
// in a remembered file's folder with its name proposed.
TEST_F(FileDialogs, ObjectFormStartsAtTheRememberedPath) {
    const std::string remembered = file("jobs/ad.pdf");
    setSetting("jobs", remembered);
    TSFileDialog fromFile("jobs", 9, nullptr, "Open", "(*.pdf)");
    EXPECT_EQ(fromFile.startFolder().toStdString(), m_root + "/jobs");
    EXPECT_EQ(fromFile.suggestedName(), "ad.pdf");

    setSetting("folders", m_root + "/jobs");
    TSFileDialog fromFolder("folders", 9, nullptr, "Open", "");
    EXPECT_EQ(fromFolder.startFolder().toStdString(), m_root + "/jobs");
    EXPECT_EQ(fromFolder.suggestedName(), "");

    TSFileDialog fresh("none", UFileSpecCore(ustring(m_root.c_str())), nullptr, "Open", "");
    EXPECT_EQ(fresh.startFolder().toStdString(), m_root);
    TSFileDialog special("none", 9, nullptr, "Open", "");
    EXPECT_EQ(special.startFolder().toStdString(), m_documents);

    // A remembered file that no longer exists still gives its folder.
    setSetting("gone", m_root + "/gone/old.pdf");
    TSFileDialog gone("gone", 9, nullptr, "Open", "");
    EXPECT_EQ(gone.startFolder().toStdString(), m_root + "/gone");
    EXPECT_EQ(gone.suggestedName(), "old.pdf");
}

TEST_F(FileDialogs, ObjectFormShowsFromTheEventLoopAndReportsItsEnd) {
    const std::string remembered = file("jobs/ad.pdf");
    setSetting("jobs", remembered);
    const std::string chosen = m_root + "/jobs/new.pdf";
    auto answers = answering({QString::fromStdString(chosen)});
    TSFileDialog dialog("jobs", 9, nullptr, "Save report", "(*.pdf)");
    dialog.setAcceptMode(1);
    QSignalSpy finished(&dialog, &TSFileDialog::finished);
    dialog.open();
    EXPECT_TRUE(requests.empty()) << "open() only schedules the dialog";
    ASSERT_TRUE(testsupport::waitForSignal(finished));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::SaveFile);
    EXPECT_EQ(requests[0].path.toStdString(), remembered) << "the name proposed in its folder";
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(chosen)});
    EXPECT_EQ(setting("jobs"), remembered) << "stored only when asked";
    dialog.storeFolder();
    EXPECT_EQ(setting("jobs"), chosen);
}

TEST_F(FileDialogs, ObjectFormModes) {
    struct Case {
        int acceptMode, fileMode;
        QStringList answer;
        bool shown;
        FileDialogRequest::Kind kind;
        int result;
        int selected;
    } const cases[] = {
        {0, 1, {"/a/x.pdf"}, true, FileDialogRequest::OpenFile, 1, 1},
        {0, 1, {}, true, FileDialogRequest::OpenFile, 0, 0},
        {0, 2, {"/a"}, true, FileDialogRequest::Folder, 1, 1},
        {0, 4, {"/a"}, true, FileDialogRequest::Folder, 1, 1},
        {0, 3, {"/a/x.pdf", "/a/y.pdf"}, true, FileDialogRequest::OpenFiles, 1, 2},
        {0, 0, {"/a"}, false, FileDialogRequest::OpenFile, 0, 0},
        {2, 1, {"/a"}, false, FileDialogRequest::OpenFile, 0, 0},
    };
    for (const Case& c : cases) {
        requests.clear();
        auto answers = answering(c.answer);
        TSFileDialog dialog("modes", 9, nullptr, "C", "");
        dialog.setAcceptMode(c.acceptMode);
        dialog.setFileMode(c.fileMode);
        QSignalSpy finished(&dialog, &TSFileDialog::finished);
        dialog.open();
        ASSERT_TRUE(testsupport::waitForSignal(finished));
        const std::string which = std::to_string(c.acceptMode) + "/" + std::to_string(c.fileMode);
        EXPECT_EQ(requests.size(), c.shown ? 1u : 0u) << which;
        if (c.shown && !requests.empty()) {
            EXPECT_EQ(requests[0].kind, c.kind) << which;
            EXPECT_FALSE(requests[0].foldersOnly) << which << ": folder modes list files too";
        }
        EXPECT_EQ(finished.takeFirst().at(0).toInt(), c.result) << which;
        EXPECT_EQ(dialog.selectedFiles().size(), c.selected) << which;
    }
}

} // namespace

namespace {

// Qt's own dialog, answered by a timer as a person would: it opens where the
// purpose's last choice was, and its answer comes back.
TEST_F(FileDialogs, QtDialogOpensAtTheRememberedFileAndAnswers) {
    const std::string remembered = file("jobs/ad.pdf");
    const std::string other = file("jobs/second.pdf");
    setSetting("jobs", remembered);
    for (const bool accept : {false, true}) {
        QString openedIn;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            if (openedIn.isEmpty())
                openedIn = dialog->directory().absolutePath();
            if (!accept) {
                answerer.stop();
                dialog->reject();
                return;
            }
            // The dialog lists its folder in the background and applies its
            // first selection once the list is there, which would undo a
            // choice made before: choose once both files are listed.
            auto* model = dialog->findChild<QFileSystemModel*>();
            if (model == nullptr ||
                model->rowCount(model->index(dialog->directory().absolutePath())) < 2)
                return;
            // Typed into the name field, as a user would.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("second.pdf"));
            answerer.stop();
            static_cast<QDialog*>(dialog)->accept();
        });
        answerer.start(10);
        const UFileSpecCore chosen =
            TSFileDialog::getOpenFileName("jobs", 9, nullptr, "Open", "PDF files (*.pdf)");
        EXPECT_EQ(openedIn.toStdString(), m_root + "/jobs");
        EXPECT_EQ(chosen.path_text().str(), accept ? other : std::string());
        EXPECT_EQ(setting("jobs"), accept ? other : remembered);
    }
}

// Qt's own dialog at an ordinary size, in the ordinary font and a larger
// one: its detail list's size, type and date columns hold their headings
// and their values (the date column ran past the list's edge, its heading
// and dates cut), the name column takes the rest.
TEST_F(FileDialogs, QtDialogColumnsHoldTheirHeadingsAndValues) {
    file("reports/ad.pdf");
    file("reports/Report of the autumn campaign.html");
    FileDialogRequest request;
    request.kind = FileDialogRequest::SaveFile;
    request.caption = QStringLiteral("Save the report");
    request.path = QString::fromStdString(m_root + "/reports/Report.html");
    request.filter = QStringLiteral("(*.html)");
    // Qt's dialog keeps its list's columns in the user's Qt settings: these
    // come from a folder of the test's own.
    struct OwnQtSettings {
        explicit OwnQtSettings(const QString& folder) { point(folder); }
        ~OwnQtSettings() {
            point(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        }
        static void point(const QString& folder) {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        }
    } settings(QString::fromStdString(m_root + "/qt-settings"));
    const QFont ordinary = QApplication::font();
    for (const double scale : {1.0, 1.2}) {
        SCOPED_TRACE(scale);
        QFont font = ordinary;
        font.setPointSizeF(ordinary.pointSizeF() * scale);
        QApplication::setFont(font);
        const std::unique_ptr<QFileDialog> dialog = makeFileDialog(request);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setNameFilter(QStringLiteral("All files (*)"));
        dialog->resize(640, 420);
        dialog->show();
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        // The dialog lists its folder in the background.
        QElapsedTimer waited;
        waited.start();
        while (list->model()->rowCount(list->rootIndex()) < 2 && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(list->model()->rowCount(list->rootIndex()), 2);
        QApplication::processEvents();
        QHeaderView* header = list->header();
        ASSERT_EQ(header->count(), 4);
        QAbstractItemView* view = list;
        for (int column = 1; column < header->count(); ++column) {
            SCOPED_TRACE(
                list->model()->headerData(column, Qt::Horizontal).toString().toStdString());
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
            EXPECT_GE(header->sectionSize(column), view->sizeHintForColumn(column));
        }
        // Nothing runs past the list's edge.
        EXPECT_EQ(header->length(), list->viewport()->width());
    }
    QApplication::setFont(ordinary);
}

} // namespace
