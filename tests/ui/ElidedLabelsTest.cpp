// Labels that shorten their text with an ellipsis.
#include "widgets/QElideLabel.h"
#include "widgets/TSElidedLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QString kLong =
    QStringLiteral("/Volumes/Work/Advertisements/2026/December/Corvalen-Fullpage.pdf");

QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

bool hasEllipsis(const QString& text, int at) {
    // "…", or "..." where the font lacks it; at: -1 end, 0 start, 1 middle.
    const QString dots = text.contains(QChar(0x2026)) ? QString(QChar(0x2026)) : "...";
    const int pos = text.indexOf(dots);
    if (pos < 0)
        return false;
    if (at == 0)
        return pos == 0;
    if (at == -1)
        return pos + dots.size() == text.size();
    return pos > 0 && pos + dots.size() < text.size();
}

struct LabelSetup {
    const char* what;
    int frame;
    Qt::Alignment alignment;
    int margin;
};

const LabelSetup kSetups[] = {{"plain", QFrame::NoFrame, Qt::AlignLeft | Qt::AlignVCenter, 0},
                              {"boxed", QFrame::Box, Qt::AlignRight | Qt::AlignTop, 3},
                              {"centred", QFrame::Panel | QFrame::Sunken, Qt::AlignCenter, 1}};

void setUp(QLabel& label, const LabelSetup& setup, int width) {
    label.setFrameStyle(setup.frame);
    label.setAlignment(setup.alignment);
    label.setMargin(setup.margin);
    label.resize(width, 30);
}

} // namespace

TEST(TSElidedLabel, PaintsLikeQLabelWhetherTheTextFitsOrNot) {
    for (const LabelSetup& setup : kSetups) {
        for (int width : {900, 160}) {
            TSElidedLabel elided;
            elided.setText(kLong);
            setUp(elided, setup, width);
            const QString shown = elided.shownText();
            QLabel plain;
            plain.setText(shown);
            setUp(plain, setup, width);
            EXPECT_EQ(picture(elided), picture(plain)) << setup.what << " " << width;
            EXPECT_EQ(elided.text(), kLong); // the label keeps its full text
            if (width == 900)
                EXPECT_EQ(shown, kLong);
            else
                EXPECT_TRUE(hasEllipsis(shown, 1)) << shown.toStdString();
        }
    }
}

TEST(TSElidedLabel, PaintingDoesNotAskForAnotherPaint) {
    TSElidedLabel label;
    label.setText(kLong);
    label.resize(120, 24);
    PaintCounter counter;
    label.installEventFilter(&counter);
    label.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_GE(counter.paints, 1);
    counter.paints = 0;
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(label.text(), kLong);
}

TEST(QElideLabel, EllipsisWhereTheModeSays) {
    struct Case {
        Qt::TextElideMode mode;
        int at;
    } cases[] = {{Qt::ElideLeft, 0}, {Qt::ElideMiddle, 1}, {Qt::ElideRight, -1}};
    for (const Case& c : cases) {
        QElideLabel label(c.mode, kLong);
        EXPECT_EQ(label.parent(), nullptr);
        label.resize(150, 24);
        const QString shown = label.shownText();
        EXPECT_TRUE(hasEllipsis(shown, c.at)) << c.mode << " " << shown.toStdString();
        picture(label); // painting leaves the label's text alone
        EXPECT_EQ(label.text(), kLong);
        // Wide enough: painted as a plain label.
        label.resize(900, 24);
        EXPECT_EQ(label.shownText(), kLong);
        QLabel plain(kLong);
        plain.resize(900, 24);
        EXPECT_EQ(picture(label), picture(plain));
    }
}

