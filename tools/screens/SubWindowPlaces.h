// Document sub-windows that run off their area: every shown, not maximised
// sub-window of a shown QMdiArea whose frame does not lie wholly inside the
// area's viewport. Part of such a window (its button row, say) cannot be
// seen or reached without moving it first. Also every shown sub-window,
// maximised or not, made smaller than its contents' least size: its form
// then draws one part over another, or cuts it; and the parts of a form
// that its layout has drawn one over another (findOverlappingParts).
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

struct SubWindowOutside {
    // The sub-window's title, else its class and objectName.
    QString window;
    // Its frame, in the viewport's coordinates, and the viewport's size.
    QRect frame;
    QSize area;
    // Its contents' least size when the frame is smaller; empty otherwise.
    QSize least;

    // "'sample-ad' at 30,60 900 x 700 px, its area 800 x 560", and for one
    // made too small ", below its least size 640 x 480".
    QString describe() const;
};

// The sub-windows outside their area below the given windows, in their order;
// none in windows that are not shown.
std::vector<SubWindowOutside> findSubWindowsOutside(const QList<QWidget*>& windows);

// Where two shown widgets that a layout places side by side overlap, one
// drawn over the other (as the parts of a form squeezed below its least
// size are), in the window and every shown widget below it: one
// "parent: a 'text' / b 'text'" each, a widget named by its objectName,
// else its class. Only siblings placed by their parent's layout are
// compared, each pair once; hidden widgets are left out.
QStringList findOverlappingParts(const QWidget& window);

// The same for the forms of the shown sub-windows below the given windows,
// each line led by the sub-window's title.
QStringList findOverlapsInSubWindows(const QList<QWidget*>& windows);
