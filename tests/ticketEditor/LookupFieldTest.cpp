// Lookup fields: the filter's words, typing and the single match, the
// arrow keys at the ends, natural order of the sorted table, the one-record
// rule, refusals with beep and balloon, read-only fields and the model
// tester on the field and its proxy.
#include "ticketEditor/Bubble.h"
#include "ticketEditor/FFWithLookup.h"

#include "editor_fixture.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace editortest;

namespace lookupfieldtest {

// A list field over texts that records what it was told to apply.
class TextList : public FFWithLookupT<ustring> {
  public:
    // The names are kept aside and become records in loadRecords(). With listChoiceRequired false
    // the field also accepts text that matches no row.
    TextList(LookupTicketModel* model, QAbstractItemView* table, std::vector<ustring> names,
             bool listChoiceRequired = true)
        : FFWithLookupT<ustring>(model, "List", table), mNames(std::move(names)),
          mRequired(listChoiceRequired) {
        // A single header goes with a single column, which is what HeadersAndCachedTexts counts
        // on: columnCount() is 1 and a header asked for column 1 is invalid.
        headers.push_back("Name");
    }
    void loadFromDestination() override {}
    ustring code() const override { return "list"; }
    bool requiresListChoice() const override { return mRequired; }
    void applyChoice(int row) override {
        applied.push_back(recordAtRow(row) ? *recordAtRow(row) : ustring("<none>"));
    }
    QString infoHtmlForRow(int row) override {
        return "<p>" + toQString(*recordAtRow(row)) + "</p>";
    }
    ustring current;
    std::vector<ustring> applied;

  protected:
    ustring recordName(const ustring& record) const override { return record; }
    void loadRecords() override {
        // Records are rebuilt from mNames on each call. Without the clear, a second load would
        // list every name twice.
        records.clear();
        for (const ustring& name : mNames)
            records.push_back(std::make_shared<ustring>(name));
    }
    bool matchesDestination(const ustring& record) const override { return record == current; }

  private:
    std::vector<ustring> mNames;
    bool mRequired;
};

class LookupField : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(R"({"destinations":[{"identifier":"a"}]})");
    }
    // The field's editor in a shown window beside the table, the field
    // active.
    void show(TextList& field) {
        // createEditor() hands the widget back through the reference. The layout then makes it a
        // child of the window, and enter() comes last so that the field becomes active in a window
        // that is already shown.
        QWidget* row = nullptr;
        field.createEditor(row);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(row);
        window.show();
        field.enter();
    }
    // Reads whatever model is attached to the table at that moment. While the field is active this
    // is its sorted and filtered proxy, so the texts come in the order the user sees and not in
    // the order of the records.
    std::vector<ustring> tableTexts() const {
        std::vector<ustring> texts;
        for (int r = 0; r < table.model()->rowCount(); ++r)
            texts.push_back(toUstring(table.model()->index(r, 0).data().toString()));
        return texts;
    }
    // Goes by the current index of the selection model, not by the selected rows. A test that
    // wants "no selection" must therefore reset the current index as well.
    ustring selectedText() const {
        const QModelIndex current = table.selectionModel()->currentIndex();
        return current.isValid() ? toUstring(current.data().toString()) : ustring("<none>");
    }

    QWidget window;
};

