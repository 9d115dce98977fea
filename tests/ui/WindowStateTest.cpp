// Window geometry and extra state across runs, and the cascade of windows
// of one kind.
#include "widgets/WindowState.h"
#include "ui_settings_fixture.h"
#include "widgets/WindowStateHex.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <memory>

namespace {

// A window with extra state, invoked by name as the windows of the program
// provide it.
class StatefulWindow : public QWidget {
    Q_OBJECT
  public:
    QString extra;
    Q_INVOKABLE QString saveExtraState() { return extra; }
    Q_INVOKABLE void loadExtraState(const QString& text) { extra = text; }
};

// The object name decides where the state is stored: a window named Fresh is kept under the
// settings key "Fresh_window". The widget is never shown, and the caller owns it.
std::unique_ptr<QWidget> window(const char* name, QRect geometry) {
    auto w = std::make_unique<QWidget>();
    w->setObjectName(name);
    w->setGeometry(geometry);
    return w;
}

} // namespace

using WindowState = UiSettingsTest;

TEST_F(WindowState, AWindowNeverSavedIsLeftAloneAndNotListed) {
    auto w = window("Fresh", QRect(40, 50, 200, 150));
    EXPECT_FALSE(loadWindowState(w.get()));
    EXPECT_EQ(w->geometry(), QRect(40, 50, 200, 150));
    EXPECT_EQ(openWindowCount("Fresh"), 0);
    saveWindowState(w.get());
    EXPECT_FALSE(value("Fresh_window").empty());
    EXPECT_TRUE(value("Fresh_window_extra").empty()); // no extra-state methods
}

TEST_F(WindowState, UnnamedWindowsKeepNoState) {
    auto first = window("", QRect(300, 200, 200, 150));
    saveWindowState(first.get());
    EXPECT_TRUE(value("_window").empty());
    // Plants valid geometry under the key that an empty name would give, so the refusal below is
    // due to the missing name and not to missing state.
    setValue("_window", first->saveGeometry().toHex().constData());
    auto second = window("", QRect(40, 50, 200, 150));
    EXPECT_FALSE(loadWindowState(second.get()));
    EXPECT_EQ(second->geometry(), QRect(40, 50, 200, 150));
}

TEST_F(WindowState, GeometryAndExtraStateRoundTrip) {
    StatefulWindow saved;
    saved.setObjectName("Inspector");
    saved.setGeometry(QRect(70, 80, 300, 200));
    // The ü shows that the text survives the way from QString to the stored ustring and back.
    saved.extra = QStringLiteral("zoom=2;tab=ü");
    saveWindowState(&saved);
    const ustring hex = value("Inspector_window");
    EXPECT_EQ(hex.str(), saved.saveGeometry().toHex().toStdString());
    EXPECT_EQ(value("Inspector_window_extra"), ustring("zoom=2;tab=ü"));

    StatefulWindow restored;
    restored.setObjectName("Inspector");
    ASSERT_TRUE(loadWindowState(&restored));
    EXPECT_EQ(restored.geometry(), QRect(70, 80, 300, 200));
    EXPECT_EQ(restored.extra, QStringLiteral("zoom=2;tab=ü"));
    // Loading puts a window on the list of open ones and saving takes it off again, which is why
    // the count goes from 1 to 0 across the next save.
    EXPECT_EQ(openWindowCount("Inspector"), 1);
    saveWindowState(&restored);
    EXPECT_EQ(openWindowCount("Inspector"), 0);
}

TEST_F(WindowState, DamagedStateIsNotRestored) {
    auto w = window("Damaged", QRect(10, 20, 200, 150));
    const QByteArray good = w->saveGeometry().toHex();
    // In turn: characters that are no hex digits, an odd number of digits, sound hex that is no
    // window geometry, one bad digit at index 8 of otherwise good text, and text two digits over
    // the limit.
    for (const QByteArray& text :
         {QByteArray("zz"), good.left(good.size() - 1), QByteArray("0102030405"),
          good.left(8) + "g" + good.mid(9), QByteArray(kMaxWindowStateHexLength + 2, 'a')}) {
        setValue("Damaged_window", text.constData());
        EXPECT_FALSE(loadWindowState(w.get())) << text.left(40).constData();
        EXPECT_EQ(w->geometry(), QRect(10, 20, 200, 150));
    }
    // A load that fails must not list the window as open, or later windows of that name would
    // cascade from it.
    EXPECT_EQ(openWindowCount("Damaged"), 0);
}

