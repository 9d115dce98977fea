// The document window in each state that shows something (1, 2, 4, 5, 7 to
// 18) on each tab the state enables, with and without a fixed file, and
// the boxes it opens without waiting (no jobs to export, upload failed).
// The document is put into each state as its jobs would, with the reports
// and files of the sample runs (SampleRuns.h); no job runs here.
#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include "DocumentStage.h"
#include "SampleRuns.h"
#include "Stage.h"

#include "app/ColourProfileFiles.h"
#include "app/PluginData.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "documentWindow/TSDocumentQt.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"
#include "ticketEditor/FFReference.h"
#include "ticketEditor/LookupView.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
// The value must be a string literal, because sampleDatabase joins it to "/sample.db" at compile
// time and also prints it with %s.
#define TS_SAMPLES_DIR ""
#endif

namespace {

// A copy of the sample database, opened once for every document scene of
// the process: the ticket tab finds the sample ticket's publications there,
// as the user's program does.
std::shared_ptr<TSDBAccess> sampleDatabase() {
    // The folder is declared before the access, so at exit this pointer to the database is
    // released before the temporary directory is removed.
    static QTemporaryDir folder;
    static std::shared_ptr<TSDBAccess> access;
    static bool tried = false;
    // One attempt is made per process. After a failure the later scenes get the null pointer at
    // once, the message is not printed again, and documentIn turns the null into a failed scene.
    if (!tried) {
        tried = true;
        const QString copy = folder.path() + QStringLiteral("/sample.db");
        if (folder.isValid() && QFile::copy(QStringLiteral(TS_SAMPLES_DIR "/sample.db"), copy)) {
            TSDBSpec spec;
            spec.path = UFileSpecCore(ustring(copy.toStdString()));
            access = TSDBAccess::open(spec);
        }
        if (!access)
            std::fprintf(stderr, "document scenes: no sample database in %s\n", TS_SAMPLES_DIR);
    }
    return access;
}

// Parses a text by letting the message read it as a stream. The texts passed in are the literals
// in useStandInTicket.
umessage fromJson(const std::string& json) {
    umessage message;
    std::istringstream input(json);
    message.read(input);
    return message;
}

bool contains(const std::vector<int>& path, int state) {
    return std::find(path.begin(), path.end(), state) != path.end();
}

// The run a path stands for (DocumentStage.h).
samples::Run runFor(const std::vector<int>& path) {
    using samples::Run;
    // True when the path went through fixing and moved on: {4, 9, 10, 11, 13} gives true, {4, 9,
    // 10, 11} gives false because the fix is still running. path.back() is reached only after
    // contains found a state, so an empty path is not dereferenced.
    const bool fixed = contains(path, kStateFixing) && path.back() != kStateFixing;
    // The tests run from the most telling state to the least, and the first match wins, so their
    // order is part of the result.
    if (contains(path, kStateNeedsDistil) || contains(path, kStateDistilling) ||
        contains(path, kStateDistilFailed))
        return Run::RefusedPostScript;
    // Must come before the test for kStateNeedsFix: {4, 9, 10, 11, 12} holds both states and has
    // to give the faulty run, not the sample one.
    if (contains(path, kStateFaults))
        return Run::Faulty;
    // The same end state needs a different run on each side of a fix: {4, 9, 13} takes Damaged,
    // {4, 9, 10, 11, 13} takes ChangedBeforeFix.
    if (contains(path, kStateEngineError))
        return fixed ? Run::ChangedBeforeFix : Run::Damaged;
    if (contains(path, kStateNeedsSoftProof))
        return fixed ? Run::SoftProofFixed : Run::SoftProof;
    // Catches the paths through a fix that end well, such as {4, 9, 10, 11, 15}. It stands before
    // the test for kStateReady, which would otherwise give them the run of a file that needed no
    // fix.
    if (contains(path, kStateNeedsFix) || contains(path, kStateFixing))
        return Run::Sample;
    if (contains(path, kStateReady))
        return Run::Optimised;
    return Run::Sample;
}

// Tells replay that the path has no run behind it. Such a path may hold only states that replay
// handles in its default branch, because the other branches read the run.
bool standIn(const std::vector<int>& path) {
    return contains(path, kStatePluginDetails) || contains(path, kStatePluginLayout) ||
           contains(path, kStateTicketOnly);
}

// A ticket and profile for the states without a run.
void useStandInTicket(TSDocument& document) {
    // The local profile's name is added afterwards because it comes from the document and cannot
    // stand in the literal.
    umessage ticket = fromJson(R"({"operator":"Dana","destinations":[]})");
    ticket.add_string(ustring("local"), document.localProfileName());
    document.ticket = WTicketT(std::make_shared<umessage>(ticket));
    document.effectiveProfile = WEffectiveProfileT(std::make_shared<umessage>(
        fromJson(R"({"destinations":[{"publisher":["HRB","Harbour Media"],)"
                 R"("publication":["HLV","Harbour Living"],"section":["BK","Back page"]}]})")));
}

// More than one colour among the picture's pixels.
bool hasPicture(const QImage& image) {
    // A null image has no pixel (0, 0) to compare with, so it is answered first.
    if (image.isNull())
        return false;
    // In this format each pixel is one 32-bit value with its alpha byte set to 0xff, so a scan
    // line can be read as QRgb and whole values compared. A page of one flat colour, such as an
    // empty white one, gives false.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (line[x] != first)
                return true;
    }
    return false;
}

