// The application object's windows: document windows in the document area
// (cascade after a maximised one, fixed-size ones), the Window menu's
// entries, the about box, and quitting while registered dialogs are open.
#include "app_fixture.h"

#include "ClippedTexts.h"
#include "SubWindowPlaces.h"

#include "desktop/MenuBuilder.h"
#include "gui_test.h"
#include "widgets/CallLater.h"

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

namespace application_windows_test {

using appui::ApplicationFixture;
using testsupport::waitUntilExposed;

class ApplicationWindows : public ApplicationFixture {
  protected:
    QWidget* document(const QString& title) {
        auto* widget = new QWidget;
        widget->setWindowTitle(title);
        widget->resize(300, 200);
        return widget;
    }
    QMenu* windowMenu() {
        for (QAction* action : app->menuBar()->actions())
            if (action->menu() != nullptr &&
                action->menu()->title() == tsui::menuText(QStringLiteral("window")))
                return action->menu();
        return nullptr;
    }
    static int separators(QMenu* menu) {
        int count = 0;
        for (QAction* action : menu->actions())
            count += action->isSeparator() ? 1 : 0;
        return count;
    }
    static std::vector<QAction*> entries(QMenu* menu) {
        std::vector<QAction*> found;
        for (QAction* action : menu->actions())
            if (action->data().value<QWidget*>() != nullptr)
                found.push_back(action);
        return found;
    }
};

TEST_F(ApplicationWindows, AddingAfterAMaximisedDocumentCascadesThemAll) {
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "current maximised" : "current normal");
        makeApp();
        QWidget* first = document("first");
        app->addDocumentWindow(first);
        QMdiSubWindow* firstSub = app->documentArea()->subWindowList().value(0);
        ASSERT_NE(firstSub, nullptr);
        firstSub->show();
        app->documentArea()->setActiveSubWindow(firstSub);
        if (maximised)
            firstSub->showMaximized();
        app->addDocumentWindow(document("second"));
        QMdiSubWindow* secondSub = app->documentArea()->subWindowList().value(1);
        ASSERT_NE(secondSub, nullptr);
        secondSub->show();
        if (maximised) {
            // The cascade comes from the event loop, after the adding. The
            // first may leave its maximised state before it, as the second
            // shows: only the cascade sets the two apart.
            EXPECT_TRUE(firstSub->isMaximized());
            ASSERT_TRUE(waitFor([&] {
                return !firstSub->isMaximized() && !secondSub->isMaximized() &&
                       firstSub->pos() != secondSub->pos();
            })) << "first at "
                << firstSub->pos().x() << "," << firstSub->pos().y() << ", second at "
                << secondSub->pos().x() << "," << secondSub->pos().y();
        } else {
            QTest::qWait(20);
            EXPECT_FALSE(firstSub->isMaximized());
        }
        app.reset();
    }
}

TEST_F(ApplicationWindows, FixedSizeDocumentGetsASubWindowThatCannotGrow) {
    struct Case {
        const char* name;
        bool fixed;
        bool maximiseHint;
        bool expectLocked;
    };
    // A top-level widget has the maximise button unless its flags leave it
    // out.
    const Case cases[] = {{"fixed size, no maximise button", true, false, true},
                          {"free size, no maximise button", false, false, false},
                          {"fixed size, default buttons", true, true, false}};
    makeApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = document(c.name);
        if (c.fixed)
            widget->setFixedSize(260, 140);
        if (!c.maximiseHint)
            widget->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        ASSERT_EQ(widget->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), c.maximiseHint);
        app->addDocumentWindow(widget);
        auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget());
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(!sub->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), c.expectLocked);
        EXPECT_EQ(sub->windowFlags().testFlag(Qt::CustomizeWindowHint), c.expectLocked);
        if (c.expectLocked) {
            EXPECT_EQ(sub->minimumSize(), sub->size());
            EXPECT_GE(sub->width(), 260);
            EXPECT_GE(sub->height(), 140);
        }
    }
}

