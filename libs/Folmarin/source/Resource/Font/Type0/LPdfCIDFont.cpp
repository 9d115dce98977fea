// CID fonts: reading the dictionary, widths and vertical metrics.
#include "Resource/Font/Type0/LPdfCIDFont.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Descriptor/LPdfFontDescriptor.h"

#include <cmath>

namespace {

// Converting a double outside the 64-bit range to an integer is undefined, so the value is clamped
// first; 9.0e18 lies just inside the limit of about 9.22e18. The fraction is dropped toward zero:
// -1000.7 gives -1000. NaN and infinities give 0.
int64_t Truncated(double inValue) {
    if (!std::isfinite(inValue))
        return 0;
    return int64_t(std::clamp(inValue, -9.0e18, 9.0e18));
}

} // namespace

LPdfCIDFont::LPdfCIDFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : LPdfFont(inFontDict, inType) {}

LPdfCIDFont::~LPdfCIDFont() {
    // The handles are released under the guard, not by the member destructors that run after it
    // has ended.
    StPdfThrowRefused refuse;
    mFontDescriptor.reset();
    mCIDSystemInfo.Reset();
}

LPdfType2CIDFont::~LPdfType2CIDFont() {
    // A guard of its own is needed: this destructor finishes, and its guard ends, before the base
    // class destructor starts.
    StPdfThrowRefused refuse;
    mCIDToGIDMap.Reset();
}

std::shared_ptr<LPdfCIDFont> LPdfCIDFont::NewCIDFont(const StPdfElement& inFontDict) {
    StPdfElement resolved;
    // An indirect reference is followed first, so the type test below sees the object itself. An
    // empty input leaves resolved empty and fails that test.
    if (!inFontDict.IsEmpty())
        inFontDict.Resolve(resolved);
    if (!PDF_ASSERT(
            !resolved.IsEmpty() && (resolved.isDict() || resolved.isStream()),
            "!( ( inFontDict != 0 ) && ( inFontDict->IsDict() || inFontDict->IsStream() ) )"))
        return {};
    // The unchecked cast relies on the test above, which lets only dictionaries and streams
    // through.
    TPdfElement<LPdfDict> dict = resolved.StaticCast<LPdfDict>();
    std::string subtype;
    if (!PDF_ASSERT(dict->FetchNameWithKey("Subtype", subtype),
                    "!( inFontDict->FetchNameWithKey( \"Subtype\", typeFont ) )"))
        return {};
    if (subtype == "CIDFontType0") {
        auto font = std::make_shared<LPdfType0CIDFont>(dict);
        font->InitType0CIDFont();
        return font;
    }
    if (subtype == "CIDFontType2") {
        auto font = std::make_shared<LPdfType2CIDFont>(dict);
        font->InitType2CIDFont();
        return font;
    }
    UPdfDebugging::ThrowFmtMsg(ustring("Unknown CID font type"));
    // Reached only if the call above returns without throwing; the caller then gets an empty
    // pointer.
    return {};
}

void LPdfCIDFont::InitCIDFont() {
    InitFont();
    PDF_ASSERT(mFontDict->FetchDictWithKey("CIDSystemInfo", mCIDSystemInfo),
               "!( mFontDict->FetchDictWithKey( \"CIDSystemInfo\", mCIDSystemInfo ) )");
    TPdfElement<LPdfDict> descriptor;
    if (PDF_ASSERT(mFontDict->FetchDictWithKey("FontDescriptor", descriptor),
                   "!( mFontDict->FetchDictWithKey( \"FontDescriptor\", theFontDescDict ) )")) {
        mFontDescriptor = LPdfFontDescriptor::NewFontDescriptor(descriptor);
        // Without a descriptor the box stays all zero, and LPdfType0Font then gives horizontal
        // strings a box of no height.
        if (mFontDescriptor)
            mFontBBox = mFontDescriptor->GetFontBBox();
    }
    double dw = 1000.0;
    // Clamped before the cast to stay within 32 bits; the fraction is dropped, so 500.9 gives 500.
    // A missing or non-finite DW gives 1000.
    mDefaultWidth = mFontDict->FetchNumberWithKey("DW", dw) && std::isfinite(dw)
                        ? int32_t(std::clamp(dw, -2147483648.0, 2147483647.0))
                        : 1000;
    TPdfElement<LPdfArray> w;
    if (mFontDict->FetchArrayWithKey("W", w))
        UPdfCIDFontMetrics::BuildWidthMap(w, mWidthMap);
    TPdfElement<LPdfArray> dw2;
    if (mFontDict->FetchArrayWithKey("DW2", dw2)) {
        // DW2 lists the position vector's y first and the advance second: [880 -1000] sets 880
        // here and -1000 below. Without DW2 the member defaults stand.
        mDefaultVerticalY = Truncated(dw2->GetNumberAt(0));
        mDefaultVerticalAdvance = Truncated(dw2->GetNumberAt(1));
    }
    TPdfElement<LPdfArray> w2;
    if (mFontDict->FetchArrayWithKey("W2", w2))
        UPdfCIDFontMetrics::BuildVerticalMetricsMap(w2, mVerticalMetricsMap);
}

void LPdfType0CIDFont::InitType0CIDFont() {
    PdfReadGuarded("Invalid Type0 CIDFont Font Dictionary (error: %1)", [&] { InitCIDFont(); });
}

void LPdfType2CIDFont::InitType2CIDFont() {
    PdfReadGuarded("Invalid Type2 Font Dictionary (error: %1)", [&] {
        InitCIDFont();
        mFontDict->FetchStreamWithKey("CIDToGIDMap", mCIDToGIDMap);
    });
}

bool LPdfType0CIDFont::CanOpenFontProgram() {
    return mFontDescriptor && mFontDescriptor->HasRefWithKey("FontFile3");
}

bool LPdfType2CIDFont::CanOpenFontProgram() {
    return mFontDescriptor && mFontDescriptor->HasRefWithKey("FontFile2");
}

// With W [5 [600 700]], CID 6 gives 700, while CID 7 lies past the record and gets the default
// width.
double LPdfCIDFont::GetGlyphWidth(uint32_t inCID) const {
    int64_t width = 0;
    if (!mWidthMap.empty() && FindCIDWidth(int64_t(inCID), mWidthMap, width))
        return double(width);
    return double(mDefaultWidth);
}

double LPdfCIDFont::GetVerticalMetrics(int64_t inCID, PdfVerticalMetrics& outMetrics) const {
    // The width look-up takes an unsigned CID, so -1 is asked as 0 here; the vertical look-up
    // below still uses the unclamped value.
    const double w0 = GetGlyphWidth(uint32_t(std::clamp<int64_t>(inCID, 0, UINT32_MAX)));
    if (!mVerticalMetricsMap.empty() &&
        FindCIDVerticalMetrics(inCID, mVerticalMetricsMap, outMetrics))
        return w0;
    // The same order as a W2 entry: w1y (DW2's second number), vx, vy (its
    // first).
    outMetrics = {mDefaultVerticalAdvance, Truncated(w0 * 0.5), mDefaultVerticalY};
    return w0;
}
