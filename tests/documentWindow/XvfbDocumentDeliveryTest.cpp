// The document window's delivery road on a real display with the real
// engine: Accept As into a folder of the accept-paths file, Send to the
// loopback page store, a PDF dropped on "Use Ticket...", the encrypted ad's
// password, a second check while one runs, progress raising the window, the
// pages a hard proof offers and a layout's EPS export. Offscreen: a window
// going with its sub-window.
#include "XvfbRoadFixture.h"

#include "app/PluginData.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "log_sink_guard.h"
#include "peers/PageStorePeer.h"
#include "peers/TransactionPeer.h"
#include "run_program.h"
#include "utils/file/UserSettings.h"
#include "widgets/AlertsOnce.h"
#include "widgets/ModalDialogRunner.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <sstream>

namespace xvfb_document_delivery_test {

using namespace docwindow;
using xvfbroad::serveUntil;
namespace fs = std::filesystem;

// Serves completions and events for a while (the things a test waits not
// to see).
void serveFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    serveUntil([&] { return clock.elapsed() > milliseconds; });
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PDF files of a folder, by name.
std::vector<std::string> pdfsIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Width and depth in points of the first page's TrimBox as pdfinfo reads it.
bool trimSize(const std::string& pdf, double& width, double& depth) {
    const auto info = pdfroundtrip::RunProgram({"pdfinfo", "-box", pdf});
    if (info.exitCode != 0)
        return false;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("TrimBox:", 0) != 0)
            continue;
        std::istringstream numbers(line.substr(8));
        numbers.imbue(std::locale::classic());
        double x1, y1, x2, y2;
        if (!(numbers >> x1 >> y1 >> x2 >> y2))
            return false;
        width = x2 - x1;
        depth = y2 - y1;
        return true;
    }
    return false;
}

// Installs a runner for the program's modal dialogs while it lives.
class DialogRunnerScope {
  public:
    explicit DialogRunnerScope(ModalDialogRunner runner)
        : mPrevious(setModalDialogRunner(std::move(runner))) {}
    ~DialogRunnerScope() { setModalDialogRunner(std::move(mPrevious)); }

  private:
    ModalDialogRunner mPrevious;
};

class XvfbDocumentDelivery : public xvfbroad::XvfbRoadFixture {
  protected:
    // Checked and optimised by the window's buttons: ready to deliver.
    void readyAd(const std::string& file) {
        open(file);
        ASSERT_TRUE(settledIn({kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}));
        ASSERT_EQ(document->state(), kStateNeedsFix) << statesText() << "\n" << problemsText();
        QPushButton* optimise = window->buttonOfKind(kOptimiseButton);
        ASSERT_TRUE(optimise && optimise->isEnabled());
        optimise->click();
        ASSERT_TRUE(
            settledIn({kStateReady, kStateFaults, kStateEngineError, kStateNeedsSoftProof}));
        ASSERT_EQ(document->state(), kStateReady) << statesText();
        ASSERT_EQ(window->currentTabKind(), kOptimisedTab);
    }
    std::string problemsText() const {
        std::string text;
        umessage problem;
        for (uint64_t i = 0; document->currentReport().get_message_at("problems", i, problem);
             ++i) {
            ustring severity;
            problem.get_string("sev", 0, severity);
            text += problem.what().str() + ":" + severity.str() + " ";
        }
        return text;
    }
    void selectTab(int kind) {
        const std::vector<int>& kinds = window->tabKindList();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind)
                window->tabWidget()->setCurrentIndex(static_cast<int>(i));
    }
    // Until the window has closed itself and its document has gone.
    bool windowGone() {
        return serveUntil([&] { return !window && TSDocument::liveDocumentCount() == 0; });
    }
};

class XvfbDocumentSending : public XvfbDocumentDelivery {
  protected:
    XvfbDocumentSending() { userType = 1; }
};

