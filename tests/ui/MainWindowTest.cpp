// The main window: its saved place, closing, and files dropped onto it. The
// Xvfb case checks the place on a real X display with xwininfo.
#include "WindowSettingsFixture.h"
#include "desktop/TSMainWindow.h"
#include "gui_test.h"
#include "widgets/ScreenPlacement.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileOpenEvent>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <climits>

namespace {

class MainWindowPlace : public WindowSettingsFixture {
  protected:
    static void save(const QVariant& pos, const QVariant& size, const QVariant& max) {
        QSettings settings("corvalen", "tessarin");
        settings.setValue(tsui::kMainWindowPosKey, pos);
        settings.setValue(tsui::kMainWindowSizeKey, size);
        settings.setValue(tsui::kMainWindowMaxKey, max);
    }
};

TEST_F(MainWindowPlace, OpensMaximisedWithoutAUsablePlace) {
    {
        tsui::TSMainWindow first; // nothing saved yet
        EXPECT_TRUE(first.isMaximized());
        // Unmaximised, or where nothing maximises it, it shows three
        // quarters of the screen.
        EXPECT_EQ(first.normalGeometry(),
                  tsui::firstWindowGeometry(QGuiApplication::primaryScreen()->availableGeometry(),
                                            first.minimumSizeHint()));
        EXPECT_TRUE(first.isVisible());
        EXPECT_EQ(first.windowTitle(), "Tessarin");
        EXPECT_TRUE(first.acceptDrops());
    }
    save(QPoint(100, 50), QSize(-1, -1), 0);
    EXPECT_TRUE(tsui::TSMainWindow().isMaximized());
    save("not a point", QSize(800, 600), 0);
    EXPECT_TRUE(tsui::TSMainWindow().isMaximized());
}

TEST_F(MainWindowPlace, MaximisedWhenSavedSoAndRestoredToTheSavedSize) {
    save(QPoint(100, 50), QSize(400, 300), 1);
    tsui::TSMainWindow window;
    EXPECT_TRUE(window.isMaximized());
    window.showNormal();
    EXPECT_EQ(window.size(), QSize(400, 300));
}

// A place saved on a screen that is gone is moved onto a present one.
TEST_F(MainWindowPlace, APlaceOffEveryScreenIsMovedOntoTheNearest) {
    save(QPoint(5000, 4000), QSize(200, 100), 0);
    tsui::TSMainWindow window;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_FALSE(window.isMaximized());
    const QPoint at = window.frameGeometry().topLeft();
    EXPECT_TRUE(area.contains(at)) << at.x() << "," << at.y();
    EXPECT_TRUE(area.intersects(window.geometry()));
}

TEST_F(MainWindowPlace, ClosingSavesThePlaceAndQuits) {
    save(QPoint(30, 40), QSize(320, 240), 0);
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false); // as the program runs
    int code = -2;
    {
        tsui::TSMainWindow window;
        window.move(60, 70);
        QTimer::singleShot(0, &window, &QWidget::close);
        // Ends the loop with 99 if closing did not quit; gone with the test.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safety.start(20000);
        code = QCoreApplication::exec();
        EXPECT_FALSE(window.isVisible());
    }
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    EXPECT_EQ(code, 0);
    QSettings settings("corvalen", "tessarin");
    EXPECT_EQ(settings.value(tsui::kMainWindowPosKey).toPoint(), QPoint(60, 70));
    EXPECT_EQ(settings.value(tsui::kMainWindowSizeKey).toSize(), QSize(320, 240));
    EXPECT_EQ(settings.value(tsui::kMainWindowMaxKey).toInt(), 0);
}

// Closed while no event loop runs (a tool or a test hosting the window), the
// window leaves the next event loops alone: a quit then would make every
// later local loop (a dialog's exec) return at once.
TEST_F(MainWindowPlace, ClosingWithoutARunningLoopLeavesLaterLoopsAlone) {
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    {
        tsui::TSMainWindow window;
        window.close();
    }
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7);
    EXPECT_TRUE(QSettings("corvalen", "tessarin").contains(tsui::kMainWindowMaxKey));
}

// Collects the file-open events that reach the application.
class FileOpenRecorder : public QObject {
  public:
    QList<QUrl> opened;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::FileOpen)
            opened << static_cast<QFileOpenEvent*>(event)->url();
        return false;
    }
};

