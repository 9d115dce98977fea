/*
 * Turns lengths typed in the user's unit into points in the destination's message and shows stored
 * points as text again. The shared base parses and checks the text and decides whether a write is
 * due; the derived fields supply the storage, the range message and whether 0 is allowed. Loading
 * sets the editor's read-only state, which later keeps checks and writes away from a locked field.
 * A value may be written by commitAndAccept before the field is left, so mWrittenSinceEnter
 * carries that news to commitEdit, which announces the change.
 */
#include "ticketEditor/FFSize.h"

#include "ticketHandling/Destination.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/string/StringTableQt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <utility>

namespace {

using umessage_details::type_double;

ustring userUnitName() {
    TSPreferences::ReadLock preferences;
    return preferences->value("UserUnits");
}

} // namespace

// A number the default locale refuses gets a second reading in the C form. Under a German locale
// "210,5" gives 210.5 at once, while "210.5" is refused there as grouping and then read by the C
// locale.
std::optional<double> readTypedNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Grouping is refused: "210,5" must not read as 2105 where ',' groups
    // digits.
    for (QLocale locale : {QLocale(), QLocale::c()}) {
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double value = locale.toDouble(trimmed, &ok);
        // Text such as "inf" can parse successfully, so the result is tested for being finite
        // before it is returned.
        if (ok)
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    return std::nullopt;
}

ustring lengthText(const UUnits& units, double points) {
    // The negated comparison makes NaN give an empty text as well.
    if (!(points > 0))
        return ustring();
    return units.to_text(points);
}

// ---- FFLengthBase

FFLengthBase::FFLengthBase(LookupTicketModel* model, const ustring& name, bool isWidth,
                           bool withUnit, QAbstractItemView* lookupTable)
    : FFLineEdit(model, name, lookupTable), isWidth(isWidth), withUnit(withUnit),
      units(userUnitName()) {}

QWidget* FFLengthBase::createEditor(QWidget*& rowWidget) {
    if (!edit) {
        auto* container = new QWidget();
        auto* layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeLineEdit());
        if (withUnit) {
            unitLabel = new QLabel(toQString(units.short_name()));
            layout->addWidget(unitLabel);
        }
    }
    // Adding the line edit to the layout made the container its parent, so the row is found
    // through the editor and needs no member of its own.
    rowWidget = edit->parentWidget();
    return edit;
}

QWidget* FFLengthBase::rowWidget() const {
    return edit ? edit->parentWidget() : nullptr;
}

bool FFLengthBase::isMandatory() const {
    return false;
}

// The field keeps the web view's page; it only starts telling whether its
// value is written while it is active.
void FFLengthBase::activate() {
    mWrittenSinceEnter = false;
}

TypedLength FFLengthBase::typedLength() const {
    TypedLength typed;
    if (!edit || edit->text().trimmed().isEmpty())
        return typed;
    const std::optional<double> number = readTypedNumber(edit->text());
    // Set before the tests below, so that an early return from here on reports invalid input.
    // Blank text has already left as kEmpty with 0 points.
    typed.kind = TypedLength::kInvalid;
    if (!number)
        return typed;
    const double points = units.to_points(*number);
    // The limit allows for the rounding of the units' factors (5080 mm).
    if (!std::isfinite(points) || points < 0 || (points == 0 && !zeroAllowed()) ||
        points > kMaxFieldLengthPoints * (1 + 1e-9))
        return typed;
    typed.kind = TypedLength::kValue;
    typed.points = points;
    return typed;
}

bool FFLengthBase::isInputValid() {
    // Blank text passes, being kEmpty and not kInvalid. A read-only editor passes too, since the
    // user could not correct a stored value that is out of range.
    if (!edit || edit->isReadOnly() || typedLength().kind != TypedLength::kInvalid)
        return true;
    message = rangeMessage();
    showState(2);
    return false;
}

bool FFLengthBase::writeTyped() {
    if (!destination() || !edit || edit->isReadOnly())
        return false;
    const TypedLength typed = typedLength();
    if (typed.kind == TypedLength::kInvalid)
        return false;
    // Text left as shown keeps the stored value exactly (the shown text is
    // rounded to the unit's decimals).
    if (toUstring(edit->text().trimmed()) == lengthText(units, storedPoints()))
        return false;
    storePoints(typed.points);
    return true;
}

