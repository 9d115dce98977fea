/*
 * Decides when two page items count as the same, and gives each a 32-bit key that narrows the
 * search for equals. BaseKeyHash covers the common fields and the parent chain; text runs, vectors
 * and images add their own fields before folding, and their IsEqual builds on the base comparison.
 * A field put into a key must also be compared by the matching IsEqual, or equal items could get
 * different keys; one compared but not hashed merely costs extra comparisons. The remaining
 * methods set placements, parents and ink values, or tell solid colours from patterns.
 */
#include "Analyse/BPageItem.h"

#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BFont.h"
#include "Analyse/BShading.h"
#include "Analyse/RecordHash.h"

#include <atomic>
#include <cmath>
#include <iterator>

namespace {

// Ancestors mixed into an item's key; parents nest no deeper than the walk
// nests forms and pattern cells, and past this the key only groups coarser.
constexpr int kMaxKeyAncestors = 32;

// IsEqual compares colours by pointer while the key uses their contents. The same pointer
// therefore gives the same hash, and two distinct colours with equal contents merely share a key.
uint64_t ColourHash(const BColour* inColour) {
    return inColour ? inColour->EqualityHash() : 0;
}

// What BPageItem::IsEqual compares of the item itself (the parent aside).
uint64_t OwnFieldsHash(const BPageItem& inItem) {
    RecordHash h;
    h.Add(inItem.kind);
    h.Add(ColourHash(inItem.fillColour));
    h.Add(ColourHash(inItem.strokeColour));
    // The added 1 keeps shading number 0 apart from no shading, which hashes as 0.
    h.Add(inItem.shading ? uint64_t(inItem.shading->number) + 1 : 0);
    // Each flag has its own bit, 0 to 11, so no two combinations coincide: fillOverprint with
    // transparency gives 1 + 16 = 17. A new flag needs an unused bit here and a matching
    // comparison in IsEqual.
    h.Add(uint32_t(inItem.fillOverprint) | uint32_t(inItem.strokeOverprint) << 1 |
          uint32_t(inItem.customHalftone) << 2 | uint32_t(inItem.customTransfer) << 3 |
          uint32_t(inItem.transparency) << 4 | uint32_t(inItem.whiteOverprint) << 5 |
          uint32_t(inItem.greyOverprint) << 6 | uint32_t(inItem.blackKnockout) << 7 |
          uint32_t(inItem.overlapsTrim) << 8 | uint32_t(inItem.overlapsBleed) << 9 |
          uint32_t(inItem.leavesInk) << 10 | uint32_t(inItem.referenceXObject) << 11);
    h.Add(inItem.overprintMode);
    h.Add(uint32_t(inItem.renderingIntent));
    h.AddDouble(inItem.lineWidth);
    h.AddDouble(inItem.flatness);
    h.Add(uint32_t(inItem.pageIndex));
    h.AddDouble(inItem.overprintGreyValue);
    return h.Value();
}

// Exact comparison without tolerance: 0.1 + 0.2 differs from 0.3, and a NaN differs even from
// itself, so an item holding one equals nothing.
bool SameDouble(double inA, double inB) {
    return inA == inB;
}

} // namespace

// Serials start at 1, since fetch_add returns the value before the increment. Relaxed order is
// enough: calls from several threads still get distinct numbers, and no other data is published
// through the counter.
uint64_t BPageItem::NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

uint64_t BPageItem::BaseKeyHash() const {
    RecordHash h;
    h.Add(OwnFieldsHash(*this));
    // The parent is compared by identity; its own fields (and its
    // ancestors') stand for it, since items carry no fixed number.
    int depth = 0;
    // Ancestors are mixed in from the nearest outwards. With 40 of them, the nearest 32 are hashed
    // and depth ends at 32; items differing only further out share a key and are told apart by the
    // parent comparison in IsEqual.
    for (const BPageItem* p = parent; p && depth < kMaxKeyAncestors; p = p->parent, ++depth)
        h.Add(OwnFieldsHash(*p));
    h.Add(uint32_t(depth));
    return h.Value();
}

