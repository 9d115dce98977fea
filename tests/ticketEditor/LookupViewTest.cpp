// The destination editor's view loaded from TSDocument.ui: the list of one
// and of two groups, adding (with the bleed copy) and removing, rebuilds
// coalesced and kept out of nested event loops, preference changes from
// another thread, focus and typed text across destinations, the booking
// number's Tab rule, the splitter state, drops of files and ticket data,
// the replace/append question, the missing-publication box, saving and the
// check before the ticket is used.
#include "editor_fixture.h"

#include "liveSync/SyncMissingPublications.h"
#include "peers/LoopbackServer.h"
#include "ticketEditor/DestinationModelQt.h"
#include "ticketEditor/DocumentForm.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/LongOperation.h"
#include "ticketHandling/MessageValues.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/LongOperation.h"
#include "widgets/LongOperationWindow.h"
#include "widgets/MessageBoxes.h"

#include "../support/pipe_at_open.h"
#include "../support/pipe_watchdog.h"

#if __has_include("ticketEditor/FFReference.h")
#include "ticketEditor/FFReference.h"
// Defined only where the reference fields' header exists. It switches on their database source in
// SetUp() and TearDown() and the checks on the publication field of a newly added destination.
#define TS_VIEW_TEST_REFERENCE_FIELDS 1
#endif

#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

using namespace editortest;
using ticketvalues::stringAt;

namespace {

// Two JSON members without braces or outer commas, for pasting into an object. Their codes HRB and
// HLV are the ones the booking rules further down are matched against.
const char* const kViewHarbour =
    R"("publisher":["HRB","Harbour Media"],"publication":["HLV","Harbour Living"])";

// The extra text is pasted directly after the publication and before the closing brace, so it must
// be empty or begin with a comma, such as ,"width":200. Nothing is escaped: id and style must not
// contain quotes.
std::string viewDestination(const char* id, const char* style, const char* extra = "") {
    return std::string(R"({"identifier":")") + id + R"(","style":")" + style + "\"," +
           kViewHarbour + extra + "}";
}

// Records every message box and answers it with the button whose text (or
// standard kind) the test chose; Ok by default.
class ViewBoxes {
  public:
    // While an object of this class lives, boxes are answered here. The handler captures this, so
    // the object must not be moved or copied away from its place; the destructor puts the former
    // handler back.
    ViewBoxes() {
        mPrevious = setMessageBoxAnswerer([this](QMessageBox& box) {
            texts.push_back(box.text());
            // The choice falls back in three steps: a button whose text equals answer exactly,
            // then the standard button, then the first button of the box. With answer "Append", a
            // plain failure box without such a button is thus closed by its Ok.
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box.buttons())
                if (button->text() == answer)
                    chosen = button;
            if (!chosen)
                chosen = box.button(standard);
            if (!chosen && !box.buttons().isEmpty())
                chosen = box.buttons().first();
            // The value returned is 0 in every case, so the choice reaches the caller through the
            // click, which the box records as its clicked button.
            if (chosen)
                chosen->click();
            return 0;
        });
    }
    ~ViewBoxes() { setMessageBoxAnswerer(std::move(mPrevious)); }

    std::vector<QString> texts;
    QString answer;
    QMessageBox::StandardButton standard = QMessageBox::Ok;

  private:
    MessageBoxAnswerer mPrevious;
};

QString allBoxTexts(const std::vector<QString>& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines << text;
    return lines.join("\n---\n");
}

} // namespace

// Each test works on the real form with the fixture database behind it. open() puts a ticket into
// the view and settle() lets the queued rebuild run; checks on the form or the list belong after
// settle(), because the view does much of its work later from the event loop.
class LookupViewTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        setLookupViewDatabase([] { return FixtureDatabase::reader(); }, nullptr);
#ifdef TS_VIEW_TEST_REFERENCE_FIELDS
        setEditorDatabaseReaderSource([] { return FixtureDatabase::reader(); });
