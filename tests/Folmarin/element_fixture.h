// Test fixtures for the element tree: a document whose indirect objects live
// in simple slots, in-memory stream data, a cache sink over a byte string,
// and helpers that write elements and capture the log.
#pragma once

#include "Base/UPdfDebugging.h"
#include "Element/LPdfCacheSink.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfStreamData.h"
#include "Element/PdfElements.h"
#include "IO/LPdfOLexer.h"
#include "utils/log/Logger.h"

#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace elemtest {

// Holds one indirect object, like the document's cross-reference slot: it is
// the holder of the object's elements and is never deleted by its users.
class Slot : public LPdfObject {
  public:
    Slot(LPdfDocServices* inDoc, SPdfObjRef inRef)
        : LPdfObject(inDoc, nullptr, kPdfTypeXRef), mRef(inRef) {}
    ~Slot() override {
        StPdfThrowRefused refuse;
        delete mElement;
    }
    SPdfObjRef GetRef() const override { return mRef; }
    void SetElement(LPdfObject* inObject) override {
        mElement = dynamic_cast<LPdfElement*>(inObject);
    }
    void Release() override {}
    bool Holds(const LPdfObject* inObject) const override {
        return inObject != nullptr && inObject == mElement;
    }

    SPdfObjRef mRef;
    LPdfElement* mElement = nullptr;
};

// Stream data held in memory; the "encoded" data is written as it is.
class StreamData : public LPdfStreamData {
  public:
    explicit StreamData(std::string inData = {}, bool inInline = false)
        : mData(std::move(inData)), mInline(inInline) {}

    std::shared_ptr<LPdfStreamData> NewCopyFor(LPdfDocServices*, LPdfDict*) const override {
        return std::make_shared<StreamData>(mData, mInline);
    }
    bool UpdateFilterEntries() override {
        ++mUpdates;
        return true;
    }
    int WriteData(std::ostream& outStream) override {
        outStream.write(mData.data(), std::streamsize(mData.size()));
        return mWriteStatus;
    }
    void OpenData(uint32_t inMode) override { mOpenMode = inMode; }
    bool IsInlineImage() const override { return mInline; }

    std::string mData;
    bool mInline;
    int mUpdates = 0;
    int mWriteStatus = 0;
    uint32_t mOpenMode = 0;
};

// A document of numbered objects.
class Doc : public LPdfDocServices {
  public:
    ~Doc() override {
        StPdfThrowRefused refuse;
        mSlots.clear();
        mFreed.clear();
    }

    // Makes a new object: inMake receives the slot to use as holder.
    template <class F> SPdfObjRef Add(F inMake) {
        const SPdfObjRef ref(mNext++, 0);
        auto slot = std::make_unique<Slot>(this, ref);
        LPdfElement* element = inMake(slot.get());
        slot->SetElement(element);
        mSlots[ref.mObjNum] = std::move(slot);
        return ref;
    }
    // Parses nothing: builds the object from a ready element with no holder.
    SPdfObjRef AddElement(LPdfElement* inElement) {
        return Add([&](Slot* slot) {
            inElement->SetHolder(slot);
            return inElement;
        });
    }
    Slot* GetSlot(int32_t inObjNum) {
        const auto found = mSlots.find(inObjNum);
        return found != mSlots.end() ? found->second.get() : nullptr;
    }
    LPdfElement* Object(int32_t inObjNum) {
        Slot* slot = GetSlot(inObjNum);
        return slot != nullptr ? slot->mElement : nullptr;
    }

    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override {
        ++mFetches;
        Slot* slot = GetSlot(inRef.mObjNum);
        if (slot == nullptr || slot->mRef != inRef || slot->mElement == nullptr) {
            outElement.Reset();
            return false;
        }
        outElement.SetElementPtr(slot->mElement);
        return true;
    }
    bool CreateNewClone(const StPdfElement& inElement, StPdfElement& outClone, int32_t,
                        LPdfCloneMap* ioMap) override {
        const SPdfObjRef source = inElement->GetObjectRef();
        const SPdfObjRef ref(mNext++, 0);
        auto slot = std::make_unique<Slot>(this, ref);
        Slot* raw = slot.get();
        mSlots[ref.mObjNum] = std::move(slot);
        if (ioMap != nullptr)
            (*ioMap)[source] = ref;
        LPdfElement* clone = inElement->NewClone(this, raw, nullptr, ioMap);
        raw->SetElement(clone);
        outClone.SetElementPtr(clone);
        return true;
    }
    // The number is freed; like the document's table, the slot lets go of the
    // object without deleting it (it is kept until the document goes).
    bool DeleteElement(const SPdfObjRef& inRef) override {
        mDeleted.insert(inRef.mObjNum);
        const auto found = mSlots.find(inRef.mObjNum);
        if (found == mSlots.end())
            return false;
        mFreed.push_back(std::move(found->second));
        mSlots.erase(found);
        return true;
    }
    std::shared_ptr<LPdfStreamData> NewEmptyStream(LPdfDict*) override {
        auto data = std::make_shared<StreamData>();
        mLastStream = data;
        return data;
    }

    std::map<int32_t, std::unique_ptr<Slot>> mSlots;
    std::vector<std::unique_ptr<Slot>> mFreed;
    int32_t mNext = 1;
    int mFetches = 0;
    std::set<int32_t> mDeleted;
    std::shared_ptr<StreamData> mLastStream;
};

// The parsed-content cache's output side over a byte string.
class BytesSink : public LPdfCacheSink {
  public:
    void WriteBlock(const void* inBytes, uint64_t inCount) override {
        const auto* bytes = static_cast<const char*>(inBytes);
        if (mPos + inCount > mBytes.size())
            mBytes.resize(size_t(mPos + inCount));
        std::memcpy(&mBytes[size_t(mPos)], bytes, size_t(inCount));
        mPos += int64_t(inCount);
    }
    int64_t GetMarker() override { return mPos; }
    void SetMarker(int64_t inOffset, int inWhence) override {
        mPos = inWhence == 0   ? inOffset
               : inWhence == 1 ? mPos + inOffset
                               : int64_t(mBytes.size()) + inOffset;
    }

    std::string mBytes;
    int64_t mPos = 0;
};

// The text an element writes to an output stream, and whether Commit succeeded.
inline std::string Written(LPdfElement& ioElement, bool inInline = false, bool* outOk = nullptr) {
    std::ostringstream out;
    LPdfOLexer lexer(out);
    const bool ok = ioElement.Commit(lexer, inInline);
    if (outOk != nullptr)
        *outOk = ok;
    return out.str();
}

// Captures what the global logger writes while it lives.
class LogCapture {
  public:
    LogCapture() : mOld(tsu::g_logger.redirect_sink_for_testing(&mOut)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(mOld); }
    std::string Text() const { return mOut.str(); }

  private:
    std::ostringstream mOut;
    std::ostream* mOld;
};

// The text of the library failure that inCall raises, or "(none)".
template <class F> std::string FailureText(F inCall, int32_t* outCode = nullptr) {
    try {
        inCall();
    } catch (const LPdfException& e) {
        if (outCode != nullptr)
            *outCode = e.code();
        return e.what();
    }
    return "(none)";
}

// Bytes from a list of values, for comparing binary records.
inline std::string Bytes(std::initializer_list<int> inValues) {
    std::string bytes;
    for (const int v : inValues)
        bytes.push_back(char(v));
    return bytes;
}

} // namespace elemtest
