// Standard 14 names and the fallback on their AFM metrics.
#include "Resource/Font/Simple/LPdfStandardFont.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Encoding/LPdfEncoding.h"
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"
#include "Resource/Font/Simple/LPdfFontMetricsMap.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Each standard name with the BaseFont names that stand for it.
const std::pair<const char*, std::vector<std::string_view>> kAliases[] = {
    {"Times-Roman", {"Times-Roman", "TimesNewRoman", "TimesNewRomanPS", "TimesNewRomanPSMT"}},
    {"Times-Bold",
     {"Times-Bold", "TimesNewRoman-Bold", "TimesNewRoman,Bold", "TimesNewRomanPS-Bold",
      "TimesNewRomanPS-BoldMT"}},
    {"Times-Italic",
     {"Times-Italic", "TimesNewRoman-Italic", "TimesNewRoman,Italic", "TimesNewRomanPS-Italic",
      "TimesNewRomanPS-ItalicMT"}},
    {"Times-BoldItalic",
     {"Times-BoldItalic", "TimesNewRoman-BoldItalic", "TimesNewRoman,BoldItalic",
      "TimesNewRomanPS-BoldItalic", "TimesNewRomanPS-BoldItalicMT"}},
    {"Helvetica", {"Helvetica", "Arial", "ArialMT"}},
    {"Helvetica-Bold",
     {"Helvetica-Bold", "Helvetica,Bold", "Arial-Bold", "Arial,Bold", "Arial-BoldMT"}},
    {"Helvetica-Oblique",
     {"Helvetica-Oblique", "Helvetica-Italic", "Helvetica,Italic", "Arial-Italic", "Arial,Italic",
      "Arial-ItalicMT"}},
    {"Helvetica-BoldOblique",
     {"Helvetica-BoldOblique", "Helvetica-BoldItalic", "Helvetica,BoldItalic", "Arial-BoldItalic",
      "Arial,BoldItalic", "Arial-BoldItalicMT"}},
    {"Courier", {"Courier", "CourierNew", "CourierNewPSMT"}},
    {"Courier-Bold",
     {"Courier-Bold", "Courier,Bold", "CourierNew-Bold", "CourierNew,Bold", "CourierNewPS-BoldMT"}},
    {"Courier-Oblique",
     {"Courier-Oblique", "Courier,Italic", "CourierNew-Italic", "CourierNew,Italic",
      "CourierNewPS-ItalicMT"}},
    {"Courier-BoldOblique",
     {"Courier-BoldOblique", "Courier,BoldItalic", "CourierNew-BoldItalic", "CourierNew,BoldItalic",
      "CourierNewPS-BoldItalicMT"}},
    {"Symbol", {"Symbol"}},
    {"ZapfDingbats", {"ZapfDingbats"}},
};

} // namespace

// Looks at the first column only, so "Arial" is no standard name here although GetStandardFontName
// maps it to Helvetica.
bool LPdfStandardFont::IsStandard14Name(const std::string& inName) {
    return std::any_of(std::begin(kAliases), std::end(kAliases),
                       [&](const auto& row) { return inName == row.first; });
}

bool LPdfStandardFont::IsStandard14Font() const {
    return IsStandard14Name(mBaseFont);
}

// Runs the same alias search as GetStandardFontName and drops the name found.
bool LPdfStandardFont::HasStandardFontName() const {
    std::string name;
    return GetStandardFontName(name);
}

bool LPdfStandardFont::GetStandardFontName(std::string& outName) const {
    outName.clear();
    // The match is exact, case and punctuation included: "Arial,Bold" gives Helvetica-Bold,
    // "arial,bold" gives nothing. Each standard name is also in its own alias list and so maps to
    // itself.
    for (const auto& [standard, names] : kAliases)
        if (std::find(names.begin(), names.end(), std::string_view(mBaseFont)) != names.end()) {
            outName = standard;
            break;
        }
    return !outName.empty();
}