#endif
        makeWindow();
    }
    // The form loaded anew with a new view.
    void makeWindow() {
        // The old form goes before the new one is loaded. With the second reset alone,
        // loadDocumentForm() would run first and two forms would exist side by side for a while.
        window.reset();
        window.reset(loadDocumentForm(false));
        ASSERT_TRUE(window) << "TSDocument.ui did not load";
        // The view belongs to the form, so this pointer, and every field or editor taken from it,
        // is dead after the next makeWindow().
        view = window->findChild<LookupView*>("jobInfo");
        ASSERT_TRUE(view);
    }
    void TearDown() override {
        // The form is destroyed first, while the database sources it may still use are in place.
        // The runner and the units below are shared by the whole process and would otherwise carry
        // over into the next test.
        window.reset();
        setLookupViewDatabase(nullptr, nullptr);
#ifdef TS_VIEW_TEST_REFERENCE_FIELDS
        setEditorDatabaseReaderSource(nullptr);
#endif
        LOOMTDialog::setRunner(nullptr);
        setUnits("mm");
        EditorTest::TearDown();
    }
    // The view over a ticket of that JSON, reloaded and settled.
    void open(const std::string& json) {
        // The view is given the address of the fixture's ticket, which must therefore outlive its
        // use by the view. Assigning a new ticket here keeps that address the same.
        ticket = WTicketT(std::make_shared<umessage>(fromJson(json)));
        view->setupForm(&ticket);
        view->reloadTicket();
        settle();
    }
    // Waits until no reload is pending and then lets the event loop run a little longer: the
    // second condition is never true, so the call uses up its limit, and events posted by the
    // rebuild itself are served too.
    void settle() {
        ASSERT_TRUE(processUntil([&] { return !view->reloadPending(); }));
        processUntil([] { return false; }, 5);
    }
    // A widget has the keyboard focus only in an active window. Tests that check hasFocus() have
    // to wait for the activation here first.
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(processUntil([&] { return window->isActiveWindow(); }));
    }
    LookupTicketModel& model() {
        return view->ticketModel();
    }
    // Rows are those of the list model, so with groups a heading counts as a row. -1 means that
    // nothing is selected.
    int selected() const {
        const auto rows = view->destinationListView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Selects through the selection model as a click would, replacing the former selection by the
    // whole row. settle() is part of it because another destination can bring a rebuild of the
    // form.
    void select(int row) {
        view->destinationListView()->selectionModel()->select(
            view->destinationModel()->index(row, 1),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
    }
    QString status() const {
        return window->findChild<QLabel*>("destinationListStatus")->text();
    }
    // Returns null both for an unknown code and for a field that is not a line edit, since
    // qobject_cast passes null through. After a rebuild the editor has to be asked for again.
    QLineEdit* editorOf(const char* code) const {
        auto* line = qobject_cast<FFLineEdit*>(view->fieldWithCode(code));
        return line ? line->lineEdit() : nullptr;
    }
    // Both events are set to ignored before they are sent, so an accepted event proves that the
    // view accepted it. The data stays with the caller, who has to keep it alive until the drop
    // has been worked off.
    void drop(QMimeData* data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        view->dragEnterEvent(&enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        view->dropEvent(&event);
        EXPECT_TRUE(event.isAccepted());
    }
    // An existing file of that name is emptied and written anew, which lets the loops below reuse
    // a name. The contents go out as given, so they need not be a ticket.
    std::string writeTicketFile(const std::string& name, const std::string& json) {
        const std::string path = mData + "/" + name;
        std::ofstream(path, std::ios::binary) << json;
        return path;
    }

    std::unique_ptr<QWidget> window;
    LookupView* view = nullptr;
};

TEST_F(LookupViewTest, FormProvidesEveryNamedObject) {
    struct Case {
        const char* name;
        const char* className;
    };
    const Case cases[] = {
        {"topTabWidget", "QTabWidget"},       {"jobInfo", "LookupView"},
        {"buttonBox", "QDialogButtonBox"},    {"helpButton", "QToolButton"},
        {"destinationList", "QTableView"},    {"destinationListStatus", "QLabel"},
        {"scrollArea", "QScrollArea"},        {"form", "QWidget"},
        {"lookupTable", "QTableView"},        {"webView", "QWidget"},
        {"addDestinationBtn", "QToolButton"}, {"removeDestinationBtn", "QToolButton"},
        {"loadTicket", "QPushButton"},        {"saveTicket", "QPushButton"},
        {"showJobList", "QPushButton"},       {"groupCheckBox", "QCheckBox"},
        {"mainSplitter", "QSplitter"},        {"fieldSplitter", "QSplitter"},
        {"lookupSplitter", "QSplitter"},
    };
    for (const Case& c : cases) {
        QObject* object = window->findChild<QObject*>(c.name);
        ASSERT_TRUE(object) << c.name;
        // inherits() also accepts subclasses. The entries with "QWidget" therefore ask for no more
        // than some widget under that name.
        EXPECT_TRUE(object->inherits(c.className)) << c.name;
    }
    auto* tabs = window->findChild<QTabWidget*>("topTabWidget");
    EXPECT_EQ(tabs->widget(0), view);
}

TEST_F(LookupViewTest, ListOfOneAndOfTwoGroups) {
    struct Case {
        bool byStyle;
        int rows;
        int selectedRow;
        const char* firstRow;
    };
    // Ungrouped, three destinations give three rows and the first is selected. Grouped by style,
    // "process" and "spot" make two headings, so 2 + 3 = 5 rows; row 0 is the heading "GROUP 1"
    // and the first destination stands in row 1.
    for (const Case& c : {Case{false, 3, 0, "Harbour Living"}, Case{true, 5, 1, "GROUP 1"}}) {
        SCOPED_TRACE(c.byStyle);
        // The factory must be registered before makeWindow() creates the view. The ungrouped case
        // comes first because nothing in this loop takes the factory away again.
        if (c.byStyle)
            registerGroupingEngineFactory(
                [](const ustring&, const umessage&) { return makeStyleGrouping(); });
        makeWindow();
        open(ticketJson({viewDestination("a", "process"), viewDestination("b", "spot"),
                         viewDestination("c", "process")}));
        EXPECT_EQ(view->destinationModel()->rowCount(), c.rows);
        EXPECT_EQ(selected(), c.selectedRow);
        EXPECT_TRUE(view->destinationModel()
                        ->data(view->destinationModel()->index(0, 1))
                        .toString()
                        .contains(c.firstRow));
        // Three equal destinations: the status says so in red.
        EXPECT_TRUE(status().startsWith("3 destinations")) << status().toStdString();
        EXPECT_TRUE(status().contains("duplicates exist"));
        EXPECT_EQ(view->currentGroup(), 0);
        // Setting up the form, reloading the ticket and selecting the first destination together
        // cost one build of the form, not one each.
        EXPECT_EQ(view->formBuildCount(), 1);
        EXPECT_TRUE(view->formKey().find("-with_dest") == 0) << view->formKey();
    }
}

TEST_F(LookupViewTest, AddCopiesSizeAndSymmetricBleedRemoveSelectsNeighbour) {
    struct Case {
        const char* bleed;
        bool copied;
    };
    // Lengths are stored in points: 3 mm is 3 * 72 / 25.4, about 8.504, and 5 mm about 14.173.
    const double b3 = 3 * 72 / 25.4, b5 = 5 * 72 / 25.4;
    // The bleed is copied only when its four sides are equal. In the second case one side is 5 mm,
    // so the new destination gets width and depth but no bleed.
    for (const Case& c : {Case{"[B3,B3,B3,B3]", true}, Case{"[B3,B3,B5,B3]", false}}) {
        SCOPED_TRACE(c.bleed);
        makeWindow();
        // The two-letter marks are replaced by numbers so that equal sides get exactly the same
        // digits. The search starts over after each replacement and ends because the inserted
        // number does not contain the mark.
        std::string bleed = c.bleed;
        for (auto [key, value] : {std::pair{"B3", b3}, std::pair{"B5", b5}})
            for (std::size_t at; (at = bleed.find(key)) != std::string::npos;)
                bleed.replace(at, 2, jsonNumber(value));
        const std::string extra = R"(,"width":200,"depth":300,"bleed":)" + bleed;
        open(ticketJson({viewDestination("a", "process", extra.c_str())}));
        // The destination to copy from has to be the current one before the button is clicked.
        select(0);
        view->findChild<QAbstractButton*>("addDestinationBtn")->click();
        settle();
        ASSERT_EQ(model().rowCount(), 2);
        EXPECT_EQ(selected(), 1);
        const auto added = model().currentDestination();
        ASSERT_TRUE(added);
        const umessage& m = *added->message();
        EXPECT_EQ(m.double_value("width"), 200);
        EXPECT_EQ(m.double_value("depth"), 300);
        // value_count() tells a missing bleed (0 values) from a copied one (4 values), which
        // reading a single value would not show.
        uint64_t bleeds = 0;
        m.value_count("bleed", bleeds);
        EXPECT_EQ(bleeds, c.copied ? 4u : 0u);
#ifdef TS_VIEW_TEST_REFERENCE_FIELDS
        // The new destination's form starts at "publication" with empty text.
        FormField* publication = view->fieldWithCode("publication");
        ASSERT_TRUE(publication);
        EXPECT_TRUE(publication->isActive());
        EXPECT_EQ(editorOf("publication")->text(), "");
#endif
        EXPECT_EQ(status(), "2 destinations");

        // "-" in the list removes the selected (last) row: the new last is selected.
        QTest::keyClick(view->destinationListView(), Qt::Key_Minus);
        settle();
        EXPECT_EQ(model().rowCount(), 1);
        EXPECT_EQ(selected(), 0);
        view->findChild<QAbstractButton*>("removeDestinationBtn")->click();
        settle();
        EXPECT_EQ(model().rowCount(), 0);
        EXPECT_EQ(selected(), -1);
        EXPECT_FALSE(model().currentDestination());
        // Without a destination the form is a different one, with a key that starts with
        // "-no_dest", and the status line is empty.
        EXPECT_EQ(view->formKey().find("-no_dest"), 0u) << view->formKey();
        EXPECT_EQ(status(), "");
    }
}

TEST_F(LookupViewTest, UnitChangesFromAnotherThreadGiveOneRebuild) {
    open(ticketJson({viewDestination("a", "process")}));
    const int built = view->formBuildCount();
    // The loop ends with i = 9, an odd number, so the last value set is "pt". That is why the
    // rebuilt form must carry "-pt" in its key.
    std::thread setter([] {
        for (int i = 0; i < 10; ++i)
            TSPreferences::instance().setValue("UserUnits", i % 2 == 0 ? "in" : "pt");
    });
    setter.join();
    // Nothing ran on the setter's thread: the requests wait in the queue.
    EXPECT_EQ(view->formBuildCount(), built);
    // After join() all ten changes have been made, yet nothing is pending: the view learns of them
    // when its own thread serves the event loop, which happens in settle() for the first time.
    EXPECT_FALSE(view->reloadPending());
    settle();
    EXPECT_EQ(view->formBuildCount(), built + 1);
    EXPECT_NE(view->formKey().find("-pt"), ustring::npos) << view->formKey();
    // Ten further requests with nothing changed leave the build count alone. A reload builds a new
    // form only when one is needed, here when the units in the form key differ.
    for (int i = 0; i < 10; ++i)
        view->scheduleFormReload();
    settle();
    EXPECT_EQ(view->formBuildCount(), built + 1);
}

TEST_F(LookupViewTest, RebuildAskedInsideABookingQueryWaitsUntilItEnds) {
    open(ticketJson(
        {viewDestination("a", "process", R"(,"userFields":{"BkNo":{"value":"","format":""}})")}));
    // The rule names the destination's own publisher and publication codes together with a plugin.
    // This makes a new booking number start a query, so the rule has to be in place before the
    // value is set.
    umessage rule;
    rule.append<ustring>("pcode", umessage_details::type_string, "HRB");
    rule.append<ustring>("ncode", umessage_details::type_string, "HLV");
    rule.append<ustring>("plugin", umessage_details::type_string, "harbour");
    model().setMetadataDefinition({rule});
    const int built = view->formBuildCount();
    // The copy holds the old fields alive. Their addresses cannot be used again by new ones, so
    // equal pointers in the runner really mean the same fields.
    const std::vector<std::shared_ptr<FormField>> fieldsBefore = view->fields();
    int queries = 0;
    bool sameFieldsInside = false;
    // The long-operation dialog serves events while the query runs; a unit
    // change and a database change arrive then. The user cancels.
    LOOMTDialog::setRunner(
        [&](const LOOMTDialog::Action&, const LOOMTDialog::Action& cancel, const ustring&, int) {
            ++queries;
            TSPreferences::instance().setValue("UserUnits", "cm");
            emit view->db_is_changed_signal_from_thread();
            // Runs the event loop from inside the query, with a condition that is never true, so
            // that both changes get the chance to be delivered while the caller is still on the
            // stack.
            processUntil([] { return false; }, 20);
            // Noted here and checked after the query, since it has to describe the state during
            // the query. A rebuild at this point would destroy fields that the running call may
            // still use.
            sameFieldsInside = view->fields() == fieldsBefore && view->formBuildCount() == built;
            cancel();
            return false;
        });
    auto* line = qobject_cast<FFLineEdit*>(view->fieldWithCode("BkNo"));
    ASSERT_TRUE(line);
    // A cancelled query does not reject the number: the call answers true. Compare
    // UnmatchedBookingNumberKeepsTheFocusOnIt, where the service answers and the result is false.
    EXPECT_TRUE(model().setUserFieldValue("BkNo", "4711"));
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(sameFieldsInside);
    settle();
    // The unit change and the database change held back during the query end in a single rebuild.
    EXPECT_EQ(view->formBuildCount(), built + 1);
    EXPECT_NE(view->formKey().find("-cm"), ustring::npos);
}

TEST_F(LookupViewTest, FocusAndTypedTextStayAcrossDestinations) {
    show();
    open(ticketJson({viewDestination("a", "process"), viewDestination("b", "process")}));
    select(0);
    const int built = view->formBuildCount();
    // The pointer is kept to show below that the very same editor is still in use after the other
    // destination was selected, not a new one with equal contents.
    QLineEdit* edit = editorOf("Codx");
    ASSERT_TRUE(edit);
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(processUntil([&] { return edit->hasFocus(); }));
    // The text is typed but the field is not left, so "AB" exists in the editor alone when the
    // destination changes.
    QTest::keyClicks(edit, "AB");
    select(1);
    EXPECT_EQ(view->formBuildCount(), built); // same kind of destination: same form
    ASSERT_EQ(editorOf("Codx"), edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "AB");
}

TEST_F(LookupViewTest, TabGoesToTheBookingNumberUntilItIsChecked) {
    show();
    open(ticketJson({viewDestination("a", "process")}));
    QLineEdit* codx = editorOf("Codx");
    QLineEdit* booking = editorOf("BkNo");
    ASSERT_TRUE(codx && booking);
    codx->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(processUntil([&] { return codx->hasFocus(); }));
    QTest::keyClicks(codx, "AB");
    // The rule arrives after the typing and carries "*" instead of a publication code, so it has
    // to apply to HLV as well.
    umessage rule;
    rule.append<ustring>("pcode", umessage_details::type_string, "HRB");
    rule.append<ustring>("ncode", umessage_details::type_string, "*");
    model().setMetadataDefinition({rule});
    // Backtab would normally go back to the field before. With an unchecked booking number
    // required, this direction leads to the booking number too.
    QTest::keyClick(codx, Qt::Key_Backtab);
    EXPECT_TRUE(processUntil([&] { return booking->hasFocus(); }));
}

// Before any saved state: the list above a third of the height, the form a
// good part of the width, the page under the lookup table.
TEST_F(LookupViewTest, SplittersStartInProportion) {
    // The size is fixed before the form is filled and shown, because the splitters share out what
    // the window gives them. The checks compare parts with each other and do not depend on exact
    // pixels.
    window->resize(1100, 720);
    open(ticketJson({viewDestination("a", "process")}));
    show();
    const auto sizes = [&](const char* name) {
        return window->findChild<QSplitter*>(name)->sizes();
    };
    const QList<int> main = sizes("mainSplitter");
    const QList<int> fields = sizes("fieldSplitter");
    const QList<int> lookup = sizes("lookupSplitter");
    ASSERT_EQ(main.size(), 2);
    ASSERT_EQ(fields.size(), 2);
    ASSERT_EQ(lookup.size(), 2);
    EXPECT_GT(main[1], main[0]);
    // The first part must be more than a third of the second, that is more than a quarter of both.
    // With 600 pixels on the second side, the first needs over 200.
    EXPECT_GT(fields[0] * 3, fields[1]) << fields[0] << " " << fields[1];
    EXPECT_GT(lookup[1], lookup[0]);
}

TEST_F(LookupViewTest, SplitterStateRoundTrip) {
    window->resize(900, 700);
    open(ticketJson({viewDestination("a", "process")}));
    auto* main = window->findChild<QSplitter*>("mainSplitter");
    auto* fields = window->findChild<QSplitter*>("fieldSplitter");
    main->setSizes({100, 500});
    fields->setSizes({300, 200});
    // The state starts with a foreign entry to show that saveExtraState() replaces what was there
    // and does not add to it.
    umessage state;
    state.append<ustring>("old", umessage_details::type_string, "dropped");
    view->saveExtraState(state);
    EXPECT_FALSE(state.has_field("old"));
    const QByteArray saved = fields->saveState();
    // The splitter's binary state is stored as hexadecimal text, which fits into a string field of
    // the message.
    EXPECT_EQ(ustring(saved.toHex().constData()), state.string_value("splitter2"));
    // Both splitters are moved away from the saved position, so that the comparison after loading
    // cannot succeed by standing still.
    fields->setSizes({100, 400});
    main->setSizes({400, 200});
    view->loadExtraState(state);
    EXPECT_EQ(fields->saveState(), saved);
    // An empty or missing splitter2 leaves fieldSplitter as it is.
    const QByteArray now = fields->saveState();
    // The null pointer stands for a state without the field, the other entry for a field with an
    // empty text. The casts give both the same type, which the braced list needs.
    for (const char* text : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        umessage partial;
        if (text)
            partial.append<ustring>("splitter2", umessage_details::type_string, text);
        view->loadExtraState(partial);
        EXPECT_EQ(fields->saveState(), now);
    }
}

TEST_F(LookupViewTest, DropsOfFilesAndTicketData) {
    ViewBoxes boxes;
    const std::string other = ticketJson({viewDestination("z", "process")});
    const std::string capital = writeTicketFile("DROPPED.TSTICKET", other);
    const std::string blanks = writeTicketFile("dropped.tsticket ", other);
    const std::string pdf = writeTicketFile("ad.pdf", "%PDF-1.4\n");
    std::string big = mData + "/big.tsticket";
    // The file is stretched by resize_file() to one byte over the limit, so nothing of that length
    // has to be built in memory or written.
    std::filesystem::resize_file(writeTicketFile("big.tsticket", ""), kMaxTicketBytes + 1);

    // Two complete tickets under the repeated key "list" form one record. Each brings one
    // destination, hence the two rows expected for that case.
    umessage list;
    for (const char* id : {"x", "y"}) {
        const umessage one = fromJson(ticketJson({viewDestination(id, "process")}));
        list.add_message_copy("list", one);
    }
    std::ostringstream bytes;
    list.write_binary(bytes);
    const QByteArray listData = QByteArray::fromStdString(bytes.str());

    struct Case {
        const char* name;
        // A function and not the data itself, because each case needs its own QMimeData, made
        // after its window and released at the end of its round.
        std::function<QMimeData*()> data;
        int destinations; // after the drop, starting from none
        const char* message;
    };
    const Case cases[] = {
        {"capital extension",
         [&] {
             auto* d = new QMimeData;
             d->setUrls({QUrl::fromLocalFile(QString::fromStdString(capital))});
             return d;
         },
         1, nullptr},
        {"blanks at the end of the name",
         [&] {
             auto* d = new QMimeData;
             d->setUrls({QUrl::fromLocalFile(QString::fromStdString(blanks))});
             return d;
         },
         1, nullptr},
        {"a PDF alone",
         [&] {
             auto* d = new QMimeData;
             d->setUrls({QUrl::fromLocalFile(QString::fromStdString(pdf))});
             return d;
         },
         0, "does not contain any Tessarin Data"},
        {"a file over 16 MiB",
         [&] {
             auto* d = new QMimeData;
             d->setUrls({QUrl::fromLocalFile(QString::fromStdString(big))});
             return d;
         },
         0, "big.tsticket: the file is larger than 16 MiB"},
        {"ticket data with a list",
         [&] {
             auto* d = new QMimeData;
             d->setData("application/ts-ticket", listData);
             return d;
         },
         2, nullptr},
        {"ticket data over 16 MiB",
         [&] {
             auto* d = new QMimeData;
             // The length alone decides here: one byte over the limit is refused and named by its
             // size before anybody asks whether the bytes form a record.
             d->setData("application/ts-ticket", QByteArray(int(kMaxTicketBytes) + 1, '\0'));
             return d;
         },
         0, "larger than 16 MiB"},
        {"ticket data that is no record",
         [&] {
             auto* d = new QMimeData;
             // Bytes that cannot be read as a record change nothing and raise no box. Data that
             // reads as a record but is no ticket does raise one, see
             // TicketsThatAreNotWellFormedAreRefused.
             d->setData("application/ts-ticket", "garbage");
             return d;
         },
         0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeWindow();
        open(R"({"local":"","operator":"","destinations":[]})");
        boxes.texts.clear();
        // The unique_ptr keeps the data until the end of the round, past the wait below, since the
        // drop is worked off only after dropEvent() has returned.
        std::unique_ptr<QMimeData> data(c.data());
        drop(data.get());
        EXPECT_EQ(model().rowCount(), 0); // the drop itself changes nothing
        // For a case with a message the condition can never be true, so the wait runs for its full
        // time and gives an unwanted merge the chance to show.
        processUntil([&] { return model().rowCount() == c.destinations && !c.message; }, 50);
        settle();
        EXPECT_EQ(model().rowCount(), c.destinations);
        if (c.message) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_TRUE(boxes.texts[0].contains(c.message)) << boxes.texts[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << allBoxTexts(boxes.texts).toStdString();
        }
    }
}

TEST_F(LookupViewTest, ExistingDetailsAskReplaceAppendOrCancel) {
    ViewBoxes boxes;
    // The ticket to be taken over has one destination and the open one has two: appending gives 3,
    // replacing 1, cancelling leaves 2 and answers false.
    const WTicketT incoming(
        std::make_shared<umessage>(fromJson(ticketJson({viewDestination("n", "process")}))));
    struct Case {
        const char* answer;
        bool merged;
        int destinations;
    };
    for (const Case& c :
         {Case{"Append", true, 3}, Case{"Replace", true, 1}, Case{"Cancel", false, 2}}) {
        SCOPED_TRACE(c.answer);
        makeWindow();
        open(ticketJson({viewDestination("a", "process"), viewDestination("b", "spot")}));
        boxes.texts.clear();
        boxes.answer = c.answer;
        // Should no button bear the exact text in answer, the box is cancelled rather than
        // answered with Ok, so a renamed button makes the test fail instead of passing by chance.
        boxes.standard = QMessageBox::Cancel;
        // Each round gets its own copy of the message. Tickets share their message through a
        // pointer, so changes made while merging would otherwise reach the next round.
        const WTicketT copy(std::make_shared<umessage>(*incoming.message()));
        EXPECT_EQ(view->askReplaceOrAppend({copy}), c.merged);
        settle();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].contains("replace these or append"));
        EXPECT_EQ(model().destinationIdentifiers().size(), std::size_t(c.destinations));
    }
}

TEST_F(LookupViewTest, MissingPublicationBoxOncePerTicketAndNamesTicketKept) {
    ViewBoxes boxes;
    // The code GON is the one the fixture database lacks. The second destination names an existing
    // publication, and the box must end with the missing one alone.
    const char* gone =
        R"({"identifier":"g","style":"process",)"
        R"("publisher":["HRB","Harbour Media"],"publication":["GON","Gone Monthly"]})";
    open(ticketJson({gone, viewDestination("a", "process")}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].endsWith("\n\nGone Monthly")) << boxes.texts[0].toStdString();
    // Neither a reload nor a change of the database may bring the box back for the same ticket, so
    // the count below is still 1.
    view->reloadTicket();
    emit view->db_is_changed_signal_from_thread();
    settle();
    EXPECT_EQ(boxes.texts.size(), 1u);
    // The report left the names in the ticket.
    const auto destination = ticket.destination(0);
    EXPECT_EQ(stringAt(*destination, "publication", 1), "Gone Monthly");
    EXPECT_EQ(stringAt(*destination, "publisher", 1), "Harbour Media");
}

TEST_F(LookupViewTest, LoadFailuresAndFailedSavesAreNamed) {
    ViewBoxes boxes;
    open(ticketJson({viewDestination("a", "process")}));
    // The file can be opened and read, but its contents are no ticket. The refusal names the full
    // path and leaves the open ticket's one destination alone.
    const std::string notTicket = writeTicketFile("notes.xml", "<nothing/>");
    EXPECT_FALSE(view->loadTicketFiles({QString::fromStdString(notTicket)}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(notTicket)));
    EXPECT_EQ(model().rowCount(), 1);

    boxes.texts.clear();
    // The folder does not exist, so the file cannot be created. The box must give the whole path
    // the user asked for.
    const QString nowhere = QString::fromStdString(mData + "/no/such/folder/t.tsticket");
    EXPECT_FALSE(view->saveTicketTo(nowhere));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains(nowhere)) << boxes.texts[0].toStdString();
}

