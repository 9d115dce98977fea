// The size and bleed fields of the destination form. Each of the rows
// "Height" and "Width" holds a size field (FFSize: the destination's
// "depth" or "width") and, when the size may carry a bleed, a bleed field
// (FFBleed: the pair of "bleed" margins of the same axis). Values are held
// in points and shown in the unit of the UserUnits preference.
//
// Typed numbers are read in the user's locale, then in the C locale. Text
// that is not a number, a size of 0 or less, a negative bleed, a value that
// is not finite or one above 14,400 pt is refused: the field stays invalid
// (the form beeps and shows the balloon) and the stored value is kept.
#pragma once

#include "ticketEditor/FormField.h"
#include "utils/geom/UUnitsLocalised.h"

#include <QLabel>

#include <optional>

// The largest length a size or bleed field accepts, in points (200 in).
inline constexpr double kMaxFieldLengthPoints = 14400.0;

// A number typed by the user: the default locale's form first (without
// digit grouping), then the C form; nothing when neither reads the whole
// trimmed text or the number is not finite.
std::optional<double> readTypedNumber(const QString& text);
// The text a length in points shows in the unit: the unit's decimals,
// trailing zeros dropped; empty for 0 or less.
ustring lengthText(const UUnits& units, double points);

// What the line edit of a length field holds.
struct TypedLength {
    enum Kind { kEmpty, kValue, kInvalid } kind = kEmpty;
    double points = 0;
};

// Shared by the size and bleed fields: the unit, the row container and the
// reading and checking of the typed length.
class FFLengthBase : public FFLineEdit {
    Q_OBJECT
  public:
    FFLengthBase(LookupTicketModel* model, const ustring& name, bool isWidth, bool withUnit,
                 QAbstractItemView* lookupTable);

    QWidget* createEditor(QWidget*& rowWidget) override;
    QWidget* rowWidget() const override;
    bool isMandatory() const override;
    void activate() override;
    bool isInputValid() override;
    void commitEdit() override;
    bool commitAndAccept() override;

    bool widthAxis() const { return isWidth; }
    const UUnitsLocalised& unit() const { return units; }
    QLabel* unitNameLabel() const { return unitLabel; }
    // The typed length; kInvalid also for values out of the field's range.
    TypedLength typedLength() const;

  protected:
    // The stored length in points of this field (0 when missing).
    virtual double storedPoints() const = 0;
    virtual void storePoints(double points) = 0;
    // The range: a size must be above 0, a bleed may be 0.
    virtual bool zeroAllowed() const = 0;
    virtual QString rangeMessage() const = 0;
    // Writes a changed valid value; true when the destination changed.
    bool writeTyped();

    QPointer<QLabel> unitLabel;
    bool isWidth;
    bool withUnit;
    UUnitsLocalised units;
    // A value was written by commitAndAccept since the field was entered
    // and not yet announced.
    bool mWrittenSinceEnter = false;
};

class FFSize : public FFLengthBase {
    Q_OBJECT
  public:
    FFSize(LookupTicketModel* model, bool isWidth, bool withBleed, QAbstractItemView* lookupTable);

    void loadFromDestination() override;
    ustring code() const override;
    bool hasBleedField() const { return withBleed; }

  protected:
    double storedPoints() const override;
    void storePoints(double points) override;
    bool zeroAllowed() const override { return false; }
    QString rangeMessage() const override;

  private:
    bool withBleed;
};

class FFBleed : public FFLengthBase {
    Q_OBJECT
  public:
    FFBleed(LookupTicketModel* model, bool isWidth, QAbstractItemView* lookupTable);

    void loadFromDestination() override;
    ustring code() const override;

  protected:
    double storedPoints() const override;
    // Sets this axis's pair of margins and keeps the other axis's.
    void storePoints(double points) override;
    bool zeroAllowed() const override { return true; }
    QString rangeMessage() const override;
};
