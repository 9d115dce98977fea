// The clipped-text check of the screens run, over widgets built offscreen:
// each case lays one widget out at a size that holds its text or one that
// cuts it, and names what the check must report.
#include "ClippedTexts.h"

#include "widgets/QElideLabel.h"
#include "widgets/TSElidedLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kLong = QStringLiteral("Save the report as an HTML page");

QIcon squareIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    return QIcon(pixmap);
}

// A tab bar whose tabs are narrower than their texts.
class NarrowTabs : public QTabBar {
  protected:
    QSize tabSizeHint(int index) const override {
        return QSize(40, QTabBar::tabSizeHint(index).height());
    }
};

template <class T> T* place(QWidget& window, T* widget, QSize size) {
    widget->setParent(&window);
    widget->move(10, 10);
    widget->resize(size);
    return widget;
}

QLabel* label(QWidget& window, const QString& text, int widthLess = 0) {
    auto* shown = new QLabel(text);
    shown->setObjectName(QStringLiteral("label"));
    return place(window, shown, shown->sizeHint() - QSize(widthLess, 0));
}

QLabel* wrapped(QWidget& window, const QString& text, int width, int heightLess) {
    auto* shown = new QLabel(text);
    shown->setObjectName(QStringLiteral("wrapped"));
    shown->setWordWrap(true);
    return place(window, shown, QSize(width, shown->heightForWidth(width) - heightLess));
}

template <class Button> Button* button(QWidget& window, Button* shown, int widthLess) {
    shown->setObjectName(QStringLiteral("button"));
    return place(window, shown, shown->sizeHint() - QSize(widthLess, 0));
}

// A two-column table whose second column, "Date Modified", is that wide.
QTableView* table(QWidget& window, int width, bool sizedToContents, bool elidesOnPurpose) {
    auto* view = new QTableView;
    auto* model = new QStandardItemModel(2, 2, view);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date Modified")});
    view->setModel(model);
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(false);
    header->setProperty(kElidesOnPurposeProperty, elidesOnPurpose);
    if (sizedToContents)
        header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    else
        header->resizeSection(1, width);
    return place(window, view, QSize(400, 200));
}

QTabBar* tabs(QWidget& window, QTabBar* bar, Qt::TextElideMode elide) {
    bar->setElideMode(elide);
    bar->addTab(QStringLiteral("Publisher information"));
    bar->addTab(QStringLiteral("Ad"));
    return place(window, bar, QSize(300, bar->sizeHint().height()));
}

QGroupBox* groupBox(QWidget& window, int width) {
    auto* box = new QGroupBox(QStringLiteral("Destination groups and their order"));
    return place(window, box, QSize(width, 80));
}

struct Case {
    const char* name;
    std::function<void(QWidget&)> build;
    // What each report's description holds, in order; none: nothing is cut.
    std::vector<const char*> reported;
};

// Each case in a window of its own, shown; the reports must be the ones named.
void expectReports(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(600, 400);
        c.build(window);
        window.show();
        QApplication::processEvents();
        const std::vector<ClippedText> found = findClippedTexts(window);
        std::string all;
        for (const ClippedText& clipped : found)
            all += clipped.describe().toStdString() + "\n";
        ASSERT_EQ(found.size(), c.reported.size()) << all;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NE(found[i].describe().toStdString().find(c.reported[i]), std::string::npos)
                << all;
            EXPECT_TRUE(found[i].needed.width() > found[i].room.width() ||
                        found[i].needed.height() > found[i].room.height())
                << all;
        }
    }
}

} // namespace

