// Predefined and custom encodings of simple fonts.
#include "Resource/Font/Encoding/LPdfEncoding.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"

// Maps one-byte character codes of simple fonts to glyph names and back. An encoding given as a
// name is answered straight from the shared predefined tables; other input builds a custom
// encoding, which copies a base table into its own 256 names and then lays the Differences over
// it. Two separate readers give the base name and the Differences runs without building an
// encoding.
std::shared_ptr<LPdfEncoding> LPdfEncoding::NewEncoding(const StPdfElement& inEncoding,
                                                        int32_t inDefaultBase) {
    StPdfElement resolved;
    inEncoding.Resolve(resolved);
    // A name does not use inDefaultBase. When its index is outside the predefined tables the
    // result is an empty pointer, so callers have to test it.
    if (resolved.isName())
        return NewPredefinedEncoding(
            UPdfPredefinedEncodings::GetBaseEncodingFromName(resolved.getName(), {}));
    return LPdfCustomEncoding::NewCustomEncoding(resolved, inDefaultBase);
}

std::shared_ptr<LPdfEncoding> LPdfEncoding::NewPredefinedEncoding(int32_t inBaseEncoding) {
    if (inBaseEncoding < 0 || inBaseEncoding >= UPdfPredefinedEncodings::kBaseEncodingCount)
        return {};
    return std::make_shared<LPdfEncoding>(inBaseEncoding);
}

std::string LPdfEncoding::GetGlyphName(uint16_t inCode) const {
    // The high byte is dropped: 0x0141 reads the name of code 0x41.
    return UPdfPredefinedEncodings::GlyphName(mBaseEncoding, uint8_t(inCode & 0xFF));
}

// Scans upwards, so a name held by several codes gives the lowest. The 0xFFFF for no match must be
// tested before it is used as a code, since GetGlyphName would read it as 255.
uint16_t LPdfEncoding::GetCharCode(const std::string& inGlyphName) const {
    for (int code = 0; code < 256; ++code)
        if (inGlyphName == UPdfPredefinedEncodings::GlyphName(mBaseEncoding, uint8_t(code)))
            return uint16_t(code);
    return 0xFFFF;
}

// Leaves ioName as it was when no name is found, so the caller can preset a default.
void LPdfEncoding::ReadBaseEncodingName(const StPdfElement& inEncoding, std::string& ioName) {
    StPdfElement resolved;
    if (!inEncoding.Resolve(resolved))
        return;
    if (resolved.isName()) {
        ioName = resolved.getName();
        return;
    }
    std::string base;
    if (resolved.isDict() && resolved.getDict()->FetchNameWithKey("BaseEncoding", base))
        ioName = base;
}

// Collects the names after each integer under that start code: [65 /A /B 97 /a] gives 65 with A, B
// and 97 with a. Start codes are not checked against 0 to 255 here, and outRuns is not emptied
// first.
void LPdfEncoding::ReadDifferences(const StPdfElement& inEncoding, DifferencesRuns& outRuns) {
    StPdfElement resolved;
    TPdfElement<LPdfArray> differences;
    if (!inEncoding.Resolve(resolved) || !resolved.isDict() ||
        !resolved.getDict()->FetchArrayWithKey("Differences", differences))
        return;
    const int64_t count = differences->GetCount();
    int64_t i = 0;
    while (i < count) {
        StPdfElement item;
        // Skips items that cannot start a run. After a stray item inside a run, the names that
        // follow it are therefore dropped up to the next integer.
        if (!differences->FetchElementAt(i, item, true) || !item.isInt()) {
            ++i;
            continue;
        }
        std::vector<std::string> names;
        // Stops on the item that ended the run without passing it, so that the outer loop can take
        // it as the next start code.
        for (++i; i < count; ++i) {
            StPdfElement name;
            if (!differences->FetchElementAt(i, name, true) || !name.isName())
                break;
            names.push_back(name.getName());
        }
        // A later run with the same start code replaces the earlier one, and an integer directly
        // followed by another gets an empty run.
        outRuns[item.getInt()] = std::move(names);
    }
}

