// Test chains for the stream filters: a memory filter at the bottom stands in
// for the stream's raw data (handing it out in pieces of a chosen size) and
// collects what an encoder passes down.
#pragma once

#include "IO/Filters/LPdfDataLimiterFilter.h"
#include "IO/Filters/LPdfFilter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace filtertest {

class MemoryFilter : public LPdfFilter {
  public:
    explicit MemoryFilter(std::string inData = {}, size_t inPiece = 4096)
        : LPdfFilter(nullptr, "memory"), mData(std::move(inData)),
          mPiece(std::max<size_t>(inPiece, 1)), mBuffer(mPiece) {}

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream*) const override {
        return std::make_unique<MemoryFilter>(mData, mPiece);
    }
    void ResetFilter(bool inWrite) override {
        LPdfFilter::ResetFilter(inWrite);
        mPos = 0;
        mWritten.clear();
        if (inWrite) {
            mCur = mBuffer.data();
            mEnd = mBuffer.data() + mBuffer.size();
        }
    }
    bool IsImplemented() const override { return true; }
    bool FillBuffer() override {
        if (mPos >= mData.size())
            return false;
        const size_t count = std::min(mPiece, mData.size() - mPos);
        std::memcpy(mBuffer.data(), mData.data() + mPos, count);
        mPos += count;
        SetDecodedPiece(mBuffer.data(), int64_t(count));
        return true;
    }
    bool PurgeBuffer() override {
        if (mFailWrites)
            return false;
        mWritten.append(reinterpret_cast<const char*>(mBuffer.data()),
                        size_t(mCur - mBuffer.data()));
        mCur = mBuffer.data();
        mEnd = mBuffer.data() + mBuffer.size();
        return true;
    }
    bool FinishOutput() override { return PurgeBuffer(); }

    // Bytes the filter above has taken (handed out minus still buffered).
    int64_t Taken() const { return int64_t(mPos) - (mEnd - mCur); }
    const std::string& Written() const { return mWritten; }
    void FailWrites() { mFailWrites = true; }

  private:
    std::string mData;
    size_t mPiece;
    std::vector<uint8_t> mBuffer;
    size_t mPos = 0;
    std::string mWritten;
    bool mFailWrites = false;
};

// A filter stacked on a memory filter.
struct Chain {
    Chain(LPdfFilter& ioTop, std::string inRaw = {}, size_t inPiece = 4096)
        : mTop(ioTop), mBottom(std::move(inRaw), inPiece) {
        mBottom.InsertIntoChain(nullptr, mHead);
        mTop.InsertIntoChain(nullptr, mHead);
    }
    ~Chain() {
        mTop.DetachFromChain(mHead);
        mBottom.DetachFromChain(mHead);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Reads everything through the top filter in pieces of inPiece bytes,
    // as the stream does, then finishes the input.
    std::string Decode(int64_t inPiece = 16384) {
        mTop.ResetFilter(false);
        std::string out;
        std::vector<uint8_t> buffer(static_cast<size_t>(inPiece));
        for (;;) {
            int64_t length = inPiece;
            mTop.ReadBytes(buffer.data(), length);
            if (length <= 0)
                break;
            out.append(reinterpret_cast<const char*>(buffer.data()), size_t(length));
        }
        mRawCount = mTop.GetRawCount();
        mTop.FinishInput();
        return out;
    }

    // Writes inPlain through the top filter in pieces of inPiece bytes and
    // finishes; the encoded bytes.
    std::string Encode(const std::string& inPlain, int64_t inPiece = 4194304,
                       bool* outOk = nullptr) {
        mTop.ResetFilter(true);
        bool ok = true;
        for (size_t pos = 0; pos < inPlain.size() && ok;) {
            int64_t length = std::min<int64_t>(inPiece, int64_t(inPlain.size() - pos));
            ok = mTop.WriteBytes(reinterpret_cast<const uint8_t*>(inPlain.data() + pos), length) ==
                 0;
            pos += size_t(length);
        }
        ok = mTop.FinishOutput() && ok;
        if (outOk != nullptr)
            *outOk = ok;
        return mBottom.Written();
    }

    LPdfFilter& mTop;
    MemoryFilter mBottom;
    LPdfFilter* mHead = nullptr;
    uint64_t mRawCount = 0;
};

// Decodes inRaw (handed out in pieces of inRawPiece bytes) through inFilters,
// listed from the raw data up, with a data limiter of inLimit bytes on top as
// streams of a known decoded size have; reads in pieces of inReadPiece.
inline std::string DecodeStack(const std::vector<LPdfFilter*>& inFilters, std::string inRaw,
                               size_t inRawPiece, int64_t inReadPiece, int64_t inLimit) {
    MemoryFilter bottom(std::move(inRaw), inRawPiece);
    LPdfDataLimiterFilter limiter(nullptr, inLimit);
    LPdfFilter* head = nullptr;
    bottom.InsertIntoChain(nullptr, head);
    for (LPdfFilter* filter : inFilters)
        filter->InsertIntoChain(nullptr, head);
    limiter.InsertIntoChain(nullptr, head);
    struct Unlink {
        std::vector<LPdfFilter*> all;
        LPdfFilter*& head;
        ~Unlink() {
            for (LPdfFilter* filter : all)
                filter->DetachFromChain(head);
        }
    } unlink{{&limiter}, head};
    unlink.all.insert(unlink.all.end(), inFilters.rbegin(), inFilters.rend());
    unlink.all.push_back(&bottom);

    head->ResetFilter(false);
    std::string out;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int64_t>(inReadPiece, 1)));
    for (;;) {
        int64_t length = int64_t(buffer.size());
        head->ReadBytes(buffer.data(), length);
        if (length <= 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), size_t(length));
    }
    head->FinishInput();
    return out;
}

#ifdef TS_TEST_DATA_DIR
inline std::string ReadFixture(const std::string& inName) {
    std::ifstream in(std::string(TS_TEST_DATA_DIR) + "/filters/" + inName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

inline std::string Bytes(std::initializer_list<int> inValues) {
    std::string bytes;
    for (const int v : inValues)
        bytes.push_back(char(v));
    return bytes;
}

} // namespace filtertest
