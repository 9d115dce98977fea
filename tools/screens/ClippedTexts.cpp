#include "ClippedTexts.h"

#include "widgets/QElideLabel.h"
#include "widgets/TSElidedLabel.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

// What elides on purpose, and so is never reported:
// - TSElidedLabel and QElideLabel (unless its elide mode is none), labels
//   made to shorten their text with an ellipsis;
// - tabs of a tab bar given an elide mode (Qt's styles give none; a bar that
//   has one was told to shorten its tabs);
// - sections of a header view that carries kElidesOnPurposeProperty, unless
//   they are sized to their contents (those must fit); every header view has
//   an elide mode, so the mode alone says nothing;
// - labels that carry kElidesOnPurposeProperty.
// What shows no text is not looked at: a label with a picture, a tool button
// that shows only its icon, a button of a kind not listed in the header.

namespace {

// The styles' protected option set-ups, reached through derived classes.
struct PushButtonAccess : QPushButton {
    using QPushButton::initStyleOption;
};
struct ToolButtonAccess : QToolButton {
    using QToolButton::initStyleOption;
};
struct CheckBoxAccess : QCheckBox {
    using QCheckBox::initStyleOption;
};
struct RadioButtonAccess : QRadioButton {
    using QRadioButton::initStyleOption;
};
struct GroupBoxAccess : QGroupBox {
    using QGroupBox::initStyleOption;
};
struct TabBarAccess : QTabBar {
    using QTabBar::initStyleOption;
};
struct HeaderViewAccess : QHeaderView {
    using QHeaderView::initStyleOption;
};

// Qt's own room for laying out a line of text that is measured, not drawn.
constexpr int kUnbounded = 1 << 20;

// The space between an icon and its text that QPushButton, QToolButton,
// QCheckBox and QRadioButton leave (hard-coded in Qt's styles), and the
// one of a header section.
constexpr int kIconSpacing = 4;
constexpr int kHeaderIconSpacing = 2;

bool elidesOnPurpose(const QWidget& widget) {
    return widget.property(kElidesOnPurposeProperty).toBool();
}

QString widgetName(const QWidget& widget, const QString& text) {
    const QString type = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        return type + QLatin1Char('#') + widget.objectName();
    QString shown = text.simplified();
    if (shown.size() > 60)
        shown = shown.left(57) + QStringLiteral("...");
    return type + QStringLiteral(" '") + shown + QLatin1Char('\'');
}

QSize textSize(const QFontMetrics& metrics, const QString& text, int flags) {
    return metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), flags, text).size();
}

class Finder {
  public:
    std::vector<ClippedText> found;

    void visit(const QWidget& widget) {
        if (auto* label = qobject_cast<const QLabel*>(&widget))
            checkLabel(*label);
        else if (auto* push = qobject_cast<const QPushButton*>(&widget))
            checkPushButton(*push);
        else if (auto* tool = qobject_cast<const QToolButton*>(&widget))
            checkToolButton(*tool);
        else if (auto* check = qobject_cast<const QCheckBox*>(&widget))
            checkCheckBox(*check);
        else if (auto* radio = qobject_cast<const QRadioButton*>(&widget))
            checkRadioButton(*radio);
        else if (auto* tabs = qobject_cast<const QTabBar*>(&widget))
            checkTabBar(*tabs);
        else if (auto* header = qobject_cast<const QHeaderView*>(&widget))
            checkHeader(*header);
        else if (auto* group = qobject_cast<const QGroupBox*>(&widget))
            checkGroupBox(*group);
    }

  private:
    void report(const QWidget& widget, const QString& text, QSize needed, QSize room) {
        if (needed.width() <= room.width() && needed.height() <= room.height())
            return;
        found.push_back({widgetName(widget, text), text, needed, room});
    }

    // ---- labels ---------------------------------------------------------------------

