// Labels that shorten their text with an ellipsis.
#include "widgets/QElideLabel.h"
#include "widgets/TSElidedLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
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