// Ticket files are read from what was opened: a named pipe (also behind a
// link), a folder or a device is named at once as a file that cannot be
// opened, a file past 16 MiB as one that is too large, and so is a file, or
// a link to one, that a pipe takes the place of at the very moment it is
// opened (through open_regular_file's test hook), which is never waited on.
TEST_F(LookupViewTest, TicketFilesThatAreNoRegularFileOrTooLargeAreNamedAtOnce) {
    // A ceiling for a load that should return at once: generous, so that a
    // busy machine never fails it; a load stuck on the pipe ends there.
    constexpr auto kCeiling = std::chrono::seconds(20);
    ViewBoxes boxes;
    open(ticketJson({viewDestination("a", "process")}));
    const std::string pipe = mData + "/pipe.tsticket";
    ASSERT_TRUE(testsupport::makePipe(pipe));
    const std::string link = mData + "/link.tsticket";
    ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
    // 16 << 20 is 16777216, exactly 16 MiB of blanks behind a complete ticket. Blanks after JSON
    // do no harm, so the size is the one reason to refuse this file.
    const std::string huge =
        writeTicketFile("huge.tsticket",
                        ticketJson({viewDestination("n", "process")}) + std::string(16 << 20, ' '));
    const struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {pipe, ": the file cannot be opened."},      {link, ": the file cannot be opened."},
        {mData, ": the file cannot be opened."},     {"/dev/zero", ": the file cannot be opened."},
        {huge, ": the file is larger than 16 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        boxes.texts.clear();
        // Starts as true so that a load that never came back with an answer fails the check below.
        bool loaded = true;
        EXPECT_TRUE(testsupport::returnsWithin(kCeiling, pipe, [&] {
            loaded = view->loadTicketFiles({QString::fromStdString(c.path)});
        }));
        EXPECT_FALSE(loaded);
        ASSERT_EQ(boxes.texts.size(), 1u) << allBoxTexts(boxes.texts).toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(c.path + c.problem)))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(model().rowCount(), 1);
    }

    // The open ticket already has a destination, so each successful load below raises the replace
    // or append question and has to be answered for the rows to grow.
    boxes.answer = "Append";
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "a link to the file" : "the file");
        // Written anew in each round, because the pipe takes the place of the path and both names
        // are removed at the end of the round.
        const std::string good =
            writeTicketFile("good.tsticket", ticketJson({viewDestination("n", "process")}));
        const std::string path = throughLink ? mData + "/good-link.tsticket" : good;
        if (throughLink)
            ASSERT_EQ(::symlink(good.c_str(), path.c_str()), 0);
        const QString name = QString::fromStdString(path);
        // The same name loads well before the exchange. The failure that follows can then only
        // come from the pipe and not from the contents or the link.
        ASSERT_TRUE(view->loadTicketFiles({name})) << allBoxTexts(boxes.texts).toStdString();
        const int rows = model().rowCount();
        boxes.texts.clear();
        bool loaded = true;
        {
            // The hook is active within this block alone: it goes away before the results are
            // checked and before the next round writes its file.
            testsupport::PipeAtOpen swap(path);
            EXPECT_TRUE(testsupport::returnsWithin(kCeiling, path, [&] {
                loaded = view->loadTicketFiles({name});
            })) << "waited on the pipe";
            // Without this check the test would prove nothing if the file were opened by another
            // route: no exchange would take place, and what follows would describe an ordinary
            // load.
            ASSERT_TRUE(swap.swapped()) << "not opened through open_regular_file";
            ASSERT_TRUE(swap.swapWorked());
        }
        EXPECT_FALSE(loaded);
        ASSERT_EQ(boxes.texts.size(), 1u) << allBoxTexts(boxes.texts).toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(name + ": the file cannot be opened."))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(model().rowCount(), rows);
        ::unlink(path.c_str());
        ::unlink(good.c_str());
    }
}