TEST_F(ApplicationWindows, WindowMenuHasOneSeparatorAndAnEntryPerLiveDocument) {
    // Twice: a second application object in the same process gets its own
    // separator and refresh too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first application object" : "second application object");
        makeApp();
        QMenu* menu = windowMenu();
        ASSERT_NE(menu, nullptr);
        const int before = separators(menu);
        QWidget* a = document("Alpha");
        QWidget* b = document("Beta");
        QWidget* c = document("Gamma");
        for (QWidget* widget : {a, b, c})
            app->addDocumentWindow(widget);
        EXPECT_EQ(separators(menu), before + 1);
        std::vector<QAction*> listed = entries(menu);
        ASSERT_EQ(listed.size(), 3u);
        for (QAction* action : listed) {
            EXPECT_TRUE(action->isCheckable());
            EXPECT_TRUE(action->text().isEmpty()) << "named when the menu shows";
        }

        // Shown: named after the windows, the active one checked.
        app->documentArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(b->parentWidget()));
        emit menu->aboutToShow();
        listed = entries(menu);
        EXPECT_EQ(listed[0]->text(), QStringLiteral("Alpha"));
        EXPECT_EQ(listed[1]->text(), QStringLiteral("Beta"));
        EXPECT_EQ(listed[2]->text(), QStringLiteral("Gamma"));
        const QMdiSubWindow* active = app->documentArea()->activeSubWindow();
        for (QAction* action : listed)
            EXPECT_EQ(action->isChecked(),
                      active != nullptr && action->data().value<QWidget*>() == active->widget());

        // The entry follows its window out; the separator stays single.
        delete b->parentWidget();
        ASSERT_TRUE(waitFor([&] { return entries(menu).size() == 2u; }));
        app->addDocumentWindow(document("Delta"));
        EXPECT_EQ(separators(menu), before + 1);
        EXPECT_EQ(entries(menu).size(), 3u);

        // Choosing an entry brings its window forward.
        QAction* alpha = entries(menu)[0];
        alpha->trigger();
        ASSERT_NE(app->documentArea()->activeSubWindow(), nullptr);
        EXPECT_EQ(app->documentArea()->activeSubWindow()->widget(), a);
        app.reset();
    }
}

TEST_F(ApplicationWindows, AboutBoxIsMadeOnceAndGoesWhenTheApplicationIsDeactivated) {
    makeApp();
    app->about();
    QPointer<TSAboutBox> first = app->aboutBox();
    ASSERT_FALSE(first.isNull());
    app->about();
    EXPECT_EQ(app->aboutBox(), first.data());

    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(app.get(), &deactivate);
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
    EXPECT_EQ(app->aboutBox(), nullptr);
    app->about();
    EXPECT_NE(app->aboutBox(), nullptr);
}

// ---- quitting ------------------------------------------------------------------------

// Counts the quit events posted to the application and keeps them from
// ending anything.
class QuitCounter : public QObject {
  public:
    int quits = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            ++quits;
            return true;
        }
        return false;
    }
};

struct QuitCase {
    const char* name;
    // Steps: "rN" registers dialog N, "fN:R" finishes it with result R,
    // "dN" deletes it, "q" asks to quit.
    std::vector<std::string> steps;
    int quitEvents;
    bool quitPending;
    int openDialogs;
};

