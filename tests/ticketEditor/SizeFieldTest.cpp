// Size and bleed fields: lengths shown and read in the user's unit, the
// read-only rules of named sizes and mechanical specs, refused input (with
// the stored value kept), and bleeds that keep the other axis.
#include "ticketEditor/FFSize.h"

#include "ticketHandling/Destination.h"

#include "editor_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <cmath>

using namespace editortest;

namespace sizefieldtest {

// These fragments have no leading comma because loadOne in this fixture supplies it, so its
// argument must not be empty. The first names a section that allows variable sizes, the second one
// that does not.
const char* const kVariable = R"("publisher":"NTV","publication":"NTB","section":"LO")";
const char* const kFixedSpec = R"("publisher":"HRB","publication":"HLV","section":"ED")";

class SizeField : public EditorTest {
  protected:
    void loadOne(const std::string& destination) {
        load(R"({"destinations":[{"identifier":"a",)" + destination + "}]}");
    }
    // Reads values until get_double fails at the next index, so a removed bleed gives an empty
    // vector and can be told from four stored zeros.
    std::vector<double> bleed() {
        std::vector<double> values;
        double v = 0;
        for (uint64_t i = 0; first().get_double("bleed", i, v); ++i)
            values.push_back(v);
        return values;
    }
};

TEST_F(SizeField, LengthsShowInTheUsersUnit) {
    // 595.2756 points are 595.2756 / 72 = 8.268 inches, or 21 cm; 30 points are 30 / 12 = 2.5
    // picas. Zero and negative lengths are shown as empty text, not as a number.
    const struct {
        const char* unit;
        double points;
        const char* shown;
    } cases[] = {
        {"mm", 595.2756, "210"}, {"inches", 595.2756, "8.268"},
        {"cm", 595.2756, "21"},  {"pt", 595.2756, "595.28"},
        {"mm", 0, ""},           {"mm", -3, ""},
        {"picas", 30, "2.5"},
    };
    for (const auto& c : cases) {
        // The unit is set before the ticket is loaded and the field is built, so both start out
        // with it.
        setUnits(c.unit);
        loadOne(std::string(kVariable) + R"(,"width":)" + jsonNumber(c.points));
        // With false as third argument the field has its own unit label; with true, as in the next
        // test, unitNameLabel returns null.
        Row<FFSize> width(&model, true, false, &table);
        EXPECT_EQ(width.edit()->text(), QString::fromLatin1(c.shown)) << c.unit << " " << c.points;
        EXPECT_EQ(width.field.unitNameLabel()->text(),
                  toQString(UUnitsLocalised(ustring(c.unit)).short_name()));
    }
}

TEST_F(SizeField, TypedLengthIsStoredInPoints) {
    loadOne(kVariable);
    Row<FFSize> width(&model, true, true, &table);
    EXPECT_EQ(width.field.unitNameLabel(), nullptr) << "the bleed field shows the unit";
    EXPECT_EQ(width.edit()->objectName(), "edit_size_value.width");
    EXPECT_EQ(width.field.rowWidget(), width.container.get());
    QSignalSpy changes(&width.field, &FormField::changeAffectingAllFields);
    width.field.enter();
    width.edit()->setText("210");
    width.field.leave();
    // 210 mm are 210 * 72 / 25.4 = 595.2756 points.
    EXPECT_NEAR(first().double_value("width"), 595.2756, 1e-3);
    uint64_t count = 0;
    // Exactly one value must be there, so storing may not append to the key.
    EXPECT_TRUE(first().value_count("width", count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(changes.count(), 1);

    // Leaving the shown text as it is keeps the exact stored value.
    Row<FFSize> height(&model, false, true, &table);
    // Written past the field to plant a value with more digits than the editor shows. Converting
    // the shown 210 back would give 595.275590551..., so the exact comparison below fails if
    // leaving rewrites an untouched length.
    first().erase("depth");
    first().append<double>("depth", umessage_details::type_double, 595.27559055, false);
    height.field.loadFromDestination();
    QSignalSpy none(&height.field, &FormField::changeAffectingAllFields);
    height.field.enter();
    height.field.leave();
    EXPECT_EQ(first().double_value("depth"), 595.27559055);
    EXPECT_EQ(none.count(), 0);
}

TEST_F(SizeField, ReadOnlyRules) {
    // A named size with an open depth locks the width but leaves the height editable. The fixed
    // spec locks both even without a size. A ticket that is read-only through "ro" or "dtkey"
    // still lets the bleed editor take focus, whereas a fixed spec removes it.
    const struct {
        std::string destination;
        bool widthReadOnly, heightReadOnly;
        bool bleedLocked;   // no focus, read-only
        bool bleedReadOnly; // read-only (with focus when not locked)
    } cases[] = {
        {std::string(kFixedSpec) + R"(,"namedSize":"Full page")", true, true, true, true},
        {std::string(kFixedSpec) + R"(,"namedSize":"Open depth")", true, false, true, true},
        {std::string(kFixedSpec) + R"(,"namedSize":"Bleed page")", true, true, true, true},
        {kFixedSpec, true, true, true, true},
        {kVariable, false, false, false, false},
        {std::string(kVariable) + R"(,"ro":true)", true, true, false, true},
        {std::string(kVariable) + R"(,"dtkey":"K1")", true, true, false, true},
        {R"("country":["GB","United Kingdom"])", false, false, false, false},
    };
    for (const auto& c : cases) {
        loadOne(c.destination);
        Row<FFSize> width(&model, true, true, &table), height(&model, false, true, &table);
        Row<FFBleed> bleed(&model, true, &table);
        EXPECT_EQ(width.edit()->isReadOnly(), c.widthReadOnly) << c.destination;
        EXPECT_EQ(width.edit()->focusPolicy() == Qt::NoFocus, c.widthReadOnly) << c.destination;
        EXPECT_EQ(height.edit()->isReadOnly(), c.heightReadOnly) << c.destination;
        EXPECT_EQ(bleed.edit()->focusPolicy() == Qt::NoFocus, c.bleedLocked) << c.destination;
        EXPECT_EQ(bleed.edit()->isReadOnly(), c.bleedReadOnly) << c.destination;
    }
    // Without a destination: empty and read-only.
    model.setCurrentRow(-1);
    Row<FFSize> width(&model, true, true, &table);
    Row<FFBleed> bleed(&model, true, &table);
    EXPECT_TRUE(width.edit()->isReadOnly());
    EXPECT_TRUE(width.edit()->text().isEmpty());
    EXPECT_TRUE(bleed.edit()->isReadOnly());
    // Having no destination makes the bleed read-only but does not lock it, so it keeps its focus
    // policy.
    EXPECT_EQ(bleed.edit()->focusPolicy(), Qt::StrongFocus);
}

// Named sizes give their lengths and bleeds to the destination.
TEST_F(SizeField, NamedSizeShowsItsLengths) {
    loadOne(std::string(kFixedSpec) + R"(,"namedSize":"Bleed page")");
    Row<FFSize> width(&model, true, true, &table), height(&model, false, true, &table);
    Row<FFBleed> across(&model, true, &table), down(&model, false, &table);
    EXPECT_EQ(width.edit()->text(), "210");
    EXPECT_EQ(height.edit()->text(), "297");
    EXPECT_EQ(across.edit()->text(), "3");
    // The size list writes 4mm/5mm for this size's depth bleed; the editor shows a single figure,
    // the 4.
    EXPECT_EQ(down.edit()->text(), "4");
}

// Anything but a number in range is refused (beep, balloon) and the value
// stays; numbers are read in the user's locale, then in C.
TEST_F(SizeField, RefusedInputKeepsTheValue) {
    // "210.5" passes under de_DE through the fallback to C, but "210,5" fits neither reading under
    // en_US. Group separators are refused, so "1,000" becomes neither 1 nor 1000. The upper limit
    // of 5080 mm is included, and empty input is valid and leaves a width that reads as 0.
    const struct {
        const char* locale;
        const char* typed;
        bool valid;
        double storedMm; // the width afterwards
    } cases[] = {
        {"de_DE", "210,5", true, 210.5}, {"de_DE", "210.5", true, 210.5},
        {"en_US", "210.5", true, 210.5}, {"en_US", "210,5", false, 100},
        {"en_US", "1,000", false, 100},  {"de_DE", "1.000,5", false, 100},
        {"en_US", "abc", false, 100},    {"en_US", "0", false, 100},
        {"en_US", "-5", false, 100},     {"en_US", "inf", false, 100},
        {"en_US", "nan", false, 100},    {"en_US", "1e9", false, 100},
        {"en_US", "5080", true, 5080},   {"en_US", "5081", false, 100},
        {"en_US", "", true, 0},
    };
    const double mm = UUnits(ustring("mm")).points_per_unit();
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        BeepCounter beeps;
        loadOne(std::string(kVariable) + R"(,"width":)" + jsonNumber(100 * mm));
        // Built by hand rather than with Row because the navigator takes shared pointers.
        // createEditor hands back the row widget through its argument, and the unique_ptr below
        // takes ownership of it.
        auto width = std::make_shared<FFSize>(&model, true, false, &table);
        QWidget* row = nullptr;
        width->createEditor(row);
        std::unique_ptr<QWidget> owner(row);
        width->loadFromDestination();
        FormNavigator navigator;
        navigator.setFields({width});
        width->enter();
        width->lineEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(width->isValid(), c.valid) << c.locale << " " << c.typed;
        EXPECT_EQ(navigator.acceptActiveField(), c.valid) << c.typed;
        // Both isValid and acceptActiveField have run by now, so one beep in total means that
        // checking alone is silent. The tryAccept call below comes after this count.
        EXPECT_EQ(beeps.count(), c.valid ? 0 : 1) << c.typed;
        if (!c.valid) {
            EXPECT_FALSE(width->tryAccept());
            EXPECT_EQ(width->validationMessage(), "Please enter a size above 0 and up to 5080mm.");
            ASSERT_NE(navigator.balloon(), nullptr) << c.typed;
            EXPECT_EQ(navigator.balloon()->bubbleText(), width->validationMessage());
        }
        // Leaving with refused text must drop that text, so the stored width remains the 100 mm
        // loaded at the start.
        width->leave();
        EXPECT_NEAR(first().double_value("width"), c.storedMm * mm, 1e-6) << c.typed;
    }
}

TEST(SizeFieldNumbers, LocaleFirstThenC) {
    // Surrounding blanks are ignored, but a unit suffix is not accepted. "1e400" exceeds the range
    // of double and must give no value instead of infinity.
    const struct {
        const char* locale;
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"de_DE", "3,25", 3.25},         {"de_DE", " 3.25 ", 3.25},
        {"en_US", "3.25", 3.25},         {"en_US", "3,25", std::nullopt},
        {"en_US", "", std::nullopt},     {"en_US", "1e400", std::nullopt},
        {"en_US", "12mm", std::nullopt},
    };
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(readTypedNumber(QString::fromLatin1(c.text)), c.value) << c.locale << c.text;
    }
}