// Tab and a click on another field write the value through commitAndAccept
// before the field is left: the change is announced here all the same, so
// that the named size, the diagram and the other axis follow it.
void FFLengthBase::commitEdit() {
    if (!isInputValid())
        return;
    // The write comes before the test and the exchange is the left operand, so neither is skipped:
    // the flag is cleared even when this call wrote the value itself.
    const bool written = writeTyped();
    if (std::exchange(mWrittenSinceEnter, false) || written)
        emit changeAffectingAllFields();
    showValidity();
}

bool FFLengthBase::commitAndAccept() {
    if (!isInputValid())
        return false;
    if (writeTyped())
        mWrittenSinceEnter = true;
    return true;
}

// ---- FFSize

FFSize::FFSize(LookupTicketModel* model, bool isWidth, bool withBleed,
               QAbstractItemView* lookupTable)
    : FFLengthBase(model, isWidth ? "Width" : "Height", isWidth, !withBleed, lookupTable),
      withBleed(withBleed) {}

ustring FFSize::code() const {
    return isWidth ? "size_value.width" : "size_value.height";
}

QString FFSize::rangeMessage() const {
    return localised_qstring("Please enter a size above 0 and up to %0.", "lookup")
        .replace("%0", toQString(units.to_text(kMaxFieldLengthPoints)));
}

double FFSize::storedPoints() const {
    auto d = destination();
    return d ? d->message()->double_or(isWidth ? "width" : "depth", 0, 0) : 0;
}

void FFSize::storePoints(double points) {
    auto d = destination();
    if (!d)
        return;
    const char* key = isWidth ? "width" : "depth";
    // The old value goes first, so that the appended one becomes index 0, the one storedPoints
    // reads.
    d->message()->erase(key);
    d->message()->append<double>(key, type_double, points, false);
}

void FFSize::loadFromDestination() {
    auto d = destination();
    if (!d) {
        setEditorText(ustring());
        setEditorReadOnly(true);
        showState(0);
        message.clear();
        return;
    }
    setEditorText(lengthText(units, storedPoints()));
    bool fixed = false;
    // A named size decides for its own axis and takes precedence over the mechSpec. With neither,
    // only a read-only destination locks the field.
    if (d->size())
        fixed = isWidth ? d->size()->fixedWidth : d->size()->fixedDepth;
    else if (d->mechSpec())
        fixed = !d->mechSpec()->allowVariableJobSizes;
    setEditorReadOnly(fixed || d->isReadOnly());
    showValidity();
}

// ---- FFBleed

FFBleed::FFBleed(LookupTicketModel* model, bool isWidth, QAbstractItemView* lookupTable)
    : FFLengthBase(model, "+ bleed:", isWidth, true, lookupTable) {}

ustring FFBleed::code() const {
    return isWidth ? "bleed_value.width" : "bleed_value.height";
}

QString FFBleed::rangeMessage() const {
    return localised_qstring("Please enter a bleed from 0 up to %0.", "lookup")
        .replace("%0", toQString(units.to_text(kMaxFieldLengthPoints)));
}

double FFBleed::storedPoints() const {
    auto d = destination();
    // Shows the first margin of the axis's pair; storePoints sets both. If the two differ, text
    // left untouched keeps them as they are.
    return d ? d->message()->double_or("bleed", isWidth ? 0 : 1, 0) : 0;
}

void FFBleed::storePoints(double points) {
    auto d = destination();
    if (!d)
        return;
    const umessage& m = *d->message();
    // The four margins are read before any change because setBleed takes them together. From 9, 9,
    // 9, 9 a width bleed of 0 gives 0, 9, 0, 9.
    double b[4];
    for (uint64_t i = 0; i < 4; ++i)
        b[i] = m.double_or("bleed", i, 0);
    if (isWidth)
        b[0] = b[2] = points;
    else
        b[1] = b[3] = points;
    // Once the other axis is 0 too, the key is removed; storedPoints then falls back to 0.
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
        d->message()->erase("bleed");
    else
        d->setBleed(b[0], b[1], b[2], b[3]);
}

void FFBleed::loadFromDestination() {
    auto d = destination();
    if (!d) {
        setEditorText(ustring());
        if (edit) {
            edit->setFocusPolicy(Qt::StrongFocus);
            edit->setReadOnly(true);
        }
        showState(0);
        message.clear();
        return;
    }
    setEditorText(lengthText(units, storedPoints()));
    bool locked = false;
    if (d->size())
        locked = true;
    else if (d->mechSpec())
        locked = !d->mechSpec()->allowVariableJobSizes;
    if (edit) {
        // A locked bleed is left out of the tab order and takes no click focus, while one that is
        // read-only just because of its destination can still be entered.
        edit->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
        edit->setReadOnly(locked || d->isReadOnly());
    }
    showValidity();
}
