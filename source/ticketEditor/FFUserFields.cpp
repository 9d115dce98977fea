/*
 * Builds form fields from entries of the user schema and moves their values between widgets and
 * the ticket model. userFieldDefinitionFrom reads an entry, createUserField picks the class,
 * createEditor makes the widgets, and loadFromDestination fills them from the model. The way back
 * differs by class: a commit for text and dates, a click for yes/no, applyChoice for lists.
 * definition.code is the key for both directions. A value that is locked and not empty makes the
 * widgets read-only, while an empty one stays open for input. Date fields show the locale's form
 * but store ISO text, so both conversions must stay in step.
 */
#include "ticketEditor/FFUserFields.h"

#include "ticketHandling/FieldList.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MessageValues.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "utils/time/UDateTime.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Lets a list typed with the comma of Chinese or Japanese text split like one typed with ",".
const QChar kIdeographicComma(0x3001);

// Placeholder and date text both start from this format, so the hint and the dates shown follow
// the same locale.
QString shortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

} // namespace

UserFieldDefinition userFieldDefinitionFrom(const umessage& entry) {
    UserFieldDefinition definition;
    definition.code = entry.what();
    definition.title = entry.string_value("title");
    definition.required = ticketvalues::isTrue(entry, "required");
    definition.format = entry.string_value("format");
    definition.predefined = predefinedValues(entry);
    return definition;
}

// The isMandatory() of the four field classes here answers from this function, so a change to the
// rule reaches them together.
bool isMandatoryUserField(const UserFieldDefinition& definition) {
    return definition.required || definition.code == "RnDt" || definition.code == "BkNo" ||
           definition.code == "ACNm";
}

std::unique_ptr<FormField> createUserField(LookupTicketModel* model, QAbstractItemView* lookupTable,
                                           const UserFieldDefinition& definition) {
    // Predefined values win over the format: an entry that has both a list and "\DATE" becomes a
    // list field.
    if (!definition.predefined.empty())
        return std::make_unique<FFUserWithLookup>(model, lookupTable, definition);
    // The markers must be tested before the fall-through, because they are also legal regular
    // expressions: "\DATE" would match a non-digit followed by "ATE".
    if (definition.format == "\\DATE" || definition.format == "\\DATE*")
        return std::make_unique<FFUserDate>(model, lookupTable, definition);
    if (definition.format == "\\BOOL")
        return std::make_unique<FFUserYesNo>(model, lookupTable, definition);
    // Whatever is left is handed on as an expression, an empty format included.
    return std::make_unique<FFUserRegEx>(model, lookupTable, definition);
}

// ---- MyQRegExpValidator

QValidator::State MyQRegExpValidator::validate(QString& input, int& pos) const {
    // The pair goes first so that "a\r\nb" becomes "a b" with one space; replacing the single
    // characters first would give two.
    input.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    input.replace(QChar('\r'), QChar(' '));
    input.replace(QChar('\n'), QChar(' '));
    const State state = QRegExpValidator::validate(input, pos);
    // Intermediate counts as good enough here, so underscores are tried just for text that is
    // refused outright.
    if (state != Invalid)
        return state;
    // Works on a copy so that text refused in both forms keeps its spaces. With the expression
    // "[A-Z]+_[0-9]+", "AB 12" is Invalid but "AB_12" is Acceptable, and the caller's input is
    // then rewritten to "AB_12".
    QString copy = input;
    copy.replace(QChar(' '), QChar('_'));
    int copyPos = pos;
    const State underscored = QRegExpValidator::validate(copy, copyPos);
    if (underscored == Invalid)
        return Invalid;
    input = copy;
    pos = copyPos;
    return underscored;
}

// ---- TSDateValidator

TSDateValidator::TSDateValidator(bool multiple, QObject* parent)
    : QValidator(parent), multiple(multiple), parser(std::make_unique<ULocalisedDateParser>()) {}

TSDateValidator::~TSDateValidator() = default;

// An invalid date gives an empty string, which fixup() relies on to tell unreadable text from a
// date.
QString TSDateValidator::canonicalDateText(const QDate& date) {
    if (!date.isValid())
        return QString();
    QString format = shortDateFormat();
    // The test keeps a year that already has four digits from being doubled to "yyyyyyyy". A
    // locale with "dd/MM/yy" gets "dd/MM/yyyy", so 5 March 2024 reads "05/03/2024".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return QLocale().toString(date, format);
}