TEST_F(LookupViewTest, SaveWritesTsticketAndAsksBeforeReplacingAnUnnamedFile) {
    ViewBoxes boxes;
    open(ticketJson({viewDestination("a", "process")}));
    // The dialog below answers x.xml while the view writes x.tsticket. The user has not been asked
    // about that second name by the file dialog, so the view has to ask before it replaces the
    // file.
    const std::string existing = writeTicketFile("x.tsticket", "keep");
    const QString chosen = QString::fromStdString(mData + "/x.xml");
    const FileDialogAnswerer previous =
        setFileDialogAnswerer([&](const FileDialogRequest&) { return QStringList{chosen}; });
    struct Case {
        QMessageBox::StandardButton answer;
        bool replaced;
    };
    // Cancel has to come first: the file must still hold "keep" when Ok is tried, since that round
    // overwrites it.
    for (const Case& c : {Case{QMessageBox::Cancel, false}, Case{QMessageBox::Ok, true}}) {
        boxes.texts.clear();
        boxes.standard = c.answer;
        view->findChild<QAbstractButton*>("saveTicket")->click();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].contains("x.tsticket"));
        std::ifstream in(existing, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content != "keep", c.replaced);
    }
    setFileDialogAnswerer(previous);
    // Nothing may be written under the name as it was typed, neither after Cancel nor after Ok.
    EXPECT_FALSE(std::filesystem::exists(mData + "/x.xml"));
}

