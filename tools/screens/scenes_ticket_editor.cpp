// The destination editor's scenes: the document form's "jobInfo" tab over
// a copy of a reference database (the sample database for the sample
// ticket, the editor tests' fixture database for the others), with the
// real web view showing the info pages. Destinations are grouped by their
// colour style here, in place of the check engine.
#include "Stage.h"
#include "ticketEditor/DocumentForm.h"
#include "ticketEditor/FFReference.h"
#include "ticketEditor/FormNavigator.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/GroupingEngine.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/UserSchema.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#ifndef TS_SCREENS_SAMPLE_DB
#define TS_SCREENS_SAMPLE_DB ""
#endif
#ifndef TS_SCREENS_SAMPLE_TICKET
#define TS_SCREENS_SAMPLE_TICKET ""
#endif
#ifndef TS_SCREENS_TICKET_UI_DB
#define TS_SCREENS_TICKET_UI_DB ""
#endif
#ifndef TS_SCREENS_TICKET_UI_JSON
#define TS_SCREENS_TICKET_UI_JSON ""
#endif

namespace {

// The editor of one scene: the form's window with its view over the ticket.
struct Editor {
    QWidget* window = nullptr;
    LookupView* view = nullptr;
    QWebEngineView* web = nullptr;
    std::shared_ptr<TSDBReader> reader;
};

// What an editor scene needs besides its windows, undone at its end: the
// database copy and its reader, the data folder (with the fixture's user
// fields when given), the grouping, a silent beep.
std::shared_ptr<TSDBReader> prepare(Stage& stage, const char* database, const char* userFields,
                                    std::shared_ptr<WTicketT> ticket) {
    auto folder = std::make_shared<QTemporaryDir>();
    const QString copy = folder->path() + "/reference.db";
    std::shared_ptr<TSDBAccess> access;
    if (folder->isValid() && QFile::copy(QString::fromUtf8(database), copy)) {
        TSDBSpec spec;
        spec.path = UFileSpecCore(copy.toStdString().c_str());
        access = TSDBAccess::open(spec);
    }
    std::shared_ptr<TSDBReader> reader = access ? access->getReader() : nullptr;
    if (!reader)
        std::fprintf(stderr, "ticket editor scenes: no database %s\n", database);
    if (userFields != nullptr) {
        umessage description, schema;
        std::ifstream input(userFields, std::ios::binary);
        if (input && description.read(input) &&
            description.get_message_at("userFieldSchema", 0, schema)) {
            std::ofstream out(folder->path().toStdString() + "/TSFields.mdschema",
                              std::ios::binary);
            schema.write(out);
        }
    }
    TSPreferences& preferences = TSPreferences::instance();
    const ustring previousFolder = preferences.dataFolder();
    const ustring previousUnits = preferences.value("UserUnits");
    preferences.setApplicationDataFolder(ustring(folder->path().toStdString().c_str()));
    preferences.setValue("UserUnits", "mm");
    resetUserSchemaCache("DatabaseSpec");
    setLookupViewDatabase([reader] { return reader; }, [access] { return access; });
    setEditorDatabaseReaderSource([reader] { return reader; });
    registerGroupingEngineFactory(
        [](const ustring&, const umessage&) { return makeStyleGrouping(); });
    setFormBeepHook([] {});
    // Runs after the windows are gone: the ticket and the database outlive
    // the view.
    stage.atEnd([folder, access, reader, ticket, previousFolder, previousUnits]() mutable {
        setFormBeepHook(nullptr);
        registerGroupingEngineFactory(nullptr);
        setEditorDatabaseReaderSource(nullptr);
        setLookupViewDatabase(nullptr, nullptr);
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setApplicationDataFolder(previousFolder);
        preferences.setValue("UserUnits", previousUnits);
        resetUserSchemaCache("DatabaseSpec");
        ticket.reset();
        reader.reset();
        access.reset();
        folder.reset();
    });
    return reader;
}

// The form's window at the stage's corner, its editor tab over the ticket.
Editor openEditor(Stage& stage, const char* database, const char* userFields,
                  std::shared_ptr<WTicketT> ticket) {
    Editor editor;
    editor.reader = prepare(stage, database, userFields, ticket);
    editor.window = loadDocumentForm(true);
    if (editor.window == nullptr) {
        std::fprintf(stderr, "ticket editor scenes: TSDocument.ui did not load\n");
        return editor;
    }
    stage.keepWidget(editor.window);
    editor.window->resize(1100, 720);
    editor.view = editor.window->findChild<LookupView*>("jobInfo");
    editor.web = editor.window->findChild<QWebEngineView*>("webView");
    if (auto* tabs = editor.window->findChild<QTabWidget*>("topTabWidget"))
        tabs->setCurrentWidget(editor.view);
    editor.view->setupForm(ticket.get());
    editor.view->reloadTicket();
    editor.window->show();
    runEvents(2000, [&] { return !editor.view->reloadPending(); });
    return editor;
}

std::shared_ptr<WTicketT> ticketOf(const std::string& json) {
    auto ticket = std::make_shared<WTicketT>(std::make_shared<umessage>());
    std::istringstream input(json);
    if (!(*ticket)->read(input))
        std::fprintf(stderr, "ticket editor scenes: a scene's ticket does not read\n");
    return ticket;
}

// A destination of the fixture database: identifier, style and the rest.
std::string destination(const char* id, const char* style, const char* rest) {
    return std::string(R"({"identifier":")") + id + R"(","style":")" + style + "\"," + rest + "}";
}

// A ticket of the destinations, checked with the settings named (none when
// empty).
std::string ticketJson(std::initializer_list<std::string> destinations, const char* settings = "") {
    std::string json =
        std::string(R"({"local":")") + settings + R"(","operator":"","destinations":[)";
    const char* separator = "";
    for (const std::string& d : destinations) {
        json += separator + d;
        separator = ",";
    }
    return json + "]}";
}

const char* const kHarbour = R"("publisher":"HRB","publication":"HLV","section":"ED")";
const char* const kNordtor = R"("publisher":"NTV","publication":"NTB","section":"LO")";

// Waits (at most 20 s) for the web view to finish the page it loads.
void waitForPage(QWebEngineView* web) {
    if (web == nullptr)
        return;
    bool loaded = false;
    const QMetaObject::Connection done =
        QObject::connect(web, &QWebEngineView::loadFinished, [&loaded](bool) { loaded = true; });
    runEvents(20000, [&] { return loaded; });
    QObject::disconnect(done);
    runEvents(300);
}

// The line edit of the field with that code; null when the form has none.
QLineEdit* editorOf(const Editor& editor, const char* code) {
    auto* field = qobject_cast<FFLineEdit*>(editor.view->fieldWithCode(code));
    return field ? field->lineEdit() : nullptr;
}

// The field takes the focus (null, with a line on stderr, when the form
// has no such field).
QLineEdit* focusField(const Editor& editor, const char* code) {
    QLineEdit* edit = editorOf(editor, code);
    if (edit == nullptr) {
        std::fprintf(stderr, "ticket editor scenes: the form has no field %s\n", code);
        return nullptr;
    }
    QApplication::setActiveWindow(editor.window);
    edit->setFocus(Qt::MouseFocusReason);
    runEvents(300, [edit] { return edit->hasFocus(); });
    return edit;
}

// The field takes the focus and its page is shown.
void showPageOf(const Editor& editor, const char* code) {
    if (focusField(editor, code) != nullptr)
        waitForPage(editor.web);
}

// The field takes the focus, gets the text and is left by Tab: a text it
// does not take keeps the focus and shows the balloon saying why.
void typeAndTab(const Editor& editor, const char* code, const char* text) {
    QLineEdit* edit = focusField(editor, code);
    if (edit == nullptr)
        return;
    edit->selectAll();
    // As typed: through the validator, a character at a time.
    for (const QChar c : QString::fromUtf8(text)) {
        edit->insert(QString(c));
        runEvents(20);
    }
    runEvents(200);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(edit, &tab);
    runEvents(300);
}

// A field of the fixture's form given a text it refuses, with its balloon.
void showRefusedField(Stage& stage, const std::string& destinationJson, const char* code,
                      const char* text) {
    const Editor editor = openEditor(stage, TS_SCREENS_TICKET_UI_DB, TS_SCREENS_TICKET_UI_JSON,
                                     ticketOf(ticketJson({destinationJson})));
    if (editor.view == nullptr)
        return;
    waitForPage(editor.web);
    stage.whenShown([editor, code, text] { typeAndTab(editor, code, text); });
}

void showSampleTicket(Stage& stage) {
    auto ticket = std::make_shared<WTicketT>(std::make_shared<umessage>());
    std::ifstream input(TS_SCREENS_SAMPLE_TICKET, std::ios::binary);
    if (readTicketStream(input, **ticket) == TicketFormat::none)
        std::fprintf(stderr, "ticket editor scenes: %s does not read\n", TS_SCREENS_SAMPLE_TICKET);
    MakeTicketWellFormed(ticket->message().get());
    const Editor editor = openEditor(stage, TS_SCREENS_SAMPLE_DB, nullptr, ticket);
    waitForPage(editor.web);
}

// The destination page of a fixed size with an asymmetric bleed.
void showDestinationPage(Stage& stage) {
    const Editor editor = openEditor(
        stage, TS_SCREENS_TICKET_UI_DB, TS_SCREENS_TICKET_UI_JSON,
        ticketOf(ticketJson({destination("page", "process",
                                         R"("publisher":"HRB","publication":"HLV","section":"ED",
               "width":595.2756,"depth":841.8898,"bleed":[8.5039,11.3386,8.5039,14.1732])")})));
    if (editor.view == nullptr)
        return;
    waitForPage(editor.web);
    // Room for the drawing under the page's text.
    for (const auto& [name, sizes] : {std::pair{"mainSplitter", QList<int>{70, 900}},
                                      std::pair{"lookupSplitter", QList<int>{40, 900}}})
        if (auto* splitter = editor.window->findChild<QSplitter*>(name))
            splitter->setSizes(sizes);
    // A user field shows the destination page (a length field keeps the page).
    stage.whenShown([editor] { showPageOf(editor, "Codx"); });
}

// The publisher page of the publisher whose texts hold markup and quotes,
// shown while its field is active.
void showPublisherPage(Stage& stage) {
    const Editor editor =
        openEditor(stage, TS_SCREENS_TICKET_UI_DB, TS_SCREENS_TICKET_UI_JSON,
                   ticketOf(ticketJson({destination("hostile", "process",
                                                    R"("publisher":"HOS","publication":"HST")")})));
    if (editor.view == nullptr)
        return;
    waitForPage(editor.web);
    stage.whenShown([editor] { showPageOf(editor, "publisher"); });
}

// Two groups (process and spot) with the exported column shown.
void showExportGroups(Stage& stage) {
    const Editor editor = openEditor(
        stage, TS_SCREENS_TICKET_UI_DB, TS_SCREENS_TICKET_UI_JSON,
        ticketOf(ticketJson({destination("a", "process", kHarbour),
                             destination("b", "spot", R"("publisher":"HRB","publication":"HTR")"),
                             destination("c", "process", kNordtor)})));
    if (editor.view == nullptr)
        return;
    editor.view->showExportedColumn();
    waitForPage(editor.web);
}

// The editor over the fixture ticket of the destinations (checked with the
// settings named); ask then brings up a box, whose picture is taken while
// it waits before it is answered Cancel.
void showEditorBox(Stage& stage, std::initializer_list<std::string> destinations,
                   const char* settings, const std::function<void(LookupView&)>& ask) {
    const Editor editor = openEditor(stage, TS_SCREENS_TICKET_UI_DB, TS_SCREENS_TICKET_UI_JSON,
                                     ticketOf(ticketJson(destinations, settings)));
    if (editor.view == nullptr)
        return;
    waitForPage(editor.web);
    auto previous = setMessageBoxAnswerer([&stage](QMessageBox& box) {
        box.move(Stage::kCorner + QPoint(300, 200));
        box.show();
        stage.captureNow();
        return int(QMessageBox::Cancel);
    });
    ask(*editor.view);
    setMessageBoxAnswerer(std::move(previous));
}

// A ticket dropped on an editor that has destinations: replace or append.
void showReplaceOrAppend(Stage& stage) {
    showEditorBox(stage,
                  {destination("a", "process", kHarbour), destination("b", "spot", kNordtor)}, "",
                  [](LookupView& view) {
                      const std::shared_ptr<WTicketT> dropped =
                          ticketOf(ticketJson({destination("n", "process", kNordtor)}));
                      view.askReplaceOrAppend({*dropped});
                  });
}

// The check before the ticket is used, on a destination that lacks what it
// must have: the box saying why.
void showConfirmUse(Stage& stage) {
    showEditorBox(stage, {destination("a", "process", kHarbour)}, "GWG2015_MagazineAds_CMYK",
                  [](LookupView& view) { view.confirmTicketUse(); });
}

std::vector<Scene> ticketEditorScenes() {
    return {
        {"ticket-editor-sample", "destination editor: the GWG sample ticket, sample database",
         QSize(1100, 720), showSampleTicket},
        {"ticket-editor-invalid-size", "destination editor: a width it refuses, with the balloon",
         QSize(),
         [](Stage& s) {
             showRefusedField(s, destination("a", "process", kNordtor), "size_value.width", "0");
         }},
        {"ticket-editor-invalid-publication",
         "destination editor: a publication no record matches, with the balloon", QSize(),
         [](Stage& s) {
             showRefusedField(s, destination("a", "process", kHarbour), "publication", "zzz");
         }},
        {"ticket-editor-confirm-use",
         "destination editor: the check before use names what is missing", QSize(), showConfirmUse},
        {"ticket-editor-destination-page",
         "destination editor: the destination page, asymmetric bleed drawn", QSize(1100, 720),
         showDestinationPage},
        {"ticket-editor-publisher-page",
         "destination editor: a publisher page, markup in its texts shown as text",
         QSize(1100, 720), showPublisherPage},
        {"ticket-editor-export-groups",
         "destination editor: export mode, two groups of destinations", QSize(1100, 720),
         showExportGroups},
        {"ticket-editor-replace-append",
         "destination editor: replace or append the dropped ticket's destinations", QSize(),
         showReplaceOrAppend},
    };
}

SceneRegistration reg(&ticketEditorScenes);

} // namespace
