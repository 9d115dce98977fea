// Spot colour, operator and check-settings fields: the ink makeup and the
// swatch, the colour's read-only rule, the operator table's limits and
// character rules, typed operator names, preference and profile-list
// changes announced on another thread (acted on only on the field's own
// thread), and forceRegrouping only when the profile changes.
#include "ticketEditor/FFReference.h"
#include "ticketEditor/FFTicketChoices.h"

#include "ticketHandling/Destination.h"
#include "ticketHandling/LocalProfileRepository.h"

#include "editor_fixture.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <new>
#include <thread>

using namespace editortest;

namespace ticketchoicetest {

// Binary mode keeps the bytes as given, so a test can tell "\r\n" from "\n". The stream closes on
// return, so the content is written out before a caller has the file read.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The preferences are one instance shared by the whole process, so whatever a test sets there
// would reach the next one. That is why the keys used here are set to known values before each
// test and emptied after it.
class TicketChoiceField : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The lambda holds this fixture's address, so TearDown takes the source away again before
        // the fixture is destroyed.
        setEditorDatabaseReaderSource([this] { return reader; });
        TSPreferences::instance().setValue("LocalProfileName", "Default");
        TSPreferences::instance().setValue("OperatorTable", "");
    }
    // Undoes SetUp in reverse: the fixture's own settings go first and the base class comes last.
    void TearDown() override {
        TSPreferences::instance().setValue("OperatorTable", "");
        TSPreferences::instance().setValue("OperatorName", "");
        TSPreferences::instance().setValue("LocalProfileName", "");
        setEditorDatabaseReaderSource(nullptr);
        EditorTest::TearDown();
    }
    // Reads what the view shows, through the model the field has put into the table. Without a
    // model the list is empty, so a comparison fails instead of crashing.
    std::vector<ustring> tableTexts(int column = 0) const {
        std::vector<ustring> texts;
        for (int r = 0; table.model() && r < table.model()->rowCount(); ++r)
            texts.push_back(toUstring(table.model()->index(r, column).data().toString()));
        return texts;
    }
    // Makes the row current as a click would. This alone stores nothing: the tests call leave()
    // afterwards, and that writes the choice. A text that is not in the list fails the test but
    // does not end it.
    void select(const char* text) {
        for (int r = 0; r < table.model()->rowCount(); ++r) {
            const QModelIndex index = table.model()->index(r, 0);
            if (index.data().toString() == QString::fromUtf8(text)) {
                table.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
                return;
            }
        }
        ADD_FAILURE() << "no row " << text;
    }
    // Each call writes to the same path, so a new table replaces the one before. A test that needs
    // two tables at once has to write the second under another name.
    std::string operatorFile(const std::string& bytes) {
        const std::string path = mData + "/operators.txt";
        writeFile(path, bytes);
        return path;
    }
};

TEST(ColourMakeup, InksThatAreNotZeroInOrderEachFollowedByABlank) {
    const struct {
        int c, m, y, k;
        const char* text;
    } cases[] = {
        {100, 0, 50, 0, "100c 50y "},
        {0, 0, 0, 0, ""},
        {1, 2, 3, 4, "1c 2m 3y 4k "},
        {0, 0, 0, 100, "100k "},
    };
    for (const auto& c : cases) {
        DBColour colour;
        colour.cyan = c.c;
        colour.magenta = c.m;
        colour.yellow = c.y;
        colour.black = c.k;
        // The blank after the last ink is part of the text: 100, 0, 50, 0 gives "100c 50y " with
        // the zero inks left out, and four zeros give an empty text.
        EXPECT_EQ(FFColour::makeupText(colour), c.text);
    }
}

