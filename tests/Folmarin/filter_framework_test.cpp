// Filter framework: the buffered operations of the filter base, chains, the
// factory and its counts, the placeholder for unknown names and the data
// limiter.
#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfDataLimiterFilter.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/Filters/UnimplementedFilter.h"
#include "IO/LPdfPDFStream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Decodes by handing out fixed pieces of text; encodes by upper-casing the
// buffered bytes and passing them down. Buffer of 4 bytes.
class PieceFilter : public LPdfFilter {
  public:
    PieceFilter(LPdfPDFStream* inStream, std::vector<std::string> inPieces)
        : LPdfFilter(inStream, "Pieces"), mPieces(std::move(inPieces)) {}

    // The copy gets the whole list of pieces and starts at the first one, however far this filter
    // has already read.
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override {
        return std::make_unique<PieceFilter>(inStream, mPieces);
    }
    void ResetFilter(bool inWrite) override {
        LPdfFilter::ResetFilter(inWrite);
        // Rewinding here lets one filter object be decoded twice, as the buffered reading test
        // does.
        mNextPiece = 0;
        // For writing, mCur to mEnd is the free room, so the window is opened over the whole empty
        // buffer.
        if (inWrite) {
            mCur = mBuffer;
            mEnd = mBuffer + sizeof(mBuffer);
        }
    }
    int64_t GetBufferSizeSelf() override { return sizeof(mBuffer); }
    bool FillBuffer() override {
        if (mNextPiece >= mPieces.size())
            return false;
        // The piece is copied into a member because SetDecodedPiece is given a pointer into it. A
        // local string would be gone while the bytes are still being read.
        mCurrent = mPieces[mNextPiece++];
        SetDecodedPiece(reinterpret_cast<uint8_t*>(mCurrent.data()), int64_t(mCurrent.size()));
        // An empty piece gives the same answer as a list that has run out, so a test that puts one
        // in the middle can't count on the pieces after it.
        return !mCurrent.empty();
    }
    bool PurgeBuffer() override {
        // Only the bytes before mCur have been written; the rest of the buffer is stale. They are
        // unsigned, which keeps the argument of std::toupper in its valid range.
        for (uint8_t* p = mBuffer; p < mCur; ++p)
            *p = uint8_t(std::toupper(*p));
        int64_t length = mCur - mBuffer;
        const bool ok = WriteRaw(mBuffer, length) == 0;
        // The window is opened again even when the write below failed, so the bytes of a failed
        // purge are dropped and not sent again.
        mCur = mBuffer;
        mEnd = mBuffer + sizeof(mBuffer);
        return ok;
    }
    // The bytes still in the buffer must go down before the base class finishes the output. If
    // that purge fails, the base's finish is not run.
    bool FinishOutput() override { return PurgeBuffer() && LPdfFilter::FinishOutput(); }

  private:
    std::vector<std::string> mPieces;
    size_t mNextPiece = 0;
    std::string mCurrent;
    // Four bytes are few enough that a short text already fills the buffer several times.
    uint8_t mBuffer[4];
};

// A stream whose raw data (the encoded form) is the given bytes.
std::shared_ptr<LPdfPDFStream> RawStream(const std::string& inBytes) {
    // This input ends with the function while the returned stream lives on, so the stream can't go
    // back to it for bytes later.
    std::istringstream input(inBytes);
    return LPdfPDFStream::NewFromInput(input, nullptr, nullptr, int64_t(inBytes.size()));
}

std::string ReadAll(LPdfFilter& ioFilter, int64_t inPiece = 3) {
    std::string out;
    std::vector<uint8_t> buffer(static_cast<size_t>(inPiece));
    for (;;) {
        int64_t length = inPiece;
        const int status = ioFilter.ReadBytes(buffer.data(), length);
        // The length is rewritten to the bytes really delivered. They are appended before the
        // status is looked at, because the read that reports the end may still bring a last short
        // piece.
        out.append(reinterpret_cast<char*>(buffer.data()), size_t(length));
        if (status != 0)
            break;
    }
    return out;
}