// Both separators become "," first, so a list that mixes them splits in one pass. Parts keep their
// surrounding spaces, and an empty text gives an empty list.
QStringList TSDateValidator::splitDateList(const QString& text) {
    QString unified = text;
    unified.replace(kIdeographicComma, QChar(','));
    return unified.split(QChar(','), Qt::SkipEmptyParts);
}

QDate TSDateValidator::parseOne(const QString& text) const {
    const UDateTime parsed = parser->parseLocalised(toUstring(text));
    // A null parse result becomes an invalid QDate, so callers need just one test, isValid().
    if (parsed.is_null())
        return QDate();
    return QDate(parsed.year(), parsed.month(), parsed.day());
}

QString TSDateValidator::canonical(const QString& text) const {
    return canonicalDateText(parseOne(text));
}

// In a list, parts that cannot be read are dropped and the rest joined with ",". A single date is
// converted as a whole, commas included.
void TSDateValidator::fixup(QString& input) const {
    QString result;
    if (!multiple) {
        result = canonical(input);
    } else {
        QStringList parts;
        for (const QString& part : splitDateList(input)) {
            const QString fixed = canonical(part);
            if (!fixed.isEmpty())
                parts << fixed;
        }
        result = parts.join(QChar(','));
    }
    // When nothing could be read the typed text stays, so the user can correct it instead of
    // facing an empty editor.
    if (!result.isEmpty())
        input = result;
}

// Tries fixup() on a copy, so checking does not alter the text being typed. Text that fixup()
// would change is Intermediate, which makes QLineEdit call fixup() when editing ends. No path
// returns Invalid, and on_date_changed needs that for its partial lists.
QValidator::State TSDateValidator::validate(QString& input, int&) const {
    if (input.isEmpty())
        return Intermediate;
    QString copy = input;
    fixup(copy);
    return copy == input ? Acceptable : Intermediate;
}

// A single field gets exactly one entry, even for empty text, while a list field gets an empty
// vector then. Callers therefore have to check both empty() and isValid().
std::vector<QDate> TSDateValidator::parseDates(const QString& text) const {
    std::vector<QDate> dates;
    if (!multiple) {
        dates.push_back(parseOne(text));
        return dates;
    }
    for (const QString& part : splitDateList(text))
        dates.push_back(parseOne(part));
    return dates;
}

// ---- FFUserRegEx

FFUserRegEx::FFUserRegEx(LookupTicketModel* model, QAbstractItemView* lookupTable,
                         const UserFieldDefinition& definition)
    : FFLineEdit(model, definition.title, lookupTable), definition(definition) {}

QWidget* FFUserRegEx::createEditor(QWidget*& rowWidget) {
    // Must be read before the base call, which sets edit. On a repeated call the validator already
    // in place is kept.
    const bool fresh = !edit;
    FFLineEdit::createEditor(rowWidget);
    const QRegExp expression(toQString(definition.format), Qt::CaseSensitive, QRegExp::RegExp);
    // A schema whose expression does not compile would block all typing:
    // the field then takes any text.
    if (fresh && expression.isValid())
        edit->setValidator(new MyQRegExpValidator(expression, edit));
    else if (fresh)
        TS_LOG_WARN("FFUserRegEx::createEditor")
            << "the format of " << definition.code << " is not a regular expression";
    return edit;
}

// Without a model the value is empty and unlocked, so the field comes up blank and editable.
void FFUserRegEx::loadFromDestination() {
    bool locked = false;
    const ustring value = model ? model->userFieldValue(definition.code, locked) : ustring();
    setEditorText(value);
    // The lock counts just for a value that exists; an empty one stays editable so that it can
    // still be filled in.
    if (!value.empty() && locked) {
        setEditorReadOnly(true);
    } else {
        setEditorReadOnly(false);
        showValidity();
    }
}

bool FFUserRegEx::isMandatory() const {
    return isMandatoryUserField(definition);
}

ustring FFUserRegEx::code() const {
    return definition.code;
}

// Refreshes the validity display but writes nothing; for this class the model is written in
// commitAndAccept().
void FFUserRegEx::commitEdit() {
    if (edit && !edit->isReadOnly())
        showValidity();
}

// A read-only field reports success without a write, so a locked value does not hold up the
// caller. Otherwise the model's own answer is passed on.
bool FFUserRegEx::commitAndAccept() {
    commitEdit();
    if (!edit || edit->isReadOnly() || !model)
        return true;
    return model->setUserFieldValue(definition.code, editorText(edit));
}