TEST_F(TicketChoiceField, ColoursOfThePublisherWithSwatchesAndTheProcessInks) {
    load(R"({"destinations":[{"identifier":"a","publisher":"NTV","publication":"NTB",
             "section":"LO","style":"process"}]})");
    Row<FFColour> colour(&model, &table);
    EXPECT_TRUE(colour.field.isReadOnly()) << "editable only for spot_as_process";
    colour.field.enter();
    // The tester checks the model's row counts, indexes and signals by itself, and its fatal mode
    // ends the run at the first contradiction.
    QAbstractItemModelTester tester(&colour.field,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The publisher's own colour is sorted in among the process inks without regard to case. By
    // plain character codes "Nordtor Green" would come before "cyan", because capitals sort first.
    EXPECT_EQ(tableTexts(0), (std::vector<ustring>{"cyan", "magenta", "Nordtor Green", "yellow"}));
    EXPECT_EQ(tableTexts(1), (std::vector<ustring>{"100c ", "100m ", "100c 50y ", "100y "}));
    const QModelIndex green = table.model()->index(2, 0);
    // The swatch is a 15 by 15 pixmap with a black frame, so its corners (0,0) and (14,14) are
    // black. The middle pixel (7,7) has the ink colour: 100c 50y is 1.0, 0.0, 0.5, 0.0 as
    // fractions. Column 1, the makeup text, has no swatch.
    const QImage swatch = green.data(Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_EQ(swatch.size(), QSize(15, 15));
    EXPECT_EQ(swatch.pixel(0, 0), QColor(Qt::black).rgb());
    EXPECT_EQ(swatch.pixel(14, 14), QColor(Qt::black).rgb());
    EXPECT_EQ(swatch.pixel(7, 7), QColor::fromCmykF(1.0, 0.0, 0.5, 0.0).rgb());
    EXPECT_FALSE(table.model()->index(2, 1).data(Qt::DecorationRole).isValid());
    colour.field.leave();
    EXPECT_FALSE(first().has_field("colourName")) << "a read-only colour writes nothing";
}

TEST_F(TicketChoiceField, SpotAsProcessMakesTheColourEditable) {
    load(R"({"destinations":[{"identifier":"a","publisher":"MPL","publication":"MCL",
             "section":"CL","style":"spot_as_process"}]})");
    Row<FFColour> colour(&model, &table);
    EXPECT_FALSE(colour.field.isReadOnly());
    colour.field.enter();
    EXPECT_EQ(tableTexts(0), (std::vector<ustring>{"cyan", "magenta", "yellow"}))
        << "a publisher without colours still offers the process inks";
    select("magenta");
    // The spy has to exist before leave(), because leaving is what stores the colour. Storing it
    // must not announce a change that affects all fields.
    QSignalSpy changes(&colour.field, &FormField::changeAffectingAllFields);
    colour.field.leave();
    EXPECT_EQ(changes.count(), 0);
    ustring name;
    EXPECT_TRUE(first().get_string("colourName", 0, name));
    EXPECT_EQ(name, "magenta");
    std::vector<int> makeup;
    int value = 0;
    // Reads the repeated value until an index has no entry, so a makeup with too many or too few
    // numbers fails as well. The order is cyan, magenta, yellow, black, which makes magenta 0,
    // 100, 0, 0.
    for (uint64_t i = 0; first().get_int("colourMakeup", i, value); ++i)
        makeup.push_back(value);
    EXPECT_EQ(makeup, (std::vector<int>{0, 100, 0, 0}));
    EXPECT_EQ(colour.edit()->text(), "magenta");
}