// What the path gave an inspector to draw: nothing, a page that must be
// drawn, a file whose page cannot be (the preview says so), or a damaged
// file (drawn as far as it goes, or refused, but no longer being drawn).
enum class Page { None, Drawn, Refused, Damaged };

// What the path gave each inspector: a file, a report.
struct Shown {
    // None means that the path never gave this inspector a file, so checkInspector neither waits
    // for its preview nor judges it. replay fills these fields as it handles each state.
    Page input = Page::None;
    Page fixed = Page::None;
    bool inputReport = false;
    bool fixedReport = false;
};

// The current inspector tab shows the page of a file it was given (or says
// that it cannot draw it) and the problems of a report it was given; the
// reason when it does not.
QString checkInspector(TSDocumentQt& window, const Shown& shown) {
    // When the current tab is not an inspector, as in the scenes on the ticket tab, there is
    // nothing to check and the empty string counts as success.
    auto* view = qobject_cast<PDFInspectorView*>(window.tabWidget()->currentWidget());
    if (view == nullptr)
        return QString();
    // An inspector other than the original view is taken to be the one for the fixed file.
    const bool original = view == window.originalView();
    const Page page = original ? shown.input : shown.fixed;
    const bool report = original ? shown.inputReport : shown.fixedReport;
    const QString tab = original ? QStringLiteral("Original") : QStringLiteral("Optimised");
    if (page != Page::None) {
        APDFPreview* preview = view->preview();
        // The preview is drawn while events run, so the check has to wait for it. The wait ends on
        // a refusal or on a finished image. Its outcome is not looked at here: if it runs out, the
        // tests below see an unfinished state and give the reason.
        runEvents(60000, [preview] {
            return preview->state() == APDFPreview::Failed ||
                   (preview->state() == APDFPreview::Shown && !preview->shownImage().isNull());
        });
        if (page == Page::Drawn &&
            (preview->state() != APDFPreview::Shown || !hasPicture(preview->shownImage())))
            return tab + QStringLiteral(" tab: no page preview");
        if (page == Page::Refused && preview->state() != APDFPreview::Failed)
            return tab + QStringLiteral(" tab: the preview does not say that it cannot draw the "
                                        "page");
        // Both end states are accepted and the picture is not examined, since a damaged page may
        // come out blank.
        if (page == Page::Damaged && preview->state() != APDFPreview::Failed &&
            preview->state() != APDFPreview::Shown)
            return tab + QStringLiteral(" tab: the preview is still drawing the page");
    }
    if (report) {
        // The list is found by its object name, so renaming "problemList" in the form makes each
        // scene that shows a report fail here.
        auto* list = view->findChild<QTreeView*>(QStringLiteral("problemList"));
        if (list == nullptr || list->model() == nullptr || list->model()->rowCount() == 0)
            return tab + QStringLiteral(" tab: the problem list is empty");
    }
    return QString();
}

} // namespace

