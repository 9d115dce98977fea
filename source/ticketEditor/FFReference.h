// The reference-data fields of the destination form: country, publisher,
// publication, section, colour style and named size. Each lists records of
// the local database narrowed by what the destination already holds, and
// writing a choice cascades through the destination (a publication brings
// its publisher and country, a new country drops a publisher of another
// country). After a real change a field emits changeAffectingAllFields
// once, so that the view reloads every field; choosing the value the
// destination already has only reloads the field's own editor.
#pragma once

#include "ticketEditor/FFWithLookup.h"

#include "tsdb/source/DBRecords.h"

#include <functional>
#include <memory>

class TSDBReader;

// The database reader of the fields: the application's shared reader,
// taken anew for each load; empty without a database. A source set here
// (tests, tools) replaces the application's; an empty one restores it.
std::shared_ptr<TSDBReader> editorDatabaseReader();
void setEditorDatabaseReaderSource(std::function<std::shared_ptr<TSDBReader>()> source);

// One named-size choice: the size, and the section it comes from when the
// sizes are listed over every section of a publication (publicationID 0
// and empty section texts when they come from the destination's own
// mechanical specification).
struct SizeNameData {
    std::shared_ptr<DBSize> size;
    int64_t publicationID = 0;
    ustring sectionCode;
    ustring sectionName;
};

// The editor text of a value the destination keeps although the local
// database does not hold it: the value marked as not in the database.
QString notInLocalDatabaseText(const ustring& value);

// The base of the six kinds: the writing protocol after a choice, and the
// values kept from a ticket that the local database cannot resolve. Such a
// value is shown marked (notInLocalDatabaseText) and is no choice of the
// list; leaving its editor as shown, without choosing a row, keeps it.
template <class Record> class FFReferenceT : public FFWithLookupT<Record> {
  public:
    using FFWithLookupT<Record>::FFWithLookupT;

    // No row is taken for a kept value, not even the only one listed.
    int64_t findCurrentChoice() override {
        if (keptValue().empty())
            return FFWithLookupT<Record>::findCurrentChoice();
        this->loadRecords();
        this->filterNames.clear();
        return -1;
    }
    bool isInputValid() override {
        return showsKeptValue() || FFWithLookupT<Record>::isInputValid();
    }

  protected:
    // What the destination names for this field without a record of the
    // local database; empty when the field's record is held or nothing is
    // named.
    virtual ustring keptValue() const { return ustring(); }
    // The editor shows the kept value as it was loaded.
    bool showsKeptValue() const {
        const ustring kept = keptValue();
        return !kept.empty() && this->edit && this->edit->text() == notInLocalDatabaseText(kept);
    }
    // True, after reloading the editor, when applying the row would only
    // drop a kept value the user left as shown.
    bool keepsShownValue(int row) {
        if (row >= 0 || !showsKeptValue())
            return false;
        this->loadFromDestination();
        return true;
    }
    // A change reloads every field; otherwise only this editor reloads.
    void finishChoice(bool changed) {
        if (changed)
            emit this->changeAffectingAllFields();
        else
            this->loadFromDestination();
    }
    // Editor text and read-only state from the destination; the kept value
    // stands in for a record's text that is missing.
    void showValue(const ustring& text) {
        const auto destination = this->destination();
        const ustring kept = destination ? keptValue() : ustring();
        if (!kept.empty())
            this->setEditorText(toUstring(notInLocalDatabaseText(kept)));
        else
            this->setEditorText(destination ? text : ustring());
        this->setReadOnly(!destination || destination->isReadOnly());
    }
};

class FFCountry : public FFReferenceT<DBCountry> {
    Q_OBJECT
  public:
    FFCountry(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;

  protected:
    ustring keptValue() const override;
    ustring recordName(const DBCountry& record) const override;
    void loadRecords() override;
    bool matchesDestination(const DBCountry& record) const override;
};

class FFPublisher : public FFReferenceT<DBPublisherBasic> {
    Q_OBJECT
  public:
    FFPublisher(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    bool isMandatory() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;
    // The info page of the row's full record; empty when it is gone.
    QString infoHtmlForRow(int row) override;

  protected:
    ustring keptValue() const override;
    // The name; without a country in the destination followed by ", " and
    // the upper-case country code.
    ustring recordName(const DBPublisherBasic& record) const override;
    void loadRecords() override;
    bool matchesDestination(const DBPublisherBasic& record) const override;
};

class FFPublication : public FFReferenceT<DBPublisherPublication> {
    Q_OBJECT
  public:
    FFPublication(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    bool isMandatory() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;
    // The info page of the row's full record; empty when it is gone.
    QString infoHtmlForRow(int row) override;
    // The publication name; without a publisher in the destination followed
    // by ", " and the publisher's name, and without a country by ", " and
    // the upper-case country code.
    ustring choiceText(int row, int column) const override;

  protected:
    ustring keptValue() const override;
    // Filter text: the publication name, and without a publisher in the
    // destination a blank and the publisher's name.
    ustring recordName(const DBPublisherPublication& record) const override;
    void loadRecords() override;
    bool matchesDestination(const DBPublisherPublication& record) const override;
};

class FFSection : public FFReferenceT<DBSectionBasic> {
    Q_OBJECT
  public:
    FFSection(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    bool isMandatory() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;
    // The info page of the row's full record; empty when it is gone.
    QString infoHtmlForRow(int row) override;

  protected:
    ustring keptValue() const override;
    ustring recordName(const DBSectionBasic& record) const override;
    void loadRecords() override;
    bool matchesDestination(const DBSectionBasic& record) const override;
};

class FFStyle : public FFReferenceT<DBStyle> {
    Q_OBJECT
  public:
    FFStyle(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    bool isMandatory() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;

  protected:
    ustring keptValue() const override;
    // The style word's text in table "styleNames".
    ustring recordName(const DBStyle& record) const override;
    void loadRecords() override;
    bool matchesDestination(const DBStyle& record) const override;
};

class FFSizeName : public FFReferenceT<SizeNameData> {
    Q_OBJECT
  public:
    FFSizeName(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;
    // Column 0 the section name and " : " (when listed by section) and the
    // size name; column 1 the height, column 2 the width.
    ustring choiceText(int row, int column) const override;
    // The first record that is the destination's size, without the
    // single-record rule of other lookups.
    int64_t findCurrentChoice() override;
    void activate() override;

    // "%1 columns" with the column count when there are columns, else the
    // size's name.
    static ustring sizeName(const DBSize& size);

  protected:
    ustring keptValue() const override;
    ustring recordName(const SizeNameData& record) const override;
    void loadRecords() override;
    bool matchesDestination(const SizeNameData& record) const override;

  private:
    // Writes the record's section (when it names one) and size; true when
    // the destination's size changed.
    bool writeSize(const SizeNameData& record);
    ustring columnText(const SizeNameData& record, int column) const;
};