void LPdfStandardFont::InitStandardFont() {
    // Has to come first: it sets mHasWidths and the character range on which the rest depends.
    // mHasWidths stays false after the fallback, so HasWidths tells of the dictionary's own widths
    // even when mWidths is filled from the metrics.
    InitDescFont();
    if (mHasWidths)
        return;

    std::string standard;
    if (!GetStandardFontName(standard))
        standard = "Helvetica";
    // The cast gives null when the services object is no LPdfPDFDoc; that case then ends at the
    // same check as a metrics file that cannot be loaded.
    LPdfPDFDoc* doc = dynamic_cast<LPdfPDFDoc*>(mFontDict->GetDocServices());
    LPdfFontMetricsManager* manager = doc ? doc->GetFontMetricsManager() : nullptr;
    const LPdfFontMetricsMap* metrics =
        manager ? manager->GetFontMetricsMap(ustring(standard.c_str())) : nullptr;
    if (!PDF_ASSERT_CODE(metrics != nullptr, kPdfErrNull, "( theMetricsMap ) == NULL"))
        return; // only logged: the font keeps the missing width everywhere

    // Missing limits open the range to all byte codes. FirstChar 32 without LastChar becomes 32 to
    // 255, or 224 widths.
    if (mFirstChar < 0)
        mFirstChar = 0;
    if (mLastChar < 0)
        mLastChar = 255;
    // Codes are single bytes: widths beyond 255 would never be asked for.
    mLastChar = std::min(mLastChar, 255);
    // InitSimpleFont may have kept part of a short Widths array; those entries must not mix with
    // the metrics.
    mWidths.clear();
    mFontBBox = metrics->GetFontBBox();
    // FirstChar 300 with LastChar capped at 255 would make the size below -44, which turns into a
    // huge number as size_t.
    if (mFirstChar > mLastChar)
        return; // no codes: every code takes the missing width
    mWidths.resize(size_t(mLastChar - mFirstChar + 1), 0.0);

    int32_t encodingCode = eEncoding_Standard;
    // Without an Encoding entry the two symbol fonts use their own tables; the others use
    // Standard.
    if (mEncoding.IsEmpty()) {
        if (standard == "Symbol")
            encodingCode = eEncoding_Symbol;
        else if (standard == "ZapfDingbats")
            encodingCode = eEncoding_ZapfDingbats;
    } else if (mEncoding.isName()) {
        // No font name is passed, so the name FontSpecific cannot be resolved to Symbol or
        // ZapfDingbats on this path.
        encodingCode = UPdfPredefinedEncodings::GetBaseEncodingFromName(mEncoding.getName(), {});
    } else {
        encodingCode = eEncoding_Custom;
    }

    // When the font uses the encoding of the metrics file, the widths by code apply directly and
    // no glyph names are needed. A code that the file does not list gets width 0 here, while the
    // path by name below gives it the missing width.
    if (encodingCode == metrics->GetEncodingScheme()) {
        for (size_t i = 0; i < mWidths.size(); ++i)
            mWidths[i] = double(metrics->GetWidthOfCode(uint8_t(mFirstChar + int32_t(i))));
        return;
    }
    // A dictionary is given Standard as its default base, and its names are then looked up in the
    // metrics like those of a predefined encoding.
    std::shared_ptr<LPdfEncoding> encoding =
        encodingCode == eEncoding_Custom ? LPdfEncoding::NewEncoding(mEncoding, eEncoding_Standard)
                                         : LPdfEncoding::NewPredefinedEncoding(encodingCode);
    // Leaves the zeros from the resize in place, so codes in range have width 0 and not the
    // missing width.
    if (!encoding)
        return;
    for (size_t i = 0; i < mWidths.size(); ++i) {
        // FetchWidth does not touch width for an unlisted name, so -1 remains and GetGlyphWidth
        // answers with the missing width. A glyph listed with width 0 keeps its 0.
        int64_t width = -1;
        const std::string name = encoding->GetGlyphName(uint16_t(mFirstChar + int32_t(i)));
        metrics->FetchWidth(name, width);
        mWidths[i] = double(width);
    }
}
