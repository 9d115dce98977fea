#include "Element/LPdfDict.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfCacheSink.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfStreamData.h"
#include "Element/LPdfString.h"
#include "Element/PdfCacheHeader.h"
#include "Element/PdfElementDeletion.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "Support/Error/UPdfDebugging.h"
#include "Support/StPdfKeepLoaded.h"
#include "utils/string/EncodedText.h"

#include <algorithm>
#include <ostream>
#include <streambuf>

namespace {

// Byte output through the content lexer's block write, so that stream data
// can be written to a lexer like to any output stream.
class LexerStreamBuf : public std::streambuf {
  public:
    explicit LexerStreamBuf(LPdfLexer& ioLexer) : mLexer(ioLexer) {}

  protected:
    int_type overflow(int_type inChar) override {
        if (traits_type::eq_int_type(inChar, traits_type::eof()))
            return traits_type::not_eof(inChar);
        const char c = traits_type::to_char_type(inChar);
        return mLexer.WriteBlock(&c, 1) == 0 ? inChar : traits_type::eof();
    }
    std::streamsize xsputn(const char* inBytes, std::streamsize inCount) override {
        return mLexer.WriteBlock(inBytes, size_t(inCount)) == 0 ? inCount : 0;
    }

  private:
    LPdfLexer& mLexer;
};

// Byte output into the parsed-content cache, counting what it writes.
class CacheStreamBuf : public std::streambuf {
  public:
    explicit CacheStreamBuf(LPdfCacheSink& ioCache) : mCache(ioCache) {}
    uint64_t Count() const { return mCount; }

  protected:
    int_type overflow(int_type inChar) override {
        if (traits_type::eq_int_type(inChar, traits_type::eof()))
            return traits_type::not_eof(inChar);
        const char c = traits_type::to_char_type(inChar);
        mCache.WriteBlock(&c, 1);
        ++mCount;
        return inChar;
    }
    std::streamsize xsputn(const char* inBytes, std::streamsize inCount) override {
        mCache.WriteBlock(inBytes, uint64_t(inCount));
        mCount += uint64_t(inCount);
        return inCount;
    }

  private:
    LPdfCacheSink& mCache;
    uint64_t mCount = 0;
};

int WriteStreamData(LPdfStreamData& ioData, LPdfOLexer& outLexer) {
    return ioData.WriteData(outLexer.GetStream());
}

int WriteStreamData(LPdfStreamData& ioData, LPdfLexer& outLexer) {
    LexerStreamBuf buffer(outLexer);
    std::ostream out(&buffer);
    return ioData.WriteData(out);
}

// Entries compare by their keys, byte by byte as unsigned values.
struct KeyLess {
    template <class E> bool operator()(const E* inEntry, std::string_view inKey) const {
        return inEntry->mKey.view() < inKey;
    }
};

} // namespace

LPdfDict::LPdfDict(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent)
    : LPdfContainer(inDoc, inHolder, inParent, kPdfTypeDict) {}

LPdfDict::~LPdfDict() {
    StPdfThrowRefused refuse;
    for (Entry* entry : mOrder) {
        ReleaseItem(entry->mElement);
        delete entry;
    }
    mOrder.clear();
    mEntries.clear();
    mStream.reset();
}

// ---- lookup ------------------------------------------------------------------

std::vector<LPdfDict::SortedEntry>::iterator LPdfDict::LowerBound(std::string_view inKey) {
    return std::lower_bound(mEntries.begin(), mEntries.end(), inKey, KeyLess());
}

std::vector<LPdfDict::SortedEntry>::const_iterator
LPdfDict::LowerBound(std::string_view inKey) const {
    return std::lower_bound(mEntries.begin(), mEntries.end(), inKey, KeyLess());
}

LPdfDict::Entry* LPdfDict::Find(std::string_view inKey) const {
    const auto pos = LowerBound(inKey);
    return pos != mEntries.end() && (*pos)->mKey.view() == inKey ? *pos : nullptr;
}

// ---- copies --------------------------------------------------------------------

