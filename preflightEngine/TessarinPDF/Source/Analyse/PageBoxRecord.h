// The boxes of one page as the page-box analyser keeps them, and their
// reading from the page dictionary.
//
// Boxes come from the file, so each is checked when it is read: an entry
// that is no array of four numbers, whose numbers are not finite or lie
// beyond kMaxPageCoordinate, or that spans no area (zero width or height)
// is damaged. A damaged box is kept unset, exactly like a missing one, and
// its bit is set in DamagedBoxes, so no check ever compares, reports or
// writes a box that is not a real rectangle. Sound boxes are normalised and
// rounded to 1/1024 point.
#pragma once

#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <string_view>

class LPdfPage;

// Page coordinates beyond this magnitude (about 350 km) come only from
// damaged files; keeping every box inside it keeps all box arithmetic
// (spreads, bleed and printer-mark margins) finite.
inline constexpr double kMaxPageCoordinate = 1.0e9;

struct PageBoxRecord {
    // Bits of DamagedBoxes.
    enum : uint32_t {
        kMediaBoxDamaged = 1,
        kCropBoxDamaged = 2,
        kBleedBoxDamaged = 4,
        kTrimBoxDamaged = 8,
        kArtBoxDamaged = 16,
    };

    Rect2D MediaBox;
    Rect2D CropBox;
    Rect2D BleedBox;
    Rect2D TrimBox;
    Rect2D ArtBox;
    int32_t Rotate = 0;
    uint32_t DamagedBoxes = 0;

    PageBoxRecord() = default;

    // A page whose MediaBox is damaged has no geometry to judge: the box
    // checks report nothing about its trim, bleed and media.
    bool HasMediaBox() const { return !MediaBox.is_unset(); }
};

// The box [x1 y1 x2 y2] when it is sound (see above), normalised and
// rounded; unset otherwise.
Rect2D SoundPageBox(double inX1, double inY1, double inX2, double inY2);
// The rectangle itself when it is unset or sound, normalised and rounded;
// unset when it is damaged. Used for boxes that come from the ticket.
Rect2D SoundBoxOrUnset(const Rect2D& inBox);
// A length from outside (a setting or a ticket value) when it is finite and
// no larger than kMaxPageCoordinate in magnitude; 0 otherwise.
double SoundLength(double inValue);

// Reads the page's boxes: the inherited MediaBox and CropBox, the page's own
// BleedBox, TrimBox and ArtBox, and the inherited integer Rotate (0 when
// absent). Library failures while the page tree is read are not caught.
PageBoxRecord ReadPageBoxRecord(const LPdfPage& inPage);