TEST_F(ApplicationWindows, QuittingWaitsForEveryRegisteredDialog) {
    const int cancel = TSApplicationQt::kCancelResult;
    const std::string c = std::to_string(cancel);
    const QuitCase cases[] = {
        {"two dialogs: the second to finish quits", {"r1", "r2", "q", "f1:1", "f2:0"}, 1, true, 0},
        {"the first to finish posts nothing", {"r1", "r2", "q", "f1:1"}, 0, true, 1},
        {"the last finishing with Cancel withdraws the quit",
         {"r1", "r2", "q", "f1:1", "f2:" + c},
         0,
         false,
         0},
        {"an earlier Cancel withdraws it too", {"r1", "r2", "q", "f1:" + c, "f2:1"}, 0, false, 0},
        {"a dialog registered twice counts once", {"r1", "r1", "q", "f1:1"}, 1, true, 0},
        {"a destroyed dialog counts as finished", {"r1", "r2", "q", "d1", "f2:1"}, 1, true, 0},
        {"destroyed after finishing counts once", {"r1", "r2", "q", "f1:1", "d1"}, 0, true, 1},
        {"finishing twice counts once", {"r1", "r2", "q", "f1:1", "f1:1"}, 0, true, 1},
        {"no quit asked: nothing posted", {"r1", "f1:1"}, 0, false, 0},
    };
    for (const QuitCase& q : cases) {
        SCOPED_TRACE(q.name);
        makeApp();
        QuitCounter counter;
        app->installEventFilter(&counter);
        std::map<char, QPointer<QDialog>> dialogs;
        for (char id : {'1', '2'})
            dialogs[id] = new QDialog;
        for (const std::string& step : q.steps) {
            QDialog* dialog = step.size() > 1 ? dialogs[step[1]].data() : nullptr;
            switch (step[0]) {
            case 'r':
                app->setDialogIsShowing(dialog);
                break;
            case 'f':
                if (dialog != nullptr)
                    dialog->done(std::stoi(step.substr(3)));
                break;
            case 'd':
                delete dialog;
                break;
            case 'q': {
                // Without dialogs this would quit: the cases always have one.
                ASSERT_GT(app->dialogCount(), 0);
                app->on_attemptToQuit();
                break;
            }
            }
        }
        QCoreApplication::sendPostedEvents(app.get(), QEvent::Quit);
        EXPECT_EQ(counter.quits, q.quitEvents);
        EXPECT_EQ(app->dialogCount(), q.openDialogs);
        EXPECT_EQ(app->quitPending(), q.quitPending);
        for (auto& entry : dialogs)
            delete entry.second.data();
        EXPECT_EQ(app->dialogCount(), 0);
        app->removeEventFilter(&counter);
        app.reset();
    }
}

TEST_F(ApplicationWindows, QuitWithoutDialogsEndsTheEventLoopAtOnce) {
    makeApp();
    QTimer::singleShot(0, app.get(), [this] { app->on_attemptToQuit(); });
    // A guard, not a measure: a quit that never comes fails the test.
    QTimer::singleShot(20000, app.get(), [] { QCoreApplication::exit(99); });
    EXPECT_EQ(app->exec(), 0);
    EXPECT_TRUE(app->quitPending());
}

// A new document's sub-window lies wholly inside the document area at the
// size its form asks for, or is maximised when the area is too small for it.
TEST_F(ApplicationWindows, ANewDocumentLiesInsideTheAreaOrIsMaximised) {
    makeApp();
    QMdiArea* area = app->documentArea();
    area->window()->showNormal();
    area->window()->resize(1000, 800);
    ASSERT_TRUE(waitFor([&] { return area->viewport()->width() > 500; }));
    const QSize room = area->viewport()->size();
    // A form that asks for half the area.
    const auto form = [](const QSize& wanted) {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        auto* fields = new QWidget;
        fields->setMinimumSize(wanted);
        layout->addWidget(fields);
        return widget;
    };
    QWidget* fits = form(room / 2);
    app->addDocumentWindow(fits);
    QMdiSubWindow* sub = area->subWindowList().last();
    sub->setGeometry(-150, 10, 120, 90); // left edge off the area, too small
    app->placeDocumentWindow(fits);
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(sub->geometry()))
        << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height();
    EXPECT_GE(fits->width(), room.width() / 2);
    EXPECT_GE(fits->height(), room.height() / 2);

    QWidget* tooWide = form(QSize(room.width() + 40, 100));
    app->addDocumentWindow(tooWide);
    QMdiSubWindow* wideSub = area->subWindowList().last();
    app->placeDocumentWindow(tooWide);
    EXPECT_TRUE(wideSub->isMaximized());
}

// A document form that asks for more room than the area has but can do
// with less, or one that cannot.
class LargeForm : public QWidget {
  public:
    LargeForm(QSize wanted, QSize least) : mWanted(wanted), mLeast(least) {}
    QSize sizeHint() const override { return mWanted; }
    QSize minimumSizeHint() const override { return mLeast; }

  private:
    QSize mWanted;
    QSize mLeast;
};

