// Parsed-content cache: record format, positioning, typed reads, element
// round trips, and reading damaged records.
#include "Gfx/Gfx_Core/FMStreamCache.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "memory_stream_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

// Each int is narrowed to one char, so a list may hold zero bytes and values up to 255, which a
// string literal would cut short or make awkward to write.
std::string Bytes(std::initializer_list<int> inBytes) {
    std::string s;
    for (int b : inBytes)
        s.push_back(char(b));
    return s;
}
// Copies the 8 bytes as they lie in memory, so the order is the machine's own. On a little-endian
// machine U64(2) is a 2 followed by seven zero bytes.
std::string U64(uint64_t inValue) {
    return std::string(reinterpret_cast<const char*>(&inValue), 8);
}
std::string I32(int32_t inValue) {
    return std::string(reinterpret_cast<const char*>(&inValue), 4);
}

// The failure a call raises: its code and text; code 0 when none.
struct Failure {
    int32_t mCode = 0;
    std::string mText;
};
// Runs the call and turns a raised LPdfException into a value that can be compared. Exceptions of
// other types pass through and fail the test. A call that returns normally gives code 0 and an
// empty text.
Failure FailureOf(const std::function<void()>& inCall) {
    try {
        inCall();
    } catch (const LPdfException& e) {
        return {e.code(), e.what()};
    }
    return {};
}

class ContentCacheTest : public ::testing::Test {
  protected:
    // mDoc has to stay declared before mCache, since members are built in that order and the cache
    // takes the document's address.
    TestPdfDoc mDoc;
    FMStreamCache mCache{&mDoc};

    // Empties the cache first, so the bytes returned are this one record and nothing else. The
    // record stays in the cache with the marker behind it, which is why callers rewind with
    // SetMarker(0, 0) before they load it again.
    std::string Saved(LPdfElement* inElement) {
        // Holds the element while it is being saved.
        StPdfElement pin(inElement);
        mCache.Clear();
        mCache.SaveElement(*inElement);
        return mCache.GetBytes();
    }
    // PDF syntax read into an element by the content parser.
    StPdfElement Parsed(const std::string& inText) {
        // The lexer gets an input but no output stream, because nothing is written back here. The
        // element is returned after the parser that built it has gone.
        LPdfParser parser(
            &mDoc, std::make_unique<LPdfLexer>(std::make_shared<MemoryPdfStream>(inText), nullptr));
        StPdfElement element;
        parser.ReadElement(element);
        return element;
    }
};

// A record is one tag byte followed by its payload. Names and strings carry a 64-bit length before
// their bytes, and a string written in hex has a tag of its own. Arrays and dictionaries carry an
// item count, then the byte size of the body, then the body.
TEST_F(ContentCacheTest, RecordBytesOfEachKind) {
    struct Case {
        const char* mText;
        std::string mBytes;
    };
    // These two serve as building blocks for the containers below. The int record is 1 + 4 = 5
    // bytes and the name record 1 + 8 + 1 = 10, hence the body size 15 of the array. The
    // dictionary's body is 14: its key has no tag, only length and text (8 + 1), followed by the 5
    // bytes of the value.
    const std::string intRecord = Bytes({2}) + I32(1);
    const std::string nameX = Bytes({4}) + U64(1) + "X";
    const Case cases[] = {
        {"7", Bytes({2, 7, 0, 0, 0})},
        {"/Ab", Bytes({4}) + U64(2) + "Ab"},
        {"true", Bytes({1, 1})},
        {"null", Bytes({0})},
        {"-2.5", Bytes({3}) +
                     [] {
                         // A double is stored as its 8 raw bytes, so the expected value is made
                         // from the same number in memory.
                         double d = -2.5;
                         return std::string(reinterpret_cast<const char*>(&d), 8);
                     }()},
        {"12 3 R", Bytes({6}) + I32(12) + I32(3)},
        {"(a)", Bytes({7}) + U64(1) + "a"},
        {"<00FF>", Bytes({8}) + U64(2) + Bytes({0, 0xFF})},
        {"[1 /X]", Bytes({9}) + U64(2) + U64(15) + intRecord + nameX},
        {"<< /A 1 >>", Bytes({10}) + U64(1) + U64(14) + U64(1) + "A" + intRecord},
    };
    for (const Case& c : cases) {
        StPdfElement element = Parsed(c.mText);
        EXPECT_EQ(Saved(element.get()), c.mBytes) << c.mText;
    }
}