    // Where QLabel lays its text out: inside the frame and the margin, less
    // the indent on the side of the alignment (half an 'x' when a framed
    // label has no indent of its own).
    static QRect labelTextRect(const QLabel& label) {
        const int margin = label.margin();
        QRect rect = label.contentsRect().adjusted(margin, margin, -margin, -margin);
        const Qt::Alignment align =
            QStyle::visualAlignment(label.layoutDirection(), label.alignment());
        int indent = label.indent();
        if (indent < 0 && label.frameWidth() > 0)
            indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
        if (indent > 0) {
            if (align & Qt::AlignLeft)
                rect.setLeft(rect.left() + indent);
            if (align & Qt::AlignRight)
                rect.setRight(rect.right() - indent);
            if (align & Qt::AlignTop)
                rect.setTop(rect.top() + indent);
            if (align & Qt::AlignBottom)
                rect.setBottom(rect.bottom() - indent);
        }
        return rect;
    }

    static bool isRichText(const QLabel& label) {
        return label.textFormat() == Qt::RichText ||
               (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    }

    void checkLabel(const QLabel& label) {
        if (label.text().isEmpty() || elidesOnPurpose(label) ||
            dynamic_cast<const TSElidedLabel*>(&label) != nullptr)
            return;
        if (auto* eliding = dynamic_cast<const QElideLabel*>(&label))
            if (eliding->elideMode() != Qt::ElideNone)
                return;
        const QRect room = labelTextRect(label);
        QSize needed;
        QString shown = label.text();
        if (isRichText(label) || label.textFormat() == Qt::MarkdownText) {
            // As QLabel lays rich text out: the label's font, no document
            // margin, wrapped at the room's width or not at all.
            QTextDocument document;
            document.setDefaultFont(label.font());
            document.setDocumentMargin(0);
            if (label.textFormat() == Qt::MarkdownText)
                document.setMarkdown(label.text());
            else
                document.setHtml(label.text());
            shown = document.toPlainText();
            if (label.wordWrap()) {
                document.setTextWidth(std::max(room.width(), 0));
                needed =
                    QSize(int(std::ceil(document.idealWidth())), document.size().toSize().height());
            } else {
                document.setTextWidth(-1);
                needed = document.size().toSize();
            }
        } else {
            int flags = Qt::AlignLeft | Qt::AlignTop;
            if (label.buddy() != nullptr)
                flags |= Qt::TextShowMnemonic;
            if (label.wordWrap()) {
                // A word longer than the line still runs past it.
                needed = label.fontMetrics()
                             .boundingRect(QRect(0, 0, std::max(room.width(), 1), kUnbounded),
                                           flags | Qt::TextWordWrap, label.text())
                             .size();
            } else {
                needed = textSize(label.fontMetrics(), label.text(), flags);
            }
        }
        if (label.wordWrap()) {
            // The label's own judgement of the height its width needs.
            const int height = label.heightForWidth(label.width());
            if (height > label.height())
                needed.setHeight(
                    std::max(needed.height(), room.height() + height - label.height()));
        }
        report(label, shown, needed, room.size());
    }

    // ---- buttons --------------------------------------------------------------------

    // Room left for the text beside an icon drawn at its actual size.
    static int iconWidth(const QIcon& icon, QSize iconSize) {
        return icon.isNull() ? 0 : icon.actualSize(iconSize).width() + kIconSpacing;
    }

    void checkPushButton(const QPushButton& button) {
        if (button.text().isEmpty())
            return;
        QStyleOptionButton option;
        (button.*(&PushButtonAccess::initStyleOption))(&option);
        QStyle* style = button.style();
        QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
        if (option.features & QStyleOptionButton::HasMenu)
            room.setRight(room.right() -
                          style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button));
        room.setWidth(room.width() - iconWidth(option.icon, option.iconSize));
        report(button, button.text(),
               textSize(button.fontMetrics(), button.text(), Qt::TextShowMnemonic), room.size());
    }