TEST(ClippedTexts, Labels) {
    expectReports({
        {"a label at its size hint",
         [](QWidget& w) { label(w, QStringLiteral("Date Modified")); },
         {}},
        {"a label a pixel short",
         [](QWidget& w) { label(w, QStringLiteral("Date Modified"), 1); },
         {"QLabel#label: 'Date Modified' needs"}},
        {"a label without a name is named by its text",
         [](QWidget& w) { label(w, QStringLiteral("Date Modified"), 5)->setObjectName(QString()); },
         {"QLabel 'Date Modified': 'Date Modified' needs"}},
        {"a framed label as wide as its text and frame: the indent cuts it",
         [](QWidget& w) {
             auto* framed = label(w, QStringLiteral("Date Modified"));
             framed->setFrameStyle(QFrame::Box);
             framed->resize(framed->fontMetrics().horizontalAdvance(framed->text()) +
                                2 * framed->frameWidth(),
                            framed->sizeHint().height());
         },
         {"QLabel#label"}},
        {"a framed label with a margin at its size hint",
         [](QWidget& w) {
             auto* framed = new QLabel(QStringLiteral("Date Modified"));
             framed->setFrameStyle(QFrame::Box);
             framed->setMargin(3);
             place(w, framed, framed->sizeHint());
         },
         {}},
        {"a framed label with a margin, as wide as its text",
         [](QWidget& w) {
             auto* framed = new QLabel(QStringLiteral("Date Modified"));
             framed->setFrameStyle(QFrame::Box);
             framed->setMargin(3);
             place(w, framed,
                   QSize(framed->fontMetrics().horizontalAdvance(framed->text()),
                         framed->sizeHint().height()));
         },
         {"QLabel 'Date Modified'"}},
        {"a label a line too low",
         [](QWidget& w) {
             auto* low = label(w, QStringLiteral("Date Modified"));
             low->resize(low->width(), low->fontMetrics().height() / 2);
         },
         {"QLabel#label"}},
        {"a wrapped label at its height for its width",
         [](QWidget& w) { wrapped(w, kLong + QStringLiteral(" in the folder of the ad"), 120, 0); },
         {}},
        {"a wrapped label a line short",
         [](QWidget& w) {
             wrapped(w, kLong, 120, QFontMetrics(QApplication::font()).lineSpacing());
         },
         {"QLabel#wrapped"}},
        {"a wrapped label with a word longer than its width",
         [](QWidget& w) { wrapped(w, QStringLiteral("Publisher_information_page"), 60, 0); },
         {"QLabel#wrapped"}},
        {"rich text at its size hint",
         [](QWidget& w) { label(w, QStringLiteral("<b>Bold box names</b> and values")); },
         {}},
        {"rich text in the width of its plain text",
         [](QWidget& w) {
             auto* rich = label(w, QStringLiteral("<b>Bold box names</b> and values"));
             rich->resize(rich->fontMetrics().horizontalAdvance(QStringLiteral("Bold box names")) +
                              rich->fontMetrics().horizontalAdvance(QStringLiteral(" and values")),
                          rich->height());
         },
         {"QLabel#label: 'Bold box names and values' needs"}},
        {"a mnemonic's ampersand takes no room beside its buddy",
         [](QWidget& w) {
             auto* edit = place(w, new QCheckBox, QSize(20, 20));
             auto* buddy = new QLabel(QStringLiteral("&Date Modified"));
             buddy->setBuddy(edit);
             place(w, buddy, QLabel(QStringLiteral("Date Modified")).sizeHint());
         },
         {}},
    });
}

TEST(ClippedTexts, Buttons) {
    expectReports({
        {"a push button with an icon at its size hint",
         [](QWidget& w) {
             auto* shown = button(w, new QPushButton(kLong), 0);
             shown->setIcon(squareIcon());
             shown->resize(shown->sizeHint());
         },
         {}},
        {"a push button with an icon in the width its text alone needs",
         [](QWidget& w) {
             auto* shown = button(w, new QPushButton(kLong), 0);
             shown->setIcon(squareIcon());
         },
         {"QPushButton#button"}},
        {"a push button a little narrower than its size hint still holds its text",
         [](QWidget& w) { button(w, new QPushButton(kLong), 4); },
         {}},
        {"a push button with a menu, the same width",
         [](QWidget& w) {
             auto* shown = button(w, new QPushButton(kLong), 4);
             auto* menu = new QMenu(shown);
             menu->addAction(QStringLiteral("HTML"));
             const QSize size = shown->size();
             shown->setMenu(menu);
             shown->resize(size);
         },
         {"QPushButton#button"}},
        {"a tool button, text beside its icon, at its size hint",
         [](QWidget& w) {
             auto* tool = new QToolButton;
             tool->setText(kLong);
             tool->setIcon(squareIcon());
             tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
             button(w, tool, 0);
         },
         {}},
        {"a tool button, text beside its icon, in the width of its text",
         [](QWidget& w) {
             auto* tool = new QToolButton;
             tool->setText(kLong);
             tool->setIcon(squareIcon());
             tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
             button(w, tool, 0)
                 ->resize(tool->fontMetrics().horizontalAdvance(kLong) + 8,
                          tool->sizeHint().height());
         },
         {"QToolButton#button"}},
        {"a check box at its size hint",
         [](QWidget& w) { button(w, new QCheckBox(QStringLiteral("Group destinations")), 0); },
         {}},
        {"a check box squeezed",
         [](QWidget& w) { button(w, new QCheckBox(QStringLiteral("Group destinations")), 12); },
         {"QCheckBox#button: 'Group destinations'"}},
        {"a radio button squeezed, another at its size hint",
         [](QWidget& w) {
             button(w, new QRadioButton(QStringLiteral("Relative to the trim box")), 12);
             place(w, new QRadioButton(QStringLiteral("Absolute")), QSize(200, 30))->move(10, 60);
         },
         {"QRadioButton#button: 'Relative to the trim box'"}},
    });
}