// ---- FFUserDate

FFUserDate::FFUserDate(LookupTicketModel* model, QAbstractItemView* lookupTable,
                       const UserFieldDefinition& definition)
    : FFLineEdit(model, definition.title, lookupTable), definition(definition) {}

FFUserDate::~FFUserDate() {
    // An open popup belongs to this field's editor: it goes with the field.
    // reset() clears the pointer before the popup is deleted: nothing its
    // deletion sends to eventFilter counts as this field's popup any more.
    calendar.reset();
}

QString FFUserDate::placeholderFor(bool multiple) {
    const QString format = shortDateFormat();
    QString collapsed;
    // Comparing with the last kept character reduces each run to one letter: "dd/MM/yyyy" becomes
    // "d/M/y", and "D/M/Y" after upper-casing.
    for (const QChar c : format) {
        if (!collapsed.isEmpty() && collapsed.back() == c)
            continue;
        collapsed += c;
    }
    QString upper;
    for (const QChar c : collapsed)
        upper += (c >= QChar('a') && c <= QChar('z')) ? c.toUpper() : c;
    // The list suffix is added after the string lookup, so single and list fields share one text
    // such as "D/M/Y".
    QString text = localised_qstring(toUstring(upper), "lookup");
    if (multiple)
        text += QStringLiteral(",...");
    return text;
}

// Widgets are built on the first call and reused later. The returned editor is the line edit,
// while the row is the container around it and the button; rowWidget() finds that container as the
// editor's parent.
QWidget* FFUserDate::createEditor(QWidget*& rowWidget) {
    if (!edit) {
        auto* container = new QWidget();
        auto* layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        // The row reported by the base class is not used: addWidget() below moves the editor into
        // the container.
        QWidget* lineRow = nullptr;
        FFLineEdit::createEditor(lineRow);
        layout->addWidget(edit);
        auto* button = new QToolButton();
        // Clicking the button leaves the keyboard focus in the line edit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(QStringLiteral("..."));
        button->setObjectName(toQString("calendar_" + definition.code));
        connect(button, &QToolButton::clicked, this, &FFUserDate::on_showCalendar);
        layout->addWidget(button);
        calendarButton = button;
        // commitEdit() and on_showCalendar() get this validator back by qobject_cast. With a
        // validator of another class, commitEdit() would return without writing.
        edit->setValidator(new TSDateValidator(isMultiple(), edit));
        edit->setPlaceholderText(placeholderFor(isMultiple()));
    }
    rowWidget = edit->parentWidget();
    return edit;
}

QWidget* FFUserDate::rowWidget() const {
    return edit ? edit->parentWidget() : nullptr;
}

bool FFUserDate::isMandatory() const {
    return isMandatoryUserField(definition);
}

ustring FFUserDate::code() const {
    return definition.code;
}

// Converts stored ISO dates to the locale's form. With a day-first locale, "2024-03-05,2024-04-01"
// shows as "05/03/2024,01/04/2024". Parts that do not parse are not shown.
void FFUserDate::loadFromDestination() {
    bool locked = false;
    const ustring value = model ? model->userFieldValue(definition.code, locked) : ustring();
    QStringList shown;
    const QStringList parts = isMultiple() ? TSDateValidator::splitDateList(toQString(value))
                                           : QStringList{toQString(value)};
    for (const QString& part : parts) {
        UDateTime date;
        if (!part.isEmpty() && date.parse_iso8601(toUstring(part)) && !date.is_null())
            shown << TSDateValidator::canonicalDateText(
                QDate(date.year(), date.month(), date.day()));
    }
    setEditorText(toUstring(shown.join(QChar(','))));
    const bool lockedDisplay = !value.empty() && locked;
    setEditorReadOnly(lockedDisplay);
    // The button follows the editor, so a locked date offers no calendar either.
    if (calendarButton)
        calendarButton->setEnabled(!lockedDisplay);
    if (!lockedDisplay)
        showValidity();
}

void FFUserDate::commitEdit() {
    // A locked value is never rewritten (writing would unlock it).
    if (!edit || edit->isReadOnly() || !model)
        return;
    const auto* validator = qobject_cast<const TSDateValidator*>(edit->validator());
    if (!validator)
        return;
    // The stored form does not depend on the locale: 5 March 2024 is written as "2024-03-05",
    // which loadFromDestination() reads back under any locale.
    QStringList iso;
    for (const QDate& date : validator->parseDates(edit->text().trimmed()))
        if (date.isValid())
            iso << QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    const QString value = iso.join(QChar(','));
    model->setUserFieldValue(definition.code, toUstring(value));
    // Text without one valid date stores an empty value, and the editor is emptied to match the
    // model.
    if (value.isEmpty())
        edit->clear();
    showValidity();
}