bool LPdfDict::CreateCloneElement(LPdfDict*& outDict, LPdfDocServices* inDoc,
                                  const LPdfDict& inSource, LPdfObject* inHolder,
                                  LPdfContainer* inParent, LPdfCloneMap* ioMap) {
    auto* dict = new LPdfDict(inDoc, inHolder, inParent);
    try {
        dict->CloneEntries(inSource, ioMap);
        if (inSource.mStream != nullptr)
            dict->SetStream(inSource.mStream->NewCopyFor(inDoc, dict));
    } catch (...) {
        // Not stored anywhere yet: a failure deep inside must not leak it.
        PdfDeleteElement(dict);
        throw;
    }
    outDict = dict;
    return true;
}

LPdfDict* LPdfDict::NewClone(LPdfDocServices* inDoc, const LPdfDict& inSource, LPdfObject* inHolder,
                             LPdfContainer* inParent) {
    LPdfCloneMap map;
    LPdfDict* elem = nullptr;
    PDF_ASSERT(CreateCloneElement(elem, inDoc, inSource, inHolder, inParent, &map),
               "!( CreateCloneElement( elem, inDocID, inObject, inController, inParent ) )");
    return elem;
}

LPdfElement* LPdfDict::NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                LPdfContainer* inParent, LPdfCloneMap* ioMap) const {
    LPdfDict* elem = nullptr;
    CreateCloneElement(elem, inDoc, *this, inHolder, inParent, ioMap);
    return elem;
}

void LPdfDict::Assign(const LPdfDict& inSource) {
    if (&inSource == this)
        return;
    LPdfCloneMap map;
    CloneEntries(inSource, &map);
    DropStream();
    if (inSource.mStream != nullptr)
        SetStream(inSource.mStream->NewCopyFor(mDoc, this));
}

void LPdfDict::CloneEntries(const LPdfDict& inSource, LPdfCloneMap* ioMap) {
    if (&inSource == this)
        return;
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return;
    LPdfCloneMap localMap;
    LPdfCloneMap& map = ioMap != nullptr ? *ioMap : localMap;

    RemoveAt(0, GetCount());
    // Pin the source's values while copying: a clone of a referenced object
    // can reach back into the source.
    for (int64_t i = 0; i < inSource.GetCount(); ++i) {
        const Entry* entry = inSource.mOrder[size_t(i)];
        const std::string_view key = entry->mKey.view();
        StPdfElement value(entry->mElement);
        if (value.IsEmpty())
            continue;
        if (value.isRef() && mDoc != nullptr) {
            const SPdfObjRef theCurRef = value->GetRef();
            SPdfObjRef theNewRef;
            if (const auto found = map.find(theCurRef); found != map.end()) {
                theNewRef = found->second;
            } else {
                LPdfDocServices* sourceDoc = inSource.GetDocServices();
                StPdfElement theRefElem;
                if (!PDF_ASSERT(sourceDoc != nullptr &&
                                    sourceDoc->FetchElement(theCurRef, theRefElem),
                                "!( inDict.GetDoc()->FetchElement( theCurRef, theRefElem ) )"))
                    continue;
                StPdfElement theNewElem;
                mDoc->CreateNewClone(theRefElem, theNewElem, 0, &map);
                theNewRef = theNewElem.IsEmpty() ? SPdfObjRef() : theNewElem->GetObjectRef();
                PDF_ASSERT(theNewRef.IsValid(), "!( theNewRef.IsValid() )");
                if (!theNewElem.IsEmpty())
                    theNewElem->SetModified(true);
            }
            AssignElementWithKey(
                key, LPdfSimpleElement::NewRef(mDoc, theNewRef, ItemHolder(), this), false);
        } else {
            // Without a target document a reference is copied as it is.
            LPdfElement* clone = value->NewClone(mDoc, ItemHolder(), this, &map);
            if (clone != nullptr)
                AssignElementWithKey(key, clone, true);
        }
    }
    SetModified(true);
}

// ---- stream data -----------------------------------------------------------------

bool LPdfDict::CheckHasStream() const {
    return PDF_ASSERT_CODE(mStream != nullptr, kPdfErrNull, "Dictionary is not a Stream");
}

void LPdfDict::SetStream(std::shared_ptr<LPdfStreamData> inStream) {
    DropStream();
    mStream = std::move(inStream);
    mKind = kPdfTypeStreamDict;
    if (!IsModified())
        SetModified(true);
}