TEST_F(LookupViewTest, ConfirmBeforeUseShowsWhyAndMovesTheFocus) {
    ViewBoxes boxes;
    open(ticketJson({viewDestination("a", "process")}, R"(,"unused":0)"));
    // No check-settings profile of that name exists: the ticket cannot be used.
    show();
    QLineEdit* publication = editorOf("publication");
    ASSERT_TRUE(publication);
    // The starting point matters: the focus is in the publication field, so finding it in the
    // settings field later shows a real move.
    ASSERT_TRUE(processUntil([&] { return publication->hasFocus(); }));
    EXPECT_FALSE(view->confirmTicketUse());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains("cannot be found")) << boxes.texts[0].toStdString();
    // The focus does not move inside confirmTicketUse(). It is handed to a rebuild that is still
    // pending here, which is why the editor is looked up only after settle().
    EXPECT_TRUE(view->reloadPending());
    settle();
    // The box named the settings: the focus is in their field, now active.
    QLineEdit* settings = editorOf("settings");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(processUntil([&] { return settings->hasFocus(); }));
    EXPECT_TRUE(view->fieldWithCode("settings")->isActive());
    EXPECT_FALSE(view->fieldWithCode("publication")->isActive());
}

// A booking service that takes the request and then says nothing for 10 s:
// the long-operation window's Cancel ends the query while the service still
// stalls, and the booking number stays unmatched.
TEST_F(LookupViewTest, CancelEndsAStalledBookingQuery) {
    // The handler runs on behalf of the server and keeps its own share of the flag, so the flag
    // stays valid for as long as the handler does. It is atomic because the test reads it while
    // the handler may still write it.
    auto stallOver = std::make_shared<std::atomic<bool>>(false);
    peers::LoopbackServer server([stallOver](peers::PeerConnection& c) {
        peers::HttpRequestRecord request;
        if (c.readRequest(request))
            c.server().record(request);
        c.stall(peers::Millis(10000));
        *stallOver = true;
    });
    setConfigValue("METADATAQUERYURL", ustring(server.url("/").c_str()));
    setConfigValue("TIMEOUT", "60");
    // This test needs the real window with its Cancel button, so no runner of its own is set.
    // TearDown() takes the dialog away again.
    installLongOperationDialog();
    open(ticketJson(
        {viewDestination("a", "process", R"(,"userFields":{"BkNo":{"value":"","format":""}})")}));
    umessage rule;
    rule.append<ustring>("pcode", umessage_details::type_string, "HRB");
    rule.append<ustring>("ncode", umessage_details::type_string, "HLV");
    rule.append<ustring>("plugin", umessage_details::type_string, "harbour");
    model().setMetadataDefinition({rule});
    int cancels = 0;
    // setUserFieldValue() does not return before the query has ended, so the click has to come
    // from a timer started beforehand, which fires in the event loop that the window keeps
    // running.
    QTimer cancelWhenShown;
    QObject::connect(&cancelWhenShown, &QTimer::timeout, [&] {
        // Every 50 ms the top-level windows are searched for one that is visible and whose Cancel
        // is enabled. Earlier ticks find none and do nothing; the count below shows that one click
        // was enough.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<LongOperationWindow*>(widget);
                window && window->isVisible() && window->cancelButton() &&
                window->cancelButton()->isEnabled()) {
                ++cancels;
                window->cancelButton()->click();
            }
    });
    cancelWhenShown.start(50);
    EXPECT_TRUE(model().setUserFieldValue("BkNo", "4711"));
    cancelWhenShown.stop();
    // The flag is set after the 10 s stall. If it is still false, the query was given up while the
    // service was silent.
    EXPECT_FALSE(stallOver->load()) << "the query ended by the service, not by Cancel";
    EXPECT_EQ(cancels, 1);
    // The request did reach the service, and once: cancelling does not lead to a second try.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(model().isBookingMatched(model().currentDestination().get()));
    bool readOnly = false;
    // The typed number stays in the ticket although nobody confirmed it; only the match is
    // missing.
    EXPECT_EQ(model().userFieldValue("BkNo", readOnly), "4711");
    settle();
    clearConfigValues();
}