// Equality is checked by saving the loaded element again and comparing the two records byte by
// byte, which covers kinds, order and nesting at once.
TEST_F(ContentCacheTest, LoadGivesBackAnEqualUnmodifiedElement) {
    const char* const texts[] = {"<< /A [1 2.5 true null] /B << /C (x) /D <0102> >> /E 4 0 R "
                                 "/F /Name >>",
                                 "[[[]] <<>> ()]"};
    for (const char* text : texts) {
        StPdfElement element = Parsed(text);
        const std::string first = Saved(element.get());
        mCache.SetMarker(0, 0);
        StPdfElement loaded;
        mCache.LoadElement(loaded);
        ASSERT_FALSE(loaded.IsEmpty()) << text;
        // Loading fills the containers item by item, yet the result must not count as changed.
        EXPECT_FALSE(loaded->IsModified()) << text;
        // Nothing may be left over: a record has to be consumed to its last byte, or the next one
        // would be read from the wrong place.
        EXPECT_EQ(mCache.GetRemaining(), 0) << text;
        EXPECT_EQ(Saved(loaded.get()), first) << text;
    }
    // The hex form is also asked of the loaded string itself, not only seen through the tag of its
    // record.
    StPdfElement hex = Parsed("<41>");
    Saved(hex.get());
    mCache.SetMarker(0, 0);
    StPdfElement loaded;
    mCache.LoadElement(loaded);
    ASSERT_TRUE(loaded.isString());
    EXPECT_TRUE(static_cast<LPdfString*>(loaded.get())->IsHex());
}

// Only the record read as an inline image's gets inline-image data.
// A dictionary record may name a key twice (the content parser writes the
// entries as they stand): the element keeps the key's first place and its
// last value.
TEST_F(ContentCacheTest, RepeatedKeyInARecordKeepsItsLastValue) {
    // Each entry takes 8 + 1 bytes for the key and 1 + 4 for the int, so four entries make a body
    // of 4 * 14 = 56 bytes.
    const std::string record = Bytes({10}) + U64(4) + U64(4 * 14) + U64(1) + "b" + Bytes({2}) +
                               I32(1) + U64(1) + "a" + Bytes({2}) + I32(2) + U64(1) + "k" +
                               Bytes({2}) + I32(3) + U64(1) + "a" + Bytes({2}) + I32(4);
    mCache.Clear();
    // The bytes go in raw, so that the name "a" really stands in the record twice.
    mCache.WriteBlock(record.data(), record.size());
    mCache.SetMarker(0, 0);
    StPdfElement loaded;
    mCache.LoadElement(loaded);
    ASSERT_TRUE(loaded.isDict());
    // Saving again gives three entries and a body of 42 bytes: "a" keeps its place between "b" and
    // "k" but now holds 4 in place of 2.
    EXPECT_EQ(Saved(loaded.get()), Bytes({10}) + U64(3) + U64(3 * 14) + U64(1) + "b" + Bytes({2}) +
                                       I32(1) + U64(1) + "a" + Bytes({2}) + I32(4) + U64(1) + "k" +
                                       Bytes({2}) + I32(3));
    int32_t value = 0;
    EXPECT_TRUE(loaded.getDict()->FetchIntWithKey("a", value));
    EXPECT_EQ(value, 4);
}

// The dictionary is saved once and loaded in two ways. The bytes are the same both times, so it is
// the loading call, not the record, that decides whether the stream counts as inline-image data.
TEST_F(ContentCacheTest, InlineImageRecordIsMarked) {
    auto* dict = new LPdfDict(&mDoc);
    StPdfElement pin(dict);
    dict->SetIntWithKey("W", 1);
    dict->SetStream(std::make_shared<MemoryPdfStream>("x"));
    mCache.SaveElement(*dict);
    for (const bool asInline : {false, true}) {
        SCOPED_TRACE(asInline ? "LoadInlineImage" : "LoadElement");
        mCache.SetMarker(0, 0);
        StPdfElement loaded;
        if (asInline)
            mCache.LoadInlineImage(loaded);
        else
            mCache.LoadElement(loaded);
        ASSERT_TRUE(loaded.isStream());
        std::shared_ptr<LPdfPDFStream> stream;
        // A stream element is a dictionary with data attached, so the cast to LPdfDict holds once
        // isStream has answered true.
        ASSERT_TRUE(static_cast<LPdfDict*>(loaded.get())->GetStreamPtr(stream) && stream);
        EXPECT_EQ(stream->IsInlineImage(), asInline);
        EXPECT_EQ(stream->GetEncodedBytes(), "x");
    }
}