TEST(PdfFilter, BufferedReadingPeekingAndSkipping) {
    PieceFilter filter(nullptr, {"abcd", "ef", "ghijkl"});
    filter.ResetFilter(false);
    EXPECT_EQ(filter.PeekByte(), 'a');
    EXPECT_EQ(filter.GetByte(), 'a');

    // Peeking copies from the current buffer only and never moves.
    uint8_t peek[8] = {};
    int64_t length = 8;
    // One byte of "abcd" is taken, so 3 of the 8 wanted are there: the status is -1, yet the
    // length and the copied bytes are good.
    EXPECT_EQ(filter.PeekBytes(peek, length), -1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(peek), 3), "bcd");
    length = 2;
    EXPECT_EQ(filter.PeekBytes(peek, length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(filter.GetBufferOffset(), 1); // 4 + cur - end
    EXPECT_EQ(filter.GetByte(), 'b');

    // Reading crosses buffers.
    uint8_t read[4] = {};
    length = 4;
    // The read takes "cd" from the first piece and "ef" from the second. With the two single bytes
    // before it, the output count is 1 + 1 + 4 = 6; the peeks add nothing.
    EXPECT_EQ(filter.ReadBytes(read, length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 4), "cdef");
    EXPECT_EQ(filter.GetOutCount(), 6);

    // Skipping 10 over the 6 bytes left.
    int64_t count = 10;
    // The pieces hold 4 + 2 + 6 = 12 bytes and 6 are read. The skip falls short, returns -1 and
    // puts the number really skipped into count.
    EXPECT_EQ(filter.Skip(count), -1);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(filter.GetByte(), -1);

    // The reset also clears the output count, which is why it ends at 12 below and not at 24.
    filter.ResetFilter(false);
    EXPECT_EQ(ReadAll(filter), "abcdefghijkl");
    EXPECT_EQ(filter.GetOutCount(), 12);
}

TEST(PdfFilter, BufferedWritingPassesDownToTheStream) {
    auto stream = RawStream("");
    stream->DropEncoded();
    // With no filter linked below it, what this one passes down lands in the stream's encoded
    // bytes.
    PieceFilter filter(stream.get(), {});
    filter.ResetFilter(true);
    const std::string text = "hello, filters";
    int64_t length = int64_t(text.size());
    EXPECT_EQ(filter.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), length), 0);
    EXPECT_EQ(length, int64_t(text.size()));
    EXPECT_EQ(filter.PutByte('!'), '!');
    EXPECT_TRUE(filter.FinishOutput());
    EXPECT_EQ(stream->GetEncodedBytes(), "HELLO, FILTERS!");
}

TEST(PdfFilter, RawByteOperationsBelongToPredictors) {
    PieceFilter filter(nullptr, {});
    uint8_t byte = 0;
    int64_t length = 1;
    // PieceFilter doesn't override the raw operations, so these are the base's answers: the block
    // forms return a code, while the single-byte read throws.
    EXPECT_EQ(filter.ReadRawBytes(&byte, length), kPdfErrNotPredictor);
    EXPECT_EQ(filter.WriteRawBytes(&byte, length), kPdfErrNotPredictor);
    try {
        filter.GetRawByte();
        ADD_FAILURE() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "Internal: called GetRawByte() on non-predictor stream");
        EXPECT_EQ(e.code(), kPdfErrError);
    }
    // This comes after the check of GetRawByte, which needs throws to be allowed. Under the
    // refusal a failure is only logged, so the call returns and its fallback value can be seen.
    StPdfThrowRefused refuse;
    EXPECT_EQ(filter.PutRawByte(1), -1);
}

