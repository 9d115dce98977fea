// The lookup view's destination list: its selection and keys, the status
// line, adding and removing destinations, the exported flag, the booking
// check, regrouping, reloads from the database, the missing-publication box
// and the check before the ticket is used.
#include "ticketEditor/LookupView.h"

#include "ticketEditor/DestinationModelQt.h"
#include "ticketEditor/LookupViewSupport.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketSettings.h"

#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"
#include "widgets/AlertsOnce.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>

#include <algorithm>
#include <set>

namespace {

using namespace ticketvalues;
using namespace lookupview;
using umessage_details::type_double;

} // namespace

// Relies on the publisher and publication records the model attached to each destination; a record
// with the ID 0 counts as not found, just like a null one.
std::vector<ustring> missingPublicationNames(const LookupTicketModel& model) {
    std::vector<ustring> names;
    std::set<ustring> seen;
    for (const ustring& identifier : model.destinationIdentifiers()) {
        const auto destination = model.findDestination(identifier);
        if (!destination || !destination->message())
            continue;
        const umessage& message = *destination->message();
        const ustring publicationName = stringAt(message, "publication", 1);
        const ustring publisherName = stringAt(message, "publisher", 1);
        ustring name;
        // With a known publisher only the publication can be missing. Without one the publication
        // name is reported, and the publisher name stands in when that is empty: an unknown
        // publisher "P" with no publication gives "P".
        if (destination->publisher() && destination->publisher()->publisherID != 0) {
            if (destination->publication() && destination->publication()->publicationID != 0)
                continue;
            name = publicationName;
        } else {
            name = publicationName.empty() ? publisherName : publicationName;
        }
        // The set only detects repeats; the vector keeps the order of the destinations, which the
        // set would sort. Destinations that name nothing are skipped.
        if (!name.empty() && seen.insert(name).second)
            names.push_back(name);
    }
    return names;
}

// ---- selection

int LookupView::selectedRow() const {
    if (!destinationList || !destinationList->selectionModel())
        return -1;
    const QModelIndexList rows = destinationList->selectionModel()->selectedRows();
    // Qt's selectedRows lists only rows selected in full. When single cells are selected, the row
    // of the first one counts.
    if (rows.isEmpty()) {
        const QModelIndexList indexes = destinationList->selectionModel()->selectedIndexes();
        return indexes.isEmpty() ? -1 : indexes.first().row();
    }
    return rows.first().row();
}

