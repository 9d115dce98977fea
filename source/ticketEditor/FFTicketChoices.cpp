/*
 * Fills three lookup fields with records from the database, a text file and the profile lists, and
 * writes the chosen row back to the destination or the ticket. In each field loadRecords builds
 * the list, matchesDestination finds the current entry, and applyChoice stores a choice and then
 * reloads the text from what was stored. The operator and settings lists are kept once filled, so
 * a change of their source has to clear the records before they are read again. Those change
 * signals may come from another thread, so their handlers go through a shared relay and touch no
 * field data themselves.
 */
#include "ticketEditor/FFTicketChoices.h"

#include "ticketEditor/FFReference.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/TextHelpers.h"

#include <QColor>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <fstream>

namespace {

// One name of the operator table from its line; false when the line ends
// the table (a control character or a byte of 0x80 or above).
bool operatorName(std::string line, ustring& name) {
    // "Ann~Lee" becomes "Ann Lee". An empty line succeeds with an empty name, which the caller
    // skips without ending the table.
    std::string cleaned;
    cleaned.reserve(line.size());
    for (char c : line) {
        if (c == '\n' || c == '\r')
            continue;
        cleaned.push_back(c == '~' || c == '\t' ? ' ' : c);
    }
    const std::string trimmed = trim_std_string(cleaned);
    // The unsigned type matters: std::isprint is undefined for negative values, which a plain char
    // of 0x80 or above can have.
    for (unsigned char c : trimmed)
        if (c >= 0x80 || !std::isprint(c))
            return false;
    name = ustring(trimmed.c_str());
    return true;
}

} // namespace

OperatorTable readOperatorTable(const UFileSpecCore& file) {
    OperatorTable table;
    if (file.path().empty() || !file.is_file())
        return table;
    // The size is checked before opening, so an oversized file costs no reading. This is the one
    // case that sets a problem text; a missing file just leaves the table empty.
    if (file.size() > kMaxOperatorTableBytes) {
        table.problem = localised_qstring("The operator table \"%0\" is larger than 16 MiB and "
                                          "was not read.",
                                          "lookup")
                            .replace(QLatin1String("%0"), toQString(file.path()));
        TS_LOG_WARN("readOperatorTable") << "operator table over 16 MiB: " << file.path();
        return table;
    }
    try {
        std::ifstream input;
        // Binary mode hands over CR and LF unchanged, so the loop below can tell the three line
        // endings apart itself.
        file.open_ifstream(input, std::ios::binary);
        std::string line;
        uint64_t consumed = 0;
        bool more = static_cast<bool>(input);
        while (more && table.names.size() < kMaxOperatorNames) {
            line.clear();
            int c = 0;
            bool tooLong = false;
            while ((c = input.get()) != std::char_traits<char>::eof()) {
                ++consumed;
                if (c == '\n')
                    break;
                if (c == '\r') {
                    // A CR followed by LF counts as one line end; without the look ahead the LF
                    // would produce an extra empty line.
                    if (input.peek() == '\n') {
                        input.get();
                        ++consumed;
                    }
                    break;
                }
                // Tested before the byte is added, so a line of exactly 1024 bytes is accepted and
                // the 1025th byte ends the table.
                if (line.size() == kMaxOperatorLineBytes) {
                    tooLong = true;
                    break;
                }
                line.push_back(static_cast<char>(c));
            }
            // A last line without a line end is still used: the loop is told to stop, but the text
            // collected so far goes on to the name check.
            if (c == std::char_traits<char>::eof()) {
                more = false;
                if (line.empty())
                    break;
            }
            // A line longer than any name ends the table; so does a file
            // that grew past the limit after it was measured.
            if (tooLong || consumed > kMaxOperatorTableBytes)
                break;
            ustring name;
            if (!operatorName(line, name))
                break;
            if (!name.empty())
                table.names.push_back(name);
        }
    } catch (const std::exception& e) {
        // A failure while reading is logged and not passed on; the names collected before it are
        // still returned.
        TS_LOG_WARN("readOperatorTable") << file.path() << ": " << e.what();
    }
    return table;
}

// ---- FFColour

