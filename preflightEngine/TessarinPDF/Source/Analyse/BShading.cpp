/*
 * Copies and compares shading records; the colours are shared pointers to records held elsewhere,
 * so a copy refers to the same colours as its source.
 */
#include "Analyse/BShading.h"

#include "Analyse/BColour.h"

void BShading::Assign(const BShading& inOther) {
    shadingType = inOther.shadingType;
    colours = inOther.colours;
    colourSpace = inOther.colourSpace;
}

bool BShading::IsEqual(const BShading& inOther) const {
    if (shadingType != inOther.shadingType || colours.size() != inOther.colours.size())
        return false;
    for (size_t i = 0; i < colours.size(); ++i) {
        const BColour* a = colours[i];
        const BColour* b = inOther.colours[i];
        // Two nulls count as equal; a null against a record does not.
        if (a != b && !(a && b && a->IsEqual(*b)))
            return false;
    }
    return true;
}
