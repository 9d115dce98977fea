// Document sub-windows that run off their area: every shown, not maximised
// sub-window of a shown QMdiArea whose frame does not lie wholly inside the
// area's viewport. Part of such a window (its button row, say) cannot be
// seen or reached without moving it first. Also every shown sub-window,
// maximised or not, made smaller than its contents' least size: its form
// then draws one part over another, or cuts it.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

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