TEST_F(MainWindowPlace, DroppedLocalFilesOpenInOrderAndNothingElse) {
    tsui::TSMainWindow window;
    QMimeData data;
    const QList<QUrl> pdfs = {QUrl::fromLocalFile("/tmp/ads/one.pdf"),
                              QUrl::fromLocalFile("/tmp/ads/two #2.pdf"),
                              QUrl::fromLocalFile("/tmp/ads/three%.pdf")};
    data.setUrls(
        {pdfs[0], QUrl("https://example.invalid/ad.pdf"), pdfs[1], QUrl("file:"), pdfs[2]});

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());

    FileOpenRecorder recorder;
    qApp->installEventFilter(&recorder);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    qApp->removeEventFilter(&recorder);
    EXPECT_EQ(recorder.opened, pdfs);
    EXPECT_TRUE(drop.isAccepted());

    QMimeData text;
    text.setText("/tmp/ads/one.pdf");
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &plain);
    EXPECT_FALSE(plain.isAccepted());
}

TEST(ScreenPlacement, Table) {
    // Two screens side by side, the right one lower and smaller.
    const QVector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 100, 1280, 984)};
    const QSize size(800, 600);
    struct Case {
        QPoint saved, placed;
    } cases[] = {
        {{100, 50}, {100, 50}},      // on a screen: kept
        {{3000, 900}, {3000, 900}},  // kept even where the window runs off
        {{5000, 200}, {2400, 200}},  // right of everything: the right screen
        {{2500, 20}, {2400, 100}},   // above the right screen: moved to fit
        {{-500, -500}, {0, 0}},      // above left
        {{1000, 2000}, {1000, 440}}, // below the left screen
        {{1950, 1090}, {1950, 484}}, // just below the right screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsui::placeOnScreens(c.saved, size, screens), c.placed)
            << c.saved.x() << "," << c.saved.y();
    // A window larger than the screen goes to its top-left corner.
    EXPECT_EQ(tsui::placeOnScreens({9000, 9000}, QSize(4000, 3000), screens), QPoint(1920, 100));
    EXPECT_EQ(tsui::placeOnScreens({9000, 9000}, size, {}), QPoint(9000, 9000));
}