void LPdfDict::DropStream() {
    if (mStream == nullptr)
        return;
    // The stream data may hold the last pin on this dictionary; its holder's
    // flag is put back too, so that the tree is not kept for good.
    StPdfKeepLoaded keep(this, true);
    mStream.reset();
}

// ---- storing and removing ------------------------------------------------------

void LPdfDict::AssignElementWithKey(std::string_view inKey, LPdfElement* inElement, bool inQuiet) {
    if (inElement == nullptr)
        return;
    Entry* entry = Find(inKey);
    if (entry == nullptr) {
        entry = new Entry{ustring(inKey), uint64_t(mOrder.size()), nullptr};
        mOrder.push_back(entry);
        mEntries.insert(LowerBound(inKey), entry);
    } else if (entry->mElement != inElement) {
        ReleaseItem(entry->mElement);
    }
    entry = Find(inKey);
    if (!PDF_ASSERT(entry != nullptr, "iter == mEntries.end()"))
        return;
    entry->mElement = inElement;
    inElement->SetKey(entry->mKey);
    inElement->SetParent(this);
    if (!inQuiet && !IsModified())
        SetModified(true);
}

bool LPdfDict::FetchElementWithKey(std::string_view inKey, StPdfElement& outElement,
                                   bool inResolve) const {
    const Entry* entry = Find(inKey);
    if (entry == nullptr || entry->mElement == nullptr) {
        outElement.Reset();
        return false;
    }
    if (inResolve)
        return entry->mElement->ResolveReference(outElement);
    outElement.SetElementPtr(entry->mElement);
    outElement.SetReference(nullptr);
    return true;
}

void LPdfDict::EraseSorted(std::vector<SortedEntry>::iterator inPos) {
    Entry* entry = *inPos;
    mEntries.erase(inPos);
    mOrder.erase(mOrder.begin() + int64_t(entry->mIndex));
    for (size_t i = size_t(entry->mIndex); i < mOrder.size(); ++i)
        mOrder[i]->mIndex = i;
    ReleaseItem(entry->mElement);
    delete entry;
}

bool LPdfDict::RemoveKey(std::string_view inKey) {
    const auto pos = LowerBound(inKey);
    if (pos == mEntries.end() || (*pos)->mKey.view() != inKey)
        return false;
    EraseSorted(pos);
    if (!IsModified())
        SetModified(true);
    return true;
}

bool LPdfDict::RemoveAt(int64_t inIndex, int64_t inCount) {
    const int64_t count = GetCount();
    if (inIndex < 0 || inIndex >= count)
        return false;
    inCount = std::clamp<int64_t>(inCount, 0, count - inIndex);
    std::vector<Entry*> removed(mOrder.begin() + inIndex, mOrder.begin() + inIndex + inCount);
    mOrder.erase(mOrder.begin() + inIndex, mOrder.begin() + inIndex + inCount);
    for (size_t i = size_t(inIndex); i < mOrder.size(); ++i)
        mOrder[i]->mIndex = i;
    for (Entry* entry : removed) {
        const auto pos = LowerBound(entry->mKey.view());
        if (pos != mEntries.end() && *pos == entry)
            mEntries.erase(pos);
    }
    for (Entry* entry : removed) {
        ReleaseItem(entry->mElement);
        delete entry;
    }
    if (!IsModified())
        SetModified(true);
    OnItemsRemoved(inIndex, inCount);
    return true;
}

// ---- positional access ------------------------------------------------------------

bool LPdfDict::FetchElementAt(int64_t inIndex, StPdfElement& outElement, bool inResolve) const {
    if (inIndex < 0 || inIndex >= GetCount() || mOrder[size_t(inIndex)]->mElement == nullptr) {
        outElement.Reset();
        return false;
    }
    outElement.SetElementPtr(mOrder[size_t(inIndex)]->mElement);
    outElement.SetReference(nullptr);
    if (inResolve)
        return outElement.Resolve(outElement);
    return true;
}

LPdfElement*& LPdfDict::GetItemSlot(int64_t inIndex) {
    return mOrder[size_t(inIndex)]->mElement;
}

LPdfElement* const& LPdfDict::GetItemSlot(int64_t inIndex) const {
    return mOrder[size_t(inIndex)]->mElement;
}