    void checkToolButton(const QToolButton& button) {
        if (button.text().isEmpty())
            return;
        QStyleOptionToolButton option;
        (button.*(&ToolButtonAccess::initStyleOption))(&option);
        const bool hasPicture = !option.icon.isNull() || option.arrowType != Qt::NoArrow;
        if (option.toolButtonStyle == Qt::ToolButtonIconOnly && hasPicture)
            return;
        QStyle* style = button.style();
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
        QRect room =
            style->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, &button)
                .adjusted(frame, frame, -frame, -frame);
        if (hasPicture && option.toolButtonStyle != Qt::ToolButtonTextOnly) {
            const QSize picture =
                option.icon.isNull() ? option.iconSize : option.icon.actualSize(option.iconSize);
            if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon)
                room.setHeight(room.height() - picture.height() - kIconSpacing);
            else
                room.setWidth(room.width() - picture.width() - kIconSpacing);
        }
        report(button, button.text(),
               textSize(button.fontMetrics(), button.text(), Qt::TextShowMnemonic), room.size());
    }

    // A check box's or radio button's text: beside the indicator and any icon.
    void checkIndicatorButton(const QAbstractButton& button, const QStyleOptionButton& option,
                              QStyle::SubElement contents) {
        QRect room = button.style()->subElementRect(contents, &option, &button);
        if (!option.icon.isNull())
            room.setWidth(room.width() - option.iconSize.width() - kIconSpacing);
        report(button, button.text(),
               textSize(button.fontMetrics(), button.text(), Qt::TextShowMnemonic), room.size());
    }

    void checkCheckBox(const QCheckBox& box) {
        if (box.text().isEmpty())
            return;
        QStyleOptionButton option;
        (box.*(&CheckBoxAccess::initStyleOption))(&option);
        checkIndicatorButton(box, option, QStyle::SE_CheckBoxContents);
    }

    void checkRadioButton(const QRadioButton& button) {
        if (button.text().isEmpty())
            return;
        QStyleOptionButton option;
        (button.*(&RadioButtonAccess::initStyleOption))(&option);
        checkIndicatorButton(button, option, QStyle::SE_RadioButtonContents);
    }

    // ---- tabs, header sections, group boxes -------------------------------------------

    void checkTabBar(const QTabBar& bar) {
        if (bar.elideMode() != Qt::ElideNone)
            return;
        for (int i = 0; i < bar.count(); ++i) {
            const QString text = bar.tabText(i);
            if (text.isEmpty() || !bar.isTabVisible(i))
                continue;
            QStyleOptionTab option;
            (bar.*(&TabBarAccess::initStyleOption))(&option, i);
            option.text = text;
            QSize room =
                bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar).size();
            if (option.shape == QTabBar::RoundedWest || option.shape == QTabBar::RoundedEast ||
                option.shape == QTabBar::TriangularWest || option.shape == QTabBar::TriangularEast)
                room.transpose(); // the text runs down the tab
            report(bar, text, textSize(bar.fontMetrics(), text, Qt::TextShowMnemonic), room);
        }
    }

    // Whether the view a header belongs to shows its scroll bar along the
    // header.
    static bool scrollsAlong(const QHeaderView& header) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(header.parentWidget());
        if (area == nullptr)
            return false;
        const QScrollBar* bar = header.orientation() == Qt::Horizontal ? area->horizontalScrollBar()
                                                                       : area->verticalScrollBar();
        return bar != nullptr && bar->isVisible();
    }

    void checkHeader(const QHeaderView& header) {
        const QAbstractItemModel* model = header.model();
        if (model == nullptr)
            return;
        const Qt::Orientation orientation = header.orientation();
        const QRect shown = header.viewport()->rect();
        QStyle* style = header.style();
        for (int visual = 0; visual < header.count(); ++visual) {
            const int section = header.logicalIndex(visual);
            const int size = header.sectionSize(section);
            if (section < 0 || header.isSectionHidden(section) || size <= 0)
                continue;
            if (elidesOnPurpose(header) &&
                header.sectionResizeMode(section) != QHeaderView::ResizeToContents)
                continue;
            const QString text = model->headerData(section, orientation).toString();
            if (text.isEmpty())
                continue;
            const int at = header.sectionViewportPosition(section);
            const QRect rect = orientation == Qt::Horizontal ? QRect(at, 0, size, shown.height())
                                                             : QRect(0, at, shown.width(), size);
            if (!rect.intersects(shown))
                continue; // scrolled out of sight
            QStyleOptionHeader option;
            (header.*(&HeaderViewAccess::initStyleOption))(&option);
            option.rect = rect;
            option.section = section;
            option.text = text;
            const QVariant alignment =
                model->headerData(section, orientation, Qt::TextAlignmentRole);
            option.textAlignment =
                alignment.isValid() ? Qt::Alignment(alignment.toInt()) : header.defaultAlignment();
            if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section)
                option.sortIndicator = header.sortIndicatorOrder() == Qt::AscendingOrder
                                           ? QStyleOptionHeader::SortDown
                                           : QStyleOptionHeader::SortUp;
            const QVariant decoration = model->headerData(section, orientation, Qt::DecorationRole);
            QRect room = style->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
            if (decoration.canConvert<QIcon>() || decoration.canConvert<QPixmap>())
                room.setLeft(room.left() +
                             style->pixelMetric(QStyle::PM_SmallIconSize, &option, &header) +
                             kHeaderIconSpacing);
            const QVariant font = model->headerData(section, orientation, Qt::FontRole);
            const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>()
                                                                : header.font());
            // The text where the section's alignment puts it; the part of it
            // inside the section and the view is what shows (a last section
            // that runs past the view's edge is cut there, unless the view
            // shows its scroll bar that way: then the rest is a scroll away).
            const QSize needed = textSize(metrics, text, 0);
            const QRect placed =
                QStyle::alignedRect(header.layoutDirection(), option.textAlignment, needed, room);
            report(header, text, needed,
                   scrollsAlong(header) ? placed.intersected(room).size()
                                        : placed.intersected(room).intersected(shown).size());
        }
    }

    // Qt's styles place the title's rectangle by the title's own width
    // (within a pixel of what is drawn) and let the box cut what lies
    // outside the box: the room runs from where the title starts to the
    // box's edges.
    void checkGroupBox(const QGroupBox& box) {
        const QString title = box.title();
        if (title.isEmpty())
            return;
        QStyleOptionGroupBox option;
        (box.*(&GroupBoxAccess::initStyleOption))(&option);
        const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                        QStyle::SC_GroupBoxLabel, &box);
        const QSize room = label.left() < 0 || label.top() < 0
                               ? QSize()
                               : QSize(box.width() - label.left(), box.height() - label.top());
        report(box, title, textSize(box.fontMetrics(), title, Qt::TextShowMnemonic), room);
    }
};

} // namespace

QString ClippedText::describe() const {
    return QStringLiteral("%1: '%2' needs %3 x %4 px, has %5 x %6")
        .arg(widget, text.simplified())
        .arg(needed.width())
        .arg(needed.height())
        .arg(std::max(room.width(), 0))
        .arg(std::max(room.height(), 0));
}

std::vector<ClippedText> findClippedTexts(const QWidget& root) {
    Finder finder;
    if (!root.isVisible())
        return finder.found;
    finder.visit(root);
    for (const QWidget* widget : root.findChildren<QWidget*>())
        if (widget->isVisible())
            finder.visit(*widget);
    return finder.found;
}

std::vector<ClippedText> findClippedTexts(const QList<QWidget*>& windows) {
    std::vector<ClippedText> all;
    for (const QWidget* window : windows)
        if (window != nullptr)
            for (ClippedText& clipped : findClippedTexts(*window))
                all.push_back(std::move(clipped));
    return all;
}
