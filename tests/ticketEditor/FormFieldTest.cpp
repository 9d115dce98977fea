// The field base, the line-edit field, the help balloon and the form's
// focus protocol: keys, focus and balloon events, the validity background,
// the activation protocol, labels, and refusals with beep and balloon.
#include "ticketEditor/Bubble.h"
#include "ticketEditor/FFSize.h"
#include "ticketEditor/FFUserFields.h"
#include "ticketEditor/FormNavigator.h"

#include "editor_fixture.h"
#include "gui_test.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace editortest;

namespace formfieldtest {

// A line-edit field whose answers the test sets, counting the protocol's
// calls.
class ProbeField : public FFLineEdit {
  public:
    // The code goes to the base class and is also kept in mCode, from which code() answers.
    ProbeField(LookupTicketModel* model, const char* code, QAbstractItemView* table)
        : FFLineEdit(model, code, table), mCode(code) {}
    // Does nothing, so reloading the form leaves the text that a test has put into the editor.
    void loadFromDestination() override {}
    ustring code() const override { return mCode; }
    // Counts and then runs the real activation, unlike commitEdit(), which only counts and so
    // writes no value to the model.
    void activate() override {
        ++activations;
        FFLineEdit::activate();
    }
    void commitEdit() override { ++commits; }
    // The message is set only on failure and stays set afterwards. The two failing paths use
    // different texts, so a test can tell from the balloon which of them was taken.
    bool isInputValid() override {
        if (!valid)
            message = "Probe input problem";
        return valid;
    }
    // Counts attempts, refused ones included.
    bool commitAndAccept() override {
        ++accepts;
        if (!accept)
            message = "Probe refusal";
        return accept;
    }

    bool valid = true;
    bool accept = true;
    int activations = 0;
    int commits = 0;
    int accepts = 0;

  private:
    ustring mCode;
};

// A shown form of probe fields in a navigator that follows the focus.
class FieldForm : public EditorTest {
  protected:
    // Builds three fields with the codes one, two and three, gives them to the navigator and waits
    // for the window. The base SetUp and load() come first because the fields work on the model.
    void SetUp() override {
        EditorTest::SetUp();
        load(R"({"destinations":[{"identifier":"a"}]})");
        auto* layout = new QVBoxLayout(&window);
        FormNavigator::FieldList fields;
        for (const char* code : {"one", "two", "three"}) {
            auto field = std::make_shared<ProbeField>(&model, code, &table);
            QLabel* label = nullptr;
            QWidget* row = nullptr;
            // The field creates both widgets and hands them out through the references; adding
            // them to the layout makes them children of the window, which then deletes them.
            field->createWidgets(label, row);
            layout->addWidget(label);
            layout->addWidget(row);
            // A bare pointer without ownership. The shared pointers in this function end with it,
            // so a probe stays valid only as long as the navigator holds its field.
            probes.push_back(field.get());
            fields.push_back(field);
        }
        navigator.setFields(fields);
        // Connected before the window is shown, so the navigator also sees the first focus change.
        QObject::connect(qApp, &QApplication::focusChanged, &navigator,
                         &FormNavigator::trackEditFormFocusChanged);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus needs an active window. A fatal failure in SetUp skips the test body, so
        // no test runs with a focus that never arrives.
        ASSERT_TRUE(testsupport::waitUntilActive(&window));
    }
    // Handles pending events before it returns, so that reactions to the focus change which were
    // only posted have run as well.
    void focus(int i) {
        probes[static_cast<std::size_t>(i)]->lineEdit()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    QLineEdit* line(int i) const { return probes[static_cast<std::size_t>(i)]->lineEdit(); }

    // Members are destroyed in reverse order: the navigator goes before the window that owns the
    // editors.
    QWidget window;
    FormNavigator navigator;
    std::vector<ProbeField*> probes;
};

TEST_F(FieldForm, TabKeysAreConsumedOtherKeysReachTheEditor) {
    ProbeField& field = *probes[0];
    QSignalSpy tabs(&field, &FFLineEdit::tabKeyPressed);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tabSignals;
        bool backTab;
        const char* text;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, 1, false, ""},
        {Qt::Key_Backtab, Qt::ShiftModifier, 1, true, ""},
        {Qt::Key_A, Qt::NoModifier, 0, false, "a"},
    };
    for (const auto& c : cases) {
        tabs.clear();
        line(0)->clear();
        // QLineEdit inserts the text of the event and not its key code, so the A key has to carry
        // "a" while the tab keys carry nothing.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers,
                        c.key == Qt::Key_A ? QStringLiteral("a") : QString());
        // Delivered synchronously, so the spy and the text can be read straight away without
        // running the event loop.
        QApplication::sendEvent(line(0), &press);
        // Fatal, because tabs[0] below must not be read when no signal came.
        ASSERT_EQ(tabs.count(), c.tabSignals) << c.key;
        if (c.tabSignals) {
            EXPECT_EQ(tabs[0][0].value<FormField*>(), &field);
            EXPECT_EQ(tabs[0][1].toBool(), c.backTab);
        }
        EXPECT_EQ(line(0)->text(), QString::fromLatin1(c.text));
    }
}

