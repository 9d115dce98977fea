// The glyph check of text runs (UTSPdfFontCache::RenderGlyphOutlines).
#include "Base/LPdfException.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/FontRecord.h"
#include "Outlining/TextPieces.h"
#include "Outlining/UFTUtils.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Outlining/UTSpdfLumpFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"

#include <algorithm>

using FontRecord = UTSPdfFontCache::FontRecord;

// Looks a code up without touching the font. A simple font reads its table, which is empty until
// the first SetAnswer. A Type 0 font reads the bit set once that exists, and the map of single
// answers before. The bit set knows only present and missing, so it may be filled only when each
// CID has been answered.
uint8_t FontRecord::AnswerOf(bool inComposite, uint32_t inCode) const {
    if (!inComposite)
        return inCode < simpleAnswers.size() ? simpleAnswers[inCode] : uint8_t(kUnanswered);
    if (inCode >= kCIDs)
        return kMissing; // no glyph index reaches a CID beyond 65535
    // CID 130 lies in word 2 (130 / 64) at bit 2 (130 % 64).
    if (!cidPresent.empty())
        return (cidPresent[inCode / 64] >> (inCode % 64)) & 1 ? uint8_t(kPresent)
                                                              : uint8_t(kMissing);
    auto found = cidAnswers.find(inCode);
    return found == cidAnswers.end() ? uint8_t(kUnanswered) : found->second;
}

// Codes out of range are dropped: for CIDs AnswerOf already calls them missing without a stored
// entry. Once the bit set is filled, AnswerOf no longer looks at the map written here.
void FontRecord::SetAnswer(bool inComposite, uint32_t inCode, uint8_t inAnswer) {
    if (!inComposite) {
        if (simpleAnswers.empty())
            simpleAnswers.assign(kSimpleCodes, kUnanswered);
        if (inCode < kSimpleCodes)
            simpleAnswers[inCode] = inAnswer;
    } else if (inCode < kCIDs) {
        cidAnswers[inCode] = inAnswer;
    }
}

namespace {

bool IsComposite(const LPdfFont& inFont) {
    return inFont.GetFontType() == LPdfFont::eFont_Type0;
}

// The codes the strings show: bytes of a simple font, CIDs (through the
// CMap) of a Type 0 font; CIDs out of range become kCIDs.
void CodesOf(const LPdfFont& inFont, const std::vector<TextPiece>& inPieces,
             std::vector<uint32_t>& outCodes) {
    outCodes.clear();
    const auto* type0 = dynamic_cast<const LPdfType0Font*>(&inFont);
    for (const TextPiece& piece : inPieces) {
        if (!piece.isString)
            continue;
        if (type0 == nullptr) {
            // Read as unsigned, so bytes from 0x80 up become the codes 128 to 255 and not negative
            // values.
            for (unsigned char byte : piece.text)
                outCodes.push_back(byte);
            continue;
        }
        for (size_t pos = 0; pos < piece.text.size();) {
            size_t length = 1;
            int64_t cid = 0;
            type0->ReadCode(piece.text, pos, length, cid);
            // The replacement value kCIDs lies one past the last CID, and AnswerOf reports it as
            // missing, so a single such code makes the whole run fail the check.
            outCodes.push_back(cid < 0 || cid >= int64_t(FontRecord::kCIDs) ? FontRecord::kCIDs
                                                                            : uint32_t(cid));
            // Moves on by at least one byte, since a reported length of 0 would loop forever.
            pos += std::max<size_t>(length, 1);
        }
    }
}

// Present when the code has a glyph index and the glyph loads at the
// face's current size; glyphs already loaded are remembered in ioLoaded.
uint8_t Evaluate(const UTSpdfLumpFont& inFont, uint32_t inCode, std::vector<uint8_t>& ioLoaded) {
    const uint32_t glyph = inFont.GlyphIndexOf(inCode);
    // Index 0 is the font's .notdef glyph, which stands for "no glyph", so it counts as missing
    // without being loaded.
    if (glyph == 0)
        return FontRecord::kMissing;
    if (glyph < ioLoaded.size() && ioLoaded[glyph] != FontRecord::kUnanswered)
        return ioLoaded[glyph];
    const uint8_t answer = FT_Load_Glyph(inFont.GetFace(), glyph, UFTUtils::kGlyphLoadFlags) == 0
                               ? FontRecord::kPresent
                               : FontRecord::kMissing;
    if (glyph < ioLoaded.size())
        ioLoaded[glyph] = answer;
    return answer;
}

// Answers every code of the font, so that its program is not needed again.
void AnswerAll(const LPdfFont& inKind, const UTSpdfLumpFont& inFont, FontRecord& ioRecord) {
    // Glyph indices beyond this size are still evaluated, only not remembered.
    std::vector<uint8_t> loaded(FontRecord::kCIDs, FontRecord::kUnanswered);
    if (!IsComposite(inKind)) {
        for (uint32_t code = 0; code < FontRecord::kSimpleCodes; ++code)
            if (ioRecord.AnswerOf(false, code) == FontRecord::kUnanswered)
                ioRecord.SetAnswer(false, code, Evaluate(inFont, code, loaded));
    } else {
        // 65536 CIDs at 64 per word take 1024 words, or 8 KB, far less than a full map of answers.
        std::vector<uint64_t> present(FontRecord::kCIDs / 64, 0);
        for (uint32_t cid = 0; cid < FontRecord::kCIDs; ++cid) {
            // Reuses what earlier runs stored in the map, so the map may be cleared only after
            // this loop.
            uint8_t answer = ioRecord.AnswerOf(true, cid);
            if (answer == FontRecord::kUnanswered)
                answer = Evaluate(inFont, cid, loaded);
            if (answer == FontRecord::kPresent)
                present[cid / 64] |= uint64_t(1) << (cid % 64);
        }
        ioRecord.cidAnswers.clear();
        // Non-empty from here on, which switches AnswerOf from the map to the bits.
        ioRecord.cidPresent = std::move(present);
    }
    ioRecord.complete = true;
}

} // namespace