ustring LPdfDict::KeyAt(int64_t inIndex) const {
    if (inIndex < 0 || inIndex >= GetCount())
        return ustring();
    return mOrder[size_t(inIndex)]->mKey;
}

ustring LPdfDict::KeyOf(const LPdfElement* inElement) const {
    if (inElement == nullptr || inElement->GetParentPtr() != this)
        return ustring();
    const Entry* entry = Find(inElement->GetKey().view());
    return entry != nullptr && entry->mElement == inElement ? entry->mKey : ustring();
}

int64_t LPdfDict::IndexOfKey(std::string_view inKey) const {
    const Entry* entry = Find(inKey);
    return entry != nullptr ? int64_t(entry->mIndex) : -1;
}

bool LPdfDict::IsDict(const char* inTypeName) const {
    const Entry* entry = Find("Type");
    return entry != nullptr && entry->mElement != nullptr &&
           entry->mElement->IsNameEqual(inTypeName);
}

// ---- element operations ---------------------------------------------------------------

TPdfElement<LPdfDict> LPdfDict::getDict() {
    return TPdfElement<LPdfDict>(this);
}

TPdfElement<LPdfDict> LPdfDict::getStream() {
    PDF_ASSERT(HasStream(), "!( HasStream() )");
    return TPdfElement<LPdfDict>(this);
}

void LPdfDict::SetParent(LPdfContainer* inParent) {
    LPdfElement::SetParent(inParent);
    for (Entry* entry : mOrder)
        if (entry->mElement != nullptr)
            entry->mElement->SetParent(this);
}

bool LPdfDict::CompactSelf(bool inFlag) {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    bool result = mStream != nullptr ? mStream->UpdateFilterEntries() : true;
    size_t i = 0;
    while (i < mEntries.size()) {
        LPdfElement* value = mEntries[i]->mElement;
        if (value == nullptr || value->GetKind() == kPdfTypeNull || value->IsDeleted()) {
            EraseSorted(mEntries.begin() + int64_t(i));
            if (!IsModified())
                SetModified(true);
            continue;
        }
        if (!value->Compact(inFlag))
            result = false;
        ++i;
    }
    return result;
}

// ---- writing ---------------------------------------------------------------------------

template <class W> bool LPdfDict::WriteSelf(W& outWriter, bool inCompact) {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    outWriter.PutString("<<");
    for (size_t i = 0; i < mOrder.size(); ++i) {
        if (i > 0)
            outWriter.PutChar(inCompact ? ' ' : '\n');
        const Entry* entry = mOrder[i];
        outWriter.PutName(entry->mKey.view());
        outWriter.PutChar(' ');
        if (entry->mElement == nullptr) {
            outWriter.PutString("null");
            continue;
        }
        PDF_ASSERT(entry->mElement->Commit(outWriter, true),
                   "!( ( *iter )->mElement->Commit( inLexer, true ) )");
    }
    if (!inCompact)
        outWriter.PutChar('\n');
    outWriter.PutString(">>");
    if (mStream != nullptr) {
        outWriter.PutChar('\n');
        outWriter.PutString("stream");
        outWriter.PutChar('\n');
        PDF_CHECK_STATUS(WriteStreamData(*mStream, outWriter), "LPdfDict::CommitSelf");
        outWriter.PutChar('\n');
        outWriter.PutString("endstream");
    }
    SetModified(false);
    return true;
}

bool LPdfDict::CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t /*inStartPos*/) {
    return WriteSelf(outLexer, inInline);
}

bool LPdfDict::CommitSelf(LPdfLexer& outLexer, bool inInline) {
    return WriteSelf(outLexer, inInline);
}

