// The areas a page's content is measured against, from its page-box record
// (where a damaged box is already kept as missing).
#pragma once

#include "Analyse/PageBoxRecord.h"

// The CropBox, else the MediaBox; unset when neither is sound.
inline Rect2D BaseBoxOf(const PageBoxRecord& inPage) {
    return inPage.CropBox.is_unset() ? inPage.MediaBox : inPage.CropBox;
}

// The TrimBox, else the base box.
inline Rect2D TrimBoxOrBaseOf(const PageBoxRecord& inPage) {
    return inPage.TrimBox.is_unset() ? BaseBoxOf(inPage) : inPage.TrimBox;
}

// The BleedBox, else the base box.
inline Rect2D BleedBoxOrBaseOf(const PageBoxRecord& inPage) {
    return inPage.BleedBox.is_unset() ? BaseBoxOf(inPage) : inPage.BleedBox;
}
