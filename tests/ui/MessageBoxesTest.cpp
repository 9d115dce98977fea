// Message boxes: buttons, defaults and Ctrl+letter shortcuts; real boxes
// closed by the keys a person would press.
#include "widgets/MessageBoxes.h"

#include "dialog_test_support.h"
#include "gui_test.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using dialogtest::MessageBoxAnswers;
using SB = QMessageBox::StandardButton;

struct BoxCase {
    int buttons;
    int defaultButton;
    int expectedDefault;                  // NoButton: none
    std::map<int, std::string> shortcuts; // per button; missing: none
};

// What the built box offers, read by the answerer before it answers.
struct SeenBox {
    int buttons = 0;
    int defaultButton = SB::NoButton;
    std::map<int, std::string> shortcuts;
};

SeenBox look(QMessageBox& box) {
    SeenBox seen;
    seen.buttons = int(box.standardButtons());
    if (QPushButton* button = box.defaultButton())
        seen.defaultButton = int(box.standardButton(button));
    // The Ctrl+letter ones (texts with '&' keep their Alt mnemonics).
    for (QAbstractButton* button : box.buttons())
        if (button->shortcut().toString().startsWith("Ctrl+"))
            seen.shortcuts[int(box.standardButton(button))] =
                button->shortcut().toString().toStdString();
    return seen;
}

TEST(MessageBoxes, ButtonsDefaultsAndShortcuts) {
    const BoxCase cases[] = {
        // One accept button and no default given: it is the default.
        {SB::Ok, 0, SB::Ok, {{SB::Ok, "Ctrl+O"}}},
        {SB::Ok | SB::Cancel, SB::Cancel, SB::Cancel, {{SB::Ok, "Ctrl+O"}, {SB::Cancel, "Ctrl+C"}}},
        {SB::Ok | SB::Cancel, 0, SB::Ok, {{SB::Ok, "Ctrl+O"}, {SB::Cancel, "Ctrl+C"}}},
        // A reject button is never made the default by itself.
        {SB::Cancel, 0, SB::NoButton, {{SB::Cancel, "Ctrl+C"}}},
        // "&Yes" and "&No" begin alike: no button gets a shortcut.
        {SB::Yes | SB::No, SB::No, SB::No, {}},
        // "Save" and "Save All" begin alike.
        {SB::Save | SB::SaveAll | SB::Cancel, 0, SB::Save, {}},
        // The first accept button in bit order (Abort rejects).
        {SB::Abort | SB::Retry | SB::Ignore,
         0,
         SB::Retry,
         {{SB::Abort, "Ctrl+A"}, {SB::Retry, "Ctrl+R"}, {SB::Ignore, "Ctrl+I"}}},
        {SB::Discard | SB::Cancel,
         SB::Discard,
         SB::Discard,
         {{SB::Discard, "Ctrl+D"}, {SB::Cancel, "Ctrl+C"}}},
        // A default that is not in the mask leaves the box without one.
        {SB::Ok, SB::Cancel, SB::NoButton, {{SB::Ok, "Ctrl+O"}}},
    };
    for (const BoxCase& c : cases) {
        SeenBox seen;
        MessageBoxAnswers answers([&seen](QMessageBox& box) {
            seen = look(box);
            return 0;
        });
        EXPECT_EQ(showInformationMessage(nullptr, "Title", "Text", c.buttons, c.defaultButton),
                  SB::NoButton);
        const std::string which = "buttons " + std::to_string(c.buttons);
        EXPECT_EQ(seen.buttons, c.buttons) << which;
        EXPECT_EQ(seen.defaultButton, c.expectedDefault) << which;
        EXPECT_EQ(seen.shortcuts, c.shortcuts) << which;
    }
}

TEST(MessageBoxes, ResultIsTheClickedButtonAndMinusOneIsCancel) {
    {
        MessageBoxAnswers answers([](QMessageBox& box) { return dialogtest::click(box, SB::No); });
        EXPECT_EQ(showCriticalMessage(nullptr, "T", "X", SB::Yes | SB::No), SB::No);
    }
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text;
        MessageBoxAnswers answers([&](QMessageBox& box) {
            icon = box.icon();
            title = box.windowTitle();
            text = box.text();
            return -1;
        });
        EXPECT_EQ(showMessageBox(QMessageBox::Warning, nullptr, "T\xC3\xAFtle", "Text", SB::Ok),
                  SB::Cancel);
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(title, QString::fromUtf8("T\xC3\xAFtle"));
        EXPECT_EQ(text, "Text");
    }
}

// Real boxes: a timer presses keys on the box once it is up.
struct KeyCase {
    int buttons;
    int defaultButton;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expected;
};

TEST(MessageBoxes, RealBoxesAnswerTheirShortcutsAndDefault) {
    const KeyCase cases[] = {
        {SB::Ok | SB::Cancel, 0, Qt::Key_C, Qt::ControlModifier, SB::Cancel},
        {SB::Ok | SB::Cancel, SB::Cancel, Qt::Key_O, Qt::ControlModifier, SB::Ok},
        {SB::Abort | SB::Retry | SB::Ignore, 0, Qt::Key_I, Qt::ControlModifier, SB::Ignore},
        {SB::Ok | SB::Cancel, SB::Cancel, Qt::Key_Return, Qt::NoModifier, SB::Cancel},
        {SB::Abort | SB::Retry | SB::Ignore, 0, Qt::Key_Return, Qt::NoModifier, SB::Retry},
    };
    for (const KeyCase& c : cases) {
        int presses = 0;
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            // Shortcuts reach the active window only; a person would click it first.
            if (QApplication::activeWindow() != box) {
                box->activateWindow();
                return;
            }
            // Once: a shortcut clicks its button after a short animation.
            ++presses;
            presser.stop();
            QTest::keyClick(box, c.key, c.modifiers);
        });
        presser.start(10);
        EXPECT_EQ(showMessageBox(QMessageBox::Question, nullptr, "Keys", "Press", c.buttons,
                                 c.defaultButton),
                  c.expected)
            << "buttons " << c.buttons << " key " << c.key;
        EXPECT_EQ(presses, 1);
    }
}

TEST(MessageBoxes, CriticalMessageLaterReturnsAtOnceAndReportsItsEnd) {
    int result = -2;
    showCriticalMessageLater(
        nullptr, [&result](int value) { result = value; }, "Main", "Details");
    QPointer<QMessageBox> box;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget);
            candidate && candidate->isVisible())
            box = candidate;
    ASSERT_TRUE(box);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), "Main");
    EXPECT_EQ(box->informativeText(), "Details");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->button(SB::Ok)->click();
    EXPECT_EQ(result, SB::Ok);
    EXPECT_TRUE(testsupport::waitUntil([&box] { return box.isNull(); }))
        << "the box deletes itself when closed";

    // Without a callback it closes all the same.
    showCriticalMessageLater(nullptr, nullptr, "Main", QString());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget);
            candidate && candidate->isVisible())
            box = candidate;
    ASSERT_TRUE(box);
    box->button(SB::Ok)->click();
    EXPECT_TRUE(testsupport::waitUntil([&box] { return box.isNull(); }));
}

} // namespace
