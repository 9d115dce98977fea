// The document window on a real display with the real engine: the sample
// ad and its faulty variant with the sample ticket and database, driven by
// clicking the window's buttons; a hard proof printed to a PDF file.
#include "XvfbRoadFixture.h"

#include "run_program.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

namespace xvfb_document_road_test {

using namespace docwindow;

class XvfbDocumentRoad : public xvfbroad::XvfbRoadFixture {};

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
    TSDocumentQt::setPrintDialogMaker(
        [&] { return std::make_unique<printServiceUtils::FixedPrintDialog>(&lastPage); });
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
