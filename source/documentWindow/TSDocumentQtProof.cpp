// The document window's hard proof: the print dialog, the header page and the printed proof.
#include "documentWindow/TSDocumentQt.h"

#include "APDFLAPI/HardProof.h"
#include "Base/UPdfDebugging.h"
#include "documentWindow/ProofHeader.h"
#include "documentWindow/TSDocumentQtInternal.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "widgets/LongOperation.h"

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace docwindow;

namespace {

// An empty maker stands for the system's print dialog. The static inside the function is built on
// first use, and the reference lets the setter and the proof button work on the same object.
TSDocumentQt::PrintDialogMaker& printDialogMaker() {
    static TSDocumentQt::PrintDialogMaker maker;
    return maker;
}

QString& proofOutputFolder() {
    static QString folder;
    return folder;
}

} // namespace

// ---- seams -------------------------------------------------------------------------

TSDocumentQt::PrintDialogMaker TSDocumentQt::setPrintDialogMaker(PrintDialogMaker maker) {
    // The former maker is handed back so that a caller can put it in place again when it is done
    // with its own.
    PrintDialogMaker previous = std::move(printDialogMaker());
    printDialogMaker() = std::move(maker);
    return previous;
}

// An empty folder ends the redirection: proofs then go where the print dialog's choice says.
void TSDocumentQt::setProofOutputFolder(const QString& folder) {
    proofOutputFolder() = folder;
}

// ---- hard proof ------------------------------------------------------------------------

void TSDocumentQt::on_proofButton_clicked() {
    if (controller == nullptr)
        return;
    // Cleared before anything can return, so that the text of an earlier proof's failure does not
    // outlive a new attempt.
    mProofFailure.clear();
    UFileSpecCore header;
    if (!UFileSpecCore::temporary_folder(header) ||
        !header.make_unique_child(ustring("proof"), ustring("html"))) {
        TS_LOG_ERROR("TSDocumentQt::on_proofButton_clicked") << "no temporary folder";
        return;
    }
    // The highest page the dialog is told of. Only the optimised tab with a view gives its real
    // page count; in every other case it is 1.
    const int lastPage =
        currentTabKind() == kOptimisedTab && fixedView != nullptr ? fixedView->pageCount() : 1;
    std::unique_ptr<printServiceUtils::PrintDialog> dialog =
        printDialogMaker() ? printDialogMaker()() : printServiceUtils::makeSystemPrintDialog();
    if (!dialog)
        return;
    printServiceUtils::PrintChoice choice;
    if (!dialog->choose(lastPage, choice))
        return;

    const std::string headerPath = header.path().str();
    // Declared outside the try because three places fill it: both handlers and the long operation.
    // It is looked at once, after the clean-up.
    ustring failure;
    try {
        // The header page: the template with the document's values, each
        // escaped as HTML text. A template that cannot be read gives an
        // empty page.
        std::string templ;
        const UFileSpecCore resource = find_localised_resource(ustring("TSProofHeader.html"));
        if (std::ifstream in(resource.path().str(), std::ios::binary); in)
            templ.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        TSDocument* document = controller;
        const std::string page = expandProofHeader(templ, [document](const std::string& key) {
            return document->proofData(ustring(key)).str();
        });
        writeProofHeaderPage(headerPath, page);
        printServiceUtils::ProofRequest request;
        request.document = controller->mediaFile.path().str();
        request.password = controller->documentPassword.str();
        request.headerTemplate = headerPath;
        // Proofs kept in a folder (tests, scripts) go there whatever was
        // chosen; otherwise to the chosen printer or file.
        if (!proofOutputFolder().isEmpty()) {
            // Counts over all document windows for as long as the program runs. With the folder
            // "/out" the first proof becomes /out/proof1.pdf and the next /out/proof2.pdf.
            static int proofNumber = 0;
            choice.outputPdf = QString(QStringLiteral("%1/proof%2.pdf"))
                                   .arg(proofOutputFolder())
                                   .arg(++proofNumber)
                                   .toStdString();
        }
        // The operation holds references to two locals of this block, so it must have ended by the
        // time the call returns.
        runLongOperation([&request, &choice] { printServiceUtils::hardProof(request, choice); },
                         ustring(), false, 3, &failure);
    } catch (const std::exception& e) {
        failure = UPdfDebugging::UserFailureText(e);
        TS_LOG_ERROR("TSDocumentQt::on_proofButton_clicked") << e.what();
    } catch (...) {
        failure = ustring("Unknown exception");
    }
    // Both handlers fall through to here, so the header page goes after a failed proof as well. It
    // cannot go earlier, as the request names it by path.
    std::remove(headerPath.c_str());
    if (!failure.empty()) {
        mProofFailure = toQString(failure);
        showFailure(this, text("The proof could not be printed."), mProofFailure);
    }
}