template <class W> bool LPdfDict::WriteInlineImage(W& outWriter, bool inCompact) {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    PDF_ASSERT(HasStream(), "!( HasStream() )");
    outWriter.PutString("BI");
    for (const Entry* entry : mOrder) {
        outWriter.PutChar('\n');
        outWriter.PutName(entry->mKey.view());
        outWriter.PutChar(' ');
        if (entry->mElement == nullptr) {
            outWriter.PutString("null");
            continue;
        }
        PDF_ASSERT(entry->mElement->Commit(outWriter, true),
                   "!( ( *iter )->mElement->Commit( inLexer, true ) )");
    }
    outWriter.PutChar(' ');
    if (!inCompact)
        outWriter.PutChar('\n');
    outWriter.PutChar('\n');
    outWriter.PutString("ID");
    outWriter.PutChar('\n');
    if (mStream != nullptr)
        PDF_CHECK_STATUS(WriteStreamData(*mStream, outWriter), "LPdfDict::CommitInlineImage");
    outWriter.PutChar('\n');
    outWriter.PutString("EI");
    outWriter.PutChar('\n');
    SetModified(false);
    return true;
}

bool LPdfDict::CommitInlineImage(LPdfLexer& outLexer, bool inCompact) {
    return WriteInlineImage(outLexer, inCompact);
}

bool LPdfDict::CommitInlineImage(LPdfOLexer& outLexer, bool inCompact) {
    return WriteInlineImage(outLexer, inCompact);
}

void LPdfDict::WriteToCache(LPdfCacheSink& outCache) const {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return;
    const uint8_t tag = mStream != nullptr ? kPdfData_StreamDict : kPdfData_Dict;
    outCache.WriteBlock(&tag, 1);
    PdfCacheHeader header(outCache, 2);
    const bool inlineImage = mStream != nullptr && mStream->IsInlineImage();
    int64_t lengthRecordPos = -1;
    for (const Entry* entry : mOrder) {
        const uint64_t keyLength = entry->mKey.size();
        outCache.WriteBlock(&keyLength, sizeof(keyLength));
        if (keyLength != 0)
            outCache.WriteBlock(entry->mKey.data(), keyLength);
        if (entry->mElement == nullptr) {
            const uint8_t nullTag = kPdfData_Null;
            outCache.WriteBlock(&nullTag, 1);
            continue;
        }
        if (inlineImage && entry->mKey.view() == "Length" &&
            entry->mElement->GetKind() == kPdfTypeInt)
            lengthRecordPos = outCache.GetMarker();
        entry->mElement->WriteToCache(outCache);
    }
    if (mStream != nullptr) {
        mStream->UpdateFilterEntries();
        const int64_t countPos = outCache.GetMarker();
        const uint64_t zero = 0;
        outCache.WriteBlock(&zero, sizeof(zero));
        CacheStreamBuf buffer(outCache);
        std::ostream out(&buffer);
        PDF_CHECK_STATUS(mStream->WriteData(out), "LPdfDict::WriteToCache");
        out.flush();
        const uint64_t dataCount = buffer.Count();
        header.Patch(countPos, &dataCount, sizeof(dataCount));
        if (lengthRecordPos >= 0) {
            // The integer record: the tag byte, then the 4-byte value.
            const auto length = int32_t(std::min<uint64_t>(dataCount, INT32_MAX));
            header.Patch(lengthRecordPos + 1, &length, sizeof(length));
        }
    }
    header.Finish(uint64_t(mOrder.size()));
}

// ---- typed fetches ---------------------------------------------------------------------

bool LPdfDict::FetchArrayWithKey(std::string_view inKey, TPdfElement<LPdfArray>& outArray) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isArray()) {
        outArray.Reset();
        return false;
    }
    outArray = value.StaticCast<LPdfArray>();
    return true;
}

bool LPdfDict::FetchBoolWithKey(std::string_view inKey, bool& outValue) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isBool()) {
        outValue = false;
        return false;
    }
    outValue = value->getBool();
    return true;
}

bool LPdfDict::FetchDictWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outDict) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isDict()) {
        outDict.Reset();
        return false;
    }
    outDict = value.StaticCast<LPdfDict>();
    return true;
}

bool LPdfDict::FetchDictOrStreamWithKey(std::string_view inKey,
                                        TPdfElement<LPdfDict>& outDict) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !(value.isDict() || value.isStream())) {
        outDict.Reset();
        return false;
    }
    outDict = value.StaticCast<LPdfDict>();
    return true;
}

bool LPdfDict::FetchStreamWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outStream) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isStream()) {
        outStream.Reset();
        return false;
    }
    outStream = value.StaticCast<LPdfDict>();
    return true;
}