TEST_F(SizeField, BleedOfOneAxisKeepsTheOther) {
    // In points the typed number equals the stored one, so the vectors can be compared exactly.
    setUnits("pt");
    const struct {
        const char* bleed;
        bool widthRow;
        const char* typed;
        std::vector<double> stored;
    } cases[] = {
        {"[2,2,2,2]", true, "7", {7, 2, 7, 2}},
        {"[2,1,2,4]", true, "3", {3, 1, 3, 4}},
        {"[2,1,2,4]", false, "5", {2, 5, 2, 5}},
        {"[0,0,0,0]", false, "6", {0, 6, 0, 6}},
        {"[2,0,2,0]", true, "", {}},
        {"[2,0,2,0]", true, "-1", {2, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        loadOne(std::string(kVariable) + R"(,"bleed":)" + c.bleed);
        Row<FFBleed> row(&model, c.widthRow, &table);
        EXPECT_EQ(row.edit()->objectName(),
                  c.widthRow ? "edit_bleed_value.width" : "edit_bleed_value.height");
        // Checked first because the refused "-1" case would also pass, for the wrong reason, if
        // the editor were read-only.
        ASSERT_FALSE(row.edit()->isReadOnly());
        row.field.enter();
        row.edit()->setText(c.typed);
        row.field.leave();
        EXPECT_EQ(bleed(), c.stored) << c.bleed << " " << c.typed;
    }
}

} // namespace sizefieldtest