// Export mode: ticking Exported with Alt held (the key seam) marks every
// destination; Ctrl+Alt+E from an exported current destination clears them
// all, and each destination that stops being exported has its booking
// checked again.
TEST_F(LookupViewTest, AltAndCtrlAltEExportFlagsOfEveryDestination) {
    const char* booking = R"(,"userFields":{"BkNo":{"value":"B1","format":""}})";
    open(
        ticketJson({viewDestination("a", "process", booking), viewDestination("b", "spot", booking),
                    viewDestination("c", "process", booking)}));
    view->showExportedColumn();
    EXPECT_FALSE(view->destinationListView()->isColumnHidden(5));
    umessage rule;
    rule.append<ustring>("pcode", umessage_details::type_string, "HRB");
    rule.append<ustring>("ncode", umessage_details::type_string, "HLV");
    rule.append<ustring>("plugin", umessage_details::type_string, "harbour");
    model().setMetadataDefinition({rule});
    int queries = 0;
    // The runner counts the queries and returns without calling the work, so no connection is
    // made. Returning false reports the query as cancelled.
    LOOMTDialog::setRunner(
        [&](const LOOMTDialog::Action&, const LOOMTDialog::Action&, const ustring&, int) {
            ++queries;
            return false; // cancelled: nothing asked of a service
        });
    // Counts in the ticket itself and not in the list model, so it shows what would be saved.
    auto exportedCount = [&] {
        int n = 0;
        for (uint64_t i = 0; i < ticket.destinationCount(); ++i)
            n += ticketvalues::isTrue(*ticket.destination(i), "exported") ? 1 : 0;
        return n;
    };
    // Alt counts as held just for this one setData() call. It is released directly afterwards, so
    // that the shortcut further down is tested without it.
    DestinationModelQt::setAltKeyQuery([] { return true; });
    // Only row 0 is ticked. With Alt all three destinations must follow.
    view->destinationModel()->setData(view->destinationModel()->index(0, 5), Qt::Checked,
                                      Qt::CheckStateRole);
    DestinationModelQt::setAltKeyQuery(nullptr);
    EXPECT_EQ(exportedCount(), 3);
    EXPECT_EQ(queries, 0); // exported destinations are not checked

    // The shortcut takes its direction from the current destination: that one is exported, so all
    // flags are cleared rather than set.
    select(0);
    QShortcut* all = nullptr;
    for (QShortcut* shortcut : view->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_E))
            all = shortcut;
    ASSERT_TRUE(all);
    // The signal is emitted directly, so the test needs neither a shown and active window nor real
    // modifier keys.
    emit all->activated();
    settle();
    EXPECT_EQ(exportedCount(), 0);
    // One query for each of the three destinations that lost the flag, where setting the flags
    // above caused none.
    EXPECT_EQ(queries, 3);
}

// A booking number the service does not know: the answer is false and the
// booking-number field has the focus after the rebuild.
TEST_F(LookupViewTest, UnmatchedBookingNumberKeepsTheFocusOnIt) {
    show();
    // The service answers with status 200 and puts the failure into the body, so an unknown number
    // has to be recognised from the ERROR object and not from the HTTP status.
    peers::LoopbackServer server(peers::answerWith(peers::httpReply(
        200, "OK", R"({"ERROR":{"CODE":"","DESCRIPTION":"Ticket not found."}})", "HTTP/1.1")));
    setConfigValue("METADATAQUERYURL", ustring(server.url("/").c_str()));
    open(ticketJson({viewDestination("a", "process")}));
    umessage rule;
    rule.append<ustring>("pcode", umessage_details::type_string, "HRB");
    rule.append<ustring>("ncode", umessage_details::type_string, "HLV");
    rule.append<ustring>("plugin", umessage_details::type_string, "harbour");
    model().setMetadataDefinition({rule});
    QLineEdit* booking = editorOf("BkNo");
    ASSERT_TRUE(booking);
    EXPECT_FALSE(model().setUserFieldValue("BkNo", "999"));
    settle();
    // The editor is asked for again because the rebuild may have replaced it; the earlier pointer
    // must not be used any more.
    booking = editorOf("BkNo");
    ASSERT_TRUE(booking);
    EXPECT_TRUE(processUntil([&] { return booking->hasFocus(); }));
    EXPECT_FALSE(model().isBookingMatched(model().currentDestination().get()));
    const FieldStatus status = model().fieldStatus("BkNo");
    EXPECT_EQ(status.status, 2);
    clearConfigValues();
}

