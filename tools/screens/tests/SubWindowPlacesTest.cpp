// The screens run's check of document sub-windows, over an area built
// offscreen: a sub-window that runs off the area is reported, one inside it,
// a maximised one and a hidden one are not.
#include "SubWindowPlaces.h"
#include "gui_test.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace subwindow_places_test {

// Shows the window with a document area whose viewport is 600 x 400 px;
// nullptr when it never gets there.
QMdiArea* showAreaOf(QMainWindow& window) {
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    window.show();
    if (!testsupport::waitUntilExposed(&window))
        return nullptr;
    window.resize(window.size() + QSize(600, 400) - area->viewport()->size());
    if (!testsupport::waitUntil([&] { return area->viewport()->size() == QSize(600, 400); }))
        return nullptr;
    return area;
}

// A sub-window "document" over a form of at least inFormLeast, itself
// allowed down to 10 x 10 px.
QMdiSubWindow* addDocument(QMdiArea* area, QSize inFormLeast = QSize()) {
    auto* form = new QLabel(QStringLiteral("a form"));
    form->setWindowTitle(QStringLiteral("document"));
    if (inFormLeast.isValid())
        form->setMinimumSize(inFormLeast);
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->setMinimumSize(10, 10);
    return sub;
}

// The reports, one a line.
std::string describe(const std::vector<SubWindowOutside>& found) {
    std::string all;
    for (const SubWindowOutside& outside : found)
        all += outside.describe().toStdString() + "\n";
    return all;
}

struct PlaceCase {
    const char* name;
    QRect geometry; // in the viewport; empty: maximised
    bool shown;
    const char* reported; // what the one report holds; nullptr: none
};

TEST(SubWindowPlaces, OnlyASubWindowOffItsAreaIsReported) {
    const PlaceCase cases[] = {
        {"inside", {10, 10, 300, 200}, true, nullptr},
        {"filling the area exactly", {0, 0, 600, 400}, true, nullptr},
        {"its lower half below the area",
         {40, 250, 300, 300},
         true,
         "'document' at 40,250 300 x 300 px, its area 600 x 400"},
        {"a pixel off the right edge", {301, 0, 300, 200}, true, "'document' at 301,0"},
        {"off the top", {10, -5, 300, 200}, true, "'document' at 10,-5"},
        {"maximised", {}, true, nullptr},
        {"hidden, off the area", {40, 250, 300, 300}, false, nullptr},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        QMdiArea* area = showAreaOf(window);
        ASSERT_NE(area, nullptr);
        QMdiSubWindow* sub = addDocument(area);
        if (c.geometry.isEmpty()) {
            sub->showMaximized();
        } else {
            sub->setGeometry(c.geometry);
            sub->setVisible(c.shown);
        }
        const std::vector<SubWindowOutside> found = findSubWindowsOutside({&window});
        const std::string all = describe(found);
        if (c.reported == nullptr) {
            EXPECT_TRUE(found.empty()) << all;
        } else {
            ASSERT_EQ(found.size(), 1u) << all;
            EXPECT_NE(all.find(c.reported), std::string::npos) << all;
        }
    }
}

TEST(SubWindowPlaces, WindowsNotShownAreNotLookedAt) {
    QMainWindow window;
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    window.resize(400, 300);
    QMdiSubWindow* sub = area->addSubWindow(new QLabel(QStringLiteral("a form")));
    sub->setGeometry(200, 200, 500, 500);
    sub->show();
    EXPECT_TRUE(findSubWindowsOutside({&window}).empty());
}

// A sub-window made smaller than its form's least size is reported; one at
// its least size, or maximised in an area large enough, is not.
TEST(SubWindowPlaces, ASubWindowBelowItsLeastSizeIsReported) {
    enum Kind { AtLeastSize, Squeezed, Maximised };
    struct Case {
        const char* name;
        Kind kind;
        bool reported;
    };
    const Case cases[] = {
        {"at its least size", AtLeastSize, false},
        {"squeezed inside its area", Squeezed, true},
        {"maximised in an area large enough", Maximised, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        QMdiArea* area = showAreaOf(window);
        ASSERT_NE(area, nullptr);
        QMdiSubWindow* sub = addDocument(area, QSize(300, 200));
        const QSize least = sub->minimumSizeHint();
        ASSERT_GE(least.width(), 300);
        if (c.kind == Maximised) {
            sub->showMaximized();
        } else {
            sub->setGeometry(
                QRect(QPoint(10, 10), c.kind == Squeezed ? least - QSize(60, 40) : least));
            sub->show();
        }
        const std::vector<SubWindowOutside> found = findSubWindowsOutside({&window});
        const std::string all = describe(found);
        if (!c.reported) {
            EXPECT_TRUE(found.empty()) << all;
        } else {
            ASSERT_EQ(found.size(), 1u) << all;
            const std::string expected = "its area 600 x 400, below its least size " +
                                         std::to_string(least.width()) + " x " +
                                         std::to_string(least.height());
            EXPECT_NE(all.find(expected), std::string::npos) << all;
        }
    }
}

// A form's parts drawn over each other are reported, by the parent whose
// layout placed them and the two parts: a form squeezed below its least size
// in a sub-window, not the same form at its size; a part hidden, or one the
// layout does not place, is left out.
TEST(SubWindowPlaces, PartsOfAFormDrawnOverEachOtherAreReported) {
    enum Kind { AtItsSize, Squeezed, SqueezedWithTheButtonHidden, AnUnplacedChildOver };
    struct Case {
        const char* name;
        Kind kind;
        const char* reported; // what the report holds; nullptr: none
    };
    const Case cases[] = {
        {"the form at its size", AtItsSize, nullptr},
        {"the form squeezed", Squeezed,
         "'document': group: list / QPushButton 'Group destinations'"},
        {"squeezed, the button hidden", SqueezedWithTheButtonHidden, nullptr},
        {"a child the layout does not place, over a part", AnUnplacedChildOver, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        QMdiArea* area = showAreaOf(window);
        ASSERT_NE(area, nullptr);
        auto* form = new QWidget;
        form->setWindowTitle(QStringLiteral("document"));
        auto* layout = new QVBoxLayout(form);
        auto* group = new QGroupBox(QStringLiteral("Destinations"));
        group->setObjectName(QStringLiteral("group"));
        auto* inGroup = new QVBoxLayout(group);
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("list"));
        list->setMinimumHeight(120);
        inGroup->addWidget(list);
        auto* button = new QPushButton(QStringLiteral("Group destinations"));
        inGroup->addWidget(button);
        layout->addWidget(group);
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->setMinimumSize(10, 10);
        if (c.kind == AnUnplacedChildOver) {
            auto* badge = new QLabel(QStringLiteral("new"), group);
            badge->setGeometry(list->geometry());
        }
        if (c.kind == SqueezedWithTheButtonHidden)
            button->hide();
        const QSize least = sub->minimumSizeHint();
        sub->setGeometry(QRect(QPoint(10, 10), c.kind == AtItsSize || c.kind == AnUnplacedChildOver
                                                   ? least
                                                   : QSize(least.width(), least.height() - 40)));
        sub->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return form->isVisible(); }));
        // The layouts place the parts once their events have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QStringList found = findOverlapsInSubWindows({&window});
        const std::string all = found.join(QStringLiteral("; ")).toStdString();
        if (c.reported == nullptr) {
            EXPECT_TRUE(found.isEmpty()) << all;
        } else {
            EXPECT_EQ(found.size(), 1) << all;
            EXPECT_NE(all.find(c.reported), std::string::npos) << all;
        }
    }
}

} // namespace subwindow_places_test