// Opens the font through the cache, sets the size for the glyph loads and records whether the font
// is usable. outFont is set only on success, and then it holds a UTSpdfLumpFont with a face;
// RenderGlyphOutlines relies on that for its cast.
bool UTSPdfFontCache::OpenForCheck(const std::shared_ptr<LPdfFont>& inFont, FontRecord& ioRecord,
                                   std::shared_ptr<UTSPdfFont>& outFont) {
    // Both values are taken before the font is requested, so that the comparison below tells
    // whether this very call made the font anew.
    const bool madeBefore = ioRecord.madeBefore;
    const uint64_t made = mFontsMade;
    std::shared_ptr<UTSPdfFont> font;
    try {
        StPdfThrowRefused refuse;
        GetUTSPdfFont(inFont, font);
    } catch (const std::exception&) {
        // A font that throws is handled like one that came back empty: the cast below gives null
        // and the record is marked unusable.
        font.reset();
    }
    const auto* lump = dynamic_cast<const UTSpdfLumpFont*>(font.get());
    // One point at 72 dpi: the size the check loads glyphs at.
    if (lump == nullptr || lump->GetFace() == nullptr ||
        FT_Set_Char_Size(lump->GetFace(), 64, 64, 72, 72) != 0) {
        // Stays in the record, so later runs with this font fail at once without another attempt
        // to open it.
        ioRecord.usable = FontRecord::Usable::kNo;
        return false;
    }
    ioRecord.usable = FontRecord::Usable::kYes;
    // Made again after it fell out of the budget: answer every code now.
    if (madeBefore && mFontsMade > made && !ioRecord.complete)
        AnswerAll(*inFont, *lump, ioRecord);
    outFont = std::move(font);
    return true;
}

// Fills the run with its pieces and, if the font has an encoded font, the opened font. True with
// an empty outRun.font is therefore a valid result, and callers must test the pointer before using
// it.
bool UTSPdfFontCache::PrepareGlyphCheck(const std::shared_ptr<LPdfFont>& inFont,
                                        FM::PDFCommandStream::iterator& ioCommand,
                                        TextRun& outRun) {
    // Clears the font of an earlier use of the same run, so that no way out leaves a stale one
    // behind.
    outRun.font.reset();
    if (!CollectGlyphCheckPieces(ioCommand, outRun.pieces))
        return false;
    if (inFont && inFont->GetEncodedFont() != nullptr)
        return GetUTSPdfFont(inFont, outRun.font);
    return true;
}

// Tells whether each glyph the text command shows can be loaded; nothing is drawn. Answers come
// from the font's record, and the font is opened only while its usability is unknown or a code of
// this run has no answer yet. True also covers the cases where the question does not arise, such
// as a program that cannot be opened.
bool UTSPdfFontCache::RenderGlyphOutlines(FM::GraphicState& ioState,
                                          FM::PDFCommandStream::iterator& ioCommand) {
    try {
        std::shared_ptr<LPdfFont> font = ioState.GetFont();
        // Without a font there is no program whose glyphs could be missing.
        if (!font)
            return true;
        FontRecord& record = RecordOf(font);
        // Asked once per font; the negative start value means not asked yet.
        if (record.canOpenProgram < 0) {
            StPdfThrowRefused refuse;
            record.canOpenProgram = font->CanOpenFontProgram() ? 1 : 0;
        }
        if (record.canOpenProgram == 0)
            return true;
        std::vector<TextPiece> pieces;
        if (!CollectGlyphCheckPieces(ioCommand, pieces))
            return false;
        const int32_t type = font->GetFontType();
        // Type 3 glyphs are content streams of the PDF itself, so there is no font program that
        // could lack them.
        if (type == LPdfFont::eFont_Type3)
            return true;
        if (type != LPdfFont::eFont_Type0 && type != LPdfFont::eFont_Type1 &&
            type != LPdfFont::eFont_TrueType && type != LPdfFont::eFont_MMType1)
            return false;
        if (record.usable == FontRecord::Usable::kNo)
            return false;

        const bool composite = IsComposite(*font);
        std::vector<uint32_t> codes;
        CodesOf(*font, pieces, codes);
        // True for a run without codes. Such a run still opens the font below while its usability
        // is unknown, and fails if that does not work.
        auto answered = [&] {
            return std::all_of(codes.begin(), codes.end(), [&](uint32_t c) {
                return record.AnswerOf(composite, c) != FontRecord::kUnanswered;
            });
        };
        if (record.usable == FontRecord::Usable::kUnknown || !answered()) {
            std::shared_ptr<UTSPdfFont> open;
            if (!OpenForCheck(font, record, open))
                return false;
            const auto& lump = static_cast<const UTSpdfLumpFont&>(*open);
            // Left empty, so Evaluate remembers no glyphs; a run has few codes, and a repeated
            // code finds its stored answer. For codes 65, 66, 65 the third step loads nothing.
            std::vector<uint8_t> loaded;
            for (uint32_t code : codes)
                if (record.AnswerOf(composite, code) == FontRecord::kUnanswered)
                    record.SetAnswer(composite, code, Evaluate(lump, code, loaded));
        }
        // One missing glyph is enough for false.
        return std::all_of(codes.begin(), codes.end(), [&](uint32_t c) {
            return record.AnswerOf(composite, c) == FontRecord::kPresent;
        });
    } catch (const std::exception&) {
        // A font the library cannot read: its glyphs cannot be loaded.
        return false;
    }
}