// A length typed into a size or bleed field and left by Tab or by a click
// on another field is written on the way out (commitAndAccept); the list
// and the grouping must still hear of it.
TEST_F(LookupViewTest, LengthLeftByTabOrClickReachesTheList) {
    struct Case {
        const char* code;
        const char* key;
        uint64_t index;
        bool byTab;
    };
    // Each field writes one value of a message key: the height of the size goes to "depth", the
    // width and the height of the bleed to values 0 and 1 of "bleed". Every field is left once by
    // Tab and once by a click.
    const Case cases[] = {
        {"size_value.width", "width", 0, true},   {"size_value.width", "width", 0, false},
        {"size_value.height", "depth", 0, true},  {"size_value.height", "depth", 0, false},
        {"bleed_value.width", "bleed", 0, true},  {"bleed_value.width", "bleed", 0, false},
        {"bleed_value.height", "bleed", 1, true}, {"bleed_value.height", "bleed", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.byTab ? " Tab" : " click"));
        makeWindow();
        show();
        open(ticketJson({viewDestination("a", "process")}));
        QLineEdit* edit = editorOf(c.code);
        QLineEdit* other = editorOf("Codx");
        ASSERT_TRUE(edit && other);
        ASSERT_FALSE(edit->isReadOnly());
        edit->setFocus(Qt::MouseFocusReason);
        // The focus alone is not enough: the field must also be active, since leaving is what
        // writes the value and only an active field is left.
        ASSERT_TRUE(processUntil(
            [&] { return edit->hasFocus() && view->fieldWithCode(c.code)->isActive(); }));
        // With the old text selected, "15" replaces it and is not added to it.
        edit->selectAll();
        QTest::keyClicks(edit, "15");
        // The spies are created after the typing, so signals sent while keys were pressed do not
        // count. A reset is as good as dataChanged, because grouping may rebuild the list.
        QSignalSpy changed(view->destinationModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(view->destinationModel(), &QAbstractItemModel::modelReset);
        if (c.byTab)
            QTest::keyClick(edit, Qt::Key_Tab);
        else
            QTest::mouseClick(other, Qt::LeftButton);
        EXPECT_TRUE(processUntil([&] { return changed.count() + reset.count() > 0; }));
        EXPECT_TRUE(processUntil([&] { return !edit->hasFocus(); }));
        settle();
        double stored = 0;
        // Read from the message itself, at the key and index of the case. The typed 15 is a length
        // in millimetres, compared with a small tolerance because it was converted on the way.
        ASSERT_TRUE(model().currentDestination()->message()->get_double(c.key, c.index, stored));
        EXPECT_NEAR(stored, mm(15), 1e-6);
    }
}

// Files and dropped ticket data that the reader refuses or that are not
// well formed are never merged, whatever the user would have answered:
// the failure names them, the answer is false and the ticket is kept.
TEST_F(LookupViewTest, TicketsThatAreNotWellFormedAreRefused) {
    ViewBoxes boxes;
    struct Record {
        const char* name;
        const char* json;
    };
    // All three are readable JSON, yet none is a usable ticket. With two answers and two ways in,
    // they make 3 * 2 * 2 = 12 rounds.
    const Record records[] = {{"empty", "{}"},
                              {"unknown key", R"({"x":1})"},
                              {"destinations not a list", R"({"destinations":7})"}};
    for (const Record& r : records)
        for (const char* answer : {"Append", "Replace"})
            for (const bool asFile : {true, false}) {
                SCOPED_TRACE(std::string(r.name) + " " + answer + (asFile ? " file" : " drop"));
                makeWindow();
                open(ticketJson({viewDestination("a", "process"), viewDestination("b", "spot")}));
                // A full copy of the message, not another pointer to it, so that any change to the
                // open ticket shows in the comparison at the end of the round.
                const umessage before = *ticket.message();
                boxes.texts.clear();
                // The answer would accept a merge if the question came. Since the box falls back
                // to Ok where there is no such button, the failure box is closed all the same.
                boxes.answer = answer;
                if (asFile) {
                    const std::string path = writeTicketFile("refused.tsticket", r.json);
                    EXPECT_FALSE(view->loadTicketFiles({QString::fromStdString(path)}));
                    ASSERT_EQ(boxes.texts.size(), 1u) << allBoxTexts(boxes.texts).toStdString();
                    EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(path)));
                } else {
                    std::ostringstream bytes;
                    // The drop carries the record in its binary form, so it can be read without
                    // trouble and is refused for its contents.
                    fromJson(r.json).write_binary(bytes);
                    QMimeData data;
                    data.setData("application/ts-ticket", QByteArray::fromStdString(bytes.str()));
                    drop(&data);
                    // A file is loaded before loadTicketFiles() returns, but a drop is worked off
                    // later, so the box has to be waited for.
                    ASSERT_TRUE(processUntil([&] { return !boxes.texts.empty(); }, 50));
                    settle();
                    ASSERT_EQ(boxes.texts.size(), 1u) << allBoxTexts(boxes.texts).toStdString();
                    // Dropped data has no file name. The ticket is named by its place instead,
                    // counted from 1.
                    EXPECT_TRUE(boxes.texts[0].contains("Ticket 1 of the dropped data"));
                }
                EXPECT_TRUE(boxes.texts[0].contains("does not contain any Tessarin Data"));
                EXPECT_FALSE(boxes.texts[0].contains("replace these or append"));
                settle();
                EXPECT_TRUE(*ticket.message() == before);
                EXPECT_EQ(model().rowCount(), 2);
                EXPECT_TRUE(view->saveTicketTo(QString::fromStdString(mData + "/kept.tsticket")));
            }

    // A good ticket beside a refused one is merged; the refused one is named.
    makeWindow();
    // The open ticket has no destinations, so no question about replacing is due and the one box
    // expected is the one for the refused file.
    open(ticketJson({}));
    boxes.texts.clear();
    const std::string good =
        writeTicketFile("good.tsticket", ticketJson({viewDestination("n", "process")}));
    const std::string bad = writeTicketFile("bad.tsticket", R"({"x":1})");
    // The answer is true as soon as one of the files was taken. The refused one is reported beside
    // it and leaves no trace in the ticket: its key "x" must not appear.
    EXPECT_TRUE(view->loadTicketFiles({QString::fromStdString(good), QString::fromStdString(bad)}));
    settle();
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_FALSE(ticket->has_field("x"));
    ASSERT_EQ(boxes.texts.size(), 1u) << allBoxTexts(boxes.texts).toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(bad)));
    EXPECT_FALSE(boxes.texts[0].contains(QString::fromStdString(good)));
}