// Every shown sub-window lies wholly inside the area's viewport, or is
// maximised, and none is below its least size (the screens run's check);
// the ones that are not are named in the answer.
std::string subWindowsOutside(QMdiArea* area) {
    std::string outside;
    for (const SubWindowOutside& found : findSubWindowsOutside({area->window()}))
        outside += found.describe().toStdString() + "; ";
    return outside;
}

// With one document maximised, a second one opens: the area restores and
// cascades both after the second was placed, and each stays inside the
// 800 x 600 area (or maximised); so after the Window menu's Cascade and
// Tile, also for a form whose least size is more than the area, whichever
// window is active then.
TEST_F(ApplicationWindows, DocumentsStayInsideTheAreaAfterEveryCascadeAndTile) {
    makeApp();
    QMdiArea* area = app->documentArea();
    QWidget* main = area->window();
    main->showNormal();
    ASSERT_TRUE(waitUntilExposed(main));
    const QSize room(800, 600);
    main->resize(main->size() + room - area->viewport()->size());
    ASSERT_TRUE(waitFor([&] { return area->viewport()->size() == room; }))
        << area->viewport()->width() << "x" << area->viewport()->height();

    // As a document window opens: added, placed once its saved geometry is
    // read, then shown.
    const auto open = [&](const char* title, QSize wanted, QSize least) {
        auto* form = new LargeForm(wanted, least);
        form->setWindowTitle(QString::fromLatin1(title));
        app->addDocumentWindow(form);
        app->placeDocumentWindow(form);
        auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        sub->show();
        return sub;
    };
    QMdiSubWindow* first = open("first", QSize(700, 500), QSize(300, 200));
    first->showMaximized();
    area->setActiveSubWindow(first);
    ASSERT_TRUE(first->isMaximized());
    QMdiSubWindow* second = open("second", QSize(900, 700), QSize(300, 200));
    // The cascade comes from the event loop: a deferred call made after it
    // runs after it.
    const auto afterDeferredCalls = [&] {
        bool ran = false;
        callLater(1, [&ran] { ran = true; });
        return waitFor([&] { return ran; });
    };
    ASSERT_TRUE(afterDeferredCalls());
    EXPECT_FALSE(first->isMaximized());
    EXPECT_FALSE(second->isMaximized());
    EXPECT_EQ(subWindowsOutside(area), "") << "after opening the second";
    EXPECT_NE(first->pos(), second->pos()) << "still cascaded";

    app->cascadeWindows();
    EXPECT_EQ(subWindowsOutside(area), "") << "after Cascade";
    // Two more, one of which cannot be made as small as a tile.
    open("third", QSize(500, 400), QSize(500, 400));
    open("fourth", QSize(300, 200), QSize(100, 100));
    app->tileWindows();
    EXPECT_EQ(subWindowsOutside(area), "") << "after Tile";
    app->cascadeWindows();
    EXPECT_EQ(subWindowsOutside(area), "") << "after Cascade of four";

    // A form whose least size is more than the area opens maximised; one
    // more opened after it makes the area restore and cascade them all,
    // and the large one is maximised again, never squeezed below its least
    // size; the active window stays in front.
    QMdiSubWindow* huge = open("huge", QSize(1000, 800), QSize(820, 300));
    EXPECT_TRUE(huge->isMaximized());
    QMdiSubWindow* last = open("last", QSize(300, 200), QSize(100, 100));
    ASSERT_TRUE(afterDeferredCalls());
    EXPECT_EQ(subWindowsOutside(area), "") << "after opening one after the large one";
    EXPECT_TRUE(huge->isMaximized()) << "after opening one after the large one";
    app->cascadeWindows();
    EXPECT_EQ(subWindowsOutside(area), "") << "after Cascade with a form too large";
    EXPECT_TRUE(huge->isMaximized()) << "after Cascade with a form too large";
    for (QMdiSubWindow* active : {huge, last, first}) {
        area->setActiveSubWindow(active);
        ASSERT_TRUE(afterDeferredCalls());
        const std::string which = active->widget()->windowTitle().toStdString();
        // The area's scroll bars come or go with the large one in front,
        // which resizes the viewport: the windows are fitted again after.
        EXPECT_TRUE(waitFor([&] { return subWindowsOutside(area).empty(); }))
            << "with " << which << " active: " << subWindowsOutside(area);
        EXPECT_TRUE(huge->isMaximized()) << "with " << which << " active";
        EXPECT_EQ(area->activeSubWindow(), active) << which << " is not the active one";
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), active)
            << which << " is not in front";
    }
}

