// UTSPdfFontCache: the fonts of one content rewrite or one check run opened
// with FreeType, and the glyph check of text runs.
//
// Lookups go through ten slots, filled in order and replaced by age of
// filling (not of use). Behind the slots, fonts stay open for the run keyed
// by their font dictionary, up to a budget of program bytes and of fonts, so
// that content alternating among more than ten fonts does not reopen a
// program per text run. The glyph check keeps its answers per font and code
// beyond that: a font that fell out of the budget and is needed again has
// the answers for all its codes worked out at once, so no program is opened
// more than twice in a run.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/FMPDFCommandStream.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class LPdfFont;
class UTSPdfFont;
struct TextRun;

namespace FM {
class GraphicState;
}

class UTSPdfFontCache {
  public:
    static constexpr size_t kSlotCount = 10;
    // Fonts kept open behind the slots: program bytes and count.
    static constexpr uint64_t kDefaultByteBudget = uint64_t(64) << 20;
    static constexpr size_t kDefaultFontBudget = 256;

    UTSPdfFontCache();
    ~UTSPdfFontCache();
    UTSPdfFontCache(const UTSPdfFontCache&) = delete;
    UTSPdfFontCache& operator=(const UTSPdfFontCache&) = delete;

    // The font object for inFont, made (and its program opened) on first
    // use. False, with no font, when FreeType refuses the program; the
    // refusal is kept, so the program is not read again. Raises only what
    // reading the font's dictionaries raises.
    bool GetUTSPdfFont(const std::shared_ptr<LPdfFont>& inFont,
                       std::shared_ptr<UTSPdfFont>& outFont);

    // The glyph check of one text-showing command in the tracker's current
    // state: false when a glyph it shows is missing from the embedded
    // program or does not load. True when there is no font or its program
    // cannot be opened; for a Type 3 font, whether the command's pieces
    // could be collected. Never raises.
    bool RenderGlyphOutlines(FM::GraphicState& ioState, FM::PDFCommandStream::iterator& ioCommand);

    // The run the glyph check looks at: the command's pieces (the last
    // operand of Tj, ' and ", the array of TJ) and, for an encoded font, its
    // font object from this cache. False when the pieces cannot be
    // collected or the font object cannot be made.
    bool PrepareGlyphCheck(const std::shared_ptr<LPdfFont>& inFont,
                           FM::PDFCommandStream::iterator& ioCommand, TextRun& outRun);

    // Whether FreeType refused the font's program in this cache.
    bool IsProgramRefused(const std::shared_ptr<LPdfFont>& inFont) const;

    void SetBudget(uint64_t inBytes, size_t inFonts);
    // Font objects made so far, programs FreeType refused included (each
    // is tried once); for tests and benchmarks.
    uint64_t GetFontsMade() const { return mFontsMade; }
    // The font in slot i, or null.
    const UTSPdfFont* GetSlotFont(size_t inSlot) const;

    // What is kept per font dictionary (FontRecord.h, inside this library).
    struct FontRecord;

  private:
    FontRecord& RecordOf(const std::shared_ptr<LPdfFont>& inFont);
    void Keep(FontRecord& ioRecord, const std::shared_ptr<UTSPdfFont>& inFont);
    void EvictOverBudget();
    // Opens (or finds) the font and sets the check's size; answers every
    // code when the font had to be made again.
    bool OpenForCheck(const std::shared_ptr<LPdfFont>& inFont, FontRecord& ioRecord,
                      std::shared_ptr<UTSPdfFont>& outFont);

    int32_t mClock = 0;
    std::array<std::shared_ptr<UTSPdfFont>, kSlotCount> mSlots;
    std::array<int32_t, kSlotCount> mStamps{};

    std::unordered_map<const void*, std::unique_ptr<FontRecord>> mRecords;
    // Records holding an open font, least recently used first.
    std::list<FontRecord*> mOpenOrder;
    uint64_t mOpenBytes = 0;
    uint64_t mByteBudget = kDefaultByteBudget;
    size_t mFontBudget = kDefaultFontBudget;
    uint64_t mFontsMade = 0;
};