bool LPdfDict::FetchIntWithKey(std::string_view inKey, int32_t& outValue) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isInt()) {
        outValue = 0;
        return false;
    }
    outValue = value->getInt();
    return true;
}

bool LPdfDict::FetchRealWithKey(std::string_view inKey, double& outValue) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isReal()) {
        outValue = 0.0;
        return false;
    }
    outValue = value->getReal();
    return true;
}

bool LPdfDict::FetchNumberWithKey(std::string_view inKey, double& outValue) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isNumber()) {
        outValue = 0.0;
        return false;
    }
    outValue = value->getNumber();
    return true;
}

bool LPdfDict::FetchNameWithKey(std::string_view inKey, std::string& outName) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isName()) {
        outName.clear();
        return false;
    }
    outName = value->getName();
    return true;
}

bool LPdfDict::FetchNameWithKey(std::string_view inKey, ustring& outName) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isName()) {
        outName = ustring();
        return false;
    }
    outName = value->getNameString();
    return true;
}

bool LPdfDict::FetchStringWithKey(std::string_view inKey, std::string& outBytes) const {
    TPdfElement<LPdfString> str;
    if (!FetchStringElemWithKey(inKey, str)) {
        outBytes.clear();
        return false;
    }
    outBytes = str->GetBytes();
    return true;
}

bool LPdfDict::FetchStringElemWithKey(std::string_view inKey,
                                      TPdfElement<LPdfString>& outString) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, true) || !value.isString()) {
        outString.Reset();
        return false;
    }
    outString = value.StaticCast<LPdfString>();
    return true;
}

bool LPdfDict::FetchTextStringWithKey(std::string_view inKey, ustring& outText) const {
    std::string bytes;
    outText = ustring();
    if (!FetchStringWithKey(inKey, bytes))
        return false;
    try {
        if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
            outText.assign_std_string(bytes);
        else
            outText = EncodedText(std::move(bytes), "LATIN1").to_ustring();
    } catch (const std::exception&) {
        // A text too long for ustring: answered as no text.
        outText = ustring();
        return false;
    }
    return true;
}

bool LPdfDict::FetchRefWithKey(std::string_view inKey, SPdfObjRef& outRef) const {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, false) || !value.isRef()) {
        outRef = SPdfObjRef(-1, 0);
        return false;
    }
    outRef = value->GetRef();
    return true;
}

// ---- asserting gets --------------------------------------------------------------

TPdfElement<LPdfArray> LPdfDict::GetArrayWithKey(std::string_view inKey) const {
    TPdfElement<LPdfArray> outObj;
    PDF_ASSERT(FetchArrayWithKey(inKey, outObj), "!( FetchArrayWithKey( inKey, outObj ) )");
    return outObj;
}

TPdfElement<LPdfDict> LPdfDict::GetDictWithKey(std::string_view inKey) const {
    TPdfElement<LPdfDict> outObj;
    PDF_ASSERT(FetchDictWithKey(inKey, outObj), "!( FetchDictWithKey( inKey, outObj ) )");
    return outObj;
}

int32_t LPdfDict::GetIntWithKey(std::string_view inKey) const {
    int32_t outObj = 0;
    PDF_ASSERT(FetchIntWithKey(inKey, outObj), "!( FetchIntWithKey( inKey, outObj ) )");
    return outObj;
}

std::string LPdfDict::GetNameStringWithKey(std::string_view inKey) const {
    std::string outObj;
    PDF_ASSERT(FetchNameWithKey(inKey, outObj), "!( FetchNameWithKey( inKey, outObj ) )");
    return outObj;
}

// ---- typed setters -------------------------------------------------------------------

StPdfElement LPdfDict::PrepareEntry(std::string_view inKey, int32_t inKind) {
    StPdfElement value;
    if (!FetchElementWithKey(inKey, value, false))
        return {};
    value.ChangeType(mDoc, inKind, nullptr, this);
    if (value.GetType() != inKind)
        return {};
    return value;
}

LPdfSimpleElement* LPdfDict::PrepareSimple(std::string_view inKey, int32_t inKind) {
    if (!HasKey(inKey)) {
        LPdfSimpleElement* element =
            LPdfSimpleElement::NewDefault(mDoc, inKind, ItemHolder(), this);
        AssignElementWithKey(inKey, element, false);
        return element;
    }
    const StPdfElement value = PrepareEntry(inKey, inKind);
    return value.IsEmpty() ? nullptr : static_cast<LPdfSimpleElement*>(value.GetElementPtr());
}

