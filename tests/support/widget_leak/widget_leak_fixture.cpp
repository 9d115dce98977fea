// The widget leak check's fixture (gui_test.h): a test binary as the GUI
// test mains set it up, whose cases leak widgets in the ways the check must
// see, beside cases it must let pass. expect_widget_leaks.sh runs it and
// checks which cases failed and what the failures name.
#include "gui_test.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Must fail: a top-level label nobody deletes.
TEST(WidgetLeakFixture, LeaksATopLevelLabel) {
    auto* label = new QLabel(QStringLiteral("left behind"));
    label->setObjectName(QStringLiteral("leakedLabel"));
}

// Must fail: a shown window with children, named once by its top widget.
TEST(WidgetLeakFixture, LeaksAShownWindow) {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("leakedWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("child")));
    window->show();
}

// Must fail: a widget whose owner got a posted event, which LeakSanitizer
// cannot see either.
TEST(WidgetLeakFixture, LeaksAWidgetThatReceivedAPostedEvent) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("postedTo"));
    widget->update();
    QCoreApplication::postEvent(widget, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
}

// Must pass: deleted, at once or later.
TEST(WidgetLeakFixture, DeletesItsWidgets) {
    auto owned = std::make_unique<QLabel>(QStringLiteral("owned"));
    auto* later = new QWidget;
    later->show();
    later->deleteLater();
}

// Must pass: an owner deleted later whose destructor deletes its window
// later in turn.
TEST(WidgetLeakFixture, DeletesItsWidgetsThroughAnOwnerDeletedLater) {
    struct Owner : QObject {
        QPointer<QWidget> window = new QWidget;
        ~Owner() override {
            if (window)
                window->deleteLater();
        }
    };
    auto* owner = new Owner;
    owner->window->show();
    owner->deleteLater();
}

// Must pass: a window the suite shares, named as kept.
TEST(WidgetLeakFixture, KeepsANamedWindow) {
    auto* shared = new QWidget;
    shared->setObjectName(QStringLiteral("sharedWindow"));
    new QLabel(QStringLiteral("a child of the kept window"), shared);
    testsupport::keepWidgetPastTest(shared);
}

// Must pass: a tool tip shown during the test is Qt's, hidden at the end.
TEST(WidgetLeakFixture, ShowsAToolTip) {
    QWidget owner;
    owner.show();
    QToolTip::showText(QPoint(10, 10), QStringLiteral("a tip"), &owner);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::addWidgetLeakCheck();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