// Selects a row without running on_destinationList_selectionChanged, which would accept and leave
// the fields and clear the pending focus code. Callers must therefore set the model's current row
// and schedule the form reload themselves.
void LookupView::selectRowQuietly(int row) {
    if (!destinationList || !destinationList->selectionModel())
        return;
    QItemSelectionModel* selection = destinationList->selectionModel();
    const bool blocked = selection->blockSignals(true);
    selection->select(mListModel->index(row, 1),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves only the current index, so the arrow keys go on from this row; the selection was
    // already set above.
    selection->setCurrentIndex(mListModel->index(row, 1), QItemSelectionModel::NoUpdate);
    selection->blockSignals(blocked);
    // With the signals blocked the list does not hear of the change either, so it is repainted by
    // hand.
    destinationList->viewport()->update();
}

void LookupView::on_destinationList_selectionChanged(QItemSelection, QItemSelection) {
    ViewCall call(*this);
    // The fields must deliver their values before the current row moves, while the model still
    // points to the destination they belong to. The result is ignored, because the list's
    // selection has already changed and is not taken back.
    acceptActiveField();
    // The loop runs over a copy, so a change to the navigator's list during leave() does not
    // disturb it.
    const FormNavigator::FieldList fields = mNavigator.fields();
    for (const auto& field : fields)
        field->leave();
    mModel->setCurrentRow(selectedRow());
    scheduleFormReload(ustring());
}

// Handles the add and remove keys of the destination list. Returning true keeps the table from
// using the key as well; other events go on as usual.
bool LookupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == destinationList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Plus) {
            on_addDestinationButton_clicked();
            return true;
        }
        if (key == Qt::Key_Minus || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // The reload after a removal keeps the pending focus code, so it is cleared to stay
            // out of the fields. A click on the remove button does not clear it.
            mPendingFocusCode.clear();
            on_removeDestinationButton_clicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- status, groups, list

void LookupView::updateDestinationStatus() {
    if (!destinationListStatus)
        return;
    // No destination gives an empty line. Duplicates are asked for only from two destinations on,
    // as one alone cannot have any.
    const std::size_t n = mModel->destinationIdentifiers().size();
    QString text;
    if (n == 1) {
        text = lookupQ("1 destination");
    } else if (n > 1) {
        text = lookupQ("%0 destinations").replace(QLatin1String("%0"), QString::number(n));
        if (mModel->hasDuplicateDestinations())
            text += QStringLiteral(", <font color=\"red\">") + lookupQ("duplicates exist") +
                    QStringLiteral("</font>");
    }
    destinationListStatus->setTextFormat(Qt::RichText);
    destinationListStatus->setText(text);
}

// Brings the current group back into range after groups were added or removed. With two groups and
// group 1 current, removing one leaves the count 1, and since 1 >= 1 group 0 becomes current.
void LookupView::validateCurrentGroup() {
    const int groups = static_cast<int>(mModel->groups().size());
    if (mModel->currentGroup() < 0 || mModel->currentGroup() >= groups)
        mModel->setCurrentGroup(0);
    if (mExportMode && destinationList)
        destinationList->setColumnHidden(0, groups < 1);
}

void LookupView::resetListModel() {
    if (!mListModel)
        return;
    mListModel->resetRows();
}

// ---- destinations

void LookupView::on_addDestinationButton_clicked() {
    ViewCall call(*this);
    // Input that the active field does not accept stops the adding before anything has changed.
    if (!acceptActiveField())
        return;
    revealSecondPane();
    std::shared_ptr<BDestination> templ;
    const int row = selectedRow();
    // The selected destination serves as the pattern for the new one. A group header, an empty
    // record or no selection gives no pattern, and the model then gets null.
    if (row >= 0) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        if (!header && record && !record->empty())
            templ = mModel->findDestination(stringAt(*record, "identifier"));
    }
    const auto db = reader();
    std::shared_ptr<BDestination> added;
    // When the model throws, the text of the error is shown and the list, selection and form stay
    // as they are.
    try {
        added = mModel->addDestinationLike(db, templ ? templ->message().get() : nullptr);
    } catch (const std::exception& error) {
        showProblems({QString::fromUtf8(error.what())});
        return;
    }
    if (!added)
        return;
    if (templ && templ->message() && added->message()) {
        const umessage& from = *templ->message();
        umessage& to = *added->message();
        // The value starts at 0, so a measure the pattern lacks is written as 0 and does not keep
        // what the new destination came with.
        for (const char* key : {"depth", "width"}) {
            double value = 0;
            from.get_double(key, 0, value);
            replaceDouble(to, key, value);
        }
        // The bleed is taken over only where job sizes may vary and the pattern has no size
        // record. A destination without a mechSpec counts as variable.
        const bool variable = !templ->mechSpec() || templ->mechSpec()->allowVariableJobSizes;
        if (!templ->size() && variable) {
            to.erase("bleed");
            double b[4] = {0, 0, 0, 0};
            bool all = true;
            for (int i = 0; i < 4; ++i)
                all = from.get_double("bleed", static_cast<uint64_t>(i), b[i]) && all;
            // Only a bleed with all four values and equal opposite ones is copied: {3, 5, 3, 5}
            // is, while {3, 5, 4, 5} is not and leaves the new destination without a bleed, the
            // old entry being erased above.
            if (all && b[0] == b[2] && b[1] == b[3])
                for (double value : b)
                    to.append<double>("bleed", type_double, value, true);
        }
    }
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    // The row is looked up only now, by identifier, because the new destination need not stand at
    // the end of the list.
    const int newRow = mModel->rowOfDestination(added->firstString("identifier"));
    selectRowQuietly(newRow);
    mModel->setCurrentRow(newRow);
    mClearText = true;
    // Without a code the pending focus code stays, which is "publication" when nothing has changed
    // it, so the user can start there.
    scheduleFormReload();
}