TEST(ClippedTexts, HeaderSectionsTabsAndGroupBoxTitles) {
    expectReports({
        {"a header section narrower than its text",
         [](QWidget& w) { table(w, 40, false, false); },
         {"QHeaderView 'Date Modified': 'Date Modified' needs"}},
        {"a header section sized to its contents",
         [](QWidget& w) { table(w, 0, true, false); },
         {}},
        {"a header that elides its sections on purpose",
         [](QWidget& w) { table(w, 40, false, true); },
         {}},
        {"a narrow section out of the view's sight",
         [](QWidget& w) {
             QTableView* view = table(w, 40, false, false);
             view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
             view->horizontalHeader()->resizeSection(0, 2000);
         },
         {}},
        {"a section running past the edge of a view that cannot scroll there",
         [](QWidget& w) {
             QTableView* view = table(w, 0, false, false);
             view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             QHeaderView* header = view->horizontalHeader();
             header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
             header->resizeSection(1, 400);
             header->resizeSection(0, 300);
         },
         {"QHeaderView 'Date Modified': 'Date Modified' needs"}},
        {"a section past the edge of a view that shows its scroll bar: a scroll away",
         [](QWidget& w) {
             QTableView* view = table(w, 0, false, false);
             view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
             QHeaderView* header = view->horizontalHeader();
             header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
             header->resizeSection(1, 400);
             header->resizeSection(0, 300);
         },
         {}},
        {"a wide section whose centred heading lies past the edge of a view that cannot scroll",
         [](QWidget& w) {
             QTableView* view = table(w, 0, false, false);
             view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             view->horizontalHeader()->resizeSection(0, 2000);
         },
         {"QHeaderView 'Name': 'Name' needs"}},
        {"tabs narrower than their texts",
         [](QWidget& w) { tabs(w, new NarrowTabs, Qt::ElideNone); },
         {"QTabBar 'Publisher information': 'Publisher information' needs"}},
        {"tabs at their size hints", [](QWidget& w) { tabs(w, new QTabBar, Qt::ElideNone); }, {}},
        {"tabs that elide on purpose",
         [](QWidget& w) { tabs(w, new NarrowTabs, Qt::ElideRight); },
         {}},
        {"a group box narrower than its title",
         [](QWidget& w) { groupBox(w, 80); },
         {"QGroupBox 'Destination groups and their order'"}},
        {"a group box at its minimum width",
         [](QWidget& w) {
             QGroupBox* box = groupBox(w, 0);
             box->resize(box->minimumSizeHint().width(), 80);
         },
         {}},
    });
}

// What elides on purpose, what is hidden and what shows no text is never
// reported.
TEST(ClippedTexts, ExemptAndHidden) {
    expectReports({
        {"eliding labels",
         [](QWidget& w) {
             place(w, new QElideLabel(Qt::ElideMiddle, kLong), QSize(60, 30));
             auto* middle = new TSElidedLabel;
             middle->setText(kLong);
             place(w, middle, QSize(60, 30))->move(10, 60);
         },
         {}},
        {"a QElideLabel that does not elide",
         [](QWidget& w) { place(w, new QElideLabel(Qt::ElideNone, kLong), QSize(60, 30)); },
         {"QLabel 'Save the report as an HTML page'"}},
        {"a label kept narrow on purpose",
         [](QWidget& w) {
             label(w, QStringLiteral("Date Modified"), 20)
                 ->setProperty(kElidesOnPurposeProperty, true);
         },
         {}},
        {"hidden widgets",
         [](QWidget& w) {
             label(w, QStringLiteral("Date Modified"), 20)->hide();
             auto* hidden = place(w, new QWidget, QSize(200, 100));
             hidden->hide();
             auto* inside = new QLabel(QStringLiteral("Date Modified"), hidden);
             inside->resize(10, 10);
         },
         {}},
        {"a tool button that shows only its icon",
         [](QWidget& w) {
             auto* tool = new QToolButton;
             tool->setText(kLong);
             tool->setIcon(squareIcon());
             tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
             place(w, tool, QSize(24, 24));
         },
         {}},
    });
}

// A window that is not shown reports nothing; the windows of a list are
// looked at in turn.
TEST(ClippedTexts, OnlyShownWindowsInTheirOrder) {
    QWidget first, second, hidden;
    for (QWidget* window : {&first, &second, &hidden})
        label(*window, QStringLiteral("Date Modified"), 8);
    first.findChild<QLabel*>()->setObjectName(QStringLiteral("first"));
    second.findChild<QLabel*>()->setObjectName(QStringLiteral("second"));
    first.show();
    second.show();
    const std::vector<ClippedText> found = findClippedTexts({&first, &hidden, &second});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].widget.toStdString(), "QLabel#first");
    EXPECT_EQ(found[1].widget.toStdString(), "QLabel#second");
    EXPECT_TRUE(findClippedTexts(hidden).empty());
}