// ---- custom encodings -----------------------------------------------------------

std::shared_ptr<LPdfCustomEncoding>
LPdfCustomEncoding::NewCustomEncoding(const StPdfElement& inEncodingDict, int32_t inDefaultBase) {
    auto encoding = std::make_shared<LPdfCustomEncoding>(inEncodingDict.getDict(), inDefaultBase);
    encoding->InitCustomEncoding();
    return encoding;
}

LPdfCustomEncoding::LPdfCustomEncoding(const TPdfElement<LPdfDict>& inEncodingDict,
                                       int32_t inDefaultBase)
    : LPdfEncoding(inDefaultBase), mEncodingDict(inEncodingDict) {}

LPdfCustomEncoding::~LPdfCustomEncoding() {
    StPdfThrowRefused refuse;
    // Reset here, while refuse still exists, rather than in the member's destructor after it.
    mEncodingDict.Reset();
}

void LPdfCustomEncoding::InitCustomEncoding() {
    PdfReadGuarded("Invalid CustomEncoding Dictionary (error: %1)", [&] {
        std::string baseName;
        // BaseEncoding takes the place of the default base passed to the constructor. If its index
        // is out of range, the test below picks Standard, not that default.
        if (!mEncodingDict.IsEmpty() && mEncodingDict->FetchNameWithKey("BaseEncoding", baseName))
            mBaseEncoding = UPdfPredefinedEncodings::GetBaseEncodingFromName(baseName, {});
        if (mBaseEncoding < 0 || mBaseEncoding >= UPdfPredefinedEncodings::kBaseEncodingCount)
            mBaseEncoding = eEncoding_Standard;
        // The whole table is filled before the Differences are looked for, so the early return
        // below leaves a complete encoding.
        for (int code = 0; code < 256; ++code)
            mNames[size_t(code)] = UPdfPredefinedEncodings::GlyphName(mBaseEncoding, uint8_t(code));

        TPdfElement<LPdfArray> differences;
        if (mEncodingDict.IsEmpty() ||
            !mEncodingDict->FetchArrayWithKey("Differences", differences))
            return;
        // -1: no code yet; a name there, or at a code beyond 255, fails.
        int64_t code = -1;
        const int64_t count = differences->GetCount();
        for (int64_t i = 0; i < count; ++i) {
            StPdfElement item;
            if (!PDF_ASSERT(differences->FetchElementAt(i, item, true),
                            "!( theDiffArray->FetchElementAt( i, theElem ) )"))
                continue;
            if (item.isInt()) {
                code = item.getInt();
                continue;
            }
            if (!item.isName()) {
                UPdfDebugging::ThrowFmtMsg(ustring("Not a Name"));
                continue;
            }
            // Tested when a name is stored, not when the number is read, so [300 65 /A] passes
            // while [255 /A /B] fails at B.
            if (!PDF_ASSERT(code >= 0 && code <= 255, "theGlyphNamePtr >= theGlyphNamePtrEn"))
                break;
            mNames[size_t(code)] = item.getName();
            // Consecutive names take consecutive codes: [65 /A /B] sets 65 and 66.
            ++code;
        }
    });
}

std::string LPdfCustomEncoding::GetGlyphName(uint16_t inCode) const {
    // A name ends at its first zero byte.
    const std::string& name = mNames[inCode & 0xFF];
    return name.substr(0, name.find('\0'));
}

// Compares names as GetGlyphName cuts them, and again the lowest code wins: with [65 /B] over a
// base that has B at 66, B gives 65.
uint16_t LPdfCustomEncoding::GetCharCode(const std::string& inGlyphName) const {
    for (int code = 0; code < 256; ++code)
        if (GetGlyphName(uint16_t(code)) == inGlyphName)
            return uint16_t(code);
    return 0xFFFF;
}
