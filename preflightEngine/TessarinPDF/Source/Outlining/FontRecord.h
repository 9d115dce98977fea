// What the font cache keeps per font dictionary for the whole run: the open
// font while the budget allows, and the glyph check's answers per code.
#pragma once

#include "Outlining/UTSPdfFontCache.h"

#include "Element/TPdfElement.h"

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

struct UTSPdfFontCache::FontRecord {
    enum class Usable : uint8_t { kUnknown, kYes, kNo };
    // Answers per code: not yet known, glyph present, glyph missing.
    enum Answer : uint8_t { kUnanswered = 0, kPresent = 1, kMissing = 2 };
    static constexpr uint32_t kSimpleCodes = 256;
    static constexpr uint32_t kCIDs = 65536;

    // Keeps the key (the font dictionary, or the font object) alive.
    StPdfElement dict;
    std::shared_ptr<LPdfFont> keyFont;

    std::shared_ptr<UTSPdfFont> font; // while kept open
    bool isOpen = false;
    std::list<FontRecord*>::iterator openPosition;
    uint64_t cost = 0;
    bool madeBefore = false;
    bool programRefused = false; // FreeType refused the program

    int8_t canOpenProgram = -1; // not asked yet
    Usable usable = Usable::kUnknown;
    // Every code is answered: the program is not needed again.
    bool complete = false;
    std::vector<uint8_t> simpleAnswers;               // simple fonts, by code
    std::unordered_map<uint32_t, uint8_t> cidAnswers; // Type 0 fonts, by CID
    std::vector<uint64_t> cidPresent;                 // Type 0 once complete, a bit per CID

    uint8_t AnswerOf(bool inComposite, uint32_t inCode) const;
    void SetAnswer(bool inComposite, uint32_t inCode, uint8_t inAnswer);
};