TEST(PdfFilter, ChainsLinkTowardsTheRawData) {
    auto a = std::make_unique<PieceFilter>(nullptr, std::vector<std::string>{});
    auto b = std::make_unique<PieceFilter>(nullptr, std::vector<std::string>{});
    auto c = std::make_unique<PieceFilter>(nullptr, std::vector<std::string>{});
    LPdfFilter* head = nullptr;
    // With nullptr the filter becomes the new head. With a filter given, as for c, it goes
    // directly below that one and the head stays.
    a->InsertIntoChain(nullptr, head); // [a]
    b->InsertIntoChain(nullptr, head); // [b a]
    c->InsertIntoChain(b.get(), head); // [b c a]
    EXPECT_EQ(head, b.get());
    EXPECT_EQ(b->GetNext(), c.get());
    EXPECT_EQ(c->GetNext(), a.get());
    EXPECT_EQ(a->GetPrev(), c.get());
    EXPECT_EQ(head->GetBottom(), a.get());

    b->DetachFromChain(head); // the head goes: c leads
    EXPECT_EQ(head, c.get());
    EXPECT_EQ(c->GetPrev(), nullptr);
    EXPECT_EQ(b->GetNext(), nullptr);
    a->DetachFromChain(head);
    EXPECT_EQ(c->GetNext(), nullptr);
    EXPECT_EQ(head, c.get());
}

TEST(PdfFilter, ReadingPullsFromTheFilterBelowAndCountsRawBytes) {
    PieceFilter bottom(nullptr, {"one-", "two-", "three"});
    // The pieces make 13 bytes; the limit of 9 cuts inside the third: 4 + 4 + 1. The raw count is
    // also 9, since it tells what the limiter took and not what the bottom filter had.
    LPdfDataLimiterFilter limiter(nullptr, 9);
    LPdfFilter* head = nullptr;
    bottom.InsertIntoChain(nullptr, head);
    limiter.InsertIntoChain(nullptr, head);
    head->ResetFilter(false);
    EXPECT_EQ(ReadAll(*head, 5), "one-two-t");
    EXPECT_EQ(limiter.GetRawCount(), 9u);
    EXPECT_EQ(limiter.GetOutCount(), 9);
    EXPECT_FALSE(head->HasUnimplemented());
    EXPECT_TRUE(head->FinishInput());
    // Both filters are locals, so they are unlinked, from the top down, before they are destroyed.
    limiter.UnlinkFromChain(head);
    bottom.UnlinkFromChain(head);
}

TEST(PdfFilter, DataLimiter) {
    // A limit of 0 yields nothing.
    auto empty = RawStream("0123456789");
    LPdfDataLimiterFilter zero(empty.get(), 0);
    zero.ResetFilter(false);
    EXPECT_EQ(zero.GetByte(), -1);

    // At the head of a file stream's chain: exactly the limit, and the raw
    // bytes it consumed are the encoded length when the end is unknown.
    struct Case {
        int64_t limit;
        std::string expected;
    } cases[] = {{1, "0"}, {5, "01234"}, {100, "0123456789"}};
    for (const Case& c : cases) {
        std::istringstream input("0123456789");
        // The length goes in as -1 for an unknown end and comes back as the bytes used: 5 for a
        // limit of 5, but 10 for a limit of 100, as the input has no more.
        int64_t length = -1;
        auto stream =
            LPdfPDFStream::NewFromFile(input, nullptr, nullptr, length, SPdfObjRef(), c.limit);
        EXPECT_EQ(stream->GetDecodedBytes(), c.expected) << c.limit;
        EXPECT_EQ(length, int64_t(c.expected.size())) << c.limit;
        EXPECT_EQ(stream->GetEncodedBytes(), c.expected) << c.limit;
    }

    LPdfDataLimiterFilter limiter(nullptr, 77);
    auto clone = limiter.Clone(nullptr);
    // The cast to a reference throws if the clone is of another type, so this checks the type as
    // well as the copied limit.
    EXPECT_EQ(dynamic_cast<LPdfDataLimiterFilter&>(*clone).GetLimit(), 77);
    EXPECT_EQ(clone->GetFilterName(false), "datalimiter");
    EXPECT_FALSE(clone->IsCompactEncoding());
    EXPECT_TRUE(clone->IsImplemented());
    EXPECT_EQ(clone->GetBufferSizeSelf(), 4096);
    clone->ResetFilter(true);
    EXPECT_FALSE(clone->FillBuffer()); // never while writing
    EXPECT_FALSE(clone->PurgeBuffer());
}