TEST_F(WindowState, WindowsOfOneNameCascadeFromTheOneFurthestRight) {
    auto first = window("Doc", QRect(100, 60, 200, 150));
    saveWindowState(first.get());
    ASSERT_TRUE(loadWindowState(first.get()));
    EXPECT_EQ(first->pos(), QPoint(100, 60));

    auto second = window("Doc", QRect(0, 0, 200, 150));
    ASSERT_TRUE(loadWindowState(second.get()));
    // The stored place is (100, 60) and the first window is still open there, so the second is set
    // 23 pixels further along both axes: 100 + 23 = 123 and 60 + 23 = 83.
    EXPECT_EQ(second->pos(), QPoint(123, 83));

    // The first moves left; the third follows the second, further right.
    first->move(20, 30);
    auto third = window("Doc", QRect(0, 0, 200, 150));
    ASSERT_TRUE(loadWindowState(third.get()));
    // Measured from the second window at (123, 83), not from the first, which now stands at (20,
    // 30): 123 + 23 = 146 and 83 + 23 = 106.
    EXPECT_EQ(third->pos(), QPoint(146, 106));
    EXPECT_EQ(openWindowCount("Doc"), 3);

    // Other names do not take part.
    auto other = window("Other", QRect(5, 46, 200, 150));
    saveWindowState(other.get());
    ASSERT_TRUE(loadWindowState(other.get()));
    EXPECT_EQ(other->pos(), QPoint(5, 46));

    // Saving is what takes the windows off the list of open ones, so nothing of this cascade
    // remains for a later test.
    for (auto* w : {first.get(), second.get(), third.get(), other.get()})
        saveWindowState(w);
    EXPECT_EQ(openWindowCount("Doc"), 0);
}

TEST_F(WindowState, AWindowDestroyedUnsavedLeavesTheCascade) {
    auto first = window("Lookup", QRect(200, 100, 200, 150));
    saveWindowState(first.get());
    ASSERT_TRUE(loadWindowState(first.get()));
    first.reset(); // closed without saveWindowState
    EXPECT_EQ(openWindowCount("Lookup"), 0);

    auto second = window("Lookup", QRect(0, 0, 200, 150));
    ASSERT_TRUE(loadWindowState(second.get()));
    EXPECT_EQ(second->pos(), QPoint(200, 100)); // not beside the destroyed one
    saveWindowState(second.get());
}

TEST_F(WindowState, AnMdiChildKeepsItsSubWindowsGeometry) {
    QMdiArea area;
    area.resize(700, 500);
    // addSubWindow wraps the widget in a sub-window that belongs to the area, so the area deletes
    // these raw pointers at the end of the test.
    QWidget* content = new QWidget;
    content->setObjectName("MdiDoc");
    QMdiSubWindow* sub = area.addSubWindow(content);
    sub->setGeometry(QRect(30, 40, 250, 180));
    // The content widget is passed, but the geometry kept is that of the sub-window around it.
    // This one was never loaded, so it is not counted as open and the second child takes exactly
    // its place.
    saveWindowState(content);

    QWidget* content2 = new QWidget;
    content2->setObjectName("MdiDoc");
    QMdiSubWindow* sub2 = area.addSubWindow(content2);
    ASSERT_TRUE(loadWindowState(content2));
    EXPECT_EQ(sub2->geometry(), QRect(30, 40, 250, 180));

    // A second child cascades from the first sub-window's place.
    QWidget* content3 = new QWidget;
    content3->setObjectName("MdiDoc");
    QMdiSubWindow* sub3 = area.addSubWindow(content3);
    ASSERT_TRUE(loadWindowState(content3));
    // One cascade step from the open sub-window at (30, 40): 30 + 23 = 53 and 40 + 23 = 63.
    EXPECT_EQ(sub3->pos(), QPoint(53, 63));
    saveWindowState(content2);
    saveWindowState(content3);
}

TEST(WindowStateHex, ReadsTwoDigitsPerByteAndRefusesDamage) {
    struct Case {
        QByteArray text;
        bool ok;
        // Values with zero bytes are built with an explicit length, since a QByteArray made from a
        // plain literal ends at the first zero.
        QByteArray bytes;
    } cases[] = {
        {"", true, ""},
        {"00ff7F", true, QByteArray("\x00\xff\x7f", 3)},
        {"0", false, ""},
        {"0g", false, ""},
        {"0 ", false, ""},
        {" 0", false, ""},
        {QByteArray("\x00\x00", 2), false, ""},
        {QByteArray(kMaxWindowStateHexLength, '0'), true,
         QByteArray(kMaxWindowStateHexLength / 2, '\0')},
        {QByteArray(kMaxWindowStateHexLength + 2, '0'), false, ""},
    };
    for (const Case& c : cases) {
        // Starts filled to show that the reader empties its output on a refusal too: each refused
        // row expects no bytes, so "left over" may not survive.
        QByteArray bytes("left over");
        EXPECT_EQ(readWindowStateHex(c.text, bytes), c.ok) << c.text.left(20).constData();
        EXPECT_EQ(bytes, c.bytes);
    }
}

#include "WindowStateTest.moc"