namespace documentscenes {

// Walks the document through the path, giving it at each state the files and reports a job would
// have left, then selects the tab and checks what it shows. Returns false with the reason in
// failure; on success failure is empty. A tab of 0 leaves the choice to the window, other values
// are tab kinds, not positions.
bool replay(TSDocument& document, const std::vector<int>& path, int tab, QString& failure) {
    auto* window = dynamic_cast<TSDocumentQt*>(document.view);
    if (window == nullptr) {
        failure = QStringLiteral("the document has no window");
        return false;
    }
    const samples::Run which = runFor(path);
    const samples::Result* run = standIn(path) ? nullptr : samples::result(which);
    if (run == nullptr && !standIn(path)) {
        failure = QStringLiteral("no sample runs");
        return false;
    }
    if (run == nullptr) {
        useStandInTicket(document);
    } else {
        // The document gets message objects of its own instead of the pointers held by the run.
        document.ticket = WTicketT(std::make_shared<umessage>(*run->ticket.message()));
        document.effectiveProfile =
            WEffectiveProfileT(std::make_shared<umessage>(*run->profile.message()));
        // The export data is put in place before the first state is set.
        if (which == samples::Run::RefusedPostScript)
            document.setPluginData(std::make_shared<PluginData>(samples::refusedExport(run->input)),
                                   "screens-refused-export");
    }
    // The damaged ad is drawn as far as it goes.
    const Page checked = which == samples::Run::Damaged ? Page::Damaged : Page::Drawn;
    // Asked after the ticket and profile are in place, then passed to each call that shows a file.
    const bool mono = document.allDestinationsMono();
    // No box may come up while the window follows the states: it would
    // wait for a user, or pass for the box a scene asks for.
    QStringList boxes;
    // The answerer holds a reference to the local list, so it must be taken out again before this
    // function returns. There must be no early return between here and the restoring call. Cancel
    // closes the box, and its text is kept for the failure message.
    MessageBoxAnswerer answerer = setMessageBoxAnswerer([&boxes](QMessageBox& box) {
        boxes << box.text();
        return int(QMessageBox::Cancel);
    });
    Shown shown;
    // The state before the current one decides whether a check or a fix has just ended, so it
    // starts from the document's own state.
    int previous = document.state();
    for (int state : path) {
        switch (state) {
        case kStateOpened:
            // Set before the title and the state, and needed later: the checking state shows
            // document.inputFile. Distilling paths skip this state and pass the run's input
            // directly.
            document.inputFile = run->input;
            document.updateTitle();
            document.setState(state);
            break;
        case kStateDistilling:
            document.setState(state);
            document.view->showDistillingFile(run->input, mono);
            // The input is PostScript at this point, so the preview is expected to say that it
            // cannot draw it.
            shown.input = Page::Refused;
            break;
        case kStateDistilFailed:
            // The report goes in before the state, so that it is there when the window follows the
            // change.
            document.checkReport = run->check;
            document.setState(state);
            shown.inputReport = true;
            break;
        case kStateChecking: {
            // As the check starts: the colour profiles, then the file.
            document.setState(state);
            // The two calls below fill these arrays, three working space profiles and two output
            // profiles.
            std::array<UFileSpecCore, 3> working;
            std::array<UFileSpecCore, 2> output;
            listWorkingSpaceProfiles(document.dataFolder(), document.effectiveProfile, working);
            listOutputProfiles(document.dataFolder(), document.effectiveProfile, output);
            document.view->setColourProfiles(working, output);
            document.view->showInputFile(document.inputFile, mono, false);
            shown.input = checked;
            break;
        }
        case kStateNeedsFix:
        case kStateFaults:
        case kStateEngineError:
        case kStateNeedsSoftProof:
        case kStateReady:
            // The same state means different things by its predecessor. In {4, 9, 10, 11, 10} the
            // first 10 follows 9 and brings the check report; the second follows 11 and brings the
            // fix report and the fixed file. Afterwards both inspectors have something to show.
            if (previous == kStateChecking) {
                // As the check ends.
                document.checkReport = run->check;
                shown.inputReport = true;
                // In these two states the input can be delivered as it is, so it becomes the media
                // file before the state is set and is shown again afterwards with the last
                // argument true. After a check that ends in 10, 12 or 13 the media file is left
                // alone.
                const bool deliverable = state == kStateNeedsSoftProof || state == kStateReady;
                if (deliverable)
                    document.mediaFile = document.inputFile;
                document.setState(state);
                if (deliverable)
                    document.view->showInputFile(document.inputFile, mono, true);
            } else if (previous == kStateFixing) {
                // As the fix ends.
                document.fixReport = run->fix;
                document.mediaFile = run->fixed;
                // Here the file is shown before the state is set, unlike at the end of a check.
                document.view->showFixedFile(document.mediaFile, mono);
                // A run can end without a fixed file, which shows as an empty path. The preview
                // must then say that it cannot draw the page.
                shown.fixed = run->fixed.path_text().empty() ? Page::Refused : Page::Drawn;
                shown.fixedReport = true;
                document.setState(state);
            } else {
                // Neither a check nor a fix has ended, so no file or report is added.
                document.setState(state);
            }
            break;
        // States that bring no file or report of their own, among them 11 and 16 to 18, just
        // change the state and keep what earlier states gave.
        default:
            document.setState(state);
            break;
        }
        previous = state;
    }
    // From here boxes are answered as before the call, so a scene can open its own box once
    // documentIn has returned.
    setMessageBoxAnswerer(std::move(answerer));
    if (!boxes.isEmpty()) {
        failure = QStringLiteral("a box came up: ") + boxes.join(QStringLiteral("; "));
        return false;
    }
    if (tab != 0) {
        // The kinds are listed in tab order, so the index of a match is also the tab's index. A
        // kind that is not in the list leaves the current tab selected.
        const std::vector<int>& kinds = window->tabKindList();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == tab)
                window->tabWidget()->setCurrentIndex(static_cast<int>(i));
    }
    if (run == nullptr)
        window->setWindowTitle(QStringLiteral("Advert.pdf"));
    else
        document.updateTitle();
    // Comes after the tab is chosen, because only the current tab is examined.
    failure = checkInspector(*window, shown);
    return failure.isEmpty();
}