void LookupView::on_removeDestinationButton_clicked() {
    ViewCall call(*this);
    const int row = selectedRow();
    if (row < 0)
        return;
    // Takes the focus out of the form first, so a field that had it gets its focus-out event while
    // its destination still exists.
    setFocus(Qt::TabFocusReason);
    bool header = false;
    int group = -1;
    auto record = mModel->destinationAtRow(row, header, group);
    // A selected group header removes the whole group, any other row just its own destination.
    if (header)
        mModel->removeGroup(group);
    else if (record)
        mModel->removeDestination(stringAt(*record, "identifier"));
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    // The selection stays at the same place, now holding the following row, or moves up at the
    // end: of 5 rows, removing row 1 selects row 1 and removing row 4 selects min(4, 3) = 3. An
    // emptied list gives -1.
    const int newRow = std::min(row, mModel->rowCount() - 1);
    if (newRow < 0) {
        if (destinationList && destinationList->selectionModel()) {
            QItemSelectionModel* selection = destinationList->selectionModel();
            // Blocked, because the slot is called directly below. That way it runs exactly once,
            // whether or not a selection was left to clear, and sets the model's current row to
            // -1.
            const bool blocked = selection->blockSignals(true);
            selection->clearSelection();
            selection->blockSignals(blocked);
        }
        on_destinationList_selectionChanged(QItemSelection(), QItemSelection());
        return;
    }
    selectRowQuietly(newRow);
    mModel->setCurrentRow(newRow);
    scheduleFormReload();
}

// ---- exported flag

void LookupView::showExportedColumn() {
    if (destinationList)
        destinationList->setColumnHidden(5, false);
    // Must be set before validateCurrentGroup, which reveals column 0 only in export mode.
    mExportMode = true;
    validateCurrentGroup();
}

// Flips the flag of the current destination. The message is changed first, since
// on_exportedFlag_toggled reads the new state from it.
void LookupView::toggleExportedFlag() {
    ViewCall call(*this);
    const auto destination = mModel->currentDestination();
    if (!mExportMode || !destination || !destination->message())
        return;
    umessage& message = *destination->message();
    const bool exported = isTrue(message, "exported");
    replaceBool(message, "exported", !exported);
    const int row = selectedRow();
    if (row >= 0 && mListModel)
        mListModel->notifyRowChanged(row);
    on_exportedFlag_toggled(destination);
}

void LookupView::toggleExportedFlagAlt() {
    ViewCall call(*this);
    const auto current = mModel->currentDestination();
    if (!mExportMode || !current || !current->message())
        return;
    // All destinations get the opposite of the current one's flag; they are not flipped one by
    // one. With flags on, off, on and the current one on, all are off afterwards.
    const bool state = !isTrue(*current->message(), "exported");
    std::vector<std::shared_ptr<BDestination>> touched;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        if (header || !record)
            continue;
        replaceBool(*record, "exported", state);
        if (auto destination = mModel->findDestination(stringAt(*record, "identifier")))
            touched.push_back(destination);
    }
    // The follow-up runs in a second loop, because a booking check can refresh the list or ask the
    // user, which must not happen while rows are being counted through. The shared pointers keep
    // the destinations alive meanwhile.
    resetListModel();
    for (const auto& destination : touched)
        on_exportedFlag_toggled(destination);
}

void LookupView::on_exportedFlag_toggled(std::shared_ptr<BDestination> i_dest) {
    ViewCall call(*this);
    // Only a destination that has just stopped being exported goes on to the booking check.
    if (!i_dest || !i_dest->message() || isTrue(*i_dest->message(), "exported"))
        return;
    // Without this, checkBooking would return at once for a destination matched earlier.
    mModel->forgetBookingMatch(i_dest.get());
    checkBooking(i_dest, 0);
}

// ---- booking

void LookupView::onUserFieldChanged(const ustring& code, bool* answer) {
    // Other fields leave the answer as the model set it. For the booking number, false tells the
    // model that the entry was not accepted.
    if (code != "BkNo" || !answer)
        return;
    ViewCall call(*this);
    *answer = checkBooking(mModel->currentDestination(), 1);
}