TEST_F(TicketChoiceField, OperatorTableLines) {
    std::string hundredFifty;
    for (int i = 1; i <= 150; ++i)
        hundredFifty += "Operator " + std::to_string(i) + "\n";
    // CR, LF and CRLF each end a line, empty lines are skipped, a tab becomes a blank, and "
    // ~Carl~  " is read as "Carl". A line with a non-ASCII or control character, or with more than
    // 1024 characters, ends the reading: the names before it stay, and "Carl" after it is not
    // reached. Exactly 1024 characters are still accepted.
    const struct {
        std::string bytes;
        std::vector<ustring> names;
    } cases[] = {
        {"Anna\tBerg\r\n  ~Carl~  \r\rDora\n\nEve", {"Anna Berg", "Carl", "Dora", "Eve"}},
        {"Anna\nJos\xC3\xA9\nCarl\n", {"Anna"}},
        {"Anna\nBe\x01n\nCarl\n", {"Anna"}},
        {"Anna\n" + std::string(1025, 'x') + "\nCarl\n", {"Anna"}},
        {"Anna\n" + std::string(1024, 'x') + "\nCarl\n",
         {"Anna", ustring(std::string(1024, 'x').c_str()), "Carl"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const OperatorTable read = readOperatorTable(UFileSpecCore(operatorFile(c.bytes).c_str()));
        EXPECT_EQ(read.names, c.names) << c.bytes.substr(0, 40);
        // Stopping early at a bad line is not reported as a problem; the shorter list is the only
        // sign of it.
        EXPECT_TRUE(read.problem.isEmpty());
    }
    const OperatorTable many = readOperatorTable(UFileSpecCore(operatorFile(hundredFifty).c_str()));
    // Of 150 lines the first 100 are kept. The size is asserted because front() and back() on an
    // empty list would be undefined.
    ASSERT_EQ(many.names.size(), 100u);
    EXPECT_EQ(many.names.front(), "Operator 1");
    EXPECT_EQ(many.names.back(), "Operator 100");

    EXPECT_TRUE(readOperatorTable(UFileSpecCore((mData + "/missing.txt").c_str())).names.empty());
    EXPECT_TRUE(readOperatorTable(UFileSpecCore(mData.c_str())).names.empty()) << "a folder";

    // A file over 16 MiB (sparse) is refused in words.
    const std::string big = operatorFile("Anna\n");
    // One byte over the limit is enough. The file still begins with "Anna", so the empty list
    // shows that nothing is read from it, not even the part within the limit.
    std::filesystem::resize_file(big, kMaxOperatorTableBytes + 1);
    const OperatorTable refused = readOperatorTable(UFileSpecCore(big.c_str()));
    EXPECT_TRUE(refused.names.empty());
    EXPECT_EQ(refused.problem,
              QString::fromStdString("The operator table \"" + big +
                                     "\" is larger than 16 MiB and was not read."));

    // The field says so in its balloon text when it loads the table.
    TSPreferences::instance().setValue("OperatorTable", ustring(big.c_str()));
    load(R"({"destinations":[{"identifier":"a"}]})");
    Row<FFOperator> field(&model, &table);
    // The spy comes before enter(), because entering is what loads the table and raises the
    // balloon.
    QSignalSpy balloons(&field.field, &FormField::bubbleEvent);
    field.field.enter();
    EXPECT_EQ(field.field.validationMessage(), refused.problem);
    // Asserted because last() may not be called on an empty list.
    ASSERT_FALSE(balloons.isEmpty());
    EXPECT_EQ(balloons.last()[0].toString(), "operator");
}

TEST_F(TicketChoiceField, OperatorFieldListsTheTableAndStoresTypedNames) {
    std::string lines;
    for (int i = 1; i <= 150; ++i)
        lines += "Operator " + std::to_string(i) + "\n";
    TSPreferences::instance().setValue("OperatorTable", ustring(operatorFile(lines).c_str()));
    load(R"({"operator":"Operator 7","destinations":[{"identifier":"a"}]})");
    Row<FFOperator> field(&model, &table);
    EXPECT_EQ(field.edit()->text(), "Operator 7");
    field.field.enter();
    QAbstractItemModelTester tester(table.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(tableTexts().size(), 100u);
    // Entering makes the row of the ticket's own operator current, so leaving without a choice
    // starts from that name.
    EXPECT_EQ(toUstring(table.selectionModel()->currentIndex().data().toString()), "Operator 7");
    select("Operator 12");
    field.field.leave();
    // Leaving writes the name to two places, the ticket and the user's preference.
    EXPECT_EQ(model.operatorName(), "Operator 12");
    EXPECT_EQ(TSPreferences::read("OperatorName"), "Operator 12");

    // A name not in the list, in full-width letters, is stored in ASCII.
    field.field.enter();
    // The escapes are the full-width letters of "Anna". The outer blanks are dropped and the one
    // before "B" stays.
    field.edit()->setText(
        QString::fromUtf8("  \xEF\xBC\xA1\xEF\xBD\x8E\xEF\xBD\x8E\xEF\xBD\x81 B  "));
    // setText() does not emit textEdited, which Qt keeps for input by the user, so the slot is
    // called by hand.
    field.field.on_editField_textEdited(field.edit()->text());
    EXPECT_TRUE(field.field.isValid()) << "any typed name is accepted";
    field.field.leave();
    EXPECT_EQ(model.operatorName(), "Anna B");
    EXPECT_EQ(TSPreferences::read("OperatorName"), "Anna B");
    EXPECT_EQ(field.edit()->text(), "Anna B");
}

// The preferences announce a change on the setter's thread: the field acts
// on it only on its own thread, and only while active.
TEST_F(TicketChoiceField, OperatorTableChangeOnAnotherThreadReloadsOnTheFieldsThread) {
    TSPreferences::instance().setValue("OperatorTable",
                                       ustring(operatorFile("Anna\nBen\n").c_str()));
    // A path of its own is needed here: operatorFile() would overwrite the table the field is
    // showing, and the preference would keep its old value.
    const std::string second = mData + "/second.txt";
    writeFile(second, "Carl\nDora\nEve\n");
    load(R"({"destinations":[{"identifier":"a"}]})");
    Row<FFOperator> field(&model, &table);
    field.field.enter();
    EXPECT_TRUE(field.field.followsPreferences());
    ASSERT_EQ(tableTexts(), (std::vector<ustring>{"Anna", "Ben"}));
    // Created after enter(), so the first loading of the list is not counted.
    QSignalSpy resets(&field.field, &QAbstractItemModel::modelReset);

    std::thread setter(
        [&] { TSPreferences::instance().setValue("OperatorTable", ustring(second.c_str())); });
    // After the join the change has certainly been announced, but this thread has not run its
    // event loop yet. A reset seen now could only have come from the setter's thread.
    setter.join();
    EXPECT_EQ(resets.count(), 0) << "nothing is done on the setter's thread";
    EXPECT_EQ(tableTexts(), (std::vector<ustring>{"Anna", "Ben"}));
    EXPECT_TRUE(processUntil([&] { return tableTexts().size() == 3; }));
    EXPECT_EQ(tableTexts(), (std::vector<ustring>{"Carl", "Dora", "Eve"}));

    // Other keys, and any key once the field is left, change nothing.
    field.field.leave();
    EXPECT_FALSE(field.field.followsPreferences());
    // Taken after leave(), so a reset caused by leaving itself does not matter.
    const int before = resets.count();
    TSPreferences::instance().setValue("OperatorTable", "");
    TSPreferences::instance().setValue("UserUnits", "pt");
    // The condition never holds, so the event loop runs up to the given limit and a call still
    // queued would have its chance to arrive.
    processUntil([] { return false; }, 5);
    EXPECT_EQ(resets.count(), before);
}

// Counts the queued calls the event loop delivers to each object, by
// address only (a delivery to a destroyed object is never looked into).
class QueuedCallCounter : public QObject {
  public:
    // A filter on the application object sees the events of all objects in the main thread before
    // they are delivered, so the fields need no change to be counted.
    QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Looks the address up without adding an entry, and an object that never got a call counts as
    // 0.
    int deliveredTo(const void* object) const {
        const auto found = mCounts.find(object);
        return found == mCounts.end() ? 0 : found->second;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers queued slot and functor calls as MetaCall events, so timers, paints and the
        // like are not counted. Returning false lets each event go on to its object.
        if (event->type() == QEvent::MetaCall)
            ++mCounts[static_cast<const void*>(watched)];
        return false;
    }

  private:
    std::map<const void*, int> mCounts;
};

// The preference change is posted to both active fields; the one destroyed
// before the event loop runs never gets it, the other reloads its list.
TEST_F(TicketChoiceField, OperatorFieldDestroyedWithAChangePendingIsSafe) {
    TSPreferences::instance().setValue("OperatorTable",
                                       ustring(operatorFile("Anna\nBen\n").c_str()));
    const std::string second = mData + "/second.txt";
    writeFile(second, "Carl\n");
    load(R"({"destinations":[{"identifier":"a"}]})");
    // Each active field needs a view of its own. The view is declared before the field, so it
    // outlives it.
    QTableView otherTable;
    Row<FFOperator> kept(&model, &otherTable);
    kept.field.enter();
    QSignalSpy keptResets(&kept.field, &QAbstractItemModel::modelReset);
    QueuedCallCounter calls;
    // The destroyed field's memory stays reserved, so that no later object
    // takes its address.
    alignas(Row<FFOperator>) unsigned char storage[sizeof(Row<FFOperator>)];
    // Built in the reserved memory, so no delete takes place and the destructor has to be called
    // by name further down.
    auto* field = new (storage) Row<FFOperator>(&model, &table);
    field->field.enter();
    const void* destroyed = &field->field;
    std::thread setter(
        [&] { TSPreferences::instance().setValue("OperatorTable", ustring(second.c_str())); });
    setter.join();
    // The setter has been joined, so the change is already queued for this field when it is
    // destroyed. Qt removes the events still posted to an object as it goes.
    field->~Row<FFOperator>();
    EXPECT_TRUE(processUntil([&] { return keptResets.count() > 0; }));
    // Runs the loop further after the kept field has reloaded, so that a later delivery to the
    // destroyed address would be counted too.
    processUntil([] { return false; }, 5);
    // The count of 1 also shows that a field's address matches the one the filter sees. Without
    // it, the 0 for the destroyed field would prove nothing.
    EXPECT_EQ(calls.deliveredTo(&kept.field), 1);
    EXPECT_EQ(calls.deliveredTo(destroyed), 0);
}

TEST_F(TicketChoiceField, SettingsRegroupOnlyWhenTheProfileChanges) {
    load(R"({"local":"Default","destinations":[{"identifier":"a"}]})");
    Row<FFSettings> field(&model, &table);
    EXPECT_EQ(field.edit()->text(), "Default");
    QSignalSpy regroup(&field.field, &FormField::forceRegrouping);
    // The steps build on each other and the last number is the running total of regroupings. The
    // second step changes the profile and makes it 1, choosing the same one again leaves it at 1,
    // and clearing the field goes back to "Default" and makes it 2. The slash of the shown name is
    // missing in the stored one.
    const struct {
        const char* choose; // empty: the field cleared
        const char* local;
        int regroups;
    } steps[] = {
        {"Default", "Default", 0},
        {"PDF/X-1a Ads", "PDFX-1a Ads", 1},
        {"PDF/X-1a Ads", "PDFX-1a Ads", 1},
        {"", "Default", 2},
        {"", "Default", 2},
    };
    for (const auto& s : steps) {
        field.field.enter();
        QAbstractItemModelTester tester(table.model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        if (*s.choose) {
            select(s.choose);
        } else {
            // clear() emits no textEdited either, so the field is told of the empty text by hand.
            field.edit()->clear();
            field.field.on_editField_textEdited(QString());
        }
        field.field.leave();
        EXPECT_EQ(model.localSettingsName(), s.local) << s.choose;
        EXPECT_EQ(regroup.count(), s.regroups) << s.choose;
    }
    EXPECT_EQ(field.edit()->text(), "Default");
}

TEST_F(TicketChoiceField, NewUserProfileAppearsWhileActive) {
    load(R"({"local":"Default","destinations":[{"identifier":"a"}]})");
    Row<FFSettings> field(&model, &table);
    field.field.enter();
    // The list before the new file serves as the measure: exactly one more row has to appear.
    const std::vector<ustring> builtIn = tableTexts();
    EXPECT_NE(std::find(builtIn.begin(), builtIn.end(), "GWG 2015 Magazine Ads (CMYK)"),
              builtIn.end());
    std::filesystem::create_directories(mData + "/Settings");
    // The file name without its ending becomes the name in the list.
    writeFile(mData + "/Settings/My press.mvs", R"({"checks":{}})");
    // The first call returns the signal and the second one fires it, here from another thread. The
    // field therefore reloads only once processUntil() runs the event loop.
    std::thread saver([] { LocalProfileRepository::profileListChanged()(); });
    saver.join();
    EXPECT_TRUE(processUntil([&] { return tableTexts().size() == builtIn.size() + 1; }));
    const std::vector<ustring> now = tableTexts();
    EXPECT_NE(std::find(now.begin(), now.end(), "My press"), now.end());
    select("My press");
    field.field.leave();
    EXPECT_EQ(model.localSettingsName(), "My press");
}

} // namespace ticketchoicetest
