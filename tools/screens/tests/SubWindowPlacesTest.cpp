// The screens run's check of document sub-windows, over an area built
// offscreen: a sub-window that runs off the area is reported, one inside it,
// a maximised one and a hidden one are not.
#include "SubWindowPlaces.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace subwindow_places_test {

// The bound of a wait for the window, in milliseconds: generous, so that a
// busy machine never fails a case that would pass.
constexpr int kWaitMs = 20000;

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
        auto* area = new QMdiArea;
        window.setCentralWidget(area);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
        window.resize(window.size() + QSize(600, 400) - area->viewport()->size());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return area->viewport()->size() == QSize(600, 400); }, kWaitMs));
        auto* form = new QLabel(QStringLiteral("a form"));
        form->setWindowTitle(QStringLiteral("document"));
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->setMinimumSize(10, 10);
        if (c.geometry.isEmpty()) {
            sub->showMaximized();
        } else {
            sub->setGeometry(c.geometry);
            sub->setVisible(c.shown);
        }
        const std::vector<SubWindowOutside> found = findSubWindowsOutside({&window});
        std::string all;
        for (const SubWindowOutside& outside : found)
            all += outside.describe().toStdString() + "\n";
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

} // namespace subwindow_places_test