TEST_F(ContentCacheTest, StreamRecordIsConsumedExactly) {
    auto* dict = new LPdfDict(&mDoc);
    StPdfElement pin(dict);
    dict->SetIntWithKey("Length", 3);
    dict->SetStream(std::make_shared<MemoryPdfStream>("abc"));
    mCache.SaveElement(*dict);
    // The marker after saving is where the next record begins. An int record is put there by hand,
    // tag first and value second, to serve as a probe.
    const int64_t second = mCache.GetMarker();
    mCache.Put<uint8_t>(kPdfData_Int);
    mCache.Put<int32_t>(9);
    EXPECT_EQ(mCache.GetBytes().substr(0, 1), Bytes({11}));

    mCache.SetMarker(0, 0);
    StPdfElement loaded;
    mCache.LoadElement(loaded);
    ASSERT_TRUE(loaded.isStream());
    // Loading must stop exactly at the int record. Stopping a byte early or late would make the
    // ReadInt below meet a wrong tag or value.
    EXPECT_EQ(mCache.GetMarker(), second);
    std::shared_ptr<LPdfPDFStream> stream;
    ASSERT_TRUE(static_cast<LPdfDict*>(loaded.get())->GetStreamPtr(stream));
    EXPECT_EQ(stream->GetEncodedBytes(), "abc");
    EXPECT_EQ(mCache.ReadInt(), 9);
}

// Stream data whose re-encoding rewrites the dictionary's Length, as a
// changed stream does when it is written.
class ReencodingStream : public MemoryPdfStream {
  public:
    ReencodingStream(LPdfDict* inDict, std::string inData)
        : MemoryPdfStream(std::move(inData)), mDict(inDict) {}
    // Sets Length to the true size of the data. The new value reaches the record only if this call
    // comes before the dictionary's entries are written.
    bool UpdateFilterEntries() override {
        mDict->SetIntWithKey("Length", int32_t(mData.size()));
        return true;
    }
    // A plain pointer back to the dictionary that holds this stream; the dictionary has to stay
    // alive as long as the stream is used.
    LPdfDict* mDict;
};

TEST_F(ContentCacheTest, StreamEntriesDescribeTheDataThatFollows) {
    auto* dict = new LPdfDict(&mDoc);
    StPdfElement pin(dict);
    // Starts with a wrong Length on purpose. Were the entries saved before the stream had updated
    // them, 99 would come back instead of 5.
    dict->SetIntWithKey("Length", 99);
    dict->SetStream(std::make_shared<ReencodingStream>(dict, "abcde"));
    mCache.SaveElement(*dict);
    mCache.SetMarker(0, 0);
    StPdfElement loaded;
    mCache.LoadElement(loaded);
    int32_t length = 0;
    ASSERT_TRUE(loaded.isStream());
    EXPECT_TRUE(static_cast<LPdfDict*>(loaded.get())->FetchIntWithKey("Length", length));
    EXPECT_EQ(length, 5);
}

// A boolean is accepted where a number is asked for, and true reads as 1. The other cases ask for
// a kind the record does not have.
TEST_F(ContentCacheTest, TypedReads) {
    StPdfElement t = Parsed("true");
    Saved(t.get());
    mCache.SetMarker(0, 0);
    EXPECT_EQ(mCache.ReadNumber(), 1.0);

    struct Case {
        const char* mText;
        std::function<void(FMStreamCache&)> mRead;
        const char* mMessage;
    };
    // The number in brackets in each message is the tag that was found: 3 for a real, 7 for a
    // string, 4 for a name, 2 for an int.
    const Case cases[] = {
        {"2.5", [](FMStreamCache& c) { c.ReadInt(); }, "Not an integer (3)"},
        {"(s)",
         [](FMStreamCache& c) {
             std::string n;
             c.ReadName(n);
         },
         "Not a name (7)"},
        {"/N", [](FMStreamCache& c) { c.ReadNumber(); }, "Not a number type (4)"},
        {"7",
         [](FMStreamCache& c) {
             std::string s;
             c.ReadString(s);
         },
         "Not a string (2)"},
    };
    for (const Case& c : cases) {
        StPdfElement element = Parsed(c.mText);
        Saved(element.get());
        mCache.SetMarker(0, 0);
        const Failure failure = FailureOf([&] { c.mRead(mCache); });
        EXPECT_EQ(failure.mText, c.mMessage);
        EXPECT_EQ(failure.mCode, kPdfErrError);
        // The tag is read before it is judged and is not given back on failure, so a caller who
        // wants to try another kind must reposition first.
        EXPECT_EQ(mCache.GetMarker(), 1) << "position after the tag";
    }
}

