// Reading a FontDescriptor dictionary.
#include "Resource/Font/Descriptor/LPdfFontDescriptor.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Element/PdfRect.h"
#include "utils/log/Logger.h"

// Turns a font's descriptor dictionary into plain member values, which the getters hand out later
// without reading the dictionary again. The factory gives a filled object in two steps: the
// constructor stores the dictionary handle, and InitFontDescriptor then reads the entries. An
// object made with the constructor alone keeps its default values. The handle stays for later
// questions to the dictionary itself, as in HasRefWithKey.
std::unique_ptr<LPdfFontDescriptor>
LPdfFontDescriptor::NewFontDescriptor(const TPdfElement<LPdfDict>& inFontDescDict) {
    auto descriptor = std::make_unique<LPdfFontDescriptor>(inFontDescDict);
    descriptor->InitFontDescriptor();
    return descriptor;
}

LPdfFontDescriptor::LPdfFontDescriptor(const TPdfElement<LPdfDict>& inFontDescDict)
    : mFontDescDict(inFontDescDict) {}

LPdfFontDescriptor::~LPdfFontDescriptor() {
    StPdfThrowRefused refuse;
    // Released by hand so that it happens while refuse is still in force; the member's own
    // destructor would run after refuse is gone.
    mFontDescDict.Reset();
}

bool LPdfFontDescriptor::HasRefWithKey(const char* inKey) const {
    SPdfObjRef ref;
    // An empty handle answers false, as does an entry that is absent or written directly in the
    // dictionary.
    return !mFontDescDict.IsEmpty() && mFontDescDict->FetchRefWithKey(inKey, ref);
}

void LPdfFontDescriptor::InitFontDescriptor() {
    PdfReadGuarded("Invalid Font Descriptor Dictionary (error: %1)", [&] {
        std::string type;
        // A missing Type is accepted, and a wrong one is logged without stopping the read.
        if (mFontDescDict->FetchNameWithKey("Type", type) && type != "FontDescriptor")
            TS_LOG_FAULT("LPdfFontDescriptor::InitFontDescriptor")
                << "!( theFontDescType.compare( \"FontDescriptor\" ) == 0 )";
        PDF_ASSERT(mFontDescDict->FetchIntWithKey("Flags", mFlags),
                   "!( mFontDescDict->FetchIntWithKey( \"Flags\", theFlags ) )");
        TPdfElement<LPdfArray> box;
        // The rectangle is converted when the array was found; otherwise the box stays at 0, 0, 0,
        // 0.
        if (PDF_ASSERT(mFontDescDict->FetchArrayWithKey("FontBBox", box),
                       "!( mFontDescDict->FetchArrayWithKey( \"FontBBox\", fontBBoxArray ) )"))
            PdfRectFromArray(mFontBBox, box);
        PDF_ASSERT(mFontDescDict->FetchNameWithKey("FontName", mFontName),
                   "!( mFontDescDict->FetchNameWithKey( \"FontName\", mFontName ) )");
        PDF_ASSERT(mFontDescDict->FetchNumberWithKey("Ascent", mAscent),
                   "!( mFontDescDict->FetchNumberWithKey( \"Ascent\", mAscent ) )");
        PDF_ASSERT(mFontDescDict->FetchNumberWithKey("Descent", mDescent),
                   "!( mFontDescDict->FetchNumberWithKey( \"Descent\", mDescent ) )");
        PDF_ASSERT(mFontDescDict->FetchNumberWithKey("CapHeight", mCapHeight),
                   "!( mFontDescDict->FetchNumberWithKey( \"CapHeight\", mCapHeight ) )");
        PDF_ASSERT(mFontDescDict->FetchNumberWithKey("ItalicAngle", mItalicAngle),
                   "!( mFontDescDict->FetchNumberWithKey( \"ItalicAngle\", mItalicAngle ) )");
        PDF_ASSERT(mFontDescDict->FetchNumberWithKey("StemV", mStemV),
                   "!( mFontDescDict->FetchNumberWithKey( \"StemV\", mStemV ) )");
        // From here on the results are not tested, so a descriptor without these entries is still
        // accepted. Nothing records which of them were present.
        mFontDescDict->FetchNumberWithKey("AvgWidth", mAvgWidth);
        mFontDescDict->FetchNumberWithKey("Leading", mLeading);
        mFontDescDict->FetchNumberWithKey("MaxWidth", mMaxWidth);
        mFontDescDict->FetchNumberWithKey("MissingWidth", mMissingWidth);
        mFontDescDict->FetchNumberWithKey("StemH", mStemH);
        mFontDescDict->FetchNumberWithKey("XHeight", mXHeight);
        mFontDescDict->FetchStringWithKey("CharSet", mCharSet);
    });
}