bool FFUserDate::eventFilter(QObject* watched, QEvent* event) {
    if (calendar && watched == calendar.get() && event->type() == QEvent::Close) {
        // Closed by Escape or a click elsewhere: the popup goes from the
        // event loop, its close is still on the stack. Qt's deferred
        // deletion owns it from here.
        calendar.release()->deleteLater();
        // False lets the popup carry on with its own close.
        return false;
    }
    return FFLineEdit::eventFilter(watched, event);
}

void FFUserDate::on_showCalendar() {
    if (!edit || edit->isReadOnly())
        return;
    // A popup left from an earlier click goes first, so the field holds one at most.
    calendar.reset();
    // A plain popup: no event loop of its own runs here, so nothing queued
    // (a database or unit change rebuilding the form) can delete this field
    // while one of its slots is still running. The popup reports a click
    // through on_date_changed and is deleted when it closes.
    calendar = std::make_unique<QCalendarWidget>();
    QCalendarWidget* popup = calendar.get();
    popup->setWindowFlags(Qt::Popup);
    popup->installEventFilter(this);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    popup->setObjectName(QStringLiteral("calendarPopup"));
    if (calendarButton)
        popup->move(calendarButton->mapToGlobal(calendarButton->rect().bottomRight()));
    connect(popup, &QCalendarWidget::clicked, this, &FFUserDate::on_date_changed);

    QString text = edit->text().trimmed();
    const auto* validator = qobject_cast<const TSDateValidator*>(edit->validator());
    if (validator)
        validator->fixup(text);
    // The editor takes the fixed-up text before the popup opens, so the dates it shows are those
    // parsed for the calendar below.
    setEditorText(toUstring(text));
    // Prepares for on_date_changed(), which starts with del(). For a single date the whole text is
    // selected and gets replaced. For a list the cursor sits at the end with nothing selected, so
    // del() removes nothing and the new date is appended.
    if (isMultiple()) {
        edit->end(false);
        edit->deselect();
    } else {
        edit->selectAll();
    }
    if (validator) {
        // For a list the calendar opens at the last date. Without a valid one it keeps
        // QCalendarWidget's default, today.
        const std::vector<QDate> dates = validator->parseDates(text);
        if (!dates.empty() && dates.back().isValid())
            popup->setSelectedDate(dates.back());
    }
    popup->show();
}

void FFUserDate::on_date_changed(QDate d) {
    if (!edit)
        return;
    const QString text = TSDateValidator::canonicalDateText(d);
    // Removes the selection set up by on_showCalendar(); with the cursor at the end and no
    // selection it has no effect.
    edit->del();
    // A click on 1 April in a list holding "05/03/2024" gives "05/03/2024,01/04/2024". An empty
    // list takes the other branch and gets no leading comma.
    if (isMultiple() && !edit->text().isEmpty()) {
        edit->end(false);
        // insert() runs the validator on the result, and "05/03/2024," passes because
        // TSDateValidator does not answer Invalid.
        edit->insert(QStringLiteral(","));
        edit->insert(text);
    } else {
        edit->selectAll();
        edit->insert(text);
    }
    // The popup goes from the event loop: its click is still on the stack.
    // Qt's deferred deletion owns it from here.
    if (calendar && sender() == calendar.get())
        calendar.release()->deleteLater();
    // Stores the picked date at once, converted to ISO by commitEdit().
    commitEdit();
}

// ---- FFUserYesNo

FFUserYesNo::FFUserYesNo(LookupTicketModel* model, QAbstractItemView* lookupTable,
                         const UserFieldDefinition& definition)
    : FormField(model, definition.title, lookupTable), definition(definition) {}

