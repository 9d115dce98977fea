// Labels that shorten their text with an ellipsis.
#include "main/ui/QElideLabel.h"
#include "main/ui/TSElidedLabel.h"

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
