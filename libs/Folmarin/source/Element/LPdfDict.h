// LPdfDict: the PDF dictionary and, with stream data attached, the stream
// dictionary ('strD').
//
// Entries are kept in the order in which their keys were first added, which
// is the order in which they are written, cached, cloned and enumerated by
// index; replacing the value of a key keeps its position. A small dictionary
// finds a key by looking at each entry; beyond kIndexedFrom entries a key
// index (ordered by key, byte by byte) is kept beside them, so that building
// or reading a dictionary of many keys in any order costs n log n.
#pragma once

#include "Element/LPdfContainer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LPdfStreamData;
class LPdfPDFStream;

class LPdfDict : public LPdfContainer {
  public:
    LPdfDict(LPdfDocServices* inDoc, LPdfObject* inHolder = nullptr,
             LPdfContainer* inParent = nullptr);
    ~LPdfDict() override;

    // A new dictionary for inDoc with the entries (and stream) of inSource.
    // Always true.
    static bool CreateCloneElement(LPdfDict*& outDict, LPdfDocServices* inDoc,
                                   const LPdfDict& inSource, LPdfObject* inHolder,
                                   LPdfContainer* inParent, LPdfCloneMap* ioMap);
    // The same with a fresh clone map.
    static LPdfDict* NewClone(LPdfDocServices* inDoc, const LPdfDict& inSource,
                              LPdfObject* inHolder = nullptr, LPdfContainer* inParent = nullptr);
    // Makes this dictionary a copy of inSource (entries and stream).
    void Assign(const LPdfDict& inSource);

    // Stream data.
    bool HasStream() const { return mStream != nullptr; }
    const std::shared_ptr<LPdfStreamData>& GetStreamData() const { return mStream; }
    // The stream object; without stream "Dictionary is not a Stream" fails
    // (code 'pNul') and the pointer stays empty. S is LPdfPDFStream by default
    // (include its header to use it).
    template <class S = LPdfPDFStream> bool GetStreamPtr(std::shared_ptr<S>& outStream) const {
        if (!CheckHasStream())
            return false;
        outStream = std::dynamic_pointer_cast<S>(mStream);
        return outStream != nullptr;
    }
    // Attaches stream data: the kind becomes 'strD'.
    void SetStream(std::shared_ptr<LPdfStreamData> inStream);
    // Drops the stream data; the kind stays.
    void DropStream();

