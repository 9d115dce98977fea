// User-defined fields: the kind of each schema entry, text fields whose
// validator turns spaces and line breaks into underscores, date fields
// under the user's locale with their calendar popup, yes/no fields, list
// fields, and locked values.
#include "ticketEditor/FFUserFields.h"

#include "editor_fixture.h"

#include <QAbstractItemModelTester>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace editortest;

namespace userfieldtest {

// The fixture schema's definition of a code.
UserFieldDefinition schemaDefinition(const char* code) {
    umessage schema;
    fixtureDescription().get_message_at("userFieldSchema", 0, schema);
    umessage entry;
    // Ends at the first index without an entry. An unknown code fails the test and yields an empty
    // definition, so the caller can still go on.
    for (uint64_t i = 0; schema.get_message_at("elements", i, entry); ++i)
        if (entry.what() == code)
            return userFieldDefinitionFrom(entry);
    ADD_FAILURE() << "no schema entry " << code;
    return UserFieldDefinition();
}

// A field of the schema with its row widget, owned by the test.
struct Field {
    // The order matters: createEditor() makes the widgets, and only then can loadFromDestination()
    // fill them with the ticket's value. The row is handed out through the reference, and this
    // struct takes ownership of it.
    Field(LookupTicketModel* model, QAbstractItemView* table, const char* code)
        : field(createUserField(model, table, schemaDefinition(code))) {
        QWidget* widget = nullptr;
        field->createEditor(widget);
        row.reset(widget);
        field->loadFromDestination();
    }
    // Gives null when the field is of another kind.
    template <class T> T* as() const { return dynamic_cast<T*>(field.get()); }
    // Only for kinds with a text line. A yes/no field is not one of them, and the null from the
    // cast would be dereferenced.
    QLineEdit* edit() const { return as<FFLineEdit>()->lineEdit(); }

    // Members are destroyed in reverse order, so the row widget goes before the field it belongs
    // to. Swapping these two lines would turn that round.
    std::unique_ptr<FormField> field;
    std::unique_ptr<QWidget> row;
};

class UserField : public EditorTest {
  protected:
    // Takes the inside of the JSON object, such as "Edtn":{"value":"Evening"}; an empty text loads
    // a destination without user fields.
    void loadFields(const std::string& userFields) {
        load(R"({"destinations":[{"identifier":"a","userFields":{)" + userFields + "}}]}");
    }
    // Leaves out whether the value is locked; a test that needs to know asks the model directly.
    ustring stored(const char* code) {
        bool locked = false;
        return model.userFieldValue(code, locked);
    }
};

TEST_F(UserField, KindFollowsTheSchemaEntry) {
    loadFields("");
    const struct {
        const char* code;
        const char* className;
        bool mandatory;
    } cases[] = {
        {"Edtn", "FFUserWithLookup", false}, // predefined values win over "\DATE"
        {"RnDt", "FFUserDate", true},        {"1RDt", "FFUserDate", false},
        {"Colr", "FFUserYesNo", false},      {"Codx", "FFUserRegEx", true},
        {"BkNo", "FFUserRegEx", true}, // mandatory by its code
    };
    for (const auto& c : cases) {
        Field f(&model, &table, c.code);
        // The meta object names the exact class, whereas a cast would also accept a class derived
        // from it.
        EXPECT_STREQ(f.field->metaObject()->className(), c.className) << c.code;
        EXPECT_EQ(f.field->isMandatory(), c.mandatory) << c.code;
        EXPECT_EQ(f.field->code(), c.code);
    }
}

TEST_F(UserField, SpacesAndLineBreaksBecomeUnderscores) {
    loadFields("");
    Field codx(&model, &table, "Codx");
    // The keys go through the validator one by one, and a line edit refuses a key that makes its
    // text invalid. The blank gets in only because validate() itself turns it into an underscore.
    QTest::keyClicks(codx.edit(), "AB CD");
    EXPECT_EQ(codx.edit()->text(), "AB_CD");
    EXPECT_TRUE(codx.field->commitAndAccept());
    EXPECT_EQ(stored("Codx"), "AB_CD");

    // A "\r\n" pair counts as one break and gives one underscore, while a lone "\r" or "\n" gives
    // one each. The format takes capitals only, and text that is refused comes back unchanged: "AB
    // cd" keeps its blank.
    const struct {
        const char* input;
        QValidator::State state;
        const char* output;
    } cases[] = {
        {"AB\r\nCD", QValidator::Acceptable, "AB_CD"},
        {"AB\rCD\nEF", QValidator::Acceptable, "AB_CD_EF"},
        {"AB", QValidator::Acceptable, "AB"},
        {"ab", QValidator::Invalid, "ab"},
        {"AB cd", QValidator::Invalid, "AB cd"},
    };
    const QValidator* validator = codx.edit()->validator();
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.input);
        // validate() takes text and cursor by reference because it may change both; "AB\r\nCD"
        // shrinks from six characters to five.
        int pos = text.size();
        EXPECT_EQ(validator->validate(text, pos), c.state) << c.input;
        EXPECT_EQ(text, QString::fromLatin1(c.output)) << c.input;
    }
}