// Both items must be without children, so a form or other item that has received a child equals
// nothing, not even itself. Parents match only when they are the same object.
bool BPageItem::IsEqual(const BPageItem& inOther) const {
    return kind == inOther.kind && fillColour == inOther.fillColour &&
           strokeColour == inOther.strokeColour && shading == inOther.shading &&
           fillOverprint == inOther.fillOverprint && strokeOverprint == inOther.strokeOverprint &&
           overprintMode == inOther.overprintMode && renderingIntent == inOther.renderingIntent &&
           SameDouble(lineWidth, inOther.lineWidth) && SameDouble(flatness, inOther.flatness) &&
           customHalftone == inOther.customHalftone && customTransfer == inOther.customTransfer &&
           transparency == inOther.transparency && referenceXObject == inOther.referenceXObject &&
           pageIndex == inOther.pageIndex && whiteOverprint == inOther.whiteOverprint &&
           greyOverprint == inOther.greyOverprint && blackKnockout == inOther.blackKnockout &&
           SameDouble(overprintGreyValue, inOther.overprintGreyValue) &&
           overlapsTrim == inOther.overlapsTrim && overlapsBleed == inOther.overlapsBleed &&
           leavesInk == inOther.leavesInk && parent == inOther.parent && children.empty() &&
           inOther.children.empty();
}

// The 64-bit hash is folded only here and at the end of the overrides, so that derived classes mix
// their fields into the full-width value.
uint32_t BPageItem::HashKey() const {
    return RecordHash::Fold(BaseKeyHash());
}

// Discards all earlier placements, where AddMatrix on its own keeps them.
void BPageItem::SetMatrix(const tsu::Matrix2D* inMatrix) {
    placements.clear();
    AddMatrix(inMatrix);
}

// Links both directions but does not take the item out of a former parent's children, so it is
// meant to be called once per item. The parent holds a plain pointer, which must not outlive the
// item. A null parent only clears the link.
void BPageItem::SetParent(BPageItem* inParent) {
    parent = inParent;
    if (inParent)
        inParent->children.push_back(this);
}

BColour* BPageItem::SolidFillColour() const {
    return fillColour && !fillColour->IsPattern() ? fillColour : nullptr;
}
BColour* BPageItem::PatternFillColour() const {
    return fillColour && fillColour->IsPattern() ? fillColour : nullptr;
}
BColour* BPageItem::SolidStrokeColour() const {
    return strokeColour && !strokeColour->IsPattern() ? strokeColour : nullptr;
}
BColour* BPageItem::PatternStrokeColour() const {
    return strokeColour && strokeColour->IsPattern() ? strokeColour : nullptr;
}

// Gives a colour only when exactly one of fill and stroke is solid; a pattern counts as absent. A
// solid fill with a pattern stroke yields the fill, while two solid colours yield null, even if
// both are the same object.
BColour* BPageItem::SingleSolidColour() const {
    if (SolidFillColour() && (!strokeColour || strokeColour->IsPattern()))
        return fillColour;
    if (SolidStrokeColour() && (!fillColour || fillColour->IsPattern()))
        return strokeColour;
    return nullptr;
}

// ---- text runs ----------------------------------------------------------------

BTextRunItem::BTextRunItem() {
    kind = kItemTextRun;
    overlapsTrim = false;
    overlapsBleed = false;
}

bool BTextRunItem::IsEqual(const BPageItem& inOther) const {
    // The cast gives null for an item of another class, and that is tested before any member of
    // other is read.
    const auto* other = dynamic_cast<const BTextRunItem*>(&inOther);
    return other && BPageItem::IsEqual(inOther) && font == other->font &&
           SameDouble(textSize, other->textSize) && renderMode == other->renderMode &&
           SameDouble(horizontalScaling, other->horizontalScaling) &&
           outlineFailure == other->outlineFailure && totalInk == other->totalInk &&
           blackInk == other->blackInk;
}

uint32_t BTextRunItem::HashKey() const {
    RecordHash h;
    h.Add(BaseKeyHash());
    h.Add(font ? uint64_t(font->number) + 1 : 0);
    h.AddDouble(textSize);
    h.Add(uint32_t(renderMode));
    h.AddDouble(horizontalScaling);
    h.Add(uint32_t(outlineFailure));
    h.Add(uint32_t(totalInk));
    h.Add(uint32_t(blackInk));
    return RecordHash::Fold(h.Value());
}

// ---- vector items -------------------------------------------------------------

BVectorItem::BVectorItem() {
    kind = kItemVector;
    overlapsTrim = false;
    overlapsBleed = false;
}

bool BVectorItem::IsEqual(const BPageItem& inOther) const {
    const auto* other = dynamic_cast<const BVectorItem*>(&inOther);
    return other && BPageItem::IsEqual(inOther) && pointCount == other->pointCount;
}

uint32_t BVectorItem::HashKey() const {
    RecordHash h;
    h.Add(BaseKeyHash());
    h.Add(pointCount);
    return RecordHash::Fold(h.Value());
}

// ---- images -------------------------------------------------------------------