// Builds a document on the sample database, shows its window and replays the path. Returns null
// when the database or the form is not available. When the replay fails, the stage is told but the
// window is still returned, so a non-null result does not mean that the path succeeded.
TSDocumentQt* documentIn(Stage& stage, const std::vector<int>& path, int tab) {
    const std::shared_ptr<TSDBAccess> access = sampleDatabase();
    const std::shared_ptr<TSDBReader> reader = access ? access->getReader() : nullptr;
    if (!reader) {
        stage.fail(QStringLiteral("no sample database"));
        return nullptr;
    }
    // The lambdas hold shared pointers, which keep the reader and the access alive until the
    // stage's end clears these sources.
    setLookupViewDatabase([reader] { return reader; }, [access] { return access; });
    setEditorDatabaseReaderSource([reader] { return reader; });
    stage.atEnd([] {
        setEditorDatabaseReaderSource(nullptr);
        setLookupViewDatabase(nullptr, nullptr);
    });
    // The TSDocument constructor creates the view through this factory, so the factory has to be
    // in place before the constructor runs. It is put back straight afterwards, so that other
    // documents are not affected.
    DocumentViewFactory previous = setDocumentViewFactory(
        [](TSDocument& d) -> TSDocumentInterface* { return TSDocumentQt::loadForm(d); });
    auto* document = new TSDocument(reader);
    setDocumentViewFactory(std::move(previous));
    auto* window = dynamic_cast<TSDocumentQt*>(document->view);
    if (window == nullptr) {
        // Without a window nothing has been handed to the stage, so the document is deleted here.
        delete document;
        stage.fail(QStringLiteral("the document window's form did not load"));
        return nullptr;
    }
    stage.keepWidget(window);
    // The scenes in this table pass an empty QSize, so the window's size is set here.
    window->resize(1100, 760);
    window->show();
    QString failure;
    if (!replay(*document, path, tab, failure))
        stage.fail(failure);
    return window;
}

