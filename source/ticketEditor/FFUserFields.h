// The user-defined fields of the ticket schema: dates (one or a list, with
// a calendar popup), yes/no flags, lists of predefined values and free text
// checked by a regular expression. Values are stored per destination as
// text under the field's code through the ticket model; a stored value that
// is locked ("ro") shows read-only.
#pragma once

#include "ticketEditor/FFWithLookup.h"
#include "utils/record/umessage.h"
#include "utils/time/UDateParser.h"

#include <QCalendarWidget>
#include <QDate>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QToolButton>
#include <QValidator>

#include <memory>
#include <vector>

// One field of the ticket's user schema.
struct UserFieldDefinition {
    ustring code;  // "what"
    ustring title; // "title"
    bool required = false;
    ustring format; // "\DATE", "\DATE*", "\BOOL" or a regular expression
    std::vector<ustring> predefined;
};

// The definition of a schema entry ("what", "title", "required", "format",
// "predefined").
UserFieldDefinition userFieldDefinitionFrom(const umessage& entry);

// The field class of a definition: a list when it has predefined values,
// else a date field ("\DATE", "\DATE*"), a yes/no field ("\BOOL") or a text
// field checked by the format as a regular expression.
std::unique_ptr<FormField> createUserField(LookupTicketModel* model, QAbstractItemView* lookupTable,
                                           const UserFieldDefinition& definition);

// Mandatory when required, and always for "RnDt", "BkNo" and "ACNm".
bool isMandatoryUserField(const UserFieldDefinition& definition);

// A regular-expression validator that takes line breaks as spaces and,
// where spaces are refused, tries underscores in their place.
class MyQRegExpValidator : public QRegExpValidator {
    Q_OBJECT
  public:
    using QRegExpValidator::QRegExpValidator;
    State validate(QString& input, int& pos) const override;
};

// The validator of date fields: dates typed in the user's locale; fixup
// turns each readable date into the locale's short form with a four-digit
// year. Typing is never blocked.
class TSDateValidator : public QValidator {
    Q_OBJECT
  public:
    TSDateValidator(bool multiple, QObject* parent);
    ~TSDateValidator() override;

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    // One date for the whole text, or one per part of a list (parts split
    // at "," and U+3001, empty parts dropped); invalid dates included.
    std::vector<QDate> parseDates(const QString& text) const;
    bool isMultiple() const { return multiple; }

    // The date as the locale's short form with a four-digit year.
    static QString canonicalDateText(const QDate& date);
    // The parts of a list of dates.
    static QStringList splitDateList(const QString& text);

  private:
    QDate parseOne(const QString& text) const;
    QString canonical(const QString& text) const;

    bool multiple;
    std::unique_ptr<UDateParser> parser;
};

class FFUserRegEx : public FFLineEdit {
    Q_OBJECT
  public:
    FFUserRegEx(LookupTicketModel* model, QAbstractItemView* lookupTable,
                const UserFieldDefinition& definition);

    QWidget* createEditor(QWidget*& rowWidget) override;
    void loadFromDestination() override;
    bool isMandatory() const override;
    ustring code() const override;
    void commitEdit() override;
    bool commitAndAccept() override;

  private:
    UserFieldDefinition definition;
};

// The calendar popup belongs to the field while it is open: closing it
// (Escape, a click elsewhere) or choosing a date lets it go from the event
// loop, and a field that goes takes an open popup with it.
class FFUserDate : public FFLineEdit {
    Q_OBJECT
  public:
    FFUserDate(LookupTicketModel* model, QAbstractItemView* lookupTable,
               const UserFieldDefinition& definition);
    ~FFUserDate() override;

    QWidget* createEditor(QWidget*& rowWidget) override;
    void loadFromDestination() override;
    bool isMandatory() const override;
    ustring code() const override;
    QWidget* rowWidget() const override;
    void commitEdit() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool isMultiple() const { return definition.format == "\\DATE*"; }
    QToolButton* calendarButtonWidget() const { return calendarButton; }
    // The open calendar popup; null when none is open.
    QCalendarWidget* calendarPopup() const { return calendar.get(); }
    // The placeholder of the editor: the short date format's letters, one
    // per run, upper-cased ("dd/MM/yyyy" -> "D/M/Y"), then ",..." for a list.
    static QString placeholderFor(bool multiple);

  public slots:
    void on_showCalendar();
    void on_date_changed(QDate d);

  private:
    UserFieldDefinition definition;
    QPointer<QToolButton> calendarButton;
    std::unique_ptr<QCalendarWidget> calendar;
};

class FFUserYesNo : public FormField {
    Q_OBJECT
  public:
    FFUserYesNo(LookupTicketModel* model, QAbstractItemView* lookupTable,
                const UserFieldDefinition& definition);

    QWidget* createEditor(QWidget*& rowWidget) override;
    void loadFromDestination() override;
    bool isMandatory() const override;
    ustring code() const override;
    bool ownsWidget(const QWidget* widget) const override;
    QWidget* editor() const override;
    bool isEditable() const override;
    QWidget* rowWidget() const override;
    void setTarget2() override;

    QRadioButton* yes() const { return yesButton; }
    QRadioButton* no() const { return noButton; }

  public slots:
    void on_yes_clicked(bool v);
    void on_no_clicked(bool v);

  private:
    UserFieldDefinition definition;
    QPointer<QRadioButton> yesButton;
    QPointer<QRadioButton> noButton;
};

class FFUserWithLookup : public FFWithLookupT<ustring> {
    Q_OBJECT
  public:
    FFUserWithLookup(LookupTicketModel* model, QAbstractItemView* lookupTable,
                     const UserFieldDefinition& definition);

    void loadFromDestination() override;
    bool isMandatory() const override;
    ustring code() const override;
    bool requiresListChoice() const override;
    void applyChoice(int row) override;

  protected:
    ustring recordName(const ustring& record) const override;
    void loadRecords() override;
    bool matchesDestination(const ustring& record) const override;

  private:
    UserFieldDefinition definition;
};