// A schema format that is no regular expression takes any text rather
// than blocking every key.
TEST_F(UserField, BrokenExpressionTakesAnyText) {
    loadFields("");
    UserFieldDefinition definition;
    definition.code = "Brkn";
    definition.title = "Broken";
    // The bracket is never closed, so this cannot be compiled as an expression.
    definition.format = "[A-Z";
    std::unique_ptr<FormField> field(createUserField(&model, &table, definition));
    QWidget* row = nullptr;
    field->createEditor(row);
    // Declared after the field, so the widget is destroyed first, as in the Field struct.
    std::unique_ptr<QWidget> owner(row);
    auto* edit = static_cast<FFLineEdit*>(field.get())->lineEdit();
    QTest::keyClicks(edit, "any text");
    EXPECT_EQ(edit->text(), "any text");
}

// Under each locale: the fix-up, the stored ISO date and the display.
TEST_F(UserField, DatesFollowTheUsersLocale) {
    const struct {
        const char* locale;
        const char* typed;
        const char* fixed;
        const char* stored;
        const char* placeholder;
    } cases[] = {
        {"de_DE", "3.4.24", "03.04.2024", "2024-04-03", "D.M.Y"},
        {"en_US", "4/3/24", "4/3/2024", "2024-04-03", "M/D/Y"},
        {"en_US", "12/31/2030", "12/31/2030", "2030-12-31", "M/D/Y"},
    };
    for (const auto& c : cases) {
        // The locale has to be in force before the field is built, as placeholder, fix-up and
        // display are all checked against it.
        LocaleScope locale(c.locale);
        loadFields("");
        Field date(&model, &table, "RnDt");
        EXPECT_EQ(date.edit()->placeholderText(), QString::fromLatin1(c.placeholder)) << c.locale;
        QString text = QString::fromLatin1(c.typed);
        // The same day is written differently: "3.4.24" becomes "03.04.2024" under de_DE, "4/3/24"
        // becomes "4/3/2024" under en_US, and both are stored as 2024-04-03.
        date.edit()->validator()->fixup(text);
        EXPECT_EQ(text, QString::fromLatin1(c.fixed)) << c.locale;
        int pos = 0;
        QString typed = QString::fromLatin1(c.typed);
        // The text has been fixed up by now. A typed date that differs from it is only
        // intermediate, so typing can go on, while "12/31/2030" already has the full form and is
        // acceptable at once.
        EXPECT_EQ(date.edit()->validator()->validate(typed, pos),
                  typed == text ? QValidator::Acceptable : QValidator::Intermediate);
        EXPECT_EQ(date.edit()->validator()->validate(text, pos), QValidator::Acceptable);
        date.edit()->setText(QString::fromLatin1(c.typed));
        date.field->commitEdit();
        EXPECT_EQ(stored("RnDt"), c.stored) << c.locale;
        // Loading again shows the stored date in the full form of the locale, whatever was typed.
        date.field->loadFromDestination();
        EXPECT_EQ(date.edit()->text(), QString::fromLatin1(c.fixed)) << c.locale;
    }
}

TEST_F(UserField, UnreadableDatesAreDroppedOnLeaving) {
    LocaleScope locale("en_US");
    loadFields(R"("1RDt":{"value":"2030-02-01"})");
    Field dates(&model, &table, "1RDt");
    // The dots after the comma tell the user that this field takes several dates; the placeholder
    // of "RnDt" has none.
    EXPECT_EQ(dates.edit()->placeholderText(), "M/D/Y,...");
    EXPECT_EQ(dates.edit()->text(), "2/1/2030");
    // Readable dates are stored and the rest is left out, with the typed text still shown; if no
    // date is readable, the field is emptied. The second case separates its dates with an
    // ideographic comma. Its literal is split because the digit 3 would otherwise be read as part
    // of the hex escape. A null in the last column skips the check of the display.
    const struct {
        const char* typed;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2/1/2030, nonsense,3/1/2030", "2030-02-01,2030-03-01", "2/1/2030, nonsense,3/1/2030"},
        {"2/1/2030\xE3\x80\x81"
         "3/4/2030",
         "2030-02-01,2030-03-04", nullptr},
        {"nonsense", "", ""},
    };
    for (const auto& c : cases) {
        dates.edit()->setText(QString::fromUtf8(c.typed));
        int pos = 0;
        QString text = dates.edit()->text();
        // Even nonsense must not be invalid here, or the line edit would block the keys before the
        // user has finished the date.
        EXPECT_NE(dates.edit()->validator()->validate(text, pos), QValidator::Invalid);
        dates.field->commitEdit();
        EXPECT_EQ(stored("1RDt"), c.stored) << c.typed;
        if (c.shown) {
            EXPECT_EQ(dates.edit()->text(), QString::fromUtf8(c.shown)) << c.typed;
        }
    }
}

