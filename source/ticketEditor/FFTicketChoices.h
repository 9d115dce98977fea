// Three more lookup fields of the destination form: the spot colour of a
// destination printed as spot_as_process (the publisher's colours with
// their ink makeup and a swatch), the operator of the ticket (names from
// the operator table file named by the preference OperatorTable; any typed
// name is accepted and remembered as the preferred operator) and the
// ticket's check-settings profile (the built-in and the user's profiles).
//
// The preferences and the profile list announce their changes on whatever
// thread made them; the fields' handlers only post to the field's own
// thread, where the work is done.
#pragma once

#include "ticketEditor/FFWithLookup.h"

#include "tsdb/source/DBRecords.h"
#include "utils/file/UFileSpecCore.h"
#include "widgets/ThreadRelay.h"

#include <boost/signals2/connection.hpp>

#include <utility>
#include <vector>

// Most names an operator table gives, and the limits of its file.
inline constexpr std::size_t kMaxOperatorNames = 100;
inline constexpr std::size_t kMaxOperatorLineBytes = 1024;
inline constexpr uint64_t kMaxOperatorTableBytes = 16ull * 1024 * 1024;

struct OperatorTable {
    std::vector<ustring> names;
    // Why the file was not read, in words; empty when it was.
    QString problem;
};

// Reads the operator names of a file: a line at a time (LF, CRLF or CR),
// "~" and tabs as blanks, trimmed; empty lines skipped. Reading stops after
// 100 names, at a line holding a control character or a byte of 0x80 or
// above, and at a line longer than 1 KiB. A missing file gives no names; a
// file over 16 MiB is refused with a problem text.
OperatorTable readOperatorTable(const UFileSpecCore& file);

class FFColour : public FFWithLookupT<DBColour> {
    Q_OBJECT
  public:
    FFColour(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ustring code() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;
    // Column 0 the name, column 1 the makeup ("100c 50y ").
    ustring choiceText(int row, int column) const override;
    // Column 0: a 15 x 15 swatch of the colour in a black outline.
    QVariant choiceDecoration(int row, int column) const override;

    // The makeup text of a colour: "%1c ", "%1m ", "%1y ", "%1k " for each
    // ink that is not 0, in this order.
    static ustring makeupText(const DBColour& colour);

  protected:
    ustring recordName(const DBColour& record) const override;
    void loadRecords() override;
    bool matchesDestination(const DBColour& record) const override;
};

class FFOperator : public FFWithLookupT<ustring> {
    Q_OBJECT
  public:
    FFOperator(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ~FFOperator() override;
    ustring code() const override;
    bool requiresListChoice() const override;
    void loadFromDestination() override;
    void applyChoice(int row) override;
    // Follows the preferences while active, then binds the table.
    void activate() override;
    void commitEdit() override;
    void retire() override;

    // True while the field follows the preferences.
    bool followsPreferences() const { return mPreferences.connected(); }

  public slots:
    // On the field's thread: a new OperatorTable reloads the list of an
    // active field.
    void onPreferenceChanged(QString key);

  protected:
    ustring recordName(const ustring& record) const override;
    void loadRecords() override;
    bool matchesDestination(const ustring& record) const override;

  private:
    std::shared_ptr<ThreadRelay> mRelay;
    boost::signals2::connection mPreferences;
};

class FFSettings : public FFWithLookupT<std::pair<ustring, ustring>> {
    Q_OBJECT
  public:
    FFSettings(LookupTicketModel* model, QAbstractItemView* lookupTable);
    ~FFSettings() override;
    ustring code() const override;
    void loadFromDestination() override;
    // Emits forceRegrouping when the ticket's profile changed.
    void applyChoice(int row) override;

  public slots:
    // On the field's thread: the profiles are listed again.
    void onProfileListChanged();

  protected:
    // The profile's title.
    ustring recordName(const std::pair<ustring, ustring>& record) const override;
    void loadRecords() override;
    bool matchesDestination(const std::pair<ustring, ustring>& record) const override;

  private:
    std::shared_ptr<ThreadRelay> mRelay;
    boost::signals2::connection mProfiles;
};