// A rebuild retires the form's fields: a field that was active must not go
// on following the lookup table or the preferences once the new form's
// fields own them.
TEST_F(LookupViewTest, FieldsRetiredAtARebuildLetGoOfTableAndPreferences) {
    const std::string first = mData + "/operators.txt";
    const std::string second = mData + "/operators2.txt";
    std::ofstream(first, std::ios::binary) << "Anna\nBen\nCarl\n";
    std::ofstream(second, std::ios::binary) << "Dora\nEve\n";
    TSPreferences::instance().setValue("OperatorTable", ustring(first.c_str()));
    show();
    open(ticketJson({viewDestination("a", "process")}));
    auto* table = window->findChild<QTableView*>("lookupTable");
    ASSERT_TRUE(table);
    // The table may have no model at the moment, which gives an empty list. Sorting makes the
    // comparison independent of the order in the table.
    const auto tableTexts = [&] {
        QStringList texts;
        for (int r = 0; table->model() && r < table->model()->rowCount(); ++r)
            texts << table->model()->index(r, 0).data().toString();
        texts.sort();
        return texts;
    };

    QLineEdit* operatorEdit = editorOf("operator");
    ASSERT_TRUE(operatorEdit);
    operatorEdit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(processUntil([&] { return view->fieldWithCode("operator")->isActive(); }));
    EXPECT_EQ(tableTexts(), (QStringList{"Anna", "Ben", "Carl"}));
    // This pointer keeps the retired field alive beyond the rebuild. Without it the field might
    // simply be destroyed, and its behaviour afterwards could not be checked.
    std::shared_ptr<FormField> oldOperator;
    for (const auto& field : view->fields())
        if (field->code() == "operator")
            oldOperator = field;
    ASSERT_TRUE(oldOperator);

    const int built = view->formBuildCount();
    // The change of units forces the rebuild while the operator field is active and fills the
    // table.
    setUnits("pt");
    settle();
    ASSERT_EQ(view->formBuildCount(), built + 1);
    EXPECT_FALSE(oldOperator->isActive());

    QLineEdit* country = editorOf("country");
    ASSERT_TRUE(country);
    // Now a field of the new form owns the table. The list of countries is remembered as what must
    // stay there.
    country->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(processUntil([&] { return view->fieldWithCode("country")->isActive(); }));
    const QStringList countries = tableTexts();
    ASSERT_TRUE(countries.contains("Germany")) << countries.join(",").toStdString();

    // A retired operator field that still followed the preferences would load Dora and Eve into
    // the table now and push out the countries.
    TSPreferences::instance().setValue("OperatorTable", ustring(second.c_str()));
    settle();
    EXPECT_EQ(tableTexts(), countries);

    // The country chosen in the table is written when the field is left.
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == "Germany")
            table->selectionModel()->setCurrentIndex(table->model()->index(r, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    // Moving the focus leaves the country field and writes the chosen row. The table shows
    // "Germany", the ticket gets the code "DE" as its first value.
    editorOf("Codx")->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(stringAt(*model().currentDestination()->message(), "country", 0), "DE");
    TSPreferences::instance().setValue("OperatorTable", "");
}

namespace {

// The database updater of a live synchronisation, recording what it was
// asked to synchronise.
class SyncRecorder : public LiveSyncUpdater {
  public:
    // Only a reference to the list is kept, so the vector in the test has to outlive every updater
    // made from it.
    explicit SyncRecorder(std::vector<std::string>& synced) : mSynced(synced) {}
    void synchroniseCountryList() override {}
    void getCountries(std::vector<DBCountry>& countries) override {
        DBCountry germany;
        germany.code = "DE";
        germany.name = "Germany";
        countries = {germany};
    }
    // The publication is known for Germany alone; for another code the list is left as it came.
    // The names equal those the test's service sends, which is what lets the two be brought
    // together.
    void getCountryPublications(const ustring& code,
                                std::vector<DBPublisherPublication>& out) override {
        if (code != ustring("DE"))
            return;
        DBPublisherPublication entry;
        entry.publisherID = 900;
        entry.publisherName = "New Press";
        entry.publicationID = 9001;
        entry.publicationName = "New Weekly";
        out = {entry};
    }
    ustring setPublicationSelection(const ustring&, std::vector<DBPublisherPublication>&) override {
        return ustring();
    }
    bool syncPublications(const UFileSpecCore&,
                          const std::vector<DBPublisherPublication>& list) override {
        // Notes number and country, as in "9001 DE". The entry made above has no country code, so
        // the one noted here was filled in by the code that calls the updater.
        for (const auto& entry : list)
            mSynced.push_back(std::to_string(entry.publicationID) + " " + entry.countryCode.str());
        return true;
    }
    bool commit() override { return true; }

  private:
    std::vector<std::string>& mSynced;
};

} // namespace

// With LiveSync on, tickets taken over first have the publications they name
// and the database lacks looked up at the live-sync service and
// synchronised; the merged destination carries the publisher's name and
// country that only the service gave.
TEST_F(LookupViewTest, TakenTicketsSynchroniseMissingPublicationsFirst) {
    ViewBoxes boxes;
    peers::LoopbackServer server([](peers::PeerConnection& c) {
        peers::HttpRequestRecord request;
        if (!c.readRequest(request))
            return;
        c.server().record(request);
        // Both requests begin with /publishers/, so the longer path is told from the shorter by
        // "/publications/" in it. The country code DE comes with the publisher's answer alone.
        const bool publication = request.target.find("/publications/") != std::string::npos;
        c.send(peers::httpReply(
            200, "OK",
            publication ? R"([{"Publication":{"Name":"New Weekly"}}])"
                        : R"([{"Publisher":{"Name":"New Press","CountryCode":"DE"}}])"));
    });
    setConfigValue("YKJSONSERVICEURL", ustring(server.url("/").c_str()));
    setConfigValue("LIVESYNCMODE", "");
    const std::string database = mData + "/tessarin.db";
    // The test opens a copy in its own folder for synchronising, so the database shared by the
    // other tests is left alone.
    std::filesystem::copy_file(TS_TICKET_UI_DB, database);
    TSDBSpec spec;
    spec.path = UFileSpecCore(database.c_str());
    std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
    ASSERT_TRUE(access);
    std::vector<std::string> synced;
    // The host is three functions: the database, the connection settings and the maker of the
    // updater. The last one puts the recorder in place of an updater that would write to the
    // database.
    setLiveSyncHost({[access] { return access; }, [] { return ServerConnectionSettings(); },
                     [&synced](const std::shared_ptr<TSDBAccess>&, const ServerConnectionSettings&)
                         -> std::unique_ptr<LiveSyncUpdater> {
                         return std::make_unique<SyncRecorder>(synced);
                     }});
    int windows = 0;
    // Does the work at once in the calling thread and reports it as finished, so the whole
    // synchronisation is over when askReplaceOrAppend() returns.
    LOOMTDialog::setRunner(
        [&](const LOOMTDialog::Action& work, const LOOMTDialog::Action&, const ustring&, int) {
            ++windows;
            work();
            return true;
        });
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("DatabaseSpec", ustring(database.c_str()));
    preferences.setValue("private1", "-1");
    preferences.setValue("LiveSync", "true");

    open(ticketJson({}));
    // The ticket carries bare codes, with no names and no country. Whatever stands in those places
    // after the merge was added on the way.
    const WTicketT incoming(std::make_shared<umessage>(fromJson(ticketJson(
        {R"({"identifier":"n","style":"process","publisher":"NEW","publication":"NWP"})"}))));
    EXPECT_TRUE(view->askReplaceOrAppend({incoming}));
    settle();

    EXPECT_EQ(windows, 1);
    const auto requests = server.requests();
    // The publisher is asked for first and the publication under it second, each by the code from
    // the ticket.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/publishers/Code_NEW");
    EXPECT_EQ(requests[1].target, "/publishers/Code_NEW/publications/Code_NWP");
    EXPECT_EQ(synced, (std::vector<std::string>{"9001 DE"}));
    ASSERT_EQ(model().rowCount(), 1);
    // Read after the merge from the open ticket: value 0 holds the code and value 1 the name, for
    // the country as for the publisher.
    const umessage& merged = *ticket.destination(0);
    EXPECT_EQ(stringAt(merged, "publisher", 1), "New Press");
    EXPECT_EQ(stringAt(merged, "country", 0), "DE");
    EXPECT_EQ(stringAt(merged, "country", 1), "Germany");

    // Preferences, host and configuration belong to the process. They are cleared so that later
    // tests do not look for a service or a database that is gone.
    for (const char* key : {"DatabaseSpec", "private1", "LiveSync"})
        preferences.setValue(key, "");
    setLiveSyncHost({});
    clearConfigValues();
}