// Accept As: the dialog's name typed as "Ad_<PAGE>", the folder picked from
// the accept-paths file's popup; the document goes through post-processing
// and copying to done, and what lands in the folder is a sound PDF trimmed
// to the ticket's size.
TEST_F(XvfbDocumentDelivery, AcceptAsIntoAListedFolder) {
    const std::string accepted = world.scratch.folder("accepted ads");
    std::ofstream(fs::path(dataFolder()) / "TessarinAcceptPaths.cfg")
        << "# the accept-as dialog's folders\nAds\t" << accepted << "\n";
    AMAcceptAsDialog::forgetAcceptPaths();
    TSPreferences::instance().setValue("AcceptFolder",
                                       ustring(world.scratch.folder("accept folder")));
    std::string typed;
    int dialogs = 0;
    DialogRunnerScope runner([&](QDialog& shown) -> int {
        auto* dialog = qobject_cast<AMAcceptAsDialog*>(&shown);
        if (dialog == nullptr || dialog->folderPopup() == nullptr)
            return QDialog::Rejected;
        ++dialogs;
        dialog->show();
        const int listed = dialog->folderPopup()->findText(QStringLiteral("Ads"));
        if (listed < 0)
            return QDialog::Rejected;
        dialog->folderPopup()->setCurrentIndex(listed);
        // The name is shown without its ".pdf" selected: typing replaces it.
        QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Ad_<PAGE>"));
        typed = dialog->nameEdit()->text().toStdString();
        QCoreApplication::processEvents();
        if (dialog->deliverButton() == nullptr || !dialog->deliverButton()->isEnabled())
            return QDialog::Rejected;
        dialog->deliverButton()->click();
        return dialog->result();
    });
    readyAd("sample-ad.pdf");
    const std::size_t before = states.size();
    QPushButton* acceptAs = window->buttonOfKind(kAcceptAsButton);
    ASSERT_TRUE(acceptAs && acceptAs->isEnabled());
    acceptAs->click();
    ASSERT_TRUE(windowGone()) << statesText() << "\n" << boxesText();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(typed, "Ad_<PAGE>.pdf");
    EXPECT_TRUE(statesInOrder(before, {kStatePostProcessing, kStateCopying, kStateDone}))
        << statesText();

    double width = 0;
    double depth = 0;
    ASSERT_TRUE(ticket.message()->get_double_at_path(ustring("destinations[0]/width"), width));
    ASSERT_TRUE(ticket.message()->get_double_at_path(ustring("destinations[0]/depth"), depth));
    const std::vector<std::string> files = pdfsIn(accepted);
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("Ad_", 0), 0u);
        EXPECT_EQ(name.find('<'), std::string::npos);
        const std::string path = accepted + "/" + name;
        const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", path});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        double w = 0;
        double d = 0;
        ASSERT_TRUE(trimSize(path, w, d));
        EXPECT_NEAR(w, width, 0.01);
        EXPECT_NEAR(d, depth, 0.01);
    }
}

// Send by its button as a sending user: post-processing, upload, done; the
// loopback page store rebuilt each sent file byte for byte.
TEST_F(XvfbDocumentSending, SendReachesThePageStore) {
    peers::PageStorePeer store;
    peers::TransactionPeer transactions;
    setConfigValue("VMOLUPLOADURL", ustring(store.uploadURL().c_str()));
    setConfigValue("VMOLNOTIFYURL", ustring(store.notifyURL().c_str()));
    setConfigValue("TXURL", ustring(transactions.url().c_str()));
    readyAd("sample-ad.pdf");

    // The files as they are sent: the work folder goes with the document.
    const std::string sent = world.scratch.folder("sent");
    std::vector<std::string> names;
    QObject watcher;
    QObject::connect(window.data(), &TSDocumentQt::stateShown, &watcher, [&](int state) {
        if (state != kStateUploading || document == nullptr)
            return;
        const fs::path from(document->sendFolder.path_text().str());
        for (const ustring& name : document->sendFileNames) {
            names.push_back(name.str());
            fs::copy_file(from / name.str(), fs::path(sent) / name.str(),
                          fs::copy_options::overwrite_existing);
        }
    });
    const std::size_t before = states.size();
    QPushButton* send = window->buttonOfKind(kSendButton);
    ASSERT_TRUE(send && send->isEnabled());
    send->click();
    ASSERT_TRUE(windowGone()) << statesText();
    EXPECT_TRUE(statesInOrder(before, {kStatePostProcessing, kStateUploading, kStateDone}))
        << statesText();
    EXPECT_EQ(std::count(states.begin() + static_cast<std::ptrdiff_t>(before), states.end(),
                         int(kStateCopying)),
              0)
        << statesText();

    ASSERT_FALSE(names.empty());
    EXPECT_EQ(store.problems(), "");
    const auto files = store.files();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int found = 0;
        for (const auto& [id, file] : files) {
            if (file.name != name || !file.notified)
                continue;
            ++found;
            const std::string received = world.scratch.file("received-" + id);
            std::ofstream(received, std::ios::binary) << file.bytes;
            const auto cmp = pdfroundtrip::RunProgram({"cmp", sent + "/" + name, received});
            EXPECT_EQ(cmp.exitCode, 0) << cmp.output;
        }
        EXPECT_EQ(found, 1);
    }
}