TEST_F(FieldForm, FocusAsksForTheBalloonAndLeavingRemovesIt) {
    // Starts on the third field so that the later move to field 0 is a real focus change, and
    // before the spies exist so that it is not recorded.
    focus(2);
    QSignalSpy zero(probes[0], &FormField::bubbleEvent);
    QSignalSpy one(probes[1], &FormField::bubbleEvent);
    focus(0);
    focus(1);
    // Entering sends the field's code and leaving sends an empty one, which makes two at least.
    // More are allowed, so only the first and the last are compared.
    ASSERT_GE(zero.count(), 2);
    EXPECT_EQ(zero[0][0].toString(), "one");
    EXPECT_EQ(zero.last()[0].toString(), "");
    ASSERT_GE(one.count(), 1);
    EXPECT_EQ(one.last()[0].toString(), "two");
}

// Calls the field directly and without focus, so the navigator takes no part. enter() and leave()
// work as a pair: a leave() without an enter(), or a second one of either, has no effect on the
// counts.
TEST_F(FieldForm, EnterAndLeaveRunOncePerActivation) {
    ProbeField& field = *probes[2];
    EXPECT_TRUE(field.isValid());
    field.valid = false;
    EXPECT_TRUE(field.isValid()) << "an inactive field is valid";
    // An inactive field accepts without asking commitAndAccept(), so the count stays 0 even though
    // its input is set to invalid.
    EXPECT_TRUE(field.tryAccept());
    EXPECT_EQ(field.accepts, 0);
    field.leave();
    EXPECT_EQ(field.commits, 0);
    EXPECT_TRUE(field.enter());
    // A false answer means that the field was already active; activate() is not run again.
    EXPECT_FALSE(field.enter());
    EXPECT_EQ(field.activations, 1);
    EXPECT_FALSE(field.isValid());
    field.leave();
    field.leave();
    EXPECT_EQ(field.commits, 1);
    EXPECT_FALSE(field.isActive());
}

TEST_F(FieldForm, FocusMovesActivateAndInvalidInputTakesTheFocusBack) {
    BeepCounter beeps;
    focus(0);
    EXPECT_EQ(navigator.activeField(), probes[0]);
    focus(1);
    EXPECT_EQ(navigator.activeField(), probes[1]);
    // Leaving a valid field runs the acceptance once and the commit once, without a beep.
    EXPECT_EQ(probes[0]->accepts, 1);
    EXPECT_EQ(probes[0]->commits, 1);
    EXPECT_EQ(beeps.count(), 0);

    probes[1]->valid = false;
    // The focus really does reach field 2 first. The navigator then beeps, keeps field 1 active
    // and gives the focus back; the return and the balloon may take further events, hence the
    // waiting below.
    focus(2);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(navigator.activeField(), probes[1]);
    ASSERT_TRUE(processUntil([&] { return line(1)->hasFocus(); }));
    ASSERT_TRUE(processUntil([&] { return navigator.balloon() != nullptr; }));
    EXPECT_EQ(navigator.balloon()->bubbleText(), "Probe input problem");
    EXPECT_EQ(navigator.balloon()->bubbleTarget(), line(1));
}

