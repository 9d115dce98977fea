// Lookup fields: a line edit whose typed words filter a list of choices.
// While the field is active its filtered choices fill the form's shared
// lookup table, sorted with numbers compared by value; leaving the field
// writes the selected choice into the destination.
//
// FFWithLookup holds the table-model and keyboard behaviour; the template
// FFWithLookupT adds the records, the filter and the current choice. The
// kinds supply the records, their names, the match against the destination
// and the writing of a choice.
#pragma once

#include "ticketEditor/FormField.h"

#include <QItemSelection>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <memory>
#include <vector>

class FFWithLookup;

// Sorts display texts in natural order: case-insensitive, digit runs by
// their value ("Size 9" < "Size 10" < "size 11"). Over a lookup field that
// ranked its choices when it bound the table, column 0 compares the ranks,
// so that a filter typed key by key does not compare texts again.
class NumericSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSourceModel(QAbstractItemModel* source) override;

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    FFWithLookup* mField = nullptr;
};

// The words of a filter: the text lower-cased in ASCII (other bytes kept)
// and split at ASCII white space; empty runs give no word.
std::vector<ustring> filterWords(const ustring& filter);
// Lower-case of the filter rule: bytes 0x21 to 0x7D through tolower.
ustring filterLower(const ustring& text);
// True when every word occurs in the lower-cased name.
bool matchesFilterWords(const ustring& name, const std::vector<ustring>& words);
// The same for a name already lowered with filterLower.
bool containsFilterWords(const ustring& lowered, const std::vector<ustring>& words);

class FFWithLookup : public FFLineEdit {
    Q_OBJECT
  public:
    FFWithLookup(LookupTicketModel* model, const ustring& name, QAbstractItemView* lookupTable);
    ~FFWithLookup() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void bindLookupTable() override;
    void commitEdit() override;
    bool isInputValid() override;
    bool commitAndAccept() override;
    void activate() override;
    bool handleKeyPress(QKeyEvent* event) override;
    void on_editField_textEdited(QString in_text) override;

    virtual void setReadOnly(bool readOnly);
    virtual bool requiresListChoice() const;
    virtual QString infoHtmlForRow(int row);
    virtual int choiceCount() const = 0;
    virtual ustring choiceText(int row, int column) const = 0;
    virtual QVariant choiceDecoration(int row, int column) const;
    virtual int64_t findCurrentChoice() = 0;
    virtual void rebuildChoices(const ustring& filter) = 0;
    // row: a row of this model (not of the sorted table), -1 for none.
    virtual void applyChoice(int row) = 0;

    bool isReadOnly() const { return readOnly; }
    // The proxy of the last attachment (null before the first).
    QSortFilterProxyModel* proxy() const { return mProxy; }
    // The model row of the table's current index; -1 without one.
    int currentTableRow() const;
    // The place of a row's column-0 text in natural order among every
    // choice of the last binding; -1 when not ranked.
    int sortRank(int row) const;

  public slots:
    void on_table_doubleClicked(QModelIndex index);
    virtual void on_table_selectionChanged(QItemSelection selected, QItemSelection deselected) = 0;

  protected:
    // The index of a row's record among every record; -1 outside the rows.
    virtual int64_t recordIndexOfRow(int row) const = 0;
    // Makes what the filter compares for every record (at binding, so that
    // the first typed key does not pay for it).
    virtual void prepareFilter() = 0;
    // Ranks every choice by its column-0 text; the rows must be unfiltered.
    void rankChoices();
    // Applies the table's current choice (or none) unless read-only.
    void applyTableChoice();
    void selectTableRow(int tableRow);
    bool tableIsOurs() const;

    bool readOnly = false;
    std::vector<QString> headers;
    mutable std::vector<QString> displayCache;
    QPointer<QSortFilterProxyModel> mProxy;
    // Rank of each record (by record index) from rankChoices.
    std::vector<int> mRanks;
};

template <class Record> class FFWithLookupT : public FFWithLookup {
  public:
    using FFWithLookup::FFWithLookup;

    int choiceCount() const override { return static_cast<int>(rows.size()); }
    ustring choiceText(int row, int) const override {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return ustring();
        return recordName(*records[rows[static_cast<std::size_t>(row)]]);
    }
    int64_t findCurrentChoice() override {
        loadRecords();
        filterNames.clear();
        if (records.size() == 1)
            return 0;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i] && matchesDestination(*records[i]))
                return static_cast<int64_t>(i);
        return -1;
    }
    void rebuildChoices(const ustring& filter) override {
        beginResetModel();
        rows.clear();
        displayCache.clear();
        const std::vector<ustring> words = filterWords(filter);
        if (!words.empty())
            prepareFilter();
        rows.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            if (words.empty() || (records[i] && containsFilterWords(filterNames[i], words)))
                rows.push_back(i);
        endResetModel();
    }
    void on_table_selectionChanged(QItemSelection, QItemSelection) override {
        const int row = currentTableRow();
        if (row >= 0)
            emit changeWebViewContent(infoHtmlForRow(row));
    }
    void activate() override {
        FFWithLookup::activate();
        on_table_selectionChanged(QItemSelection(), QItemSelection());
    }

    // The record of a model row; null outside the rows.
    const std::shared_ptr<Record>& recordAtRow(int row) const {
        static const std::shared_ptr<Record> none;
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return none;
        return records[rows[static_cast<std::size_t>(row)]];
    }

  protected:
    // The lowered names are made once per load, not at every key.
    void prepareFilter() override {
        if (filterNames.size() == records.size())
            return;
        filterNames.clear();
        filterNames.reserve(records.size());
        for (const auto& record : records)
            filterNames.push_back(record ? filterLower(recordName(*record)) : ustring());
    }
    int64_t recordIndexOfRow(int row) const override {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return -1;
        return static_cast<int64_t>(rows[static_cast<std::size_t>(row)]);
    }
    virtual ustring recordName(const Record& record) const = 0;
    virtual void loadRecords() = 0;
    virtual bool matchesDestination(const Record& record) const = 0;

    std::vector<std::shared_ptr<Record>> records;
    std::vector<uint64_t> rows;
    // filterLower of each record's name; emptied whenever the records load.
    std::vector<ustring> filterNames;
};
