// LPdfType3FlagCache: the document's answers of the Type 3 glyph analysis,
// one per font dictionary. A Type 3 font shown in another one's glyphs is
// made anew for every glyph when its dictionary is direct; without this
// cache each of those objects would walk all its glyphs again, and fonts
// nested in each other would cost the product of their glyph counts.
// Owned by the font manager. Entries hold their dictionary, so its address
// stays that of the same dictionary while it is a key.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <unordered_map>

class LPdfType3FlagCache {
  public:
    struct Flags {
        bool images = false;
        bool color = false;
    };

    // The answer kept for inFontDict; false when it has none.
    bool Fetch(const LPdfDict* inFontDict, Flags& outFlags) const;
    void Remember(const TPdfElement<LPdfDict>& inFontDict, const Flags& inFlags);
    void Clear();

    // Work counter: the glyph procedures walked for this document.
    void CountGlyphWalked() { ++mGlyphsWalked; }
    int64_t GetGlyphsWalked() const { return mGlyphsWalked; }

  private:
    struct Entry {
        TPdfElement<LPdfDict> dict;
        Flags flags;
    };
    std::unordered_map<const LPdfDict*, Entry> mEntries;
    int64_t mGlyphsWalked = 0;
};
