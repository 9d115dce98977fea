// Shared by the filter fuzz targets: the fuzz input as the raw data below a
// filter, handed out in pieces of a size taken from the input, and a reader
// that drains the filter up to a bound of decoded bytes.
#pragma once

#include "Base/LPdfException.h"
#include "IO/Filters/LPdfFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace filterfuzz {

class Source : public LPdfFilter {
  public:
    Source(const uint8_t* inData, size_t inSize, size_t inPiece)
        : LPdfFilter(nullptr, "fuzz"), mData(inData), mSize(inSize),
          mBuffer(std::max<size_t>(inPiece, 1)) {}
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream*) const override {
        return std::make_unique<Source>(mData, mSize, mBuffer.size());
    }
    void ResetFilter(bool inWrite) override {
        LPdfFilter::ResetFilter(inWrite);
        mPos = 0;
    }
    bool FillBuffer() override {
        const size_t count = std::min(mBuffer.size(), mSize - mPos);
        if (count == 0)
            return false;
        std::memcpy(mBuffer.data(), mData + mPos, count);
        mPos += count;
        SetDecodedPiece(mBuffer.data(), int64_t(count));
        return true;
    }
    bool PurgeBuffer() override { return false; }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    std::vector<uint8_t> mBuffer;
};

// Decodes through inFilter over the data; library errors are expected
// outcomes of bad data. Answers the decoded byte count.
inline int64_t Drain(LPdfFilter& inFilter, const uint8_t* inData, size_t inSize, size_t inPiece,
                     int64_t inMaxBytes, bool inFinish) {
    Source source(inData, inSize, inPiece);
    LPdfFilter* head = nullptr;
    source.InsertIntoChain(nullptr, head);
    inFilter.InsertIntoChain(nullptr, head);
    int64_t total = 0;
    try {
        inFilter.ResetFilter(false);
        std::vector<uint8_t> buffer(16384);
        while (total < inMaxBytes) {
            int64_t length = int64_t(buffer.size());
            inFilter.ReadBytes(buffer.data(), length);
            if (length <= 0)
                break;
            total += length;
        }
        if (inFinish)
            inFilter.FinishInput();
    } catch (const LPdfException&) {
    }
    inFilter.DetachFromChain(head);
    source.DetachFromChain(head);
    return total;
}

} // namespace filterfuzz
