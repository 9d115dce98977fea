// The font analysis of the document structure: one BFont per font
// dictionary met by the page walk (recognised again by the dictionary's
// description), and one per font a placed graphic reports.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontEmbedding.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

namespace {

// Length of a subset prefix: six letters and a plus sign.
constexpr size_t kSubsetPrefixLength = 7;

ustring NextUnnamedFontName(int32_t& ioCounter) {
    ++ioCounter;
    return ustring("Unnamed font #%1").arg_int(ioCounter);
}

// The font program is an OpenType program: the descriptor's FontFile3 says so.
bool HasOpenTypeProgram(const TPdfElement<LPdfDict>& inFontDict) {
    TPdfElement<LPdfDict> descriptor, program;
    std::string subtype;
    return !inFontDict.IsEmpty() && inFontDict->FetchDictWithKey("FontDescriptor", descriptor) &&
           descriptor->FetchStreamWithKey("FontFile3", program) && !program.IsEmpty() &&
           program->FetchNameWithKey("Subtype", subtype) && subtype == "OpenType";
}

// Widths that disagree with the embedded program; false when the font has
// no FirstChar, LastChar or Widths to compare.
bool WidthsDisagree(const LPdfFont& inFont, const TPdfElement<LPdfDict>& inFontDict) {
    int32_t first = 0, last = 0;
    TPdfElement<LPdfArray> widths;
    if (!inFontDict->FetchIntWithKey("FirstChar", first) ||
        !inFontDict->FetchIntWithKey("LastChar", last) ||
        !inFontDict->FetchArrayWithKey("Widths", widths))
        return false;
    return !inFont.CheckFontProgram(first, last, widths);
}

} // namespace

BFont* BDocumentStructure::UseFont(const std::shared_ptr<LPdfFont>& inFont) {
    if (!inFont)
        return nullptr;
    const TPdfElement<LPdfDict> fontDict = inFont->GetPdfElementHandle();
    ustring description;
    fontDict->GetDescription(description);
    const std::string_view key = description.view();

    if (const int32_t* index = fontKeyIndex.Find(key))
        return *index >= 0 && size_t(*index) < fonts.size() ? fonts[size_t(*index)].get() : nullptr;

    auto font = std::make_shared<BFont>(int32_t(fonts.size()));
    fonts.push_back(font);
    fontKeyIndex.Insert(key, font->number);

    const auto* composite = dynamic_cast<const LPdfType0Font*>(inFont.get());
    font->SetTypeFromName(
        ustring(composite ? composite->GetDescendantSubtype() : inFont->GetSubtype()));
    font->openType = HasOpenTypeProgram(fontDict);
    std::string markVersion;
    font->printerMarkFont = fontDict->FetchNameWithKey(kPrinterMarkFontKey, markVersion);
    font->widthsMismatch = WidthsDisagree(*inFont, fontDict);
    font->embedded =
        inFont->GetFontType() == LPdfFont::eFont_Type3 || !inFont->GetFontProgramStream().IsEmpty();
    font->bitmapType3 = inFont->GetFontType() == LPdfFont::eFont_Type3 && inFont->GlyphsUseImages();

    std::string_view baseFont = inFont->GetBaseFont();
    if (baseFont.size() > kSubsetPrefixLength && baseFont[kSubsetPrefixLength - 1] == '+') {
        baseFont.remove_prefix(kSubsetPrefixLength);
        font->subset = true;
    }
    // Names are bytes in the file; ones that are not UTF-8 read as Latin-1.
    font->name =
        baseFont.empty() ? NextUnnamedFontName(unnamedFontCount) : utf8_or_latin1(baseFont);
    return font.get();
}

BFont* BDocumentStructure::AddPlacedFont(const umessage& inRecord) {
    auto font = std::make_shared<BFont>(int32_t(fonts.size()));
    fonts.push_back(font);
    ustring text;
    if (inRecord.get_string("printerFontName", 0, text) && !text.empty())
        font->name = text;
    else
        font->name = NextUnnamedFontName(unnamedFontCount);
    if (inRecord.get_string("fontFileType", 0, text))
        font->fileType = text;
    if (inRecord.get_string("fontStatus", 0, text))
        font->status = text;
    return font.get();
}
