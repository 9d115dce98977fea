// LPdfCIDSystemInfo: reading and writing.
#include "Resource/Font/CMap/LPdfCIDSystemInfo.h"

#include "Element/PdfElements.h"
#include "Parsing/LPdfLexer.h"
#include "Support/Error/UPdfDebugging.h"

LPdfCIDSystemInfo::LPdfCIDSystemInfo(const std::string& inRegistry, const std::string& inOrdering,
                                     int32_t inSupplement) {
    mCIDSystemInfoVector.push_back({inRegistry, inOrdering, inSupplement});
}

LPdfCIDSystemInfo::LPdfCIDSystemInfo(const StPdfElement& inElement) {
    InitEmbeddedCIDSystemInfo(inElement);
}

LPdfCIDSystemInfo::~LPdfCIDSystemInfo() = default;

void LPdfCIDSystemInfo::InitEmbeddedCIDSystemInfo(const StPdfElement& inElement) {
    if (!PDF_ASSERT_CODE(!inElement.IsEmpty(), kPdfErrNull, "( inElement ) == NULL"))
        return;
    if (inElement.isDict()) {
        SPdfCIDSystemInfoEntry entry;
        LoadCIDSystemInfoEntry(inElement.getDict(), entry);
        mCIDSystemInfoVector.push_back(entry);
        return;
    }
    TPdfElement<LPdfArray> array = inElement.getArray();
    if (array.IsEmpty())
        return;
    for (int64_t i = 0; i < array->GetCount(); ++i) {
        TPdfElement<LPdfDict> dict = array->GetDictAt(i);
        SPdfCIDSystemInfoEntry entry;
        if (!dict.IsEmpty())
            LoadCIDSystemInfoEntry(dict, entry);
        mCIDSystemInfoVector.push_back(entry);
    }
}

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
    const SPdfCIDSystemInfoEntry& entry = mCIDSystemInfoVector.front();
    std::string text;
    if (!ioText.empty())
        text += ' ';
    text += entry.mRegistry + ' ' + entry.mOrdering + ' ' + std::to_string(entry.mSupplement);
    ioText += ustring(text.data(), text.size());
}

void LPdfCIDSystemInfo::WriteCIDSystemInfo(LPdfLexer& ioLexer) const {
    auto writeEntry = [&](const SPdfCIDSystemInfoEntry& inEntry) {
        ioLexer.PutString("3 dict dup begin\n  ");
        ioLexer.PutName("Registry");
        ioLexer.PutString(" ");
        ioLexer.PutPdfString(std::string_view(inEntry.mRegistry), false);
        ioLexer.PutString(" def\n  ");
        ioLexer.PutName("Ordering");
        ioLexer.PutString(" ");
        ioLexer.PutPdfString(std::string_view(inEntry.mOrdering), false);
        ioLexer.PutString(" def\n  ");
        ioLexer.PutName("Supplement");
        ioLexer.PutString(" ");
        ioLexer.PutInt(inEntry.mSupplement);
        ioLexer.PutString(" def\nend");
    };
    ioLexer.PutName("CIDSystemInfo");
    ioLexer.PutString(" ");
    if (mCIDSystemInfoVector.size() == 1) {
        writeEntry(mCIDSystemInfoVector.front());
    } else {
        ioLexer.PutString("[");
        for (const SPdfCIDSystemInfoEntry& entry : mCIDSystemInfoVector) {
            ioLexer.PutString("\n");
            writeEntry(entry);
        }
        ioLexer.PutString("\n]");
    }
    ioLexer.PutString(" def");
}