TEST_F(ContentCacheTest, PositioningAndSize) {
    mCache.WriteBlock("0123456789", 10);
    // The second argument picks the origin: 0 counts from the start and 2 from the end, so (0, 2)
    // lands at 10 in a cache of 10 bytes.
    mCache.SetMarker(0, 2);
    EXPECT_EQ(mCache.GetMarker(), 10);
    // One byte past the end, one byte before the start, and an origin that does not exist. All
    // three raise the same failure and leave the marker alone.
    for (const auto& place : {std::pair{1, 2}, std::pair{-1, 0}, std::pair{0, 7}}) {
        const Failure failure = FailureOf([&] { mCache.SetMarker(place.first, place.second); });
        EXPECT_EQ(failure.mCode, kPdfErrRange);
        EXPECT_EQ(failure.mText, "Tried to position stream after end");
        EXPECT_EQ(mCache.GetMarker(), 10) << "unchanged";
    }
    // Cutting the cache below the marker pulls the marker back to the new end. Growing it again to
    // 8 brings back none of the old bytes but fills with zeros.
    mCache.SetSize(5);
    EXPECT_EQ(mCache.GetMarker(), 5);
    mCache.SetSize(8);
    EXPECT_EQ(mCache.GetBytes(), std::string("01234") + std::string(3, '\0'));
    mCache.Clear();
    EXPECT_EQ(mCache.GetSize(), 0);
    EXPECT_EQ(mCache.GetMarker(), 0);
}