// The two buttons exclude each other because they share one parent and radio buttons are
// auto-exclusive by default; giving them separate parents would break that.
QWidget* FFUserYesNo::createEditor(QWidget*& rowWidget) {
    if (!yesButton) {
        auto* container = new QWidget();
        auto* layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        yesButton = new QRadioButton(localised_qstring("Yes", "lookup"));
        yesButton->setObjectName(toQString("radio_" + definition.code + ".yes"));
        noButton = new QRadioButton(localised_qstring("No", "lookup"));
        noButton->setObjectName(toQString("radio_" + definition.code + ".no"));
        layout->addWidget(yesButton);
        layout->addWidget(noButton);
        layout->addStretch();
        // clicked rather than toggled matters: setChecked() in loadFromDestination() emits toggled
        // but not clicked, so loading a value does not write it back.
        connect(yesButton, &QRadioButton::clicked, this, &FFUserYesNo::on_yes_clicked);
        connect(noButton, &QRadioButton::clicked, this, &FFUserYesNo::on_no_clicked);
    }
    rowWidget = yesButton->parentWidget();
    return yesButton;
}

void FFUserYesNo::loadFromDestination() {
    bool locked = false;
    const ustring value = model ? model->userFieldValue(definition.code, locked) : ustring();
    if (!yesButton || !noButton)
        return;
    // Any other value, an empty one included, shows as No. This is display only; the model changes
    // when a button is clicked.
    if (value == "true" || value == "yes")
        yesButton->setChecked(true);
    else
        noButton->setChecked(true);
    const bool lockedDisplay = !value.empty() && locked;
    yesButton->setEnabled(!lockedDisplay);
    noButton->setEnabled(!lockedDisplay);
}

bool FFUserYesNo::isMandatory() const {
    return isMandatoryUserField(definition);
}

ustring FFUserYesNo::code() const {
    return definition.code;
}

// Both buttons belong to the field, although editor() names just the Yes button.
bool FFUserYesNo::ownsWidget(const QWidget* widget) const {
    return widget && (widget == yesButton || widget == noButton);
}

QWidget* FFUserYesNo::editor() const {
    return yesButton;
}

bool FFUserYesNo::isEditable() const {
    return false;
}

QWidget* FFUserYesNo::rowWidget() const {
    return yesButton ? yesButton->parentWidget() : nullptr;
}

void FFUserYesNo::setTarget2() {}

// Clicks store "true" or "false"; the "yes" that loading also accepts is not written here.
void FFUserYesNo::on_yes_clicked(bool v) {
    if (v && model)
        model->setUserFieldValue(definition.code, "true");
}

void FFUserYesNo::on_no_clicked(bool v) {
    if (v && model)
        model->setUserFieldValue(definition.code, "false");
}

// ---- FFUserWithLookup

FFUserWithLookup::FFUserWithLookup(LookupTicketModel* model, QAbstractItemView* lookupTable,
                                   const UserFieldDefinition& definition)
    : FFWithLookupT<ustring>(model, definition.title, lookupTable), definition(definition) {
    // The number of headers is also the column count of the lookup table, so this one entry makes
    // it a single-column list.
    headers.push_back(toQString(definition.title));
}

void FFUserWithLookup::loadFromDestination() {
    bool locked = false;
    const ustring value = model ? model->userFieldValue(definition.code, locked) : ustring();
    setEditorText(value);
    // setReadOnly() rather than setEditorReadOnly(), because it also sets the flag that keeps
    // applyTableChoice() from writing over a locked value.
    setReadOnly(!value.empty() && locked);
}

bool FFUserWithLookup::isMandatory() const {
    return isMandatoryUserField(definition);
}

ustring FFUserWithLookup::code() const {
    return definition.code;
}

// Predefined values are suggestions: with false, isInputValid() accepts text that matches no row,
// and applyChoice() stores it as typed.
bool FFUserWithLookup::requiresListChoice() const {
    return false;
}

// Row is -1 when the table has no current row. Without a record the typed text is stored instead.
// The reload then shows what the model holds, with its lock state.
void FFUserWithLookup::applyChoice(int row) {
    const std::shared_ptr<ustring>& record = recordAtRow(row);
    const ustring text = record ? *record : editorText(edit);
    if (model)
        model->setUserFieldValue(definition.code, text);
    loadFromDestination();
}

ustring FFUserWithLookup::recordName(const ustring& record) const {
    return record;
}

void FFUserWithLookup::loadRecords() {
    // The predefined values are copied once; later calls keep the existing records.
    if (!records.empty())
        return;
    for (const ustring& value : definition.predefined)
        records.push_back(std::make_shared<ustring>(value));
}

// Compares the whole value exactly, case included. The lock state is fetched because the call
// demands it and plays no part in the match.
bool FFUserWithLookup::matchesDestination(const ustring& record) const {
    bool locked = false;
    return model && record == model->userFieldValue(definition.code, locked);
}