TEST_F(FieldForm, TabMovesCyclicallyOverEditableFieldsAndStopsOnRefusal) {
    BeepCounter beeps;
    // With the middle field read-only the walk is 0 to 2, then around to 0, and backwards from 0
    // to 2 again.
    line(1)->setReadOnly(true);
    focus(0);
    QTest::keyClick(line(0), Qt::Key_Tab);
    ASSERT_TRUE(processUntil([&] { return line(2)->hasFocus(); }));
    EXPECT_EQ(navigator.activeField(), probes[2]);
    QTest::keyClick(line(2), Qt::Key_Tab);
    ASSERT_TRUE(processUntil([&] { return line(0)->hasFocus(); })) << "the walk wraps";
    QTest::keyClick(line(0), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(processUntil([&] { return line(2)->hasFocus(); }));

    // Invalid input: a beep and the balloon, no move. A refusal: its balloon,
    // no move.
    probes[2]->valid = false;
    QTest::keyClick(line(2), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(line(2)->hasFocus());
    ASSERT_NE(navigator.balloon(), nullptr);
    EXPECT_EQ(navigator.balloon()->bubbleText(), "Probe input problem");
    probes[2]->valid = true;
    // The second stage: the input is valid now, so the navigator gets as far as commitAndAccept(),
    // which refuses.
    probes[2]->accept = false;
    QTest::keyClick(line(2), Qt::Key_Tab);
    // Compares the text as well, because the balloon of the previous message may still be showing.
    ASSERT_TRUE(processUntil([&] {
        return navigator.balloon() && navigator.balloon()->bubbleText() == "Probe refusal";
    }));
    EXPECT_TRUE(line(2)->hasFocus());
    // Still 1: a refusal shows its balloon without a beep. Only invalid input beeps, which brings
    // the count to 2 at the end.
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(navigator.acceptActiveField());
    probes[2]->valid = false;
    EXPECT_FALSE(navigator.acceptActiveField());
    EXPECT_EQ(beeps.count(), 2);
}

// Tab on the second field would go on to "three"; the forced code sends the focus back to "one".
TEST_F(FieldForm, ForcedTargetWinsOverTheDirection) {
    navigator.forcedTargetCode = [] { return ustring("one"); };
    focus(1);
    QTest::keyClick(line(1), Qt::Key_Tab);
    ASSERT_TRUE(processUntil([&] { return line(0)->hasFocus(); }));
}

// A fully selected old text is replaced by a fully selected new one, so typing still overwrites
// it. Once the cursor has been placed, nothing is selected afterwards. setDefaultText() fills an
// empty editor only: "typed" is ignored while "other" is there.
TEST_F(FieldForm, SelectedTextStaysSelectedWhenTheValueChanges) {
    focus(0);
    line(0)->setText("old");
    line(0)->selectAll();
    probes[0]->setEditorText("new value");
    EXPECT_EQ(line(0)->selectedText(), "new value");
    line(0)->setCursorPosition(1);
    probes[0]->setEditorText("other");
    EXPECT_EQ(line(0)->selectedText(), "");
    probes[0]->setDefaultText("typed");
    EXPECT_EQ(line(0)->text(), "other");
    line(0)->clear();
    probes[0]->setDefaultText("typed");
    EXPECT_EQ(line(0)->text(), "typed");
    // Read-only also removes the field from focus handling, and isEditable() then answers false.
    probes[0]->setEditorReadOnly(true);
    EXPECT_EQ(line(0)->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(probes[0]->isEditable());
}

// The empty model of a plain field passes the model tester.
TEST_F(FieldForm, PlainFieldIsAnEmptyModel) {
    // In Fatal mode a finding ends the whole test program, so reaching the next line means that
    // the constructor's checks passed.
    QAbstractItemModelTester tester(probes[0],
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(probes[0]->rowCount(), 0);
    EXPECT_EQ(probes[0]->columnCount(), 0);
}

class FieldValidity : public EditorTest {};

// The model's state of a date field in the past gives the pink background
// and its message; a later value brings the application palette back.
TEST_F(FieldValidity, BackgroundFollowsTheModelsState) {
    load(R"({"destinations":[{"identifier":"a","userFields":{"RnDt":{"value":"2001-01-01"}}}]})");
    UserFieldDefinition definition;
    definition.code = "RnDt";
    definition.title = "Publication Date";
    definition.format = "\\DATE";
    FFUserDate field(&model, &table, definition);
    QWidget* row = nullptr;
    field.createEditor(row);
    // Without a layout the row has no parent, so the test must delete it. Declared after the
    // field, it is deleted before the field.
    std::unique_ptr<QWidget> owner(row);
    field.loadFromDestination();
    EXPECT_EQ(field.validationMessage(), "Date is set in the past.");
    EXPECT_EQ(field.lineEdit()->palette().color(QPalette::Active, QPalette::Base),
              QColor(255, 204, 204));
    // The colour has to be set for an inactive window too, so this check reads the Inactive group
    // where the one above reads Active.
    field.showState(1);
    EXPECT_EQ(field.lineEdit()->palette().color(QPalette::Inactive, QPalette::Base),
              QColor(221, 221, 255));
    // A date far enough ahead to stay in the future however late the test is run.
    model.setUserFieldValue("RnDt", "2999-01-01");
    field.loadFromDestination();
    EXPECT_TRUE(field.validationMessage().isEmpty());
    EXPECT_EQ(field.lineEdit()->palette().color(QPalette::Active, QPalette::Base),
              QGuiApplication::palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(FieldValidity, MandatoryLabelsAreDarkRed) {
    load(R"({"destinations":[{"identifier":"a"}]})");
    // The first three codes are mandatory by themselves although required is false. Codx becomes
    // mandatory through the flag, and Cmts has neither.
    const struct {
        const char* code;
        bool required;
        bool mandatory;
    } cases[] = {{"BkNo", false, true},
                 {"RnDt", false, true},
                 {"ACNm", false, true},
                 {"Codx", true, true},
                 {"Cmts", false, false}};
    for (const auto& c : cases) {
        UserFieldDefinition definition;
        definition.code = c.code;
        definition.title = c.code;
        definition.required = c.required;
        definition.format = ".*";
        std::unique_ptr<FormField> field(createUserField(&model, &table, definition));
        QLabel* label = nullptr;
        QWidget* row = nullptr;
        field->createWidgets(label, row);
        // No layout takes these widgets over, so each round deletes its own pair.
        std::unique_ptr<QWidget> ownLabel(label), ownRow(row);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.code)) << "missing keys show themselves";
        const QColor colour = label->palette().color(QPalette::Active, QPalette::WindowText);
        if (c.mandatory)
            EXPECT_EQ(colour, FormField::mandatoryLabelColour()) << c.code;
        else
            EXPECT_EQ(colour, QLabel().palette().color(QPalette::Active, QPalette::WindowText))
                << c.code;
    }
}

// Every field kind is a sound (empty or listing) table model.
TEST_F(FieldValidity, EveryFieldKindPassesTheModelTester) {
    load(R"({"destinations":[{"identifier":"a"}]})");
    std::vector<std::unique_ptr<FormField>> fields;
    fields.emplace_back(new FFSize(&model, true, true, &table));
    fields.emplace_back(new FFBleed(&model, false, &table));
    // One field for each format: the two date forms, the boolean and a plain pattern. The
    // definition with predefined values below adds the listing kind.
    for (const char* format : {"\\DATE", "\\DATE*", "\\BOOL", "[A-Z]*"}) {
        UserFieldDefinition definition;
        definition.code = "Code";
        definition.format = format;
        fields.emplace_back(createUserField(&model, &table, definition));
    }
    UserFieldDefinition list;
    list.code = "List";
    list.predefined = {"b", "a"};
    fields.emplace_back(createUserField(&model, &table, list));
    for (const auto& field : fields) {
        QWidget* row = nullptr;
        field->createEditor(row);
        std::unique_ptr<QWidget> owner(row);
        // Created after the editor and before the loading, so it checks the model at rest and then
        // watches every change that load, enter and leave announce.
        QAbstractItemModelTester tester(field.get(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        field->loadFromDestination();
        field->enter();
        field->leave();
    }
}

// Also next to the screen's right edge: the tip stays at the anchor, the
// balloon is not pulled back onto the screen.
TEST(HelpBalloon, PointsAtTheMiddleOfTheTargetsRightEdge) {
    const int screenRight = QGuiApplication::primaryScreen()->geometry().right();
    // In the second position the target's right edge is at 10 + 119 = 129 in the window, so the
    // anchor lies at screenRight - 140 + 129, 11 pixels from the screen's edge, and the balloon
    // must run past it.
    for (const int windowX : {100, screenRight - 140}) {
        QWidget window;
        window.setGeometry(windowX, 100, 135, 200);
        QLineEdit target(&window);
        target.setGeometry(10, 20, 120, 24);
        window.show();
        Bubble bubble;
        const QString text = QStringLiteral("A message\nof two lines");
        bubble.showFor(&target, text);
        // The text has a line break, so the size has to come from the bounding rectangle of both
        // lines; the balloon adds a fixed 28 by 16 pixels.
        const QRect bounds = bubble.fontMetrics().boundingRect(QRect(), 0, text);
        EXPECT_EQ(bubble.sizeHint(), QSize(bounds.width() + 28, bounds.height() + 16));
        const QPoint anchor =
            target.mapToGlobal(QPoint(target.rect().right(), target.rect().center().y()));
        // The balloon's left edge lies on the anchor and its middle is level with it, which is why
        // half the height is subtracted.
        EXPECT_EQ(bubble.pos(), QPoint(anchor.x(), anchor.y() - bubble.sizeHint().height() / 2))
            << windowX;
        // The drawn shape: opaque at the tip's row inside the box, clear at
        // the outer corner and above the tip.
        const QImage shape = bubble.pixmap(Qt::ReturnByValue).toImage();
        const int h = shape.height();
        EXPECT_EQ(qAlpha(shape.pixel(20, h / 2)), 255);
        EXPECT_EQ(qAlpha(shape.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(shape.pixel(3, 2)), 0);
        EXPECT_GT(qAlpha(shape.pixel(4, h / 2)), 0) << "the tip";
        // The window is cut to the shape, so that without a compositing
        // window manager the clear corners do not show black.
        const QRegion mask = bubble.mask();
        EXPECT_TRUE(mask.contains(QPoint(20, h / 2)));
        EXPECT_TRUE(mask.contains(QPoint(4, h / 2)));
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(3, 2)));
        EXPECT_FALSE(mask.contains(QPoint(shape.width() - 1, h - 1)));
    }
}

} // namespace formfieldtest