TEST_F(ContentCacheTest, RawReads) {
    mCache.WriteBlock("abc", 3);
    mCache.SetMarker(0, 0);
    char buffer[8] = {};
    // Asking for more than is there is no failure as long as something can be read: the result is
    // the number of bytes read, 3 of 8.
    EXPECT_EQ(mCache.ReadBlock(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // At the end, with nothing left, the two calls differ: ReadBlock raises a failure, while
    // ReadData returns -1 and sets the count to 0.
    EXPECT_EQ(FailureOf([&] { mCache.ReadBlock(buffer, 8); }).mCode, -1);
    int64_t count = 4;
    EXPECT_EQ(mCache.ReadData(buffer, count), -1);
    EXPECT_EQ(count, 0);

    mCache.SetMarker(0, 0);
    mCache.PeekObject(buffer, 1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(mCache.GetMarker(), 0);

    // Transfers move every byte or fail.
    mCache.SetTransferMode(FMStreamCache::kTransferRead);
    int32_t value = 0;
    // Three bytes are present and four are wanted, so a transfer fails where ReadBlock would have
    // returned a short count.
    EXPECT_EQ(FailureOf([&] { mCache.TransferBlock(&value, 4); }).mCode, -1);
    mCache.SetTransferMode(FMStreamCache::kTransferWrite);
    value = 0x01020304;
    mCache.TransferBlock(&value, 4);
    mCache.SetTransferMode(FMStreamCache::kTransferRead);
    // Goes back four bytes from the end. Wherever the failed transfer left the marker within the
    // three old bytes, the four written ones are now the last in the cache.
    mCache.SetMarker(-4, 2);
    int32_t back = 0;
    mCache.TransferBlock(&back, 4);
    EXPECT_EQ(back, value);
}

TEST_F(ContentCacheTest, CopyToStreamAndRestoreMarker) {
    std::string data(10000, 'x');
    data[9999] = 'y';
    mCache.WriteBlock(data.data(), data.size());
    std::ostringstream out;
    // A count of -1 means everything up to the end. Starting at offset 1 of 10000 bytes, that is
    // 9999.
    EXPECT_EQ(mCache.CopyToStream(out, -1, 1, 0), 9999);
    EXPECT_EQ(out.str(), data.substr(1));
    MemoryPdfStream stream;
    // Starts two bytes before the end and asks for five; the copy stops at the end and reports 2.
    EXPECT_EQ(mCache.CopyToStream(stream, 5, -2, 2), 2);
    EXPECT_EQ(stream.mData, "xy");

    mCache.SetMarker(3, 0);
    try {
        // The second move fails and leaves the block by exception. The guard's destructor runs
        // while the stack unwinds and puts the marker back to 3, not to 7.
        StPdfRestoreMarker restore(mCache);
        mCache.SetMarker(7, 0);
        mCache.SetMarker(-1, 0);
    } catch (const LPdfException&) {
    }
    EXPECT_EQ(mCache.GetMarker(), 3);
}

TEST_F(ContentCacheTest, KindsWithoutRecordAndUnknownTags) {
    StPdfElement error(LPdfSimpleElement::NewOfKind(&mDoc, kPdfTypeError));
    EXPECT_EQ(FailureOf([&] { mCache.SaveElement(*error); }).mText, "Unknown element type");
    // The kind is refused before anything is written, so no lone tag stays behind in the cache.
    EXPECT_EQ(mCache.GetSize(), 0);

    // Tag 13 is the one that opens a graphics operator record; it is known to the cache's users
    // but is not an element.
    for (int tag : {12, 13, 200}) {
        mCache.Clear();
        mCache.Put<uint8_t>(uint8_t(tag));
        mCache.SetMarker(0, 0);
        StPdfElement loaded;
        EXPECT_EQ(FailureOf([&] { mCache.LoadElement(loaded); }).mText, "Unknown element type");
        EXPECT_TRUE(loaded.IsEmpty());
    }
}

// Counts and lengths read from a record are held to the bytes present: no
// huge allocation, no endless loop, no read beyond the cache.
TEST_F(ContentCacheTest, DamagedRecordsStayWithinTheCache) {
    // In turn: a name claiming 2^62 bytes with two present, an array whose count and size are both
    // 2^62, a key length with all bits set, a stream length of 2^40 before four bytes, and an
    // array cut off inside its count.
    const std::string damaged[] = {
        Bytes({4}) + U64(uint64_t(1) << 62) + "ab",
        Bytes({9}) + U64(uint64_t(1) << 62) + U64(uint64_t(1) << 62) + Bytes({0, 0}),
        Bytes({10}) + U64(5) + U64(40) + U64(uint64_t(-1)) + "k",
        Bytes({11}) + U64(0) + U64(8) + U64(uint64_t(1) << 40) + "data",
        Bytes({9, 1, 2}),
    };
    for (const std::string& bytes : damaged) {
        mCache.Clear();
        mCache.WriteBlock(bytes.data(), bytes.size());
        mCache.SetMarker(0, 0);
        StPdfElement loaded;
        EXPECT_EQ(FailureOf([&] { mCache.LoadElement(loaded); }).mCode, -1);

        // From here to the end of this pass failures no longer throw, so the same bytes now go
        // through the fallbacks. The guard ends with the loop body, and the next record is again
        // tried with throwing first.
        StPdfThrowRefused refused;
        mCache.SetMarker(0, 0);
        mCache.LoadElement(loaded);
        EXPECT_LE(mCache.GetMarker(), mCache.GetSize());
        mCache.SetMarker(0, 0);
        mCache.SkipElement();
        EXPECT_LE(mCache.GetMarker(), mCache.GetSize());
    }
    // A well-formed array whose count exceeds its items: the body decides.
    mCache.Clear();
    // The count says 3 but the body size of 5 has room for one int record. The trailing null
    // record lies outside the body and must stay unread, so the marker ends at 1 + 16 + 5 = 22.
    const std::string array = Bytes({9}) + U64(3) + U64(5) + Bytes({2}) + I32(4) + Bytes({0});
    mCache.WriteBlock(array.data(), array.size());
    mCache.SetMarker(0, 0);
    StPdfElement loaded;
    mCache.LoadElement(loaded);
    ASSERT_TRUE(loaded.isArray());
    EXPECT_EQ(static_cast<LPdfArray*>(loaded.get())->GetCount(), 1);
    EXPECT_EQ(mCache.GetMarker(), 1 + 16 + 5);
}

TEST_F(ContentCacheTest, DeepRecordsAreBounded) {
    std::string bytes;
    // Each level is a header of 17 bytes (tag, count, size) whose body is all the levels inside
    // it: 399 * 17 = 6783 bytes for the outermost, 0 for the innermost.
    for (int i = 0; i < 400; ++i)
        bytes += Bytes({9}) + U64(1) + U64(uint64_t(400 - i - 1) * 17);
    mCache.WriteBlock(bytes.data(), bytes.size());
    mCache.SetMarker(0, 0);
    StPdfElement loaded;
    EXPECT_EQ(FailureOf([&] { mCache.LoadElement(loaded); }).mText,
              "Nesting of arrays and dictionaries is too deep");
    StPdfThrowRefused refused;
    mCache.SetMarker(0, 0);
    mCache.LoadElement(loaded);
    // With throwing refused, the outermost array is still handed over.
    EXPECT_TRUE(loaded.isArray());
}

} // namespace