// Makes the program see a user who sends, or one who does not, until the stage ends. Call it
// before documentIn, so that the answer is in place when the window follows the states.
void useSendingUser(Stage& stage, bool sending) {
    TSDocumentQt::SendingUserSource previous =
        TSDocumentQt::setSendingUserSource([sending] { return sending; });
    // The lambda is mutable because it moves the saved source out of its capture, so it is good
    // for one call.
    stage.atEnd([previous]() mutable { TSDocumentQt::setSendingUserSource(std::move(previous)); });
}

} // namespace documentscenes

namespace {

using documentscenes::documentIn;

// Path and tab are captured by value, because the scene runs after this function has returned. No
// document is made until then.
Scene stateScene(const char* name, const char* what, std::vector<int> path, int tab = 0) {
    return {name, what, QSize(), [path, tab](Stage& s) { documentIn(s, path, tab); }};
}

// Each path lists every state on the way, not just the last, since runFor and replay decide by
// what came before: {4, 9, 12} is a faulty input, {4, 9, 10, 11, 12} a faulty result of a fix. The
// numbers must match the kState constants. In the last argument 1 selects the ticket tab and 2 the
// "Original" tab.
std::vector<Scene> documentWindowScenes() {
    return {
        stateScene("document-1-layout", "document window, 1: plug-in details", {1}),
        stateScene("document-2-details", "document window, 2: layout details", {2}),
        stateScene("document-4-opened", "document window, 4: opened, Check", {4}),
        stateScene("document-5-ticket", "document window, 5: ticket only, Use Ticket...", {5}),
        stateScene("document-7-distilling", "document window, 7: distilling", {6, 7}),
        stateScene("document-8-distil-failed", "document window, 8: distilling failed", {6, 7, 8}),
        stateScene("document-9-checking", "document window, 9: checking, Cancel", {4, 9}),
        stateScene("document-10-needs-fix", "document window, 10: Optimise", {4, 9, 10}),
        stateScene("document-10-ticket", "document window, 10: ticket tab, Recheck", {4, 9, 10}, 1),
        stateScene("document-11-fixing", "document window, 11: optimising", {4, 9, 10, 11}),
        stateScene("document-12-faults", "document window, 12: Optimise greyed", {4, 9, 12}),
        stateScene("document-12-faults-fixed", "document window, 12 after a fix: delivery greyed",
                   {4, 9, 10, 11, 12}),
        stateScene("document-13-engine-error", "document window, 13: engine error", {4, 9, 13}),
        stateScene("document-14-soft-proof", "document window, 14: SoftProof, Print Proof",
                   {4, 9, 14}),
        stateScene("document-15-ready", "document window, 15: Accept, Accept As...", {4, 9, 15}),
        stateScene("document-15-optimised", "document window, 15 after a fix: Optimised tab",
                   {4, 9, 10, 11, 15}),
        stateScene("document-15-original", "document window, 15 after a fix: Show Optimised",
                   {4, 9, 10, 11, 15}, 2),
        stateScene("document-16-postprocessing", "document window, 16: post-processing",
                   {4, 9, 15, 16}),
        stateScene("document-17-accepting", "document window, 17: accepting", {4, 9, 15, 17}),
        stateScene("document-18-sending", "document window, 18: sending after a fix",
                   {4, 9, 10, 11, 15, 18}),
        // The other tabs each state enables (the ticket editor's tab is
        // off while a job runs, "Original" in 4 and 11, "Optimised" in 7
        // and 9; in 17 and 18 only the inspector of the delivered file).
        stateScene("document-8-ticket", "document window, 8: ticket tab, Recheck", {6, 7, 8}, 1),
        stateScene("document-12-ticket", "document window, 12: ticket tab, Recheck", {4, 9, 12}, 1),
        stateScene("document-13-ticket", "document window, 13: ticket tab, Recheck", {4, 9, 13}, 1),
        stateScene("document-14-ticket", "document window, 14: ticket tab, Recheck", {4, 9, 14}, 1),
        stateScene("document-15-ticket", "document window, 15: ticket tab, Recheck", {4, 9, 15}, 1),
        stateScene("document-18-sending-original", "document window, 18: sending, Original tab",
                   {4, 9, 15, 18}),
        // After a fix: the "Optimised" tab and the others beside it.
        stateScene("document-10-after-fix", "document window, 10 after a fix: Optimised tab",
                   {4, 9, 10, 11, 10}),
        stateScene("document-10-after-fix-original",
                   "document window, 10 after a fix: Original tab, Optimise", {4, 9, 10, 11, 10},
                   2),
        stateScene("document-10-after-fix-ticket",
                   "document window, 10 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 10}, 1),
        stateScene("document-12-faults-fixed-original",
                   "document window, 12 after a fix: Original tab, Optimise greyed",
                   {4, 9, 10, 11, 12}, 2),
        stateScene("document-12-faults-fixed-ticket",
                   "document window, 12 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 12}, 1),
        stateScene("document-13-after-fix", "document window, 13 after a fix: Optimised tab",
                   {4, 9, 10, 11, 13}),
        stateScene("document-13-after-fix-original",
                   "document window, 13 after a fix: Original tab", {4, 9, 10, 11, 13}, 2),
        stateScene("document-13-after-fix-ticket",
                   "document window, 13 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 13}, 1),
        stateScene("document-14-after-fix",
                   "document window, 14 after a fix: Optimised tab, SoftProof, Print Proof",
                   {4, 9, 10, 11, 14}),
        stateScene("document-14-after-fix-original",
                   "document window, 14 after a fix: Original tab, SoftProof, Print Proof",
                   {4, 9, 10, 11, 14}, 2),
        stateScene("document-14-after-fix-ticket",
                   "document window, 14 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 14}, 1),
        stateScene("document-15-after-fix-ticket",
                   "document window, 15 after a fix: ticket tab, Recheck", {4, 9, 10, 11, 15}, 1),
        stateScene("document-16-after-fix", "document window, 16 after a fix: post-processing",
                   {4, 9, 10, 11, 15, 16}),
        stateScene("document-16-after-fix-original",
                   "document window, 16 after a fix: Original tab, Cancel", {4, 9, 10, 11, 15, 16},
                   2),
        stateScene("document-17-after-fix", "document window, 17 after a fix: accepting",
                   {4, 9, 10, 11, 15, 17}),
        // A user who sends: Send and Send As... in 15, greyed without a
        // destination.
        {"document-15-send", "document window, 15: Send, Send As...", QSize(),
         [](Stage& s) {
             documentscenes::useSendingUser(s, true);
             documentIn(s, {4, 9, 15});
         }},
        {"document-15-send-no-destination",
         "document window, 15 without a destination: Send, Send As... greyed", QSize(),
         [](Stage& s) {
             documentscenes::useSendingUser(s, true);
             // The path stops at 14, which already makes the input the media file. The profile is
             // then replaced by an empty message and 15 is set by hand, in that order, so that the
             // window enters 15 with no destination. The test guards against the null that
             // documentIn gives on failure.
             if (TSDocumentQt* window = documentIn(s, {4, 9, 14})) {
                 window->document()->effectiveProfile =
                     WEffectiveProfileT(std::make_shared<umessage>());
                 window->document()->setState(15);
             }
         }},
        {"document-retry-upload", "document window: upload failed, Retry or Cancel", QSize(),
         [](Stage& s) {
             // The box is opened after documentIn has returned. During the replay it would have
             // been cancelled and reported as a failure.
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15}))
                 window->askRetryUpload(ustring("The page store did not answer."), true);
         }},
        {"document-no-jobs", "document window: no jobs to be exported", QSize(),
         [](Stage& s) {
             // replay sets plug-in data only for the refused PostScript run, so on this path it
             // gives the document nothing to export.
             if (TSDocumentQt* window = documentIn(s, {2}))
                 window->on_export_clicked();
         }},
    };
}

// Constructing this object at program start registers the scenes. It is given the function's
// address, not a finished table.
SceneRegistration reg(&documentWindowScenes);

} // namespace

#endif // TS_SCREENS_DOCUMENT_WINDOW