// The parts of the window's form drawn one over another (the screens
// run's check): "parent: a / b; ".
std::string overlappingChildren(const QWidget& window) {
    std::string found;
    for (const QString& overlap : findOverlappingParts(window))
        found += overlap.toStdString() + "; ";
    return found;
}

// A document form as the document window lays one out: a group of
// destinations above a row of buttons, below it the tabs; its least size
// is what these need.
QWidget* documentForm(const QString& title, int listHeight) {
    auto* form = new QWidget;
    form->setWindowTitle(title);
    auto* layout = new QVBoxLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Group destinations"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* list = new QListWidget;
    list->setMinimumHeight(listHeight);
    groupLayout->addWidget(list);
    groupLayout->addWidget(new QPushButton(QStringLiteral("Add destination")));
    layout->addWidget(group);
    auto* row = new QHBoxLayout;
    row->addWidget(new QPushButton(QStringLiteral("Load Ticket\u2026")));
    row->addWidget(new QPushButton(QStringLiteral("Check")));
    row->addStretch();
    layout->addLayout(row);
    auto* tabs = new QTabWidget;
    auto* page = new QLabel(QStringLiteral("the report"));
    page->setMinimumSize(360, 120);
    tabs->addTab(page, QStringLiteral("Report"));
    layout->addWidget(tabs);
    return form;
}

// Two documents in an 800 x 600 main window; the main window is made
// 600 x 450. Each sub-window is then inside the smaller area, or maximised
// where its form cannot have its least size there; no part of a form is
// drawn over another; and so after the other is activated.
TEST_F(ApplicationWindows, MakingTheMainWindowSmallerFitsTheDocumentsAgain) {
    makeApp();
    QMdiArea* area = app->documentArea();
    QWidget* main = area->window();
    main->showNormal();
    ASSERT_TRUE(waitUntilExposed(main));
    main->resize(800, 600);
    ASSERT_TRUE(waitFor([&] { return main->size() == QSize(800, 600); }));
    const auto open = [&](QWidget* form) {
        app->addDocumentWindow(form);
        app->placeDocumentWindow(form);
        auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        sub->show();
        area->setActiveSubWindow(sub);
        return sub;
    };
    // One that fits the smaller area too, one that needs more height than it has.
    QMdiSubWindow* small = open(documentForm(QStringLiteral("small"), 60));
    QMdiSubWindow* tall = open(documentForm(QStringLiteral("tall"), 260));
    app->cascadeWindows();
    ASSERT_FALSE(small->isMaximized());
    ASSERT_FALSE(tall->isMaximized()) << "the tall one fits the larger area";
    ASSERT_EQ(subWindowsOutside(area), "");
    const QSize before = area->viewport()->size();

    main->resize(600, 450);
    const auto settled = [&] {
        return area->viewport()->width() < before.width() && tall->isMaximized() &&
               subWindowsOutside(area).empty();
    };
    EXPECT_TRUE(waitFor(settled)) << subWindowsOutside(area)
                                  << (tall->isMaximized() ? "" : "the tall one is not maximised");
    EXPECT_FALSE(small->isMaximized()) << "the small one fits";
    for (QMdiSubWindow* active : {small, tall}) {
        area->setActiveSubWindow(active);
        bool ran = false;
        callLater(1, [&ran] { ran = true; });
        ASSERT_TRUE(waitFor([&] { return ran; }));
        const std::string which = active->widget()->windowTitle().toStdString();
        EXPECT_TRUE(waitFor(settled)) << "with " << which << " active: " << subWindowsOutside(area);
        std::string order;
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
            order +=
                sub->widget()->windowTitle().toStdString() + (sub->isMaximized() ? "(max) " : " ");
        EXPECT_EQ(area->activeSubWindow(), active) << which << " is not the active one";
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), active)
            << which << " is not in front: " << order << " active "
            << (area->activeSubWindow()
                    ? area->activeSubWindow()->widget()->windowTitle().toStdString()
                    : "none");
        for (QMdiSubWindow* sub : {small, tall})
            EXPECT_EQ(overlappingChildren(*sub->widget()), "")
                << sub->widget()->windowTitle().toStdString() << ", with " << which << " active";
    }
}

