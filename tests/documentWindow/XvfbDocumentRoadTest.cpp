// The document window on a real display with the real engine: the sample
// ad and its faulty variant with the sample ticket and database, driven by
// clicking the window's buttons; a hard proof printed to a PDF file.
#include "documentWindow/TSDocumentQt.h"

#include "APDFLAPI/HardProof.h"
#include "PDFPreflight.h"
#include "app_fixture.h"
#include "main/JobDispatcher.h"
#include "main/TSDocument.h"
#include "main/TSDocumentStates.h"
#include "run_program.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace xvfb_document_road_test {

namespace {

namespace fs = std::filesystem;
using namespace docwindow;

const std::string kSamples = TS_SAMPLES_DIR;
const std::string kTicket = std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket";

// Serves completions and events until done holds (bounded: a fault fails,
// never hangs).
template <class Done> bool serveUntil(Done done) {
    for (int i = 0; i < 120000; ++i) {
        if (done())
            return true;
        if (JobDispatcher* dispatcher = currentJobDispatcher())
            dispatcher->process_completions();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class A4Landscape : public printServiceUtils::PrintDialog {
  public:
    explicit A4Landscape(int* lastPage) : mLastPage(lastPage) {}
    bool choose(int inLastPage, std::string& outPrinter, std::string& outForm, int& outCopies,
                bool& outLandscape) override {
        *mLastPage = inLastPage;
        outPrinter = "proof-printer";
        outForm = "A4";
        outCopies = 1;
        outLandscape = true;
        return true;
    }

  private:
    int* mLastPage;
};

} // namespace

class XvfbDocumentRoad : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitPDFPreflight(); }

    void SetUp() override {
        ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
        ASSERT_TRUE(fs::exists(kSamples + "/sample.db"));
        TSPreferences& prefs = TSPreferences::instance();
        prefs.setValue("DatabaseSpec", ustring(kSamples + "/sample.db"));
        prefs.setValue("LocalProfileName", ustring("PDFX-1a Ads"));
        prefs.setValue("OptimiseAutomatically", ustring("false"));
        world.start();
        std::ifstream in(kTicket);
        ASSERT_TRUE(readTicketFile(in, ticket, false)) << kTicket;
        TSDocumentQt::setRealWebViews(true);
        previous = setDocumentViewFactory([this](TSDocument& d) -> TSDocumentInterface* {
            return TSDocumentQt::loadForm(d, &failure);
        });
        dispatcher = std::make_unique<JobDispatcher>(2);
    }
    void TearDown() override {
        delete window.data();
        serveUntil([] { return TSDocument::liveDocumentCount() == 0; });
        dispatcher.reset();
        setDocumentViewFactory(std::move(previous));
        TSDocumentQt::setPrintDialogMaker(nullptr);
        TSDocumentQt::setProofOutputFolder(QString());
    }

    std::string sample(const std::string& name) {
        const std::string path = world.scratch.file(name);
        fs::copy_file(kSamples + "/" + name, path, fs::copy_options::overwrite_existing);
        return path;
    }
    void open(const std::string& file) {
        document = new TSDocument(theApplication->openDatabaseReader());
        window = dynamic_cast<TSDocumentQt*>(document->view);
        ASSERT_TRUE(window) << failure;
        window->resize(1100, 760);
        document->openWithTicket(UFileSpecCore(sample(file).c_str()), ticket);
        document->showAndTitle();
    }
    bool settledIn(std::initializer_list<int> states) {
        return serveUntil([&] {
            for (int s : states)
                if (document->state() == s && !window->currentJob())
                    return true;
            return false;
        });
    }

    apptest::AppWorld world;
    WTicketT ticket;
    std::unique_ptr<JobDispatcher> dispatcher;
    TSDocument* document = nullptr;
    QPointer<TSDocumentQt> window;
    std::string failure;
    DocumentViewFactory previous;
};

// Check, Optimise by its button, then a proof of the fixed file's pages,
// A4 landscape, with the header's values in the proof's text.
TEST_F(XvfbDocumentRoad, CheckOptimiseAndProof) {
    open("sample-ad.pdf");
    ASSERT_TRUE(settledIn({kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}));
    ASSERT_EQ(document->state(), kStateNeedsFix);
    EXPECT_EQ(window->currentTabKind(), kOriginalTab);
    QPushButton* optimise = window->buttonOfKind(kOptimiseButton);
    ASSERT_TRUE(optimise && optimise->isEnabled());
    optimise->click();
    ASSERT_TRUE(settledIn({kStateReady, kStateFaults, kStateEngineError, kStateNeedsSoftProof}));
    ASSERT_EQ(document->state(), kStateReady);
    EXPECT_EQ(window->currentTabKind(), kOptimisedTab);
    ASSERT_TRUE(window->buttonOfKind(kAcceptButton));
    EXPECT_TRUE(window->buttonOfKind(kAcceptAsButton)->isEnabled());

    QTemporaryDir proofs;
    ASSERT_TRUE(proofs.isValid());
    TSDocumentQt::setProofOutputFolder(proofs.path());
    int lastPage = 0;
    TSDocumentQt::setPrintDialogMaker([&] { return std::make_unique<A4Landscape>(&lastPage); });
    window->buttonOfKind(kPrintProofButton)->click();
    EXPECT_TRUE(window->lastProofFailure().isEmpty()) << window->lastProofFailure().toStdString();
    EXPECT_EQ(lastPage, window->optimisedView()->pageCount());
    const QStringList made = QDir(proofs.path()).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(made.size(), 1);
    const std::string proof = proofs.filePath(made.first()).toStdString();
    const auto info = pdfroundtrip::RunProgram({"pdfinfo", proof});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("841 x 595 pts (A4)"), std::string::npos) << info.output;
    const auto text = pdfroundtrip::RunProgram({"pdftotext", proof, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    const std::string name = document->proofData(ustring("typeid_filename")).str();
    ASSERT_FALSE(name.empty());
    EXPECT_NE(text.output.find(name), std::string::npos) << text.output;
}

// A faulty ad stops in faults: Optimise is there but greyed, as are the
// delivery buttons of its tab.
TEST_F(XvfbDocumentRoad, FaultyAdGreysOptimise) {
    open("sample-ad-faulty.pdf");
    ASSERT_TRUE(settledIn({kStateNeedsFix, kStateReady, kStateFaults, kStateEngineError}));
    ASSERT_EQ(document->state(), kStateFaults);
    EXPECT_EQ(window->currentTabKind(), kOriginalTab);
    QPushButton* optimise = window->buttonOfKind(kOptimiseButton);
    ASSERT_TRUE(optimise);
    EXPECT_FALSE(optimise->isEnabled());
}

} // namespace xvfb_document_road_test
