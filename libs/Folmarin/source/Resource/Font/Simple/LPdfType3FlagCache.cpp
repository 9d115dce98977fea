// LPdfType3FlagCache: Type 3 glyph-analysis answers per font dictionary.
#include "Resource/Font/Simple/LPdfType3FlagCache.h"

#include "Element/PdfElements.h"

// Keeps glyph-analysis flags in a map keyed by dictionary address; a miss leaves outFlags as the
// caller set it.
bool LPdfType3FlagCache::Fetch(const LPdfDict* inFontDict, Flags& outFlags) const {
    auto it = mEntries.find(inFontDict);
    if (it == mEntries.end())
        return false;
    outFlags = it->second.flags;
    return true;
}

void LPdfType3FlagCache::Remember(const TPdfElement<LPdfDict>& inFontDict, const Flags& inFlags) {
    if (inFontDict.IsEmpty())
        return;
    // A second answer for the same dictionary replaces the first.
    mEntries[inFontDict.get()] = Entry{inFontDict, inFlags};
}

void LPdfType3FlagCache::Clear() {
    // The count of walked glyphs is not reset.
    mEntries.clear();
}
