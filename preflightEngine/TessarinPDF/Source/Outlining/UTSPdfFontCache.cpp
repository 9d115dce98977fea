// UTSPdfFontCache: the ten slots and the fonts kept open for the run.
#include "Outlining/UTSPdfFontCache.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Outlining/FontRecord.h"
#include "Outlining/UTSPdfFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <stdexcept>

UTSPdfFontCache::UTSPdfFontCache() = default;

UTSPdfFontCache::~UTSPdfFontCache() {
    StPdfThrowRefused refuse;
    for (auto& slot : mSlots)
        slot.reset();
    mOpenOrder.clear();
    mRecords.clear();
}

namespace {

// The font's name and the identity of the font object.
std::string KeyOf(const LPdfFont& inFont) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&inFont));
    return inFont.GetBaseFont() + "-" + address;
}

} // namespace

bool UTSPdfFontCache::GetUTSPdfFont(const std::shared_ptr<LPdfFont>& inFont,
                                    std::shared_ptr<UTSPdfFont>& outFont) {
    outFont.reset();
    if (!inFont)
        return false;
    const std::string key = KeyOf(*inFont);
    for (const auto& slot : mSlots)
        if (slot && slot->GetKey() == key) {
            outFont = slot;
            return true;
        }

    FontRecord& record = RecordOf(inFont);
    std::shared_ptr<UTSPdfFont> font = record.font;
    if (!font) {
        // A program FreeType refuses gives no font: the refusal is kept, so
        // the program is read once, and its text is left as it is.
        if (record.programRefused)
            return false;
        ++mFontsMade;
        try {
            UTSPdfFont::LPdfFontToUTSPdfFont(inFont, font, key);
        } catch (const std::exception& e) {
            TS_LOG_ERROR("UTSPdfFontCache::GetUTSPdfFont")
                << "font program of \"" << inFont->GetBaseFont() << "\" refused: " << e.what();
            record.programRefused = true;
            return false;
        }
        record.madeBefore = true;
    }
    Keep(record, font);

    ++mClock;
    size_t chosen = kSlotCount;
    for (size_t i = 0; i < kSlotCount && chosen == kSlotCount; ++i)
        if (!mSlots[i])
            chosen = i;
    if (chosen == kSlotCount) {
        chosen = 0;
        for (size_t i = 1; i < kSlotCount; ++i)
            if (mStamps[i] < mStamps[chosen])
                chosen = i;
    }
    mSlots[chosen] = font;
    mStamps[chosen] = mClock;
    outFont = std::move(font);
    return true;
}

bool UTSPdfFontCache::IsProgramRefused(const std::shared_ptr<LPdfFont>& inFont) const {
    if (!inFont)
        return false;
    TPdfElement<LPdfDict> dict = inFont->GetPdfElementHandle();
    const void* key = dict.IsEmpty() ? static_cast<const void*>(inFont.get())
                                     : static_cast<const void*>(dict.get());
    auto found = mRecords.find(key);
    return found != mRecords.end() && found->second->programRefused;
}

const UTSPdfFont* UTSPdfFontCache::GetSlotFont(size_t inSlot) const {
    return inSlot < kSlotCount ? mSlots[inSlot].get() : nullptr;
}

void UTSPdfFontCache::SetBudget(uint64_t inBytes, size_t inFonts) {
    mByteBudget = inBytes;
    mFontBudget = inFonts;
    EvictOverBudget();
}

UTSPdfFontCache::FontRecord& UTSPdfFontCache::RecordOf(const std::shared_ptr<LPdfFont>& inFont) {
    // Keyed by the font dictionary: a direct font dictionary made into a
    // new font object again still finds its record.
    TPdfElement<LPdfDict> dict = inFont->GetPdfElementHandle();
    const void* key = dict.IsEmpty() ? static_cast<const void*>(inFont.get())
                                     : static_cast<const void*>(dict.get());
    std::unique_ptr<FontRecord>& record = mRecords[key];
    if (!record) {
        record = std::make_unique<FontRecord>();
        if (dict.IsEmpty())
            record->keyFont = inFont;
        else
            record->dict = dict;
    }
    return *record;
}

void UTSPdfFontCache::Keep(FontRecord& ioRecord, const std::shared_ptr<UTSPdfFont>& inFont) {
    if (ioRecord.isOpen) {
        // Used again: last in line for eviction.
        mOpenOrder.splice(mOpenOrder.end(), mOpenOrder, ioRecord.openPosition);
        return;
    }
    ioRecord.font = inFont;
    ioRecord.isOpen = true;
    // The program FreeType reads, with an allowance for the face itself.
    ioRecord.cost = (inFont ? inFont->GetProgramSize() : 0) + 16384;
    ioRecord.openPosition = mOpenOrder.insert(mOpenOrder.end(), &ioRecord);
    mOpenBytes += ioRecord.cost;
    EvictOverBudget();
}

void UTSPdfFontCache::EvictOverBudget() {
    // The most recent font stays, whatever its size.
    while (mOpenOrder.size() > 1 && (mOpenOrder.size() > mFontBudget || mOpenBytes > mByteBudget)) {
        FontRecord* oldest = mOpenOrder.front();
        mOpenOrder.pop_front();
        mOpenBytes -= oldest->cost;
        oldest->isOpen = false;
        oldest->font.reset();
    }
}