// A saved position at the ends of the number range is taken as a far one:
// the window goes to the screen really nearest to it.
TEST(ScreenPlacement, PositionsAtTheEndsOfTheRange) {
    // A small screen up left of the main one.
    const QVector<QRect> screens = {QRect(-3000, -3000, 1000, 1000), QRect(0, 0, 1920, 1040)};
    const QSize size(800, 600);
    struct Case {
        QPoint saved, placed;
    } cases[] = {
        {{INT_MIN, INT_MIN}, {-3000, -3000}}, {{INT_MAX, INT_MAX}, {1120, 440}},
        {{INT_MIN, INT_MAX}, {0, 440}},       {{INT_MAX, INT_MIN}, {1120, 0}},
        {{INT_MIN, 500}, {-3000, -2600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsui::placeOnScreens(c.saved, size, screens), c.placed)
            << c.saved.x() << "," << c.saved.y();
    const QPoint alone = tsui::placeOnScreens({INT_MIN, INT_MAX}, size, {});
    EXPECT_EQ(alone, QPoint(-((1 << 24) - 1), (1 << 24) - 1)) << "no screen: only bounded";
}

TEST(ScreenPlacement, FirstPlaceIsThreeQuartersCentred) {
    struct Case {
        QRect available;
        QSize minimum;
        QRect placed;
    } cases[] = {
        {{0, 0, 1280, 1024}, {200, 100}, {160, 128, 960, 768}},
        {{1920, 100, 1280, 984}, {200, 100}, {2080, 223, 960, 738}}, // a second screen
        {{0, 0, 400, 300}, {380, 200}, {10, 37, 380, 225}},          // the minimum wins
        {{0, 0, 400, 300}, {900, 700}, {0, 0, 400, 300}},            // never beyond the area
        {{}, {200, 100}, {0, 0, 200, 100}},                          // no screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsui::firstWindowGeometry(c.available, c.minimum), c.placed)
            << c.available.width() << "x" << c.available.height();
}

TEST(ScreenPlacement, SubWindowsGoWhollyInsideTheArea) {
    const QSize area(1000, 700);
    struct Case {
        const char* what;
        QRect current;
        QSize wanted;
        QRect placed;
    } cases[] = {
        {"fits where it is", {20, 30, 600, 400}, {500, 300}, {20, 30, 600, 400}},
        {"grown to its contents", {20, 30, 200, 100}, {640, 480}, {20, 30, 640, 480}},
        {"left edge off the area", {-150, 10, 640, 480}, {640, 480}, {0, 10, 640, 480}},
        {"runs off bottom right", {800, 600, 640, 480}, {640, 480}, {360, 220, 640, 480}},
        {"a saved size beyond the area", {0, 0, 1400, 900}, {640, 480}, {0, 0, 1000, 700}},
        {"contents too wide: maximised", {0, 0, 200, 100}, {1100, 400}, {}},
        {"contents too tall: maximised", {0, 0, 200, 100}, {400, 701}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsui::placeInArea(c.current, c.wanted, area), c.placed) << c.what;
}

// Fits, moved in, shrunk no further than to the minimum, or maximised (a
// null place) when the minimum is more than the area.
TEST(ScreenPlacement, ArrangedSubWindowsAreFittedIntoTheArea) {
    const QSize area(800, 560);
    struct Case {
        const char* what;
        QRect current;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"inside: left alone", {20, 30, 600, 400}, {300, 200}, {20, 30, 600, 400}},
        {"a cascade step too large: shrunk in place",
         {30, 60, 900, 700},
         {300, 200},
         {30, 60, 770, 500}},
        {"a tile cell below the minimum: moved in",
         {600, 400, 400, 300},
         {400, 300},
         {400, 260, 400, 300}},
        {"left and top edges off the area", {-50, -20, 300, 200}, {100, 100}, {0, 0, 300, 200}},
        {"larger than the area everywhere", {-50, -20, 2000, 2000}, {100, 100}, {0, 0, 800, 560}},
        {"exactly the area", {0, 0, 800, 560}, {800, 560}, {0, 0, 800, 560}},
        {"minimum exactly the area, off it", {30, 20, 300, 200}, {800, 560}, {0, 0, 800, 560}},
        // A window whose contents cannot fit is maximised, never squeezed.
        {"minimum a pixel too wide: maximised", {30, 20, 300, 200}, {801, 100}, {}},
        {"minimum a pixel too tall: maximised", {30, 20, 300, 200}, {100, 561}, {}},
        {"minimum too large, the window inside: maximised", {0, 0, 800, 560}, {900, 600}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsui::fitInArea(c.current, c.minimum, area), c.fitted) << c.what;
    EXPECT_EQ(tsui::fitInArea(QRect(5, 5, 10, 10), QSize(1, 1), QSize()), QRect(5, 5, 10, 10))
        << "no area yet: left alone";
}

// On an X display the window opens where it was saved, at its size.
class XvfbMainWindow : public MainWindowPlace {};

TEST_F(XvfbMainWindow, OpensAtTheSavedPlace) {
    save(QPoint(100, 50), QSize(800, 600), 0);
    tsui::TSMainWindow window;
    ASSERT_TRUE(testsupport::waitUntilExposed(&window));
    QCoreApplication::processEvents();
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-id", QString::number(window.winId())});
    ASSERT_TRUE(xwininfo.waitForFinished(30000));
    const QString info = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    auto field = [&](const char* name) {
        const QRegularExpression re(QString("%1:\\s*(-?\\d+)").arg(name));
        const QRegularExpressionMatch m = re.match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    EXPECT_EQ(field("Absolute upper-left X"), 100) << info.toStdString();
    EXPECT_EQ(field("Absolute upper-left Y"), 50);
    EXPECT_EQ(field("Width"), 800);
    EXPECT_EQ(field("Height"), 600);
    EXPECT_FALSE(window.isMaximized());
}

// With nothing saved and no window manager to maximise it (Xvfb alone), the
// window stands at three quarters of the screen, centred, with its menus.
TEST_F(XvfbMainWindow, WithNothingSavedAndNoWindowManagerItShowsThreeQuarters) {
    tsui::TSMainWindow window;
    ASSERT_TRUE(testsupport::waitUntilExposed(&window));
    const QRect expected = tsui::firstWindowGeometry(
        QGuiApplication::primaryScreen()->availableGeometry(), window.minimumSizeHint());
    // The X server's answer to the maximise request comes later, if at all:
    // wait (bounded) until the window is at its size.
    for (int i = 0; i < 100 && window.size() != expected.size(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(window.geometry(), expected);
    EXPECT_GE(window.width(), 640);
}

} // namespace