TEST(PdfFilterManager, FactoryByNameAndCounts) {
    struct Case {
        const char* asked;
        const char* made; // GetFilterName(false)
        bool implemented;
    } cases[] = {
        {"ASCIIHexDecode", "ASCIIHexDecode", true},
        {"AHx", "ASCIIHexDecode", true},
        {"A85", "ASCII85Decode", true},
        {"LZW", "LZWDecode", true},
        {"RL", "RunLengthDecode", true},
        {"CCF", "CCITTFaxDecode", true},
        {"DCT", "DCTDecode", true},
        {"JPXDecode", "JPXDecode", true},
        {"Fl", "FlateDecode", true},
        {"FlateDecode", "FlateDecode", true},
        {"JPX", "JPX", false},                 // not an abbreviation
        {"flatedecode", "flatedecode", false}, // case matters
        {"JBIG2Decode", "JBIG2Decode", false},
    };
    LPdfFilterManager manager;
    for (const Case& c : cases) {
        std::unique_ptr<LPdfFilter> filter =
            manager.NewFilter(nullptr, c.asked, TPdfElement<LPdfDict>());
        // An unknown name still gives a filter, a placeholder that keeps the name as asked.
        ASSERT_NE(filter, nullptr) << c.asked;
        EXPECT_EQ(filter->GetFilterName(false), c.made) << c.asked;
        EXPECT_EQ(filter->IsImplemented(), c.implemented) << c.asked;
        EXPECT_EQ(filter->HasUnimplemented(), !c.implemented) << c.asked;
    }
    // Counts go by the name of the filter made: "Fl" and "FlateDecode" both add to "FlateDecode",
    // and "Fl" itself stays at 0.
    EXPECT_EQ(manager.GetFilterCount("FlateDecode"), 2);
    EXPECT_EQ(manager.GetFilterCount("ASCIIHexDecode"), 2);
    EXPECT_EQ(manager.GetFilterCount("JPX"), 1);
    EXPECT_EQ(manager.GetFilterCount("Fl"), 0);
    // Thirteen filters were made and two pairs share a name, which leaves 11 entries. Asking for
    // the count of "Fl" must not have added one.
    EXPECT_EQ(manager.GetFilterCounts().size(), 11u);

    // Inline names come back abbreviated where there is an abbreviation.
    auto hex = LPdfFilterManager::MakeFilter(nullptr, "AHx", TPdfElement<LPdfDict>());
    EXPECT_EQ(hex->GetFilterName(true), "AHx");
    EXPECT_EQ(LPdfFilterManager::NewFlateFilter(nullptr, nullptr)->GetFilterName(false),
              "FlateDecode");
}

TEST(PdfFilterManager, UnimplementedFilterHasNoDataAndWritesNothing) {
    auto stream = RawStream("");
    UnimplementedFilter filter(stream.get(), "JBIG2Decode");
    EXPECT_TRUE(filter.HasUnimplemented());
    EXPECT_FALSE(filter.HasDecodeParms());
    filter.ResetFilter(false);
    EXPECT_EQ(filter.GetByte(), -1);
    filter.ResetFilter(true);
    const uint8_t bytes[] = {1, 2, 3};
    int64_t length = 3;
    // The length comes back as the number of bytes accepted, here none of the three.
    EXPECT_EQ(filter.WriteBytes(bytes, length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(filter.Clone(nullptr)->GetFilterName(true), "JBIG2Decode");

    // Without parameters, the DecodeParms item is a null object.
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    StPdfElement item;
    // Starts as false so that the check below shows the call itself set it.
    bool changed = false;
    EXPECT_TRUE(filter.GetDecodeParms(array.get(), item, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(item.GetType(), kPdfTypeNull);
    // Made for the array, which takes it as the stream writer's does.
    array->Append(item.get());
}

} // namespace
