// Texts a window cuts: every shown label, push, tool, check and radio
// button, tab, header section and group-box title whose text does not fit
// where its widget draws it. What fits is measured with the font metrics of
// the widget's own font inside the room the widget's style leaves the text
// (frame, margin, indent, icon, menu and sort indicators); a word-wrapped
// label is judged by its height for its width, rich text through a
// QTextDocument as the label lays it out.
//
// Widgets that elide on purpose are left alone (see kElidesOnPurpose in the
// .cpp for the list); hidden widgets and widgets of windows not shown are
// never looked at.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <vector>

class QWidget;

struct ClippedText {
    // The widget: its class and objectName, else its class and its text.
    QString widget;
    // The text that is cut (a header section's or a tab's own text).
    QString text;
    // What the text needs and the room the widget gives it, in pixels.
    QSize needed;
    QSize room;

    // "QLabel#status: 'Group destinations' needs 131 x 17 px, has 97 x 17".
    QString describe() const;
};

// The cut texts of root and every visible widget below it; none when root
// is not visible.
std::vector<ClippedText> findClippedTexts(const QWidget& root);

// The same over several windows, in their order.
std::vector<ClippedText> findClippedTexts(const QList<QWidget*>& windows);

// The dynamic property a program sets (true) on a widget whose text it cuts
// on purpose: a header view whose sections elide (those not sized to their
// contents), or a label it keeps narrow by design.
inline constexpr char kElidesOnPurposeProperty[] = "elidesOnPurpose";
