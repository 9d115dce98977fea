// LPdfCIDSystemInfo: reading and writing.
#include "Resource/Font/CMap/LPdfCIDSystemInfo.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfLexer.h"

namespace {

// Program text as it is (the lexer's PutString escapes like a keyword).
void PutRaw(LPdfLexer& ioLexer, std::string_view inText) {
    ioLexer.WriteBlock(inText.data(), inText.size());
}

} // namespace

LPdfCIDSystemInfo::LPdfCIDSystemInfo(const std::string& inRegistry, const std::string& inOrdering,
                                     int32_t inSupplement) {
    // Exactly one entry, even when the strings are empty, so AppendTitleString always has a first
    // entry for objects built this way.
    mCIDSystemInfoVector.push_back({inRegistry, inOrdering, inSupplement});
}

LPdfCIDSystemInfo::LPdfCIDSystemInfo(const StPdfElement& inElement) {
    InitEmbeddedCIDSystemInfo(inElement);
}

LPdfCIDSystemInfo::~LPdfCIDSystemInfo() = default;

// Entries are appended to those already held, so a second call adds to the list instead of
// replacing it.
void LPdfCIDSystemInfo::InitEmbeddedCIDSystemInfo(const StPdfElement& inElement) {
    if (!PDF_ASSERT_CODE(!inElement.IsEmpty(), kPdfErrNull, "( inElement ) == NULL"))
        return;
    if (inElement.isDict()) {
        SPdfCIDSystemInfoEntry entry;
        LoadCIDSystemInfoEntry(inElement.getDict(), entry);
        mCIDSystemInfoVector.push_back(entry);
        return;
    }
    // Anything that is not a dictionary is tried as an array. If that fails too, the object stays
    // without new entries.
    TPdfElement<LPdfArray> array = inElement.getArray();
    if (array.IsEmpty())
        return;
    for (int64_t i = 0; i < array->GetCount(); ++i) {
        TPdfElement<LPdfDict> dict = array->GetDictAt(i);
        // A fresh entry for each item. An item that is not a dictionary still adds a blank one, so
        // positions in the list match those in the array.
        SPdfCIDSystemInfoEntry entry;
        if (!dict.IsEmpty())
            LoadCIDSystemInfoEntry(dict, entry);
        mCIDSystemInfoVector.push_back(entry);
    }
}

// The three keys are read independently: a missing one is reported by its own assertion. The entry
// passed in should be freshly made, as the callers here do, so that its defaults stand for what is
// absent.
void LPdfCIDSystemInfo::LoadCIDSystemInfoEntry(const TPdfElement<LPdfDict>& inDict,
                                               SPdfCIDSystemInfoEntry& outCIDSystemInfo) {
    PDF_ASSERT(inDict->FetchStringWithKey("Registry", outCIDSystemInfo.mRegistry),
               "!( inDict->FetchStringWithKey( \"Registry\", outCIDSystemInfo.mRegistry ) )");
    PDF_ASSERT(inDict->FetchStringWithKey("Ordering", outCIDSystemInfo.mOrdering),
               "!( inDict->FetchStringWithKey( \"Ordering\", outCIDSystemInfo.mOrdering ) )");
    PDF_ASSERT(inDict->FetchIntWithKey("Supplement", outCIDSystemInfo.mSupplement),
               "!( inDict->FetchIntWithKey( \"Supplement\", outCIDSystemInfo.mSupplement ) )");
}

void LPdfCIDSystemInfo::AppendTitleString(ustring& ioText) const {
    if (!PDF_ASSERT(!mCIDSystemInfoVector.empty(), "mCIDSystemInfoVector.empty()"))
        return;
    // Further entries are left out of the title. For registry R, ordering O and supplement 2, the
    // text "Font" becomes "Font R O 2", while an empty text becomes "R O 2".
    const SPdfCIDSystemInfoEntry& entry = mCIDSystemInfoVector.front();
    std::string text;
    if (!ioText.empty())
        text += ' ';
    text += entry.mRegistry + ' ' + entry.mOrdering + ' ' + std::to_string(entry.mSupplement);
    ioText += ustring(text.data(), text.size());
}

void LPdfCIDSystemInfo::WriteCIDSystemInfo(LPdfLexer& ioLexer) const {
    // Writes one dictionary block and leaves the closing def of /CIDSystemInfo to the end of the
    // method. The size 3 and the order Registry, Ordering, Supplement match what
    // LPdfCMap::ReadHeader accepts, so both have to change together.
    auto writeEntry = [&](const SPdfCIDSystemInfoEntry& inEntry) {
        PutRaw(ioLexer, "3 dict dup begin\n  ");
        ioLexer.PutName("Registry");
        PutRaw(ioLexer, " ");
        ioLexer.PutPdfString(std::string_view(inEntry.mRegistry), false);
        PutRaw(ioLexer, " def\n  ");
        ioLexer.PutName("Ordering");
        PutRaw(ioLexer, " ");
        ioLexer.PutPdfString(std::string_view(inEntry.mOrdering), false);
        PutRaw(ioLexer, " def\n  ");
        ioLexer.PutName("Supplement");
        PutRaw(ioLexer, " ");
        ioLexer.PutInt(inEntry.mSupplement);
        PutRaw(ioLexer, " def\nend");
    };
    ioLexer.PutName("CIDSystemInfo");
    PutRaw(ioLexer, " ");
    // A single entry is written without brackets, the form ReadHeader can read back. No entries at
    // all give an empty pair of brackets.
    if (mCIDSystemInfoVector.size() == 1) {
        writeEntry(mCIDSystemInfoVector.front());
    } else {
        PutRaw(ioLexer, "[");
        for (const SPdfCIDSystemInfoEntry& entry : mCIDSystemInfoVector) {
            PutRaw(ioLexer, "\n");
            writeEntry(entry);
        }
        PutRaw(ioLexer, "\n]");
    }
    PutRaw(ioLexer, " def");
}
