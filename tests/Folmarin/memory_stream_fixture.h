// Test fixtures for the tokenizers, writers and the file-object parser: an
// in-memory stream object and a small document that reads stream data and
// "decrypts" strings in a recognisable way.
#pragma once

#include "Element/LPdfDocServices.h"
#include "Element/LPdfStreamData.h"
#include "Element/PdfElements.h"
#include "IO/LPdfStream.h"
#include "Parsing/LPdfParseServices.h"
#include "Parsing/PdfStreamEnds.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Decoded data in memory with the open modes of the real stream object: with
// mode value 4, writes go to a fresh buffer that replaces the data at the
// next Open. A write can be made to fail after a number of bytes.
class MemoryPdfStream : public LPdfStream, public LPdfStreamData {
  public:
    explicit MemoryPdfStream(std::string inData = {}) : mData(std::move(inData)) {}

    std::string mData;
    std::string mWriteBuffer;
    bool mHasWriteBuffer = false;
    int64_t mPos = 0;
    uint32_t mMode = 11;
    int64_t mFailAfter = -1; // bytes accepted before writes fail; -1 never
    int mFailStatus = -5;

    // What a reader sees after the next Open.
    std::string Current() const { return mHasWriteBuffer ? mWriteBuffer : mData; }

    int64_t GetMarker() override { return mPos; }
    int SetMarker(int64_t inOffset, int inWhence) override {
        int64_t target = inWhence == 0   ? inOffset
                         : inWhence == 1 ? mPos + inOffset
                                         : int64_t(mData.size()) + inOffset;
        if (target < 0 || target > int64_t(mData.size()))
            return -1;
        mPos = target;
        return 0;
    }
    void Open(uint32_t inMode) override {
        mMode = inMode;
        mPos = 0;
        if (mHasWriteBuffer) {
            mData = mWriteBuffer;
            mWriteBuffer.clear();
            mHasWriteBuffer = false;
        }
        if (inMode & 4)
            mHasWriteBuffer = true;
    }
    int64_t GetSize() override {
        return int64_t(mHasWriteBuffer ? mWriteBuffer.size() : mData.size());
    }
    void SetSize(int64_t inSize) override {
        if (mHasWriteBuffer) {
            mWriteBuffer.resize(size_t(inSize));
        } else {
            mData.resize(size_t(inSize));
            if (mPos > inSize)
                mPos = inSize;
        }
    }
    int Read(void* outBuffer, int64_t& ioLength) override {
        int64_t n = std::min<int64_t>(ioLength, int64_t(mData.size()) - mPos);
        if (n <= 0) {
            bool asked = ioLength != 0;
            ioLength = 0;
            return asked ? -1 : 0;
        }
        std::memcpy(outBuffer, mData.data() + mPos, size_t(n));
        mPos += n;
        ioLength = n;
        return 0;
    }
    int Write(const void* inBytes, int64_t& ioLength) override {
        if (mFailAfter >= 0) {
            if (mFailAfter < ioLength)
                return mFailStatus;
            mFailAfter -= ioLength;
        }
        const char* p = static_cast<const char*>(inBytes);
        if (mHasWriteBuffer) {
            mWriteBuffer.append(p, size_t(ioLength));
        } else {
            if (mPos + ioLength > int64_t(mData.size()))
                mData.resize(size_t(mPos + ioLength));
            std::memcpy(mData.data() + mPos, p, size_t(ioLength));
            mPos += ioLength;
        }
        return 0;
    }
    int PeekByte() override {
        return mPos < int64_t(mData.size()) ? int(static_cast<unsigned char>(mData[size_t(mPos)]))
                                            : -1;
    }
    int GetByte() override {
        int c = PeekByte();
        if (c >= 0)
            ++mPos;
        return c;
    }

    std::shared_ptr<LPdfStreamData> NewCopyFor(LPdfDocServices*, LPdfDict*) const override {
        return std::make_shared<MemoryPdfStream>(mData);
    }
    bool UpdateFilterEntries() override { return true; }
    int WriteData(std::ostream& outStream) override {
        outStream.write(mData.data(), std::streamsize(mData.size()));
        return 0;
    }
    void OpenData(uint32_t inMode) override { Open(inMode); }
    bool IsInlineImage() const override { return false; }
};

// A document of free-standing objects. Encrypted documents "decrypt" a
// string by appending "@n.g" with the identity it was read under.
class TestPdfDoc : public LPdfDocServices, public LPdfParseServices {
  public:
    bool mEncrypted = false;
    std::map<SPdfObjRef, StPdfElement> mObjects;
    int32_t mLastExpectedSize = 0;
    // What held each stream read: nothing (the root read), an array or a
    // dictionary.
    std::vector<PdfStreamContainer> mContainers;

    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override {
        auto it = mObjects.find(inRef);
        if (it == mObjects.end()) {
            outElement.Reset();
            return false;
        }
        outElement = it->second;
        return true;
    }
    bool CreateNewClone(const StPdfElement&, StPdfElement&, int32_t, LPdfCloneMap*) override {
        return false;
    }
    bool DeleteElement(const SPdfObjRef& inRef) override { return mObjects.erase(inRef) > 0; }
    std::shared_ptr<LPdfStreamData> NewEmptyStream(LPdfDict*) override {
        return std::make_shared<MemoryPdfStream>();
    }

    bool IsEncrypted() const override { return mEncrypted; }
    void DecryptString(std::string& outBytes, const std::string& inBytes,
                       const SPdfObjRef& inId) override {
        outBytes =
            inBytes + "@" + std::to_string(inId.mObjNum) + "." + std::to_string(inId.mGenNum);
    }

    // The data runs for Length bytes when "endstream" follows there (after
    // white space); otherwise up to the line end before the keyword.
    bool NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                            const SPdfObjRef&, int32_t inExpectedSize,
                            PdfStreamPlace& ioPlace) override {
        mLastExpectedSize = inExpectedSize;
        mContainers.push_back(ioPlace.mContainer);
        std::streampos start = ioInput.tellg();
        std::string rest((std::istreambuf_iterator<char>(ioInput)), {});
        ioInput.clear();
        ioInput.seekg(start);
        int32_t length = -1;
        if (!ioDict.FetchIntWithKey("Length", length))
            length = -1;
        if (length >= 0 && size_t(length) <= rest.size()) {
            size_t p = size_t(length);
            while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\r' || rest[p] == '\n'))
                ++p;
            if (rest.compare(p, 9, "endstream") != 0)
                length = -1;
        }
        if (length < 0) {
            size_t k = rest.find("endstream");
            if (k == std::string::npos)
                return false;
            size_t end = k;
            if (end > 0 && rest[end - 1] == '\n')
                --end;
            if (end > 0 && rest[end - 1] == '\r')
                --end;
            length = int32_t(end);
        }
        outLength = length;
        ioDict.SetStream(std::make_shared<MemoryPdfStream>(rest.substr(0, size_t(length))));
        return true;
    }

    // The names read as written that the parser told of, in order.
    std::vector<std::pair<SPdfObjRef, std::string>> mNamesAsWritten;
    void NoteNameAsWritten(const SPdfObjRef& inRef, std::string_view inName) override {
        mNamesAsWritten.emplace_back(inRef, std::string(inName));
    }
    // The hex strings mended that the parser told of, in order.
    std::vector<std::pair<SPdfObjRef, uint8_t>> mHexStringRepairs;
    void NoteHexStringRepairs(const SPdfObjRef& inRef, uint8_t inRepairs) override {
        mHexStringRepairs.emplace_back(inRef, inRepairs);
    }
};
