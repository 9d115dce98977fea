// Reading and checking the boxes of one page.
#include "Analyse/PageBoxRecord.h"

#include "Document/LPdfPage.h"
#include "Element/LPdfContainer.h"
#include "Element/LPdfDict.h"

#include <cmath>

namespace {

bool SoundCoordinate(double inValue) {
    return std::isfinite(inValue) && std::fabs(inValue) <= kMaxPageCoordinate;
}

// The array under the key (inherited through the page tree or the page's
// own entry) as a sound box; unset when absent. A present entry that is not
// a sound box sets inDamageBit in ioDamaged.
Rect2D ReadBox(const LPdfPage& inPage, std::string_view inKey, bool inInherited,
               uint32_t inDamageBit, uint32_t& ioDamaged) {
    StPdfElement element;
    bool present = false;
    if (inInherited) {
        present = inPage.FetchInheritedElement(inKey, element);
    } else {
        const TPdfElement<LPdfDict> dict = inPage.GetPageDict();
        present = !dict.IsEmpty() && dict->FetchElementWithKey(inKey, element, true);
    }
    if (!present)
        return Rect2D::unset();
    Rect2D box;
    if (element.isArray()) {
        const auto* array = static_cast<const LPdfContainer*>(element.get());
        double v[4] = {0, 0, 0, 0};
        bool numbers = array->GetCount() >= 4; // further items are ignored
        for (int i = 0; numbers && i < 4; ++i)
            numbers = array->FetchNumberAt(i, v[i]);
        if (numbers)
            box = SoundPageBox(v[0], v[1], v[2], v[3]);
    }
    if (box.is_unset())
        ioDamaged |= inDamageBit;
    return box;
}

} // namespace

Rect2D SoundPageBox(double inX1, double inY1, double inX2, double inY2) {
    if (!SoundCoordinate(inX1) || !SoundCoordinate(inY1) || !SoundCoordinate(inX2) ||
        !SoundCoordinate(inY2))
        return Rect2D::unset();
    Rect2D box(inX1, inY1, inX2 - inX1, inY2 - inY1);
    box.normalise();
    box.snap_1024();
    // Rounding may close a sliver of less than 1/2048 point.
    if (box.is_empty())
        return Rect2D::unset();
    return box;
}

Rect2D SoundBoxOrUnset(const Rect2D& inBox) {
    if (inBox.is_unset())
        return inBox;
    return SoundPageBox(inBox.x, inBox.y, inBox.x + inBox.width, inBox.y + inBox.height);
}

double SoundLength(double inValue) {
    return SoundCoordinate(inValue) ? inValue : 0.0;
}

PageBoxRecord ReadPageBoxRecord(const LPdfPage& inPage) {
    PageBoxRecord record;
    uint32_t& damaged = record.DamagedBoxes;
    record.MediaBox = ReadBox(inPage, "MediaBox", true, PageBoxRecord::kMediaBoxDamaged, damaged);
    record.CropBox = ReadBox(inPage, "CropBox", true, PageBoxRecord::kCropBoxDamaged, damaged);
    record.BleedBox = ReadBox(inPage, "BleedBox", false, PageBoxRecord::kBleedBoxDamaged, damaged);
    record.TrimBox = ReadBox(inPage, "TrimBox", false, PageBoxRecord::kTrimBoxDamaged, damaged);
    record.ArtBox = ReadBox(inPage, "ArtBox", false, PageBoxRecord::kArtBoxDamaged, damaged);
    if (record.MediaBox.is_unset())
        damaged |= PageBoxRecord::kMediaBoxDamaged; // LPdfPage insists on one
    record.Rotate = inPage.GetRotate();
    return record;
}