// The calendar is a popup without an event loop of its own: the call
// returns at once, a click appends to a list of dates, and the popup goes
// with its field.
TEST_F(UserField, CalendarClickAppendsToTheDates) {
    LocaleScope locale("de_DE");
    loadFields(R"("1RDt":{"value":"2030-02-01"})");
    // Held by pointer, so that the test can destroy the field while its popup is open.
    auto dates = std::make_unique<Field>(&model, &table, "1RDt");
    auto* field = dates->as<FFUserDate>();
    EXPECT_EQ(dates->edit()->text(), "01.02.2030");
    field->on_showCalendar();
    // A QPointer turns null when the widget is destroyed, which lets the test watch a popup it
    // does not own.
    QPointer<QCalendarWidget> popup = field->calendarPopup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags() & Qt::Popup);
    EXPECT_EQ(popup->selectedDate(), QDate(2030, 2, 1));
    // Emits the calendar's own signal in place of a mouse click, which would need the position of
    // the day's cell.
    emit popup->clicked(QDate(2030, 2, 5));
    EXPECT_EQ(stored("1RDt"), "2030-02-01,2030-02-05");
    EXPECT_EQ(dates->edit()->text(), "01.02.2030,05.02.2030");
    // After a click the popup is deleted from the event loop, so the loop has to run before it is
    // gone.
    ASSERT_TRUE(processUntil([&] { return popup.isNull(); }));

    // A single date is replaced.
    Field one(&model, &table, "RnDt");
    // The typed date has not been committed when the calendar opens. The click on 9 March takes
    // its place, where "1RDt" would have added a second date.
    one.edit()->setText("1.3.30");
    one.as<FFUserDate>()->on_showCalendar();
    emit one.as<FFUserDate>()->calendarPopup()->clicked(QDate(2030, 3, 9));
    EXPECT_EQ(stored("RnDt"), "2030-03-09");
    EXPECT_EQ(one.edit()->text(), "09.03.2030");

    // The form rebuilt while the popup is open: the popup goes too.
    field->on_showCalendar();
    popup = field->calendarPopup();
    ASSERT_TRUE(popup);
    dates.reset();
    // Checked without running the event loop: an open popup goes together with its field, at once.
    EXPECT_TRUE(popup.isNull());
}

// A popup closed without a choice (Escape or a click elsewhere close it)
// is no longer its field's: it goes from the event loop, opening again
// makes a new one, and a field that goes while its closed popup waits for
// the event loop leaves that popup to the event loop alone.
TEST_F(UserField, ClosedCalendarGoesOnceAndOpensAgain) {
    loadFields(R"("1RDt":{"value":"2030-02-01"})");
    auto dates = std::make_unique<Field>(&model, &table, "1RDt");
    auto* field = dates->as<FFUserDate>();
    field->on_showCalendar();
    QPointer<QCalendarWidget> first = field->calendarPopup();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->close());
    // The field must forget the popup as soon as it closes, although the widget itself lives until
    // the event loop runs. Otherwise the field would hold a pointer to a deleted widget
    // afterwards.
    EXPECT_EQ(field->calendarPopup(), nullptr);
    ASSERT_TRUE(processUntil([&] { return first.isNull(); }));

    field->on_showCalendar();
    QPointer<QCalendarWidget> second = field->calendarPopup();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->close());
    // The closed popup is still waiting for its deletion here. If the field deleted it as well, it
    // would be destroyed twice.
    dates.reset();
    ASSERT_TRUE(processUntil([&] { return second.isNull(); }));
    EXPECT_EQ(stored("1RDt"), "2030-02-01");
}

