// The document window in each state that shows something (1, 2, 4, 5, 7 to
// 18) on each tab the state enables, with and without a fixed file, and
// the boxes it opens without waiting (no jobs to export, upload failed).
// The document is put into each state as its jobs would; no job runs.
#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include "DocumentStage.h"
#include "Stage.h"

#include "documentWindow/TSDocumentQt.h"
#include "main/TSDocument.h"
#include "main/TSDocumentStates.h"

#include <QMessageBox>
#include <QTabWidget>

#include <sstream>
#include <string>
#include <vector>

namespace {

umessage fromJson(const std::string& json) {
    umessage message;
    std::istringstream input(json);
    message.read(input);
    return message;
}

} // namespace

namespace documentscenes {

TSDocumentQt* documentIn(Stage& stage, const std::vector<int>& path, bool fixReport, int tab) {
    DocumentViewFactory previous = setDocumentViewFactory(
        [](TSDocument& d) -> TSDocumentInterface* { return TSDocumentQt::loadForm(d); });
    auto* document = new TSDocument(nullptr);
    setDocumentViewFactory(std::move(previous));
    auto* window = dynamic_cast<TSDocumentQt*>(document->view);
    if (window == nullptr) {
        delete document;
        return nullptr;
    }
    umessage ticket = fromJson(R"({"operator":"Dana","destinations":[]})");
    ticket.add_string(ustring("local"), document->localProfileName());
    document->ticket = WTicketT(std::make_shared<umessage>(ticket));
    document->effectiveProfile = WEffectiveProfileT(std::make_shared<umessage>(
        fromJson(R"({"destinations":[{"publisher":["HRB","Harbour Media"],)"
                 R"("publication":["HLV","Harbour Living"],"section":["BK","Back page"]}]})")));
    if (fixReport)
        document->fixReport.add_string(ustring("fixedMedia"), ustring("/nowhere/fixed.pdf"));
    stage.keepWidget(window);
    window->resize(1100, 760);
    window->show();
    for (int state : path)
        document->setState(state);
    if (tab != 0) {
        const std::vector<int>& kinds = window->tabKindList();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == tab)
                window->tabWidget()->setCurrentIndex(static_cast<int>(i));
    }
    window->setWindowTitle(QStringLiteral("Advert.pdf"));
    return window;
}

void useSendingUser(Stage& stage, bool sending) {
    TSDocumentQt::SendingUserSource previous =
        TSDocumentQt::setSendingUserSource([sending] { return sending; });
    stage.atEnd([previous]() mutable { TSDocumentQt::setSendingUserSource(std::move(previous)); });
}

} // namespace documentscenes