// Runs of blanks, tabs, line breaks, vertical tabs and form feeds act as one separator and leave
// no empty words: "ab  cd" gives two words, "   " gives none. Lower case is applied to A to Z
// alone, so the bytes of "Ärger" come back unchanged.
TEST(LookupFilterWords, SplitAtAsciiSpaceAndLowerAsciiOnly) {
    const struct {
        const char* filter;
        std::vector<ustring> words;
    } cases[] = {
        {"ab  cd", {"ab", "cd"}},
        {" \tAB\r\nCd\v\f", {"ab", "cd"}},
        {"", {}},
        {"   ", {}},
        {"Ärger", {"Ärger"}},
        {"Size~9", {"size~9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterWords(c.filter), c.words) << c.filter;
}

// Each word may stand anywhere in the name, in any order, also inside a word: "bcd" finds "abcd".
// For "ab  cd", "Ab only" and "ABC" fall out because they lack "cd". "Ä" and "ä" find different
// records, as letters beyond ASCII are compared as they stand.
TEST_F(LookupField, FilterKeepsRecordsWithEveryWord) {
    TextList field(&model, &table,
                   {"Abacus Cd", "cd then ab", "abcd", "Ab only", "Ärger ab cd", "ärger", "ABC"});
    QAbstractItemModelTester tester(&field, QAbstractItemModelTester::FailureReportingMode::Fatal);
    field.findCurrentChoice();
    const struct {
        const char* filter;
        std::vector<ustring> names;
    } cases[] = {
        {"ab  cd", {"Abacus Cd", "cd then ab", "abcd", "Ärger ab cd"}},
        {"AB CD", {"Abacus Cd", "cd then ab", "abcd", "Ärger ab cd"}},
        {"bcd", {"abcd"}},
        {"Ä", {"Ärger ab cd"}},
        {"ä", {"ärger"}},
        {"zz", {}},
        {"", {"Abacus Cd", "cd then ab", "abcd", "Ab only", "Ärger ab cd", "ärger", "ABC"}},
    };
    for (const auto& c : cases) {
        // The field itself is asked for its rows here, not the proxy, so the names are expected in
        // the order in which they were loaded.
        field.rebuildChoices(c.filter);
        std::vector<ustring> names;
        for (int r = 0; r < field.rowCount(); ++r)
            names.push_back(toUstring(field.index(r, 0).data().toString()));
        EXPECT_EQ(names, c.names) << c.filter;
    }
}

TEST_F(LookupField, TypingSelectsTheSingleMatchAndClearingShowsAll) {
    TextList field(&model, &table, {"Harbour Living", "Harbour Travel", "Nordtor Tageblatt"});
    show(field);
    QAbstractItemModelTester proxyTester(table.model(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    const struct {
        const char* typed;
        std::size_t rows;
        const char* selected;
    } cases[] = {
        {"har", 2, "<none>"}, {"har liv", 1, "Harbour Living"}, {"har", 2, "<none>"},
        {"", 3, "<none>"},    {"TAGE", 1, "Nordtor Tageblatt"},
    };
    for (const auto& c : cases) {
        // QLineEdit::clear() changes the text without emitting textEdited, the signal for changes
        // made by the user. For the empty case a letter is therefore typed and deleted again,
        // which is an edit that ends in an empty text.
        field.lineEdit()->clear();
        if (*c.typed) {
            QTest::keyClicks(field.lineEdit(), c.typed);
        } else {
            QTest::keyClick(field.lineEdit(), Qt::Key_X);
            QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
        }
        EXPECT_EQ(tableTexts().size(), c.rows) << c.typed;
        EXPECT_EQ(selectedText(), c.selected) << c.typed;
    }
    // Leaving applies the selected row and detaches the table.
    field.leave();
    // The last case left "Nordtor Tageblatt" as the single match. One entry in the list also shows
    // that the selections made during typing applied nothing; only leaving did.
    EXPECT_EQ(field.applied, std::vector<ustring>{"Nordtor Tageblatt"});
    EXPECT_NE(table.model(), field.proxy());
}

TEST_F(LookupField, ArrowKeysStopAtTheEndsAndAreConsumed) {
    // The names are given out of order on purpose. The table sorts them to a, b, c, so the first
    // Up lands on "c" and two more reach "a".
    TextList field(&model, &table, {"b", "c", "a"});
    show(field);
    const struct {
        Qt::Key key;
        const char* selected;
    } steps[] = {
        {Qt::Key_Up, "c"},                                         // no selection: the last row
        {Qt::Key_Down, "c"},                                       // the last row stays
        {Qt::Key_Up, "b"},   {Qt::Key_Up, "a"}, {Qt::Key_Up, "a"}, // the first row stays
        {Qt::Key_Down, "b"},
    };
    for (const auto& s : steps) {
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier);
        // The key counts as handled even where the selection cannot move, so the line edit never
        // gets it at the ends of the list.
        EXPECT_TRUE(field.handleKeyPress(&press));
        EXPECT_EQ(selectedText(), s.selected);
    }
    // clear() on the selection model drops the current index too, so Down starts again from no row
    // and picks the first one.
    table.selectionModel()->clear();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    field.handleKeyPress(&down);
    EXPECT_EQ(selectedText(), "a") << "no selection: the first row";
}

// The size names of the fixture's variable-size spec sort by number value.
TEST_F(LookupField, SizeNamesSortInNaturalOrder) {
    std::vector<std::shared_ptr<DBSize>> sizes;
    reader->sizesOfMechSpec(21, sizes);
    std::vector<ustring> names;
    for (const auto& size : sizes)
        names.push_back(size->name);
    // The expected order puts 9 before 10 and 11, where a comparison by characters would put "Size
    // 10" before "Size 9". The lower-case "size 11" does not form a group of its own either, so
    // case plays no part.
    ASSERT_EQ(names.size(), 3u);
    TextList field(&model, &table, names);
    show(field);
    EXPECT_EQ(tableTexts(), (std::vector<ustring>{"Size 9", "Size 10", "size 11"}));
}

TEST_F(LookupField, OneRecordIsSelectedWhateverTheDestinationHolds) {
    TextList field(&model, &table, {"Only"});
    field.current = "Something else";
    // The spy has to exist before show(), because the page of the selected record is sent while
    // the field becomes active.
    QSignalSpy pages(&field, &FormField::changeWebViewContent);
    show(field);
    EXPECT_EQ(selectedText(), "Only");
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.last()[0].toString(), "<p>Only</p>");
}

TEST_F(LookupField, CurrentChoiceIsSelectedOnActivation) {
    TextList field(&model, &table, {"x", "y", "z"});
    field.current = "y";
    show(field);
    EXPECT_EQ(selectedText(), "y");
}

// Typed text without a chosen row is refused where a list choice is
// required: a beep and the balloon; an empty text is accepted and clears.
TEST_F(LookupField, TextWithoutChoiceIsRefusedWithBeepAndBalloon) {
    BeepCounter beeps;
    // The navigator takes shared pointers to its fields, so these two are not locals on the stack
    // as in the other tests.
    auto list = std::make_shared<TextList>(&model, &table, std::vector<ustring>{"alpha", "beta"});
    auto free = std::make_shared<TextList>(&model, &table, std::vector<ustring>{"gamma"}, false);
    FormNavigator navigator;
    navigator.setFields({list, free});
    show(*list);
    // "zzz" is in neither name, so the filter leaves no row that could be chosen.
    QTest::keyClicks(list->lineEdit(), "zzz");
    EXPECT_FALSE(list->isValid());
    EXPECT_FALSE(navigator.acceptActiveField());
    // isValid() and acceptActiveField() were both called by now, yet there is one beep: asking
    // whether the text is valid and refusing to leave do not each sound.
    EXPECT_EQ(beeps.count(), 1);
    ASSERT_NE(navigator.balloon(), nullptr);
    EXPECT_EQ(navigator.balloon()->bubbleText(), "Please choose one of the listed values.");

    list->lineEdit()->clear();
    EXPECT_TRUE(list->isValid());
    list->leave();
    // The empty text reaches applyChoice() with a row that has no record. That is how a field is
    // cleared, in contrast to the read-only case, where applyChoice() is not called.
    EXPECT_EQ(list->applied, std::vector<ustring>{"<none>"});

    free->enter();
    QTest::keyClicks(free->lineEdit(), "not listed");
    EXPECT_TRUE(free->isValid()) << "free text is allowed";
}

TEST_F(LookupField, ReadOnlyFieldNeverWritesAndIgnoresDoubleClicks) {
    TextList field(&model, &table, {"a", "b"});
    show(field);
    // The field turns read-only while it is active, so commitAndAccept() and leave() both meet a
    // field that was entered as an editable one.
    field.setReadOnly(true);
    EXPECT_EQ(field.lineEdit()->focusPolicy(), Qt::NoFocus);
    QSignalSpy tabs(&field, &FFLineEdit::tabKeyPressed);
    field.on_table_doubleClicked(table.model()->index(0, 0));
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_TRUE(field.commitAndAccept());
    field.leave();
    EXPECT_TRUE(field.applied.empty());
    field.setReadOnly(false);
    // Once the field is editable again, a double click moves on as Tab does, even with an invalid
    // index. This shows that it was the read-only state, not the row, that held the signal back
    // above.
    field.on_table_doubleClicked(QModelIndex());
    EXPECT_EQ(tabs.count(), 1);
}

TEST_F(LookupField, HeadersAndCachedTexts) {
    TextList field(&model, &table, {"a", "b"});
    // The field is never entered in this test. Finding the current choice and rebuilding with an
    // empty filter is enough to give it rows, headers and texts.
    field.findCurrentChoice();
    field.rebuildChoices("");
    EXPECT_EQ(field.columnCount(), 1);
    EXPECT_EQ(field.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_FALSE(field.headerData(1, Qt::Horizontal).isValid());
    EXPECT_FALSE(field.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(field.data(field.index(1, 0)).toString(), "b");
    EXPECT_FALSE(field.data(field.index(1, 0), Qt::ToolTipRole).isValid());
}

} // namespace lookupfieldtest
