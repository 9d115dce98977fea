// The font checks and the notes on text to be converted to outlines.
//
// Every font of the document is checked for embedding and subsetting, its
// technology and the facts the analysis found about it. A font technology
// whose setting is to be fixed has its text converted to outlines; the
// problems then say whether that will happen, has failed, or cannot happen
// because the font is not embedded.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Resource/Font/Simple/LPdfStandardFont.h"
#include "Settings/BCheckSettingList.h"

#include <array>

namespace {

constexpr int32_t kTypeKeyCount = 6;

// The check of a font technology by the font's type code (Type 1, multiple
// master, Type 3, TrueType, CIDFontType0, CIDFontType2); null for a type the
// analysis does not name.
const ustring* TypeKey(int32_t inType) {
    static const std::array<const ustring*, kTypeKeyCount> keys = {
        &checkid::Type1FontUsed,    &checkid::MMType1FontUsed,  &checkid::Type3FontUsed,
        &checkid::TrueTypeFontUsed, &checkid::CIDType0FontUsed, &checkid::CIDType2FontUsed};
    return inType >= 0 && inType < kTypeKeyCount ? keys[size_t(inType)] : nullptr;
}

// Present and set to be fixed: the text of such fonts becomes outlines.
bool OutliningOn(const CheckSettingValues& inSetting) {
    return !inSetting.empty() && inSetting.fix != 0;
}

} // namespace

bool AJobChecker::IsOutliningRequested(const BFont& inFont) {
    const ustring* key = TypeKey(inFont.type);
    return key != nullptr && OutliningOn(mSettings.getSetting(*key));
}

void AJobChecker::CheckFonts() {
    // The six technology settings, resolved once for all fonts.
    std::array<CheckSettingValues, kTypeKeyCount> typeSettings;
    for (int32_t type = 0; type < kTypeKeyCount; ++type)
        typeSettings[size_t(type)] = mSettings.getSetting(*TypeKey(type));

    for (const std::shared_ptr<BFont>& font : mState.fonts) {
        if (!font)
            continue;
        const any_ptr::PtrHolder<BFont> holder(font.get());
        const ucomposed_string name(font->name);
        const auto report = [&](const ustring& inKey, const ProblemDetails& inDetails) {
            ReportObjectProblem(inKey, holder, inDetails, nullptr);
        };
        const ustring* typeKey = TypeKey(font->type);
        const CheckSettingValues* typeSetting =
            typeKey != nullptr ? &typeSettings[size_t(font->type)] : nullptr;
        const bool outlining = typeSetting != nullptr && OutliningOn(*typeSetting);

        if (font->embedded) {
            report(font->subset ? checkid::FontSubset : checkid::FontNotSubset,
                   ProblemDetails(name));
        } else {
            ProblemDetails details(name);
            if (outlining) {
                details.severity = 4;
                details.headerValue = ucomposed_string(
                    ustring("Fonts need to be embedded to be converted to outlines."));
            }
            report(LPdfStandardFont::IsStandard14Name(font->name.str())
                       ? checkid::Base14FontNotEmbedded
                       : checkid::FontNotEmbedded,
                   details);
        }

        if (font->openType)
            report(checkid::OpenTypeFontUsed, ProblemDetails(name));
        // Fonts of one name share one record, each attached to it.
        if (font->widthsMismatch) {
            if (ProblemRecord* record = mProblems.AddDistinctProblem(
                    checkid::FontWidthsArrayNotInSync, ProblemDetails(name)))
                record->AddObject(holder);
        }

        ProblemDetails typeDetails(name);
        if (typeKey == nullptr) {
            report(checkid::UnknownFontTypeUsed, typeDetails);
        } else if (!(font->type == BFont::eType1 && font->printerMarkFont)) {
            // Type 3 glyphs are not converted: their problem has no note.
            if (font->type != BFont::eType3)
                typeSetting->AddOutliningNote(typeDetails, mInitialRun);
            report(*typeKey, typeDetails);
        }
        if (!font->subset) {
            if (font->type == BFont::eCIDFontType0)
                report(checkid::NonSubsettedCIDFontUsed, ProblemDetails(name));
            else if (font->type == BFont::eCIDFontType2)
                report(checkid::NonSubsettedCIDFontUsed, typeDetails);
        }

        if (font->printerMarkFont)
            report(checkid::FontAddedForPrinterMarks, ProblemDetails(name));
        if (font->bitmapType3)
            report(checkid::Type3BitmapFontUsed, ProblemDetails(name));
    }
}