BImageItem::BImageItem(int32_t inImageNumber, const ustring& inPath)
    : imageNumber(inImageNumber), path(inPath) {
    kind = kItemImage;
    overlapsTrim = false;
    // Unlike text runs and vector items, an image starts out as overlapping the bleed. The flag
    // takes part in both equality and key.
    overlapsBleed = true;
}

bool BImageItem::IsEqual(const BPageItem& inOther) const {
    if (inkAnalysis)
        return false;
    const auto* other = dynamic_cast<const BImageItem*>(&inOther);
    if (!other || !BPageItem::IsEqual(inOther))
        return false;
    if (pixelWidth != other->pixelWidth || pixelHeight != other->pixelHeight ||
        colourSpace != other->colourSpace || horizontalResolution != other->horizontalResolution ||
        verticalResolution != other->verticalResolution ||
        !SameDouble(resolutionDifference, other->resolutionDifference) ||
        bitsPerComponent != other->bitsPerComponent || stencilMask != other->stencilMask ||
        hasMask != other->hasMask || interpolate != other->interpolate ||
        printed != other->printed || !SameDouble(inkValue, other->inkValue) ||
        filterNames != other->filterNames)
        return false;
    // Hues, like the plate maxima below, can only rule equality out when both items have them; an
    // item without them still matches.
    if (processHue && other->processHue && !(*processHue == *other->processHue))
        return false;
    if (plateMaxima && other->plateMaxima && !(*plateMaxima == *other->plateMaxima))
        return false;
    if (!placements.empty() && !other->placements.empty()) {
        const tsu::Matrix2D& m = placements.front();
        const tsu::Matrix2D& o = other->placements.front();
        // Only the scaling and rotation part is compared. The same image placed twice at one size
        // but in different positions is therefore equal, and placements after the first are not
        // looked at.
        if (!(m.a == o.a && m.b == o.b && m.c == o.c && m.d == o.d))
            return false;
    }
    return true;
}

uint32_t BImageItem::HashKey() const {
    RecordHash h;
    h.Add(BaseKeyHash());
    h.Add(pixelWidth);
    h.Add(pixelHeight);
    h.Add(colourSpace ? colourSpace->EqualityHash() : 0);
    h.Add(uint32_t(horizontalResolution));
    h.Add(uint32_t(verticalResolution));
    h.AddDouble(resolutionDifference);
    h.Add(bitsPerComponent);
    h.Add(uint32_t(stencilMask) | uint32_t(hasMask) << 1 | uint32_t(interpolate) << 2 |
          uint32_t(printed) << 3);
    h.AddDouble(inkValue);
    for (const ustring& name : filterNames)
        h.AddBytes(name.view());
    // The count goes in with the names, so lists of different length feed different input into the
    // key.
    h.Add(uint32_t(filterNames.size()));
    // Hues and maxima take part only when both items have them, so they stay
    // out of the key. The scale of the first placement is compared when both
    // have one; every image the walk makes has one.
    if (!placements.empty()) {
        const tsu::Matrix2D& m = placements.front();
        h.AddDouble(m.a);
        h.AddDouble(m.b);
        h.AddDouble(m.c);
        h.AddDouble(m.d);
    }
    return RecordHash::Fold(h.Value());
}

ustring BImageItem::numberLabel() const {
    return ustring("#%0").arg_int(imageNumber);
}

namespace {

std::optional<InkValueVector> InkValuesFrom(const std::vector<double>& inValues) {
    // No values means "not known" rather than zero ink: the optional stays empty and IsEqual skips
    // the comparison. Passing an empty vector to either setter below thus also clears an earlier
    // result.
    if (inValues.empty())
        return std::nullopt;
    InkValueVector values;
    for (double v : inValues)
        values.PushBack(InkValueFromComponent(v, InkSign::Unsigned));
    return values;
}

} // namespace

void BImageItem::SetProcessHue(const std::vector<double>& inValues) {
    processHue = InkValuesFrom(inValues);
}

void BImageItem::SetPlateMaxima(const std::vector<double>& inValues) {
    plateMaxima = InkValuesFrom(inValues);
}

// ---- annotations --------------------------------------------------------------

bool IsGWG2005InvalidAnnotationSubtype(std::string_view inSubtype) {
    static const char* const kInvalid[] = {"FileAttachment", "Sound",     "Movie",
                                           "Widget",         "Screen",    "PrinterMark",
                                           "TrapNet",        "WaterMark", "3D"};
    // The comparison is by content, not by pointer, because inSubtype is a string_view.
    for (const char* name : kInvalid)
        if (inSubtype == name)
            return true;
    return false;
}