// True means that the caller may go on. That covers a match, a cancelled lookup, a destination
// without booking support and one already matched; only a lookup that finds no match gives false.
bool LookupView::checkBooking(const std::shared_ptr<BDestination>& destination, int mode) {
    ViewCall call(*this);
    if (!destination || !mModel->supportsBookingLookup(destination.get()) ||
        mModel->isBookingMatched(destination.get()))
        return true;
    int result = kLookupNothingDone;
    try {
        result = mModel->lookupBooking(reader(), destination, mode == 1);
    } catch (const std::exception& error) {
        // A failed lookup is logged and treated like a cancelled one, so an unreachable booking
        // source does not hold the user in the field.
        TS_LOG_ERROR("LookupView::checkBooking") << error.what();
        result = kLookupCancelled;
    }
    if (result == kLookupMatched) {
        // The list and the form are both renewed, since a match can change what they show of the
        // destination.
        refreshDestinations(destination->firstString("identifier"));
        scheduleFormReload();
        return true;
    }
    if (result == kLookupNotMatched) {
        // Sends the user back to the booking number once the form has been reloaded.
        scheduleFormReload("BkNo");
        return false;
    }
    return true;
}

// ---- field changes and grouping

void LookupView::on_field_changeAffectingAllFields() {
    ViewCall call(*this);
    // Regrouping can move rows, so the identifier is noted first and the row looked up again from
    // it afterwards.
    const int row = selectedRow();
    if (row >= 0) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        const ustring identifier = record ? stringAt(*record, "identifier") : ustring();
        bool changed = false;
        {
            // The block ends the read lock right after the grouping, before the list and the form
            // are renewed.
            TSPreferences::ReadLock preferences;
            changed = mModel->buildGroups(UFileSpecCore(preferences->dataFolder()),
                                          preferences->value("UserUnits"), reader());
        }
        if (changed) {
            validateCurrentGroup();
            resetListModel();
            updateDestinationStatus();
            const int newRow = mModel->rowOfDestination(identifier);
            selectRowQuietly(newRow);
            mModel->setCurrentRow(newRow);
            scheduleFormReload(ustring());
            return;
        }
        // When the groups stayed the same, redrawing the one changed row is enough and the
        // selection is not touched.
        if (mListModel)
            mListModel->notifyRowChanged(row);
    }
    mModel->setCurrentRow(row);
    scheduleFormReload(ustring());
}

// Unlike on_field_changeAffectingAllFields, this renews the list whether or not the groups
// changed, and leaves the current row and the form reload to the selection slot.
void LookupView::on_field_forceRegrouping() {
    ViewCall call(*this);
    const int row = selectedRow();
    ustring identifier;
    if (row >= 0) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        if (!header && record && !record->empty())
            identifier = stringAt(*record, "identifier");
    }
    {
        TSPreferences::ReadLock preferences;
        mModel->buildGroups(UFileSpecCore(preferences->dataFolder()),
                            preferences->value("UserUnits"), reader());
    }
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    if (!identifier.empty() && destinationList && destinationList->selectionModel()) {
        const int newRow = mModel->rowOfDestination(identifier);
        // Selected with signals on purpose: on_destinationList_selectionChanged then accepts the
        // fields, sets the current row and schedules the form.
        destinationList->selectionModel()->select(mListModel->index(newRow, 1),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    } else if (destinationList && destinationList->selectionModel()) {
        destinationList->selectionModel()->clearSelection();
    }
}

void LookupView::toggleEnableGroup(bool checked) {
    ViewCall call(*this);
    // The switch is set before the regrouping, so that buildGroups already works with it.
    mModel->setGroupingEnabled(checked);
    on_field_changeAffectingAllFields();
}

// Brings the list, status line, form and group box in line with the model. The identifier is used
// only when no row is selected; empty or unknown, it falls back to a row near the top.
void LookupView::refreshDestinations(const ustring& identifier) {
    ViewCall call(*this);
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    if (selectedRow() >= 0 || mModel->rowCount() == 0) {
        scheduleFormReload();
    } else {
        int row = identifier.empty() ? -1 : mModel->rowOfDestination(identifier);
        // Rows can be group headers, so with more than one group the fallback is row 1, otherwise
        // row 0.
        if (row < 0)
            row = mModel->groups().size() > 1 ? 1 : 0;
        selectRowQuietly(row);
        mModel->setCurrentRow(row);
        scheduleFormReload();
    }
    if (auto* box = findChild<QCheckBox*>("groupCheckBox")) {
        // The box only mirrors the ticket here, so its signals are held back. It shows the reverse
        // of "groupingDisabled" and is checked when there is no ticket.
        const bool blocked = box->blockSignals(true);
        box->setChecked(
            !(mTicket && mTicket->message() && isTrue(*mTicket->message(), "groupingDisabled")));
        box->blockSignals(blocked);
    }
    // Comes last because the box serves events while it is open; by then the list is complete, and
    // a reload asked meanwhile waits for this call to end.
    warnMissingPublications();
}