void LPdfDict::SetBoolWithKey(std::string_view inKey, bool inValue) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeBool))
        value->SetBool(inValue);
}

void LPdfDict::SetIntWithKey(std::string_view inKey, int32_t inValue) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeInt))
        value->SetInt(inValue);
}

void LPdfDict::SetRealWithKey(std::string_view inKey, double inValue) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeReal))
        value->SetReal(inValue);
}

void LPdfDict::SetNameWithKey(std::string_view inKey, const std::string& inName) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeName))
        value->SetName(inName);
}

void LPdfDict::SetRefWithKey(std::string_view inKey, const SPdfObjRef& inRef) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeRef))
        value->SetRef(inRef);
}

void LPdfDict::SetArrayWithKey(std::string_view inKey, const TPdfElement<LPdfArray>& inArray) {
    if (inArray.IsEmpty()) {
        UPdfDebugging::ThrowFmtMsg("Not a Array");
        return;
    }
    // Pin the source: replacing the entry may release it.
    const TPdfElement<LPdfArray> source = inArray;
    if (!HasKey(inKey)) {
        AssignElementWithKey(inKey, LPdfArray::NewCopy(mDoc, *source, ItemHolder(), this), false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, kPdfTypeArray);
    if (!value.IsEmpty())
        static_cast<LPdfArray*>(value.GetElementPtr())->CloneItems(*source, nullptr);
}

void LPdfDict::SetDictWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inDict) {
    if (inDict.IsEmpty()) {
        UPdfDebugging::ThrowFmtMsg("Not a Dict");
        return;
    }
    const TPdfElement<LPdfDict> source = inDict;
    if (!HasKey(inKey)) {
        AssignElementWithKey(inKey, NewClone(mDoc, *source, ItemHolder(), this), false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, kPdfTypeDict);
    if (!value.IsEmpty())
        static_cast<LPdfDict*>(value.GetElementPtr())->Assign(*source);
}

void LPdfDict::SetStreamWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inStream) {
    if (inStream.IsEmpty()) {
        UPdfDebugging::ThrowFmtMsg("Not a Stream");
        return;
    }
    const TPdfElement<LPdfDict> source = inStream;
    if (!HasKey(inKey)) {
        AssignElementWithKey(inKey, NewClone(mDoc, *source, ItemHolder(), this), false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, kPdfTypeStreamDict);
    if (!value.IsEmpty())
        static_cast<LPdfDict*>(value.GetElementPtr())->Assign(*source);
}

void LPdfDict::SetStringWithKey(std::string_view inKey, const std::string& inBytes, bool inHex) {
    if (!HasKey(inKey)) {
        AssignElementWithKey(
            inKey, LPdfString::NewFromBytes(mDoc, inBytes, inHex, ItemHolder(), this), false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, inHex ? kPdfTypeHexString : kPdfTypeString);
    if (!value.IsEmpty())
        static_cast<LPdfString*>(value.GetElementPtr())->SetBytes(inBytes);
}

void LPdfDict::SetStringCopyWithKey(std::string_view inKey,
                                    const TPdfElement<LPdfString>& inString) {
    if (inString.IsEmpty()) {
        UPdfDebugging::ThrowFmtMsg("Not a String");
        return;
    }
    const TPdfElement<LPdfString> source = inString;
    if (!HasKey(inKey)) {
        AssignElementWithKey(inKey, LPdfString::NewCopy(mDoc, *source, ItemHolder(), this), false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, kPdfTypeString);
    if (!value.IsEmpty())
        static_cast<LPdfString*>(value.GetElementPtr())->Assign(*source);
}

void LPdfDict::SetTextStringWithKey(std::string_view inKey, const ustring& inText) {
    if (!HasKey(inKey)) {
        AssignElementWithKey(inKey, LPdfString::NewFromText(mDoc, inText, ItemHolder(), this),
                             false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, kPdfTypeString);
    if (!value.IsEmpty())
        static_cast<LPdfString*>(value.GetElementPtr())->SetText(inText);
}