// A PDF dropped on "Use Ticket..." of a ticket without a file is checked
// with that ticket, the window titled by the file's base name.
TEST_F(XvfbDocumentDelivery, PdfDroppedOnUseTicketIsChecked) {
    make();
    ASSERT_TRUE(document->setTicketOnly(ticket));
    document->showAndTitle();
    ASSERT_TRUE(serveUntil([&] { return document->state() == kStateTicketOnly; }));
    QPushButton* useTicket = window->buttonOfKind(kUseTicketButton);
    ASSERT_TRUE(useTicket && useTicket->isEnabled());
    const std::string path = world.scratch.file("Spring offer.pdf");
    fs::copy_file(xvfbroad::kSamples + "/sample-ad.pdf", path);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = useTicket->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(useTicket, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(useTicket, &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_TRUE(settledIn({kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}))
        << statesText() << "\n"
        << boxesText();
    EXPECT_TRUE(statesInOrder(0, {kStateTicketOnly, kStateChecking, kStateNeedsFix}))
        << statesText();
    EXPECT_EQ(window->windowTitle().toStdString(), "Spring offer");
    EXPECT_EQ(document->inputFile.path_text().str(), path);
}

// The encrypted ad: a wrong password, then the right one, each given in the
// window's password dialog; the document then opens and checks, and the
// password is written into no log line, file of the world or saved state.
TEST_F(XvfbDocumentDelivery, EncryptedAdTakesItsPasswordAndKeepsItSecret) {
    // The encrypted variant re-keyed with a password no file name holds.
    const std::string secret = "Lantern-7q-Wharf";
    const std::string locked = world.scratch.file("locked.pdf");
    const auto keyed = pdfroundtrip::RunProgram(
        {"qpdf", "--password=sample", "--encrypt", secret, secret + "-owner", "256", "--",
         xvfbroad::kSamples + "/sample-ad-encrypted.pdf", locked});
    ASSERT_EQ(keyed.exitCode, 0) << keyed.output;
    std::ostringstream lines;
    testsupport::LogSinkGuard logs(&lines);

    make();
    document->openWithTicket(UFileSpecCore(locked.c_str()), ticket);
    document->showAndTitle();
    ASSERT_TRUE(
        settledIn({kStateOpened, kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}))
        << statesText();
    // Without its password the engine cannot read the file.
    EXPECT_EQ(document->state(), kStateEngineError) << statesText();

    // Answers the window's password dialog with the text given.
    const auto answer = [&](const std::string& password) {
        const std::size_t before = states.size();
        window->askDocumentPassword();
        auto* dialog = window->findChild<QInputDialog*>(QStringLiteral("passwordDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
        dialog->setTextValue(QString::fromStdString(password));
        dialog->accept();
        ASSERT_TRUE(serveUntil([&] { return states.size() > before; }));
        ASSERT_TRUE(
            settledIn({kStateOpened, kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}))
            << statesText();
        serveUntil([&] { return window->findChild<QInputDialog*>() == nullptr; });
    };
    answer("not-" + secret);
    EXPECT_EQ(document->state(), kStateEngineError) << statesText();
    answer(secret);
    // Opened and checked: a report of the file's problems, no engine error
    // (the encryption itself is one of its faults for PDF/X).
    EXPECT_TRUE(document->state() == kStateNeedsFix || document->state() == kStateFaults)
        << statesText() << "\n"
        << problemsText();
    ASSERT_TRUE(window->originalView());
    EXPECT_TRUE(serveUntil([&] { return window->originalView()->pageCount() == 1; }));

    const std::string extra = window->saveExtraState().toStdString();
    EXPECT_EQ(extra.find(secret), std::string::npos);
    // Closing writes the window's state and the job's record.
    window->closeWindow();
    ASSERT_TRUE(windowGone());
    logs.restore();
    // The engine's lines were caught, the password in none of them.
    EXPECT_NE(lines.str().find("created with context"), std::string::npos);
    EXPECT_EQ(lines.str().find(secret), std::string::npos);
    std::vector<std::string> holding;
    for (const auto& entry : fs::recursive_directory_iterator(world.scratch.path())) {
        if (!entry.is_regular_file() || entry.path() == locked)
            continue;
        if (fileText(entry.path()).find(secret) != std::string::npos)
            holding.push_back(entry.path().string());
    }
    EXPECT_TRUE(holding.empty()) << holding.front();
}

// A second check asked while the first runs: the first stops without its
// completion, and the document hears of one check's end.
TEST_F(XvfbDocumentDelivery, SecondCheckWhileOneRunsCompletesOnce) {
    open("sample-ad.pdf");
    ASSERT_TRUE(serveUntil([&] { return window->currentJob() != nullptr; }));
    const std::weak_ptr<TSAsyncJob> first = window->currentJob();
    window->on_checkButton_clicked();
    ASSERT_TRUE(settledIn({kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}));
    ASSERT_TRUE(serveUntil([&] {
        const std::shared_ptr<TSAsyncJob> job = first.lock();
        return !job || job->ended();
    }));
    // Whatever the first job's end would have done has been served.
    serveFor(300);
    const std::vector<int> ends = {kStateOpened,      kStateNeedsFix,       kStateFaults,
                                   kStateEngineError, kStateNeedsSoftProof, kStateReady};
    int checks = 0;
    int completions = 0;
    for (int s : states) {
        checks += s == kStateChecking;
        completions += std::find(ends.begin(), ends.end(), s) != ends.end();
    }
    EXPECT_EQ(checks, 2) << statesText();
    EXPECT_EQ(completions, 1) << statesText();
    EXPECT_EQ(document->state(), kStateNeedsFix);
}

// A check's start (progress 0 of n) makes its window the active one of the
// document area, in front of the window that was active.
TEST_F(XvfbDocumentDelivery, ProgressStartRaisesTheWindow) {
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    make();
    QMdiSubWindow* first = area.addSubWindow(window);
    document->openWithTicket(UFileSpecCore(sample("sample-ad.pdf").c_str()), ticket);
    document->showAndTitle();
    ASSERT_TRUE(settledIn({kStateNeedsFix}));

    auto* other = new TSDocument(theApplication->openDatabaseReader());
    QPointer<TSDocumentQt> otherWindow = dynamic_cast<TSDocumentQt*>(other->view);
    ASSERT_TRUE(otherWindow);
    QMdiSubWindow* second = area.addSubWindow(otherWindow);
    const std::string otherFile = world.scratch.file("other.pdf");
    fs::copy_file(xvfbroad::kSamples + "/sample-ad.pdf", otherFile);
    other->openWithTicket(UFileSpecCore(otherFile.c_str()), ticket);
    other->showAndTitle();
    ASSERT_TRUE(serveUntil([&] { return other->state() == kStateNeedsFix; }));
    area.setActiveSubWindow(second);
    ASSERT_EQ(area.activeSubWindow(), second);

    // Recheck from the first window's ticket tab.
    selectTab(kTicketTab);
    QPushButton* recheck = window->buttonOfKind(kRecheckButton);
    ASSERT_TRUE(recheck && recheck->isEnabled());
    recheck->click();
    ASSERT_TRUE(settledIn({kStateNeedsFix})) << statesText();
    EXPECT_EQ(area.activeSubWindow(), first);
    delete otherWindow.data();
}

// A hard proof from "Original" offers the input's first page only, one from
// "Optimised" every page of the fixed file. The two-page variant is a fault
// for a one-page ad (Optimise greyed, no delivery): the fix is started as
// the controller starts it and the proofs are asked as the menu asks them.
TEST_F(XvfbDocumentDelivery, ProofPagesByTab) {
    open("sample-ad-multipage.pdf");
    ASSERT_TRUE(settledIn({kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}));
    ASSERT_EQ(document->state(), kStateFaults) << statesText();
    document->fix(UFileSpecCore());
    ASSERT_TRUE(settledIn(
        {kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError, kStateNeedsSoftProof}));
    ASSERT_TRUE(window->optimisedView()) << statesText();
    ASSERT_TRUE(serveUntil([&] { return window->optimisedView()->pageCount() == 2; }));
    QTemporaryDir proofs;
    ASSERT_TRUE(proofs.isValid());
    TSDocumentQt::setProofOutputFolder(proofs.path());
    int lastPage = 0;
    TSDocumentQt::setPrintDialogMaker(
        [&] { return std::make_unique<printServiceUtils::FixedPrintDialog>(&lastPage); });

    struct Case {
        int tab;
        int lastPage;
    };
    for (const Case c : {Case{kOptimisedTab, 2}, Case{kOriginalTab, 1}}) {
        SCOPED_TRACE(c.tab);
        selectTab(c.tab);
        ASSERT_EQ(window->currentTabKind(), c.tab);
        lastPage = 0;
        window->on_proofButton_clicked();
        EXPECT_TRUE(window->lastProofFailure().isEmpty())
            << window->lastProofFailure().toStdString();
        EXPECT_EQ(lastPage, c.lastPage);
    }
    EXPECT_EQ(QDir(proofs.path()).entryList({"*.pdf"}, QDir::Files).size(), 2);
}

// A layout's EPS export (the EPS variant) is normalised to PDF in the
// window first, then checked as a PDF is, its inspector showing the
// normalised page.
TEST_F(XvfbDocumentDelivery, EpsExportIsNormalisedThenChecked) {
    const std::string folder = world.scratch.folder("export");
    fs::copy_file(xvfbroad::kSamples + "/sample-ad.eps", folder + "/page.eps");
    PluginData data;
    data.pluginSessionID = ustring("S-eps");
    data.documentName = "Layout.indd";
    data.exportedFileSpec = UFileSpecCore((folder + "/page.eps").c_str());
    data.tempFolder = UFileSpecCore(folder.c_str());
    make();
    document->openFromPlugin(ticket, data);
    document->showAndTitle();
    ASSERT_TRUE(settledIn(
        {kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError, kStateDistilFailed}))
        << statesText();
    EXPECT_TRUE(statesInOrder(0, {kStateNeedsDistil, kStateDistilling, kStateChecking}))
        << statesText();
    // The EPS has no page boxes: the normalised page lacks its bleed, a
    // fault the check reports (and no engine error).
    EXPECT_EQ(document->state(), kStateFaults) << statesText() << "\n" << problemsText();
    EXPECT_EQ(document->inputFile.path_text().str(), folder + "/EPS Export.pdf");
    ASSERT_TRUE(window->originalView());
    EXPECT_EQ(window->currentTabKind(), kOriginalTab);
    EXPECT_TRUE(serveUntil([&] { return window->originalView()->pageCount() == 1; }));
}

// ---- offscreen -------------------------------------------------------------------------

// A document window with its inspectors inside a sub-window of the document
// area goes with the sub-window (closing it, or quitting the program) and
// takes its document along.
TEST(DocumentWindowInArea, GoesWithItsSubWindow) {
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    UserSettings::set_store_root(UFileSpecCore(ustring(settings.path().toUtf8().constData())));
    UserSettings::set_identity("Tests", "DocumentWindowTests");
    TSDocumentQt::setRealWebViews(false);
    std::string failure;
    DocumentViewFactory previous =
        setDocumentViewFactory([&failure](TSDocument& d) -> TSDocumentInterface* {
            return TSDocumentQt::loadForm(d, &failure);
        });
    for (const bool wholeArea : {false, true}) {
        SCOPED_TRACE(wholeArea ? "the area goes" : "the sub-window goes");
        auto* area = new QMdiArea;
        area->show();
        auto* document = new TSDocument(nullptr);
        QPointer<TSDocumentQt> window = dynamic_cast<TSDocumentQt*>(document->view);
        ASSERT_TRUE(window) << failure;
        QPointer<QMdiSubWindow> sub = area->addSubWindow(window);
        sub->show();
        // The input's inspector, then the fixed file's beside it.
        document->setState(kStateChecking);
        document->setState(kStateFixing);
        ASSERT_TRUE(window->originalView() && window->optimisedView());
        if (wholeArea)
            delete area;
        else
            delete sub.data();
        EXPECT_FALSE(window);
        EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
        if (!wholeArea)
            delete area;
    }
    setDocumentViewFactory(std::move(previous));
    UserSettings::clear_identity();
    UserSettings::set_store_root(UFileSpecCore());
}

} // namespace xvfb_document_delivery_test