// An elided text stays on one line inside the frame and margin: a text with
// spaces, shortened in the middle, keeps its end ("version.pdf") in sight
// instead of wrapping it onto a line below.
TEST(QElideLabel, ElidedTextIsDrawnOnOneLineInsideTheFrame) {
    const QString path =
        QStringLiteral("/srv/ads/Harbour Living/December issue/final approved version.pdf");
    for (const LabelSetup& setup : kSetups) {
        for (Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
            SCOPED_TRACE(std::string(setup.what) + " mode " + std::to_string(int(mode)));
            QElideLabel label(mode, path);
            setUp(label, setup, 220);
            label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label.resize(220, 4 * label.fontMetrics().height());
            const QString shown = label.shownText();
            const int room = label.contentsRect().width() - 2 * label.margin();
            EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), room) << shown.toStdString();
            if (mode == Qt::ElideMiddle)
                EXPECT_TRUE(shown.endsWith(QStringLiteral("version.pdf"))) << shown.toStdString();
            // Ink only in the first line's rows.
            const QImage image = picture(label);
            const int firstLineEnd =
                label.contentsRect().top() + label.margin() + label.fontMetrics().height() + 1;
            int inkBelow = 0, inkAbove = 0;
            const QRgb background = label.palette().color(QPalette::Window).rgb();
            const QRect inside = label.contentsRect().adjusted(1, 1, -1, -1);
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (qGray(image.pixel(x, y)) < qGray(background) - 60)
                        ++(y < firstLineEnd ? inkAbove : inkBelow);
            EXPECT_GT(inkAbove, 0);
            EXPECT_EQ(inkBelow, 0);
        }
    }
}

namespace {

// A path of 120 characters ending in ".pdf".
const QString kLongPath = QStringLiteral(
    "/Volumes/Production/Clients/Brenmoray Weekly/2026/Week 50/Ads/Full page, Autumn campaign, "
    "the final approved version.pdf");

// The font the screens are taken with: the X11 platform's default.
QFont screensFont() {
    return QFont(QStringLiteral("Sans Serif"), 9);
}

// The rightmost column holding ink (a pixel clearly darker than the
// background) inside the rows given; -1 when none does.
int rightmostInk(const QImage& image, QRgb background) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < qGray(background) - 40)
                return x;
    return -1;
}

} // namespace

// Whatever the width, the shortened text is drawn whole: the ink its last
// glyph (the "f" of ".pdf", or the ellipsis) leaves in a label wide enough
// for it ends inside the narrow label's contents, and the narrow label draws
// it there; a glyph reaching past the label would be cut at its edge.
TEST(QElideLabel, TheLastGlyphIsDrawnWholeInsideTheLabel) {
    ASSERT_EQ(kLongPath.size(), 120);
    for (Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
        SCOPED_TRACE("mode " + std::to_string(int(mode)));
        int shortened = 0;
        std::string cut; // the widths where the last glyph is cut
        for (int width = 120; width <= 420; ++width) {
            QElideLabel label(mode, kLongPath);
            label.setFont(screensFont());
            label.resize(width, 24);
            const QString shown = label.shownText();
            if (shown == kLongPath)
                continue;
            ++shortened;
            if (mode != Qt::ElideRight) {
                EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf"))) << shown.toStdString();
            }
            QLabel whole(shown);
            whole.setFont(screensFont());
            whole.resize(width + 200, 24);
            const QRgb background = label.palette().color(QPalette::Window).rgb();
            const int drawn = rightmostInk(picture(label), background);
            const int needed = rightmostInk(picture(whole), background);
            EXPECT_GE(needed, 0) << "nothing drawn at width " << width;
            if (needed > label.contentsRect().right() || drawn != needed)
                cut += " " + std::to_string(width) + " (" + shown.toStdString() + ")";
        }
        EXPECT_EQ(shortened, 301);
        EXPECT_EQ(cut, "") << "the last glyph is cut at these widths";
    }
}

// A long path asks for a few characters' width at least, so that a layout
// shortens it rather than widening its window; it still asks for the whole
// text's width when there is room.
TEST(QElideLabel, ALongPathAsksForLittleWidth) {
    QElideLabel label(Qt::ElideMiddle, kLongPath);
    label.setFont(screensFont());
    const int whole = QFontMetrics(label.font()).horizontalAdvance(kLongPath);
    EXPECT_LT(label.minimumSizeHint().width(), whole / 6) << whole;
    EXPECT_GT(label.minimumSizeHint().width(), 0);
    EXPECT_GE(label.sizeHint().width(), whole);
    EXPECT_EQ(label.minimumSizeHint().height(), label.sizeHint().height());
    // In a window: the window may be as narrow as that.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* inside = new QElideLabel(Qt::ElideMiddle, kLongPath, &window);
    inside->setFont(screensFont());
    layout->addWidget(inside);
    EXPECT_LT(window.minimumSizeHint().width(), whole / 4);
    window.resize(200, 60);
    window.show();
    EXPECT_LE(window.width(), 200);
    // An elide mode of none keeps the whole text's width as its minimum.
    QElideLabel unshortened(Qt::ElideNone, kLongPath);
    unshortened.setFont(screensFont());
    EXPECT_GE(unshortened.minimumSizeHint().width(), whole);
}