    // The dictionary text "<< /Key value ... >>", entries separated by a
    // space when inInline is set and by LF otherwise, then the stream data.
    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    // Brings the stream's filter entries up to date and drops null entries.
    bool CompactSelf(bool inFlag) override;
    LPdfElement* NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                          LPdfCloneMap* ioMap) const override;
    TPdfElement<LPdfDict> getDict() override;
    TPdfElement<LPdfDict> getStream() override;
    void SetParent(LPdfContainer* inParent) override;

    int64_t GetCount() const override { return int64_t(mOrder.size()); }
    bool FetchElementAt(int64_t inIndex, StPdfElement& outElement, bool inResolve) const override;
    bool RemoveAt(int64_t inIndex, int64_t inCount) override;
    LPdfElement*& GetItemSlot(int64_t inIndex) override;
    LPdfElement* const& GetItemSlot(int64_t inIndex) const override;

    // Replaces the entries by clones of inSource's entries, in its order.
    virtual void CloneEntries(const LPdfDict& inSource, LPdfCloneMap* ioMap);
    // Stores inElement under inKey (replacing and releasing another value);
    // the quiet flag leaves the modified flag alone. The element must have
    // been made with this dictionary's holder.
    virtual void AssignElementWithKey(std::string_view inKey, LPdfElement* inElement,
                                      bool inQuiet = false);
    virtual bool FetchElementWithKey(std::string_view inKey, StPdfElement& outElement,
                                     bool inResolve = true) const;
    virtual bool RemoveKey(std::string_view inKey);
    // Removes every entry whose key the predicate picks, in one pass (the
    // others keep their order); answers how many went. Removing keys one by
    // one would move the later entries each time.
    int64_t RemoveKeysIf(const std::function<bool(std::string_view)>& inPick);
    // Key of the entry at an insertion index; empty outside 0 to n-1.
    virtual ustring KeyAt(int64_t inIndex) const;
    // Key under which this dictionary holds that very element, else empty.
    virtual ustring KeyOf(const LPdfElement* inElement) const;
    // Through the element's key when it is the entry of that key, else as
    // any container.
    bool FetchIndexOf(const LPdfElement* inElement, int64_t& outIndex) const override;
    // Insertion index of a key, -1 when absent.
    virtual int64_t IndexOfKey(std::string_view inKey) const;
    // True when the entry "Type" (not resolved) is the name inTypeName.
    virtual bool IsDict(const char* inTypeName) const;
    // Writes the dictionary as an inline image: "BI", the entries, "ID", the
    // data, "EI".
    virtual bool CommitInlineImage(LPdfLexer& outLexer, bool inCompact);
    bool CommitInlineImage(LPdfOLexer& outLexer, bool inCompact);
    using LPdfElement::IsDict;

    bool HasKey(std::string_view inKey) const { return Find(inKey) != nullptr; }

    // Typed fetches: references resolved (except FetchRefWithKey); false when
    // the key is missing or the value has another kind.
    bool FetchArrayWithKey(std::string_view inKey, TPdfElement<LPdfArray>& outArray) const;
    bool FetchBoolWithKey(std::string_view inKey, bool& outValue) const;
    bool FetchDictWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outDict) const;
    bool FetchDictOrStreamWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outDict) const;
    bool FetchStreamWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outStream) const;
    bool FetchIntWithKey(std::string_view inKey, int32_t& outValue) const;
    bool FetchRealWithKey(std::string_view inKey, double& outValue) const;
    bool FetchNumberWithKey(std::string_view inKey, double& outValue) const;
    bool FetchNameWithKey(std::string_view inKey, std::string& outName) const;
    bool FetchNameWithKey(std::string_view inKey, ustring& outName) const;
    bool FetchStringWithKey(std::string_view inKey, std::string& outBytes) const;
    bool FetchStringElemWithKey(std::string_view inKey, TPdfElement<LPdfString>& outString) const;
    // A text string: UTF-16 with its byte-order mark, else Latin-1.
    bool FetchTextStringWithKey(std::string_view inKey, ustring& outText) const;
    bool FetchRefWithKey(std::string_view inKey, SPdfObjRef& outRef) const;

    // Asserting gets ('pAsr' when the fetch fails).
    TPdfElement<LPdfArray> GetArrayWithKey(std::string_view inKey) const;
    TPdfElement<LPdfDict> GetDictWithKey(std::string_view inKey) const;
    int32_t GetIntWithKey(std::string_view inKey) const;
    std::string GetNameStringWithKey(std::string_view inKey) const;

    // Typed setters: an existing entry takes the kind in place (a reference
    // is replaced by a direct value) and receives the value; a missing key
    // gets a new entry.
    void SetArrayWithKey(std::string_view inKey, const TPdfElement<LPdfArray>& inArray);
    void SetBoolWithKey(std::string_view inKey, bool inValue);
    void SetIntWithKey(std::string_view inKey, int32_t inValue);
    void SetRealWithKey(std::string_view inKey, double inValue);
    void SetNameWithKey(std::string_view inKey, const std::string& inName);
    void SetRefWithKey(std::string_view inKey, const SPdfObjRef& inRef);
    void SetDictWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inDict);
    void SetStreamWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inStream);
    void SetStringWithKey(std::string_view inKey, const std::string& inBytes, bool inHex);
    void SetStringCopyWithKey(std::string_view inKey, const TPdfElement<LPdfString>& inString);
    void SetTextStringWithKey(std::string_view inKey, const ustring& inText);
    // Stores a clone of inSource (an element of any document) under the key;
    // the objects it refers to are copied through ioMap, so that copies made
    // with one map share each object once.
    void SetCloneWithKey(std::string_view inKey, const StPdfElement& inSource, LPdfCloneMap& ioMap);

  protected:
    // Cache record: the dictionary tag (the stream-dictionary tag with stream
    // data); the body holds each entry's counted key and value record, then
    // the counted stream data. An inline image's integer Length is set to the
    // size of the data written.
    uint8_t CacheTag() const override;
    void WriteBodyToCache(LPdfCacheSink& outCache, PdfCacheHeader& ioHeader) const override;

  private:
    // One entry. The key is kept with the entry so that positional access
    // needs no search.
    struct Entry {
        ustring mKey;
        uint64_t mIndex;
        LPdfElement* mElement;
    };
    // Entries a dictionary holds before it keeps a key index.
    static constexpr size_t kIndexedFrom = 16;
    using KeyIndex = std::map<std::string_view, Entry*, std::less<>>;

    Entry* Find(std::string_view inKey) const;
    // Adds a new entry at the end of the order.
    Entry* AddEntry(std::string_view inKey);
    // Removes the entry: later entries lose one from their index; the value
    // is released.
    void EraseEntry(Entry* inEntry);
    // Renumbers the entries from inFirst on; makes the key index when there
    // are more than kIndexedFrom entries and drops it when there are no
    // more. An index kept is the caller's to update.
    void Reindex(size_t inFirst);
    bool CheckHasStream() const;
    template <class W> bool WriteSelf(W& outWriter, bool inCompact);
    template <class W> bool WriteInlineImage(W& outWriter, bool inCompact);
    // The entry's value (not resolved) turned into an element of inKind, or
    // empty when the key is absent.
    StPdfElement PrepareEntry(std::string_view inKey, int32_t inKind);
    LPdfSimpleElement* PrepareSimple(std::string_view inKey, int32_t inKind);
    // Stores under inKey: inMake() for a missing key; else the entry, turned
    // into inKind (PrepareEntry), is given to inUpdate as a T.
    template <class T, class Make, class Update>
    void SetEntryWithKey(std::string_view inKey, int32_t inKind, Make inMake, Update inUpdate);
    // SetEntryWithKey with a copy of inSource: inMake(source) makes a new
    // one, inUpdate(entry, source) copies into the entry. An empty source
    // fails with inNotAKind.
    template <class T, class Make, class Update>
    void SetCopyWithKey(std::string_view inKey, const TPdfElement<T>& inSource, int32_t inKind,
                        const char* inNotAKind, Make inMake, Update inUpdate);
    // SetCopyWithKey for a dictionary or stream dictionary.
    void SetDictCopyWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inSource,
                            int32_t inKind, const char* inNotAKind);

    std::vector<Entry*> mOrder;
    // Keys of the entries, while there are more than kIndexedFrom.
    std::unique_ptr<KeyIndex> mKeyIndex;
    std::shared_ptr<LPdfStreamData> mStream;
};