// A document form that fills after its window was placed and shown, as the
// document window's does (its tickets and reports come from the event
// loop): its list and report ask for more room than when it was placed.
QWidget* growingDocumentForm(const QString& title) {
    QWidget* form = documentForm(title, 40);
    QTimer::singleShot(0, form, [form] {
        if (auto* list = form->findChild<QListWidget*>())
            list->setMinimumHeight(140);
        auto* tabs = form->findChild<QTabWidget*>();
        auto* summary = new QLabel(QStringLiteral("Problems found on pages 1 to 4"));
        summary->setMinimumSize(480, 160);
        if (tabs != nullptr)
            tabs->addTab(summary, QStringLiteral("Summary"));
        form->findChild<QGroupBox*>()->layout()->addWidget(
            new QPushButton(QStringLiteral("Group destinations")));
    });
    return form;
}

// What the screens run finds wrong with the documents: sub-windows off the
// area or below their least size, parts of a form drawn over each other,
// texts cut; empty when all is well.
std::string documentFaults(QMdiArea* area) {
    std::string faults = subWindowsOutside(area);
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (!sub->isVisible())
            continue;
        faults += overlappingChildren(*sub->widget());
        for (const ClippedText& cut : findClippedTexts(*sub))
            faults += cut.describe().toStdString() + "; ";
    }
    return faults;
}

// Documents opened at start (the main window just shown at its size, the
// forms filling after their windows were placed), in main windows of three
// sizes, each then made smaller and larger again: every sub-window lies
// inside the area or is maximised, never below its least size, no part of a
// form is drawn over another and no text is cut.
TEST_F(ApplicationWindows, DocumentsOpenedAtStartFitEveryMainWindowSize) {
    const QSize mainSizes[] = {{600, 450}, {800, 600}, {1200, 750}};
    for (const int documents : {1, 2, 3, 5}) {
        for (const QSize& size : mainSizes) {
            const std::string what = std::to_string(documents) + " documents in " +
                                     std::to_string(size.width()) + " x " +
                                     std::to_string(size.height());
            SCOPED_TRACE(what);
            makeApp();
            QMdiArea* area = app->documentArea();
            QWidget* main = area->window();
            main->resize(size);
            main->showNormal();
            std::vector<QMdiSubWindow*> subs;
            for (int i = 0; i < documents; ++i) {
                QWidget* form = growingDocumentForm(QStringLiteral("ad-%1.pdf").arg(i + 1));
                app->addDocumentWindow(form);
                app->placeDocumentWindow(form);
                auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
                ASSERT_NE(sub, nullptr);
                sub->show();
                area->setActiveSubWindow(sub);
                subs.push_back(sub);
            }
            ASSERT_TRUE(waitUntilExposed(main));
            // Settled: a deferred call made now has run, and all is well.
            const auto settles = [&](const char* step) {
                bool ran = false;
                callLater(1, [&ran] { ran = true; });
                const bool well = waitFor([&] { return ran && documentFaults(area).empty(); });
                EXPECT_TRUE(well) << step << ": " << documentFaults(area);
                return well;
            };
            if (!settles("at start"))
                continue;
            const QSize smaller = size * 3 / 4;
            for (const auto& [step, to] :
                 {std::pair{"made smaller", smaller}, std::pair{"larger again", size}}) {
                // A lambda takes no structured binding in clang's C++20.
                const QSize target = to;
                main->resize(target);
                ASSERT_TRUE(waitFor([&] { return main->size() == target; })) << step;
                if (!settles(step))
                    break;
            }
            // The active window is still the last one opened, in front.
            EXPECT_EQ(area->activeSubWindow(), subs.back());
        }
    }
}

} // namespace application_windows_test