namespace {

using documentscenes::documentIn;

Scene stateScene(const char* name, const char* what, std::vector<int> path, bool fix, int tab = 0) {
    return {name, what, QSize(), [path, fix, tab](Stage& s) { documentIn(s, path, fix, tab); }};
}

std::vector<Scene> documentWindowScenes() {
    return {
        stateScene("document-1-layout", "document window, 1: plug-in details", {1}, false),
        stateScene("document-2-details", "document window, 2: layout details", {2}, false),
        stateScene("document-4-opened", "document window, 4: opened, Check", {4}, false),
        stateScene("document-5-ticket", "document window, 5: ticket only, Use Ticket...", {5},
                   false),
        stateScene("document-7-distilling", "document window, 7: distilling", {6, 7}, false),
        stateScene("document-8-distil-failed", "document window, 8: distilling failed", {6, 7, 8},
                   false),
        stateScene("document-9-checking", "document window, 9: checking, Cancel", {4, 9}, false),
        stateScene("document-10-needs-fix", "document window, 10: Optimise", {4, 9, 10}, false),
        stateScene("document-10-ticket", "document window, 10: ticket tab, Recheck", {4, 9, 10},
                   false, 1),
        stateScene("document-11-fixing", "document window, 11: optimising", {4, 9, 10, 11}, false),
        stateScene("document-12-faults", "document window, 12: Optimise greyed", {4, 9, 12}, false),
        stateScene("document-12-faults-fixed", "document window, 12 after a fix: delivery greyed",
                   {4, 9, 10, 11, 12}, true),
        stateScene("document-13-engine-error", "document window, 13: engine error", {4, 9, 13},
                   false),
        stateScene("document-14-soft-proof", "document window, 14: SoftProof, Print Proof",
                   {4, 9, 14}, false),
        stateScene("document-15-ready", "document window, 15: Accept, Accept As...", {4, 9, 15},
                   false),
        stateScene("document-15-optimised", "document window, 15 after a fix: Optimised tab",
                   {4, 9, 10, 11, 15}, true),
        stateScene("document-15-original", "document window, 15 after a fix: Show Optimised",
                   {4, 9, 10, 11, 15}, true, 2),
        stateScene("document-16-postprocessing", "document window, 16: post-processing",
                   {4, 9, 15, 16}, false),
        stateScene("document-17-accepting", "document window, 17: accepting", {4, 9, 15, 17},
                   false),
        stateScene("document-18-sending", "document window, 18: sending after a fix",
                   {4, 9, 10, 11, 15, 18}, true),
        // The other tabs each state enables (the ticket editor's tab is
        // off while a job runs, "Original" in 4 and 11, "Optimised" in 7
        // and 9; in 17 and 18 only the inspector of the delivered file).
        stateScene("document-8-ticket", "document window, 8: ticket tab, Recheck", {6, 7, 8}, false,
                   1),
        stateScene("document-12-ticket", "document window, 12: ticket tab, Recheck", {4, 9, 12},
                   false, 1),
        stateScene("document-13-ticket", "document window, 13: ticket tab, Recheck", {4, 9, 13},
                   false, 1),
        stateScene("document-14-ticket", "document window, 14: ticket tab, Recheck", {4, 9, 14},
                   false, 1),
        stateScene("document-15-ticket", "document window, 15: ticket tab, Recheck", {4, 9, 15},
                   false, 1),
        stateScene("document-18-sending-original", "document window, 18: sending, Original tab",
                   {4, 9, 15, 18}, false),
        // After a fix: the "Optimised" tab and the others beside it.
        stateScene("document-10-after-fix", "document window, 10 after a fix: Optimised tab",
                   {4, 9, 10, 11, 10}, true),
        stateScene("document-10-after-fix-original",
                   "document window, 10 after a fix: Original tab, Optimise", {4, 9, 10, 11, 10},
                   true, 2),
        stateScene("document-10-after-fix-ticket",
                   "document window, 10 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 10}, true,
                   1),
        stateScene("document-12-faults-fixed-original",
                   "document window, 12 after a fix: Original tab, Optimise greyed",
                   {4, 9, 10, 11, 12}, true, 2),
        stateScene("document-12-faults-fixed-ticket",
                   "document window, 12 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 12}, true,
                   1),
        stateScene("document-13-after-fix", "document window, 13 after a fix: Optimised tab",
                   {4, 9, 10, 11, 13}, true),
        stateScene("document-13-after-fix-original",
                   "document window, 13 after a fix: Original tab", {4, 9, 10, 11, 13}, true, 2),
        stateScene("document-13-after-fix-ticket",
                   "document window, 13 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 13}, true,
                   1),
        stateScene("document-14-after-fix",
                   "document window, 14 after a fix: Optimised tab, SoftProof, Print Proof",
                   {4, 9, 10, 11, 14}, true),
        stateScene("document-14-after-fix-original",
                   "document window, 14 after a fix: Original tab, SoftProof, Print Proof",
                   {4, 9, 10, 11, 14}, true, 2),
        stateScene("document-14-after-fix-ticket",
                   "document window, 14 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 14}, true,
                   1),
        stateScene("document-15-after-fix-ticket",
                   "document window, 15 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 15}, true,
                   1),
        stateScene("document-16-after-fix", "document window, 16 after a fix: post-processing",
                   {4, 9, 10, 11, 15, 16}, true),
        stateScene("document-16-after-fix-original",
                   "document window, 16 after a fix: Original tab, Cancel", {4, 9, 10, 11, 15, 16},
                   true, 2),
        stateScene("document-17-after-fix", "document window, 17 after a fix: accepting",
                   {4, 9, 10, 11, 15, 17}, true),
        // A user who sends: Send and Send As... in 15, greyed without a
        // destination.
        {"document-15-send", "document window, 15: Send, Send As...", QSize(),
         [](Stage& s) {
             documentscenes::useSendingUser(s, true);
             documentIn(s, {4, 9, 15}, false);
         }},
        {"document-15-send-no-destination",
         "document window, 15 without a destination: Send, Send As... greyed", QSize(),
         [](Stage& s) {
             documentscenes::useSendingUser(s, true);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 14}, false)) {
                 window->document()->effectiveProfile =
                     WEffectiveProfileT(std::make_shared<umessage>());
                 window->document()->setState(15);
             }
         }},
        {"document-retry-upload", "document window: upload failed, Retry or Cancel", QSize(),
         [](Stage& s) {
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15}, false))
                 window->askRetryUpload(ustring("The page store did not answer."), true);
         }},
        {"document-no-jobs", "document window: no jobs to be exported", QSize(),
         [](Stage& s) {
             if (TSDocumentQt* window = documentIn(s, {2}, false))
                 window->on_export_clicked();
         }},
    };
}

SceneRegistration reg(&documentWindowScenes);

} // namespace

#endif // TS_SCREENS_DOCUMENT_WINDOW