TEST_F(UserField, LockedValuesAreReadOnlyUntilCleared) {
    loadFields(R"("RnDt":{"value":"2030-01-01","ro":true},"Codx":{"value":"AB","ro":true},)"
               R"("Colr":{"value":"true","ro":true},"Edtn":{"value":"Morning","ro":true})");
    Field date(&model, &table, "RnDt"), code(&model, &table, "Codx"), flag(&model, &table, "Colr"),
        list(&model, &table, "Edtn");
    EXPECT_TRUE(date.edit()->isReadOnly());
    EXPECT_FALSE(date.as<FFUserDate>()->calendarButtonWidget()->isEnabled());
    EXPECT_TRUE(code.edit()->isReadOnly());
    EXPECT_FALSE(flag.as<FFUserYesNo>()->yes()->isEnabled());
    EXPECT_TRUE(list.as<FFUserWithLookup>()->isReadOnly());
    // Leaving a locked field never rewrites (nor unlocks) it.
    date.field->commitEdit();
    EXPECT_TRUE(code.field->commitAndAccept());
    // Starts as false, so the true expected below can only come from the model.
    bool locked = false;
    EXPECT_EQ(model.userFieldValue("RnDt", locked), "2030-01-01");
    EXPECT_TRUE(locked);

    // Storing an empty value removes the lock along with the text. The fields do not notice by
    // themselves; they become editable when they load the value again.
    for (const char* c : {"RnDt", "Codx", "Colr", "Edtn"})
        model.setUserFieldValue(c, "");
    for (Field* f : {&date, &code, &flag, &list})
        f->field->loadFromDestination();
    EXPECT_FALSE(date.edit()->isReadOnly());
    EXPECT_TRUE(date.as<FFUserDate>()->calendarButtonWidget()->isEnabled());
    EXPECT_FALSE(code.edit()->isReadOnly());
    EXPECT_TRUE(flag.as<FFUserYesNo>()->yes()->isEnabled());
    EXPECT_FALSE(list.as<FFUserWithLookup>()->isReadOnly());
}

TEST_F(UserField, YesNoShowsTheValueAndClicksStoreIt) {
    // Only "true" and "yes" select the yes button. Any other text, and no value at all, selects
    // no, but the stored text stays as it was: "maybe" is not turned into "false" by showing it.
    const struct {
        const char* value;
        bool yes;
    } cases[] = {{"true", true}, {"yes", true}, {"false", false}, {"maybe", false}, {"", false}};
    for (const auto& c : cases) {
        // For the empty case the field is left out of the ticket altogether.
        loadFields(*c.value ? std::string(R"("Colr":{"value":")") + c.value + "\"}" : "");
        Field flag(&model, &table, "Colr");
        auto* yesNo = flag.as<FFUserYesNo>();
        EXPECT_EQ(yesNo->yes()->isChecked(), c.yes) << c.value;
        EXPECT_EQ(yesNo->no()->isChecked(), !c.yes) << c.value;
        EXPECT_EQ(stored("Colr"), c.value) << "showing writes nothing";
        EXPECT_EQ(yesNo->yes()->objectName(), "radio_Colr.yes");
        EXPECT_FALSE(yesNo->isEditable());
    }
    // The last case left no value, so this field starts with no selected and the click on yes is a
    // real change.
    Field flag(&model, &table, "Colr");
    flag.as<FFUserYesNo>()->yes()->click();
    EXPECT_EQ(stored("Colr"), "true");
    flag.as<FFUserYesNo>()->no()->click();
    EXPECT_EQ(stored("Colr"), "false");
}

TEST_F(UserField, ListOffersThePredefinedValuesAndTakesFreeText) {
    loadFields(R"("Edtn":{"value":"Evening"})");
    Field list(&model, &table, "Edtn");
    auto* field = list.as<FFUserWithLookup>();
    // The field is itself the model behind the table, so the tester is attached to it directly.
    QAbstractItemModelTester tester(field, QAbstractItemModelTester::FailureReportingMode::Fatal);
    field->enter();
    EXPECT_EQ(field->headerData(0, Qt::Horizontal).toString(), "Edition");
    // Asserted because the rows 2 and 3 are read next. "Weekend 2" stands before "Weekend 10",
    // which plain character order would turn round.
    ASSERT_EQ(table.model()->rowCount(), 4);
    EXPECT_EQ(table.model()->index(2, 0).data().toString(), "Weekend 2");
    EXPECT_EQ(table.model()->index(3, 0).data().toString(), "Weekend 10");
    EXPECT_EQ(table.selectionModel()->currentIndex().data().toString(), "Evening");
    list.edit()->clear();
    // Parts of a name are enough: "week 10" finds "Weekend 10", and leaving stores the full entry.
    // "Special" below matches no entry and is stored as typed.
    QTest::keyClicks(list.edit(), "week 10");
    field->leave();
    EXPECT_EQ(stored("Edtn"), "Weekend 10");
    field->enter();
    list.edit()->clear();
    QTest::keyClicks(list.edit(), "Special");
    EXPECT_TRUE(field->isValid());
    field->leave();
    EXPECT_EQ(stored("Edtn"), "Special");
}

} // namespace userfieldtest