void LookupView::reloadTicket() {
    ViewCall call(*this);
    reloadDestinationsFromDatabase();
    refreshDestinations(ustring());
}

// Renews only the model. The list, selection and form follow through refreshDestinations, which
// both callers run next.
void LookupView::reloadDestinationsFromDatabase() {
    const auto db = reader();
    TSPreferences::ReadLock preferences;
    mModel->loadDestinations(UFileSpecCore(preferences->dataFolder()),
                             preferences->value("UserUnits"), db, true);
}

void LookupView::warnMissingPublications() {
    ViewCall call(*this);
    if (!mTicket || !mTicket->message())
        return;
    std::vector<ustring> names = missingPublicationNames(*mModel);
    if (names.empty())
        return;
    // The names are compared sorted, so a new order of the destinations alone does not bring the
    // box back, while the text keeps their order.
    std::vector<ustring> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // The ticket is recognised by the address of its message. The pointer is only compared, not
    // followed.
    if (mWarnedTicket == mTicket->message().get() && mWarnedNames == sorted)
        return;
    // Remembered before the box opens, so that a refresh during the box does not open a second one
    // for the same names.
    mWarnedTicket = mTicket->message().get();
    mWarnedNames = sorted;
    ustring text = lookupU("The ticket you are trying to load refers to one or more publications "
                           "that have not been found in your local database.\n\nPlease add the "
                           "publishers and/or publications via \"File\" menu, \"Change Database "
                           "Content\" and try again.");
    text += "\n";
    for (const ustring& name : names)
        text += "\n" + name;
    showInformationMessage(this, ustring(), text, QMessageBox::Ok);
}

// ---- the check before the ticket is used

bool LookupView::confirmTicketUse() {
    ViewCall call(*this);
    // A value still being typed goes into the ticket first, so the validation sees it.
    acceptActiveField();
    std::vector<ustring> messages;
    ustring alertKey;
    ValidationFocus focus;
    const bool usable = mModel->validateDestinations(mExportMode, messages, alertKey, focus);
    ustring text;
    for (const ustring& message : messages)
        text += message + "\n";
    // Three outcomes are told apart: no messages return the model's verdict without a question,
    // messages on a usable ticket are warnings the user may override, and messages on an unusable
    // one are errors that give false.
    if (messages.empty())
        return usable;
    bool answer = false;
    if (usable) {
        text += "\n" + lookupU("Do you really wish to continue?");
        // Cancel is the default button. With an alert key the question goes through the variant
        // that can be shown once for that key.
        const int pressed =
            alertKey.empty()
                ? showInformationMessage(this, ustring(), text,
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
                : showInformationAlertOnce(alertKey, this, QString(), toQString(text),
                                           QMessageBox::Ok | QMessageBox::Cancel,
                                           QMessageBox::Cancel);
        answer = pressed != QMessageBox::Cancel;
    } else {
        showCriticalMessage(this, ustring(), text, QMessageBox::Ok);
    }
    // The selection moves to the destination the model names whatever the user answered, so that
    // it can be corrected.
    if (!focus.destinationIdentifier.empty()) {
        const int row = mModel->rowOfDestination(focus.destinationIdentifier);
        if (row >= 0 && destinationList && destinationList->selectionModel()) {
            // Cleared before the selection, whose slot schedules a reload without a focus code.
            // The field code, if there is one, must therefore be scheduled after it.
            mPendingFocusCode.clear();
            destinationList->selectionModel()->select(mListModel->index(row, 1),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        }
    }
    if (!focus.fieldCode.empty()) {
        mReloadPending = false; // the field's code wins over a pending reload
        scheduleFormReload(focus.fieldCode);
    }
    return answer;
}