FFColour::FFColour(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFWithLookupT<DBColour>(model, "Spot colour", lookupTable) {
    headers.push_back(localised_qstring("Spot colour", "metadata"));
    headers.push_back(localised_qstring("Colour makeup", "lookup"));
}

ustring FFColour::code() const {
    return "colour";
}

ustring FFColour::recordName(const DBColour& record) const {
    return record.name;
}

ustring FFColour::makeupText(const DBColour& colour) {
    QString text;
    const std::pair<int, const char*> inks[] = {{colour.cyan, "%1c "},
                                                {colour.magenta, "%1m "},
                                                {colour.yellow, "%1y "},
                                                {colour.black, "%1k "}};
    // An ink of 0 is left out: cyan 100, magenta 0, yellow 50 and black 0 give "100c 50y ", with
    // the trailing blank kept.
    for (const auto& [percent, key] : inks)
        if (percent != 0)
            text += localised_qstring(key, "lookup").arg(percent);
    return toUstring(text);
}

ustring FFColour::choiceText(int row, int column) const {
    const auto& record = recordAtRow(row);
    if (!record)
        return ustring();
    if (column == 0)
        return record->name;
    if (column == 1)
        return makeupText(*record);
    return ustring();
}

QVariant FFColour::choiceDecoration(int row, int column) const {
    const auto& record = recordAtRow(row);
    if (!record || column != 0)
        return QVariant();
    QPixmap swatch(15, 15);
    // The record holds percentages, while fromCmykF expects values from 0 to 1.
    swatch.fill(QColor::fromCmykF(record->cyan / 100.0, record->magenta / 100.0,
                                  record->yellow / 100.0, record->black / 100.0, 1.0));
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // With a pen one pixel wide, drawRect covers one pixel more than the given width and height,
    // so 14 outlines the full 15 pixels.
    painter.drawRect(0, 0, 14, 14);
    painter.end();
    return QVariant(swatch);
}

void FFColour::loadRecords() {
    // Cleared on each call, unlike the other two lists, because the colours depend on the
    // publisher of the current destination.
    records.clear();
    const auto d = destination();
    const auto reader = editorDatabaseReader();
    if (!d || !d->publisher() || !reader)
        return;
    for (DBColour& colour : reader->getColours(d->publisher()->publisherID))
        records.push_back(std::make_shared<DBColour>(std::move(colour)));
}

bool FFColour::matchesDestination(const DBColour& record) const {
    const auto d = destination();
    return d && d->colour() && d->colour()->name == record.name;
}

void FFColour::loadFromDestination() {
    const auto d = destination();
    setEditorText(d && d->colour() ? d->colour()->name : ustring());
    // The colour is shown whatever the style, but it can be changed only when the style number is
    // 4 and the destination is not read-only.
    const bool editable = d && !d->isReadOnly() && d->style() && d->style()->style == 4;
    setReadOnly(!editable);
}

void FFColour::applyChoice(int row) {
    if (const auto d = destination()) {
        const auto& record = recordAtRow(row);
        // The destination gets its own copy of the record, so it shares no object with the list. A
        // row without a record removes the colour.
        d->setColour(record ? std::make_shared<DBColour>(*record) : nullptr);
    }
    loadFromDestination();
}

// ---- FFOperator

FFOperator::FFOperator(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFWithLookupT<ustring>(model, "operator", lookupTable),
      mRelay(std::make_shared<ThreadRelay>(this)) {
    headers.push_back(localised_qstring("operator", "metadata"));
}

FFOperator::~FFOperator() {
    // Disconnecting does not wait for a handler already running on another thread. Such a handler
    // holds its own pointer to the relay, so the relay outlives the field and is detached first.
    mRelay->detach();
    mPreferences.disconnect();
}

ustring FFOperator::code() const {
    return "operator";
}

bool FFOperator::requiresListChoice() const {
    return false;
}

ustring FFOperator::recordName(const ustring& record) const {
    return record;
}

void FFOperator::loadRecords() {
    // A filled list is reused without reading the file again; onPreferenceChanged empties it to
    // force a new reading. An empty result is not remembered, so the next call tries the file
    // again.
    if (!records.empty())
        return;
    const UFileSpecCore file(TSPreferences::read("OperatorTable"));
    OperatorTable table = readOperatorTable(file);
    for (ustring& name : table.names)
        records.push_back(std::make_shared<ustring>(std::move(name)));
    if (!table.problem.isEmpty()) {
        // The message is set before the signal, so that it is in place when a receiver shows the
        // balloon.
        message = table.problem;
        emit bubbleEvent(toQString(code()));
    }
}

bool FFOperator::matchesDestination(const ustring& record) const {
    return model && record == model->operatorName();
}

void FFOperator::loadFromDestination() {
    setEditorText(model ? model->operatorName() : ustring());
}

void FFOperator::applyChoice(int row) {
    WTicketT* ticket = model ? model->ticket() : nullptr;
    if (ticket && ticket->message()) {
        // A row without a record means free text: the typed name is trimmed, and its full-width
        // characters are converted before it is stored.
        const auto& record = recordAtRow(row);
        const ustring name =
            record ? *record
                   : fullwidth_to_ascii(toUstring(edit ? edit->text().trimmed() : QString()));
        setTicketOperator(*ticket->message(), name);
    }
    if (model)
        TSPreferences::instance().setValue("OperatorName", model->operatorName());
    loadFromDestination();
}

void FFOperator::activate() {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForWrite();
    // Dropping the earlier connection first keeps repeated activation from leaving two handlers,
    // which would reload the list twice for one change. Both steps happen under the write lock.
    mPreferences.disconnect();
    const std::shared_ptr<ThreadRelay> relay = mRelay;
    mPreferences = preferences.prefChanged.connect([relay, this](ustring key) {
        // The key is copied into the posted work, because the handler's own argument is gone by
        // the time the field's thread runs it.
        const QString text = toQString(key);
        relay->post([this, text] { onPreferenceChanged(text); });
    });
    preferences.unlockWrite();
    bindLookupTable();
    const int row = currentTableRow();
    if (row >= 0)
        emit changeWebViewContent(infoHtmlForRow(row));
}

void FFOperator::commitEdit() {
    // Following ends before the base class commits; activate starts it again when the field is
    // next entered.
    mPreferences.disconnect();
    FFWithLookupT<ustring>::commitEdit();
}

void FFOperator::retire() {
    mPreferences.disconnect();
    FFWithLookupT<ustring>::retire();
}

void FFOperator::onPreferenceChanged(QString key) {
    // A posted call can arrive after the field was left, so the active state is tested here and
    // not when posting.
    if (key != QLatin1String("OperatorTable") || !active)
        return;
    // The reset brackets tell attached views to drop their rows before the records vanish. The
    // rows and the display cache are derived from the records and must be emptied with them;
    // binding follows once the model is consistent again.
    beginResetModel();
    records.clear();
    rows.clear();
    displayCache.clear();
    endResetModel();
    bindLookupTable();
}

// ---- FFSettings

FFSettings::FFSettings(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFWithLookupT<std::pair<ustring, ustring>>(model, "Check using Settings", lookupTable),
      mRelay(std::make_shared<ThreadRelay>(this)) {
    headers.push_back(localised_qstring("Check Settings", "lookup"));
    const std::shared_ptr<ThreadRelay> relay = mRelay;
    // Connected for the field's whole life, not just while it is active, so a list kept from an
    // earlier use is discarded when the profiles change.
    mProfiles = LocalProfileRepository::profileListChanged().connect(
        [relay, this] { relay->post([this] { onProfileListChanged(); }); });
}

FFSettings::~FFSettings() {
    mRelay->detach();
    mProfiles.disconnect();
}

ustring FFSettings::code() const {
    return "settings";
}

ustring FFSettings::recordName(const std::pair<ustring, ustring>& record) const {
    return record.second;
}

void FFSettings::loadRecords() {
    if (!records.empty())
        return;
    const std::vector<ustring> defaults = LocalProfileRepository::listDefaultSet();
    const std::vector<ustring> user =
        LocalProfileRepository::listUserProfiles(UFileSpecCore(TSPreferences::readDataFolder()));
    // A record pairs the profile's name with its title. Titles of the default set are translated,
    // those of user profiles are not. The defaults come first, so loadFromDestination prefers them
    // if a name occurs in both lists.
    for (const ustring& name : defaults)
        records.push_back(std::make_shared<std::pair<ustring, ustring>>(
            name, toUstring(localised_qstring(LocalProfileRepository::defaultSetProfileName(name),
                                              "lookup"))));
    for (const ustring& name : user)
        records.push_back(std::make_shared<std::pair<ustring, ustring>>(
            name, LocalProfileRepository::defaultSetProfileName(name)));
}

bool FFSettings::matchesDestination(const std::pair<ustring, ustring>& record) const {
    return model && record.first == model->localSettingsName();
}

void FFSettings::loadFromDestination() {
    // The records are needed here to turn the stored name into a title, even if the lookup table
    // has not been bound yet. A name found in no record is shown as it is.
    loadRecords();
    const ustring local = model ? model->localSettingsName() : ustring();
    ustring text = local;
    for (const auto& record : records)
        if (record && record->first == local) {
            text = record->second;
            break;
        }
    setEditorText(text);
}

void FFSettings::applyChoice(int row) {
    if (!model)
        return;
    // Kept as a copy to compare with the name after the selection, so choosing the current profile
    // again causes no regrouping.
    const ustring old = model->localSettingsName();
    const auto& record = recordAtRow(row);
    if (record) {
        model->selectSettings(record->first);
    } else {
        // A row without a record selects the empty name, and the table is bound again to follow
        // that.
        model->selectSettings(ustring());
        bindLookupTable();
    }
    if (model->localSettingsName() != old)
        emit forceRegrouping();
    loadFromDestination();
}

void FFSettings::onProfileListChanged() {
    beginResetModel();
    records.clear();
    rows.clear();
    displayCache.clear();
    endResetModel();
    // An inactive field just drops its records; the next loadRecords finds the list empty and
    // fetches the profiles anew.
    if (active)
        bindLookupTable();
}
