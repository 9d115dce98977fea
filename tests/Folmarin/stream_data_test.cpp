// Stream data: loading from file streams, inline images and byte inputs,
// decoding and re-encoding through filter chains with the dictionary's
// entries kept in step, open modes, positioning, copies, recompression, the
// bounds on decoded data, the byte-stream devices, and the ownership of the
// filter chain.
#include "element_fixture.h"
#include "filter_bytes.h"

#include "IO/Filters/LPdfASCII85Filter.h"
#include "IO/Filters/LPdfASCIIHexFilter.h"
#include "IO/Filters/LPdfCCITTFaxFilter.h"
#include "IO/Filters/LPdfDCTFilter.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/Filters/LPdfFlateFilter.h"
#include "IO/Filters/LPdfJPXFilter.h"
#include "IO/Filters/LPdfLZWFilter.h"
#include "IO/Filters/LPdfRunLengthFilter.h"
#include "IO/Filters/UnimplementedFilter.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "IO/Storage/FMStorage.h"
#include "Parsing/PdfStreamEnds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Named after the file: its helpers share a unity batch with other files'.
namespace stream_data_test {

using namespace elemtest;

namespace {

// Decrypts by XOR with 0x55, like a stand-in for the security handler.
class XorFilter : public LPdfFilter {
  public:
    explicit XorFilter(LPdfPDFStream* inStream) : LPdfFilter(inStream, "Xor") {}
    // The clone belongs to the stream passed in and starts with a buffer of its own. Bytes already
    // decoded here are not carried over.
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override {
        return std::make_unique<XorFilter>(inStream);
    }
    bool IsImplemented() const override { return true; }
    bool FillBuffer() override {
        // The length goes in as the room in the buffer and comes back as the number of bytes
        // ReadRaw delivered. The loop, the piece handed on and the return value all depend on that
        // second meaning.
        int64_t length = sizeof(mBuffer);
        ReadRaw(mBuffer, length);
        for (int64_t i = 0; i < length; ++i)
            mBuffer[i] ^= 0x55;
        // The piece lies in a member and not in a local array, so its bytes are still there after
        // this call has returned. The next FillBuffer overwrites them.
        SetDecodedPiece(mBuffer, length);
        // A read that delivers nothing is the end of the data. Returning true for it would promise
        // a piece that holds no bytes.
        return length > 0;
    }
    // This filter has no encoding side. Data written to a stream that was read through it is
    // stored without the XOR, which the decryption test checks by reading the result back with no
    // document.
    bool PurgeBuffer() override { return false; }

  private:
    // Longer data passes through in pieces of at most 64 bytes. The XOR does not depend on a
    // byte's position, so no state has to be kept from one piece to the next.
    uint8_t mBuffer[64];
};

// A document that makes real stream data and offers the stream services.
class StreamDoc : public Doc, public LPdfStreamServices {
  public:
    LPdfFilterManager* GetFilterManager() override { return &mManager; }
    std::unique_ptr<LPdfFilter> NewDecryptFilter(LPdfPDFStream* inStream, const SPdfObjRef& inRef,
                                                 bool inIsMetadata) override {
        // An unencrypted document returns null and records no request, so mDecryptRequests counts
        // just the filters that were really made.
        if (!mEncrypted)
            return nullptr;
        // The request is kept as text that a test can compare: object 12 flagged as metadata gives
        // "12 meta", and without the flag it gives "12".
        mDecryptRequests.push_back(std::to_string(inRef.mObjNum) + (inIsMetadata ? " meta" : ""));
        return std::make_unique<XorFilter>(inStream);
    }
    // The cap is read from the member on each call, so a test can change mCap between two streams
    // of the same document.
    int64_t GetDecodedSizeCap() const override { return mCap; }
    std::shared_ptr<LPdfStreamData> NewEmptyStream(LPdfDict* inDict) override {
        return LPdfPDFStream::NewEmpty(this, inDict);
    }

    LPdfFilterManager mManager;
    bool mEncrypted = false;
    std::vector<std::string> mDecryptRequests;
    // Tests lower this before loading a stream, so that a small amount of data is enough to reach
    // the bound.
    int64_t mCap = kPdfDefaultDecodedSizeCap;
};

// The document may be null. The decryption test uses that to read a stream back with no stream
// services behind it.
TPdfElement<LPdfDict> NewDict(LPdfDocServices* inDoc) {
    return TPdfElement<LPdfDict>(new LPdfDict(inDoc));
}

// One name is written as a plain name, any other number as an array, matching the two forms that
// Filter may take. An empty list would therefore write an empty array, so callers with no filters
// have to skip the call. Inline images pass "F" as the key.
void SetFilters(LPdfDict& ioDict, const std::vector<std::string>& inNames,
                const char* inKey = "Filter") {
    if (inNames.size() == 1) {
        ioDict.SetNameWithKey(inKey, inNames[0]);
        return;
    }
    TPdfElement<LPdfArray> names(new LPdfArray(ioDict.GetDocServices(), &ioDict, &ioDict));
    for (const std::string& name : inNames)
        names->Append(
            LPdfSimpleElement::NewName(ioDict.GetDocServices(), name, &ioDict, names.get()));
    ioDict.AssignElementWithKey(inKey, names.get());
}

// Attaches the stream a file parser would make from inBytes (which follow the
// "stream" line). outLength receives the encoded length found.
// outModified tells whether loading changed the dictionary (attaching the
// stream marks it modified in any case). inContainer: what holds the
// dictionary; inBound: where its object ends in inBytes (-1: their end).
std::shared_ptr<LPdfPDFStream>
LoadFileStream(LPdfDocServices* inDoc, LPdfDict& ioDict, const std::string& inBytes,
               int64_t* outLength = nullptr, int64_t inDecodedLimit = -1,
               bool* outModified = nullptr,
               PdfStreamContainer inContainer = PdfStreamContainer::kObject, int64_t inBound = -1) {
    // The input is local to this helper and ends with it. Since the tests read the stream after
    // the call, its encoded bytes have to be taken in during loading.
    std::istringstream input(inBytes);
    int64_t length = -1;
    PdfStreamPlace place;
    place.mContainer = inContainer;
    place.mBound = inBound;
    // The empty reference means that no decryption filter is asked for, even when the document is
    // encrypted. Tests that need one call NewFromFile themselves with a real object number.
    auto stream = LPdfPDFStream::NewFromFile(input, inDoc, &ioDict, length, SPdfObjRef(),
                                             inDecodedLimit, &place);
    // This has to be read before SetStream below, because attaching would set the flag and hide
    // whether loading itself changed an entry.
    if (outModified != nullptr)
        *outModified = ioDict.IsModified();
    ioDict.SetStream(stream);
    if (outLength != nullptr)
        *outLength = length;
    return stream;
}

// The keys come in the dictionary's own order, which shows more than their presence. An entry that
// is removed and set again moves to the end, so "Length Type" turning into "Type Length" reveals
// that Length was rewritten.
std::string Keys(const LPdfDict& inDict) {
    std::string keys;
    for (int64_t i = 0; i < inDict.GetCount(); ++i)
        keys += (i > 0 ? " " : "") + inDict.KeyAt(i).str();
    return keys;
}

// The text of an entry as written.
std::string EntryText(const LPdfDict& inDict, const char* inKey) {
    StPdfElement value;
    if (!inDict.FetchElementWithKey(inKey, value, false))
        return "(none)";
    return Written(*value, true);
}

using testsupport::Deflate;

// Reads from the current position to the end. The buffer of 7 bytes is small on purpose, so that
// longer content needs several reads: "old content" with its 11 bytes arrives as 7 and 4. The
// bytes of a read are appended before its status is tested, so a last short piece is not lost.
std::string ReadAll(LPdfStream& ioStream) {
    std::string out;
    char buffer[7];
    for (;;) {
        int64_t length = sizeof(buffer);
        const int status = ioStream.Read(buffer, length);
        out.append(buffer, size_t(length));
        if (status != 0 || length == 0)
            break;
    }
    return out;
}

// Write reports through the length how much it took, so a short write fails the second check. The
// ASSERT macros return from this helper alone: the calling test goes on after such a failure.
void WriteText(LPdfStream& ioStream, const std::string& inText) {
    int64_t length = int64_t(inText.size());
    ASSERT_EQ(ioStream.Write(inText.data(), length), 0);
    ASSERT_EQ(length, int64_t(inText.size()));
}

TEST(PdfStreamLoading, FileStreamLengthFromTheDictionaryOrTheKeywordSearch) {
    // bound: where the object holding the stream ends in the bytes (the
    // next object's offset; -1: their end).
    struct Case {
        const char* name;
        // A declared length is kept when the data really ends there. Otherwise the loader looks
        // for the end and writes its own value, as in the rows that declare 12 or 4 for data found
        // to be 11 bytes long.
        int32_t length; // -1: no Length entry
        std::string bytes;
        // Where the end comes from the keyword search, the line end before the keyword counts as
        // data: "0123456789\nendstream" gives 11, ten digits and the line feed. With CR LF it is
        // 12. A correct Length of 10 stays 10, because the search is not needed.
        int64_t found;
        std::string lengthAfter; // the Length entry afterwards
        std::string keysAfter;
        // False just for the rows whose declared Length is accepted as it stands. Finding another
        // end, or having no Length at all, makes the loader write the entry and so modify the
        // dictionary.
        bool modified;
        // The bound limits the search. In "ab endstream endobj\n3 0 obj\nendstream\n" the next
        // object starts at offset 20, so the keyword after it belongs to that object and the data
        // ends after 3 bytes.
        int64_t bound = -1;
        // The container decides what may follow the keyword. For "ab endstream <<
        // >>\nstream\nxy\nendstream\n" an array takes the dictionary as its next item and ends the
        // data at 3, while an object's own stream treats it as data and runs to 29.
        PdfStreamContainer container = PdfStreamContainer::kObject;
    } cases[] = {
        {"declared and right", 10, "0123456789\nendstream\n", 10, "10", "Length Type", false},
        {"declared too long", 12, "0123456789\nendstream\n", 11, "11", "Type Length", true},
        {"declared too short", 4, "0123456789\nendstream\n", 11, "11", "Type Length", true},
        {"none, CR LF", -1, "0123456789\r\nendstream\r\n", 12, "12", "Type Length", true},
        // The keyword ends the data even when no line end follows it.
        {"keyword without line end", -1, "0123456789\nendstream endobj", 11, "11", "Type Length",
         true},
        // The object's "endstream" is missing: its "endobj", which the next
        // object follows, ends the data.
        {"endobj without endstream", -1, "0123456789\nendobj\n2 0 obj", 11, "11", "Type Length",
         true, 18},
        {"declared, no keyword", 6, "0123456789", 6, "6", "Length Type", false},
        // A false start that the keyword's own second "e" begins again.
        {"keyword after a false start", -1, "XYendstrendstream\n", 8, "8", "Type Length", true},
        {"endobj after a false start", -1, "XYendoendobj\n", 6, "6", "Type Length", true},
        // Neither keyword before the next object: the data's end is
        // missing; it runs to where its object ends.
        {"next object", -1, "0123456789\n12 0 obj\n<< >>", 11, "11", "Type Length", true, 11},
        {"next object at once", -1, "7 0 obj", 0, "0", "Type Length", true, 0},
        {"no header", 4, "ab 5 obj 1.5 0 obj x1 0 obj", 4, "4", "Length Type", false},
        // The keyword elsewhere than where the object closes does not end
        // the data.
        {"keyword in a comment", -1,
         "% endstream inside a comment\n0 0 1 rg 0 0 9 9 re f\nendstream\nendobj", 51, "51",
         "Type Length", true},
        {"keyword with text after it", -1, "q endstream Q\r\nendstream\r\n", 15, "15",
         "Type Length", true},
        {"keyword with text before it", -1, "ab\nxendstream\ncd\rendstream\rendobj", 17, "17",
         "Type Length", true},
        {"keyword at once", -1, "endstream\nendobj", 0, "0", "Type Length", true},
        {"declared too long, keyword in the data", 40, "% endstream\nBT ET\nendstream\n", 18, "18",
         "Type Length", true},
        // The last "endstream endobj" before the next object closes it.
        {"keyword, endobj, then the next object", -1, "ab endstream endobj\n3 0 obj\nendstream\n",
         3, "3", "Type Length", true, 20},
        {"keyword and endobj in a comment, then the closing", -1,
         "% endstream endobj\nq Q\nendstream\nendobj\n", 23, "23", "Type Length", true},
        // A dictionary and "stream" in an object's data are data; in an
        // array they are the next item, which ends a direct stream.
        {"keyword, a stream dictionary, then the end", -1,
         "ab endstream << >>\nstream\nxy\nendstream\n", 29, "29", "Type Length", true},
        {"direct, keyword then the next stream", -1, "ab endstream << >>\nstream\nxy\nendstream\n",
         3, "3", "Type Length", true, -1, PdfStreamContainer::kArray},
        {"direct, dictionary ending in a hex string", -1,
         "ab endstream <</A<41>>>stream\nxy endstream ]", 3, "3", "Type Length", true, -1,
         PdfStreamContainer::kArray},
        // No keyword that may end it: the data runs to the end of the input.
        {"keyword followed by text, then the input ends", -1, "ab endstream cd\nendstreamX", 26,
         "26", "Type Length", true},
        {"declared, keyword then a comment", 19, "% endstream\nendobj\nendstream%c\nendobj", 19,
         "19", "Length Type", false},
        {"declared, keyword at the end of the input", 10, "0123456789endstream", 10, "10",
         "Length Type", false},
        // A stream missing its "endstream": an "endobj" that the next object
        // follows ends it; one in a comment does not.
        {"endobj before the next object", -1, "XX endobj 5 0 obj", 3, "3", "Type Length", true, 10},
        {"endobj in a comment, then on a line", -1, "% endobj x\n1 0 0 RG\nendobj\n", 20, "20",
         "Type Length", true},
        // A dictionary followed by "stream" does not end the data.
        {"stream dictionary, then the keyword", -1, "XX\n<< /K 1 >>%c\nstream\nYY endstream", 26,
         "26", "Type Length", true},
        {"stream dictionary, nothing after it", -1, "XX\n<< /A << >> >>\nstream\nYY", 27, "27",
         "Type Length", true},
    };
    for (const Case& c : cases) {
        StreamDoc doc;
        auto dict = NewDict(&doc);
        // Length is set before Type, so an untouched dictionary lists "Length Type". The expected
        // key order in the cases depends on these two calls staying in this order.
        if (c.length >= 0)
            dict->SetIntWithKey("Length", c.length);
        dict->SetNameWithKey("Type", "XObject");
        // Setting the entries above has marked the dictionary modified. The flag is cleared so
        // that what is read back after loading comes from the loader.
        dict->SetModified(false);
        int64_t found = -1;
        bool modified = false;
        auto stream =
            LoadFileStream(&doc, *dict, c.bytes, &found, -1, &modified, c.container, c.bound);
        EXPECT_EQ(found, c.found) << c.name;
        // Compares the bytes themselves and not just their number, so data that has the right
        // length but starts at the wrong place would fail here.
        EXPECT_EQ(stream->GetEncodedBytes(), c.bytes.substr(0, size_t(c.found))) << c.name;
        EXPECT_EQ(EntryText(*dict, "Length"), c.lengthAfter) << c.name;
        EXPECT_EQ(Keys(*dict), c.keysAfter) << c.name;
        EXPECT_EQ(modified, c.modified) << c.name;
        EXPECT_TRUE(stream->UsesFileStorage());
    }

    // The data ends at the "endstream" that the structure of what holds it
    // confirms: "endobj" after it (blanks, line ends and comments between),
    // in a damaged file only blanks and comments before the next object,
    // for a stream in an array or dictionary what may follow an item
    // there. Anything else after the keyword makes it data (a comment, a
    // string, text).
    const std::string fill = "0 0 1 rg 100 100 400 400 re f";
    const std::string commented = "% endstream inside a comment\n" + fill;
    // After the keyword, where the next object or section begins.
    const int64_t kAfterKeyword = 10;
    struct Ending {
        const char* name;
        // The line end or blank before the closing keyword is part of the data here, as it is for
        // the cases above. The expected length is simply the size of this text.
        std::string data; // what the stream holds
        std::string tail; // from its end keyword on
        PdfStreamContainer container = PdfStreamContainer::kObject;
        // Counted from the start of the tail, not of the whole input. The loop adds the size of
        // the data to get the offset that the loader expects.
        int64_t next = -1; // where the object ends in the tail (-1: the end)
    } endings[] = {
        {"blank after the keyword", commented + "\n", "endstream \nendobj\n"},
        {"endobj on the keyword's line", commented + "\n", "endstream endobj\n"},
        {"tab and CR LF after the keyword", commented + "\n", "endstream\t\r\nendobj\r\n"},
        {"blank before the keyword", commented + "\n ", "endstream\nendobj\n"},
        {"no line end before the keyword", commented + " ", "endstream\nendobj\n"},
        {"keyword alone on its line", commented + "\n", "endstream\nendobj\n"},
        {"CR line ends", "% endstream inside a comment\r" + fill + "\r", "endstream\rendobj\r"},
        {"CR LF line ends", "% endstream inside a comment\r\n" + fill + "\r\n",
         "endstream\r\nendobj\r\n"},
        {"comment, then endobj", commented + "\n", "endstream % the end\n%\nendobj"},
        {"comment holding endobj", "% endobj inside a comment\n" + fill + "\n",
         "endstream\nendobj\n"},
        {"comment holding a header", "% 12 0 obj\n" + fill + "\n", "endstream\nendobj\n"},
        {"comment holding both keywords", "% endstream endobj\n" + fill + "\n",
         "endstream\nendobj\n"},
        {"string holding endobj", "/Span << /ActualText (endobj) >> BDC " + fill + " EMC\n",
         "endstream\nendobj\n"},
        {"string holding a header", "/Span << /ActualText (12 0 obj) >> BDC " + fill + " EMC\n",
         "endstream\nendobj\n"},
        {"string holding the keyword", "/Span << /ActualText (endstream) >> BDC " + fill + " EMC\n",
         "endstream\nendobj\n"},
        {"string holding both keywords on lines of their own",
         "(watch the\nendstream\nendobj\n) Tj " + fill + "\n", "endstream\nendobj\n"},
        {"keyword inside a word", "% xendstreamx\n" + fill + "\n", "endstream\nendobj\n"},
        // A damaged file: the object's endobj is missing.
        {"next object", commented + "\n", "endstream\n5 0 obj\n<< >>\nendobj\n",
         PdfStreamContainer::kObject, kAfterKeyword},
        {"xref", commented + "\n", "endstream\nxref\n0 1\n", PdfStreamContainer::kObject,
         kAfterKeyword},
        {"trailer", commented + "\n", "endstream trailer\n<< >>\n", PdfStreamContainer::kObject,
         kAfterKeyword},
        {"startxref", commented + "\n", "endstream\nstartxref\n9\n%%EOF\n",
         PdfStreamContainer::kObject, kAfterKeyword},
        {"end of the input", commented + "\n", "endstream"},
        {"end of the input after a line end", commented + "\n", "endstream\r\n"},
        // Direct streams, one after another in an array or dictionary.
        {"in an array, next stream", commented + "\n",
         "endstream\n<< >>%c\nstream\nq Q endstream ]", PdfStreamContainer::kArray},
        {"in an array, end of the array", commented + " ", "endstream]",
         PdfStreamContainer::kArray},
        {"in an array, a number next", commented + " ", "endstream 7 ]",
         PdfStreamContainer::kArray},
        {"in an array, true next", commented + " ", "endstream true]", PdfStreamContainer::kArray},
        {"in an array, a string next", commented + " ", "endstream (x)]",
         PdfStreamContainer::kArray},
        {"in a dictionary, end of the dictionary", commented + "\n", "endstream >>",
         PdfStreamContainer::kDictionary},
        {"in a dictionary, next key", commented + "\n", "endstream /Next 1 >>",
         PdfStreamContainer::kDictionary},
        // In a dictionary, a value cannot follow a value.
        {"in a dictionary, a number in the data", "% endstream 7\n" + fill + "\n", "endstream >>",
         PdfStreamContainer::kDictionary},
        // An object's own stream: what follows an item is data.
        {"the object's, next key", commented + " endstream /Next 1\n", "endstream\nendobj"},
    };
    for (const Ending& c : endings) {
        StreamDoc doc;
        auto dict = NewDict(&doc);
        int64_t found = -1;
        // Turns the offset in the tail into one in the whole input. For the "next object" case the
        // data is 59 bytes long (29 for the comment line, 29 for the operators, 1 line feed), so
        // the bound is 59 + 10 = 69. A value of -1 is passed on as it is, since adding the size
        // would turn it into a real offset.
        const int64_t bound = c.next < 0 ? -1 : int64_t(c.data.size()) + c.next;
        auto stream =
            LoadFileStream(&doc, *dict, c.data + c.tail, &found, -1, nullptr, c.container, bound);
        EXPECT_EQ(found, int64_t(c.data.size())) << c.name;
        EXPECT_EQ(stream->GetEncodedBytes(), c.data) << c.name;
        // No filter is set, so the decoded bytes are the data itself. This check tells directly
        // whether the operators behind the false ending survived.
        EXPECT_NE(stream->GetDecodedBytes().find(fill), std::string::npos) << c.name;
        // The dictionary had no Length, so the entry compared here is the one the loader added.
        EXPECT_EQ(EntryText(*dict, "Length"), std::to_string(c.data.size())) << c.name;
    }
}

TEST(PdfStreamLoading, LengthThroughAReference) {
    StreamDoc doc;
    // The object holds the correct length, 10. The dictionary gets a reference to it, so the
    // loader has to resolve the reference before it can test whether the data ends there.
    const SPdfObjRef five = doc.AddElement(LPdfSimpleElement::NewInt(&doc, 10));
    auto dict = NewDict(&doc);
    dict->SetRefWithKey("Length", five);
    dict->SetModified(false);
    int64_t found = -1;
    // Starts as true so that the check below fails if the helper does not store a value.
    bool modified = true;
    LoadFileStream(&doc, *dict, "0123456789\nendstream\n", &found, -1, &modified);
    EXPECT_EQ(found, 10);
    // A correct length behind a reference is left alone. Had the loader replaced the reference
    // with a direct 10, the dictionary would be marked modified.
    EXPECT_FALSE(modified);
}

TEST(PdfStreamLoading, MissingEndFallsBackToWhatTheFiltersConsume) {
    StreamDoc doc;
    auto dict = NewDict(&doc);
    // The input below has neither "endstream" nor "endobj", so the keywords give no end. The hex
    // filter knows its own end from the ">", and what it consumed becomes the length.
    dict->SetNameWithKey("Filter", "ASCIIHexDecode");
    int64_t found = -1;
    auto stream = LoadFileStream(&doc, *dict, "414243>trailing junk", &found);
    EXPECT_EQ(stream->GetDecodedBytes(), "ABC");
    EXPECT_EQ(found, int64_t(stream->GetEncodedSize()));
    // The six digits "414243" are certainly consumed. Whether the ">" after them counts is left
    // open, so 6 and 7 are both accepted, but the blank-separated junk behind it must stay out.
    EXPECT_GE(found, 6);
    EXPECT_LE(found, 7);
    // The dictionary says how much was taken.
    EXPECT_EQ(EntryText(*dict, "Length"), std::to_string(found));
}

TEST(PdfStreamLoading, InlineImageData) {
    struct Case {
        const char* name;
        int32_t declared; // -1: no L entry
        std::vector<std::string> filters;
        std::string bytes;
        // The size the image should have once decoded, as a caller would work it out from the
        // image's dimensions. With no declared length it tells the loader where to stop: four
        // bytes of "abcd EI" are taken without a filter.
        int64_t decodedSize;
        // The encoded length, which can differ from the decoded one. Four decoded bytes need the
        // eight digits "61626364", and the ">" is not counted. With a declared 6 the count stays
        // 6, though the decoded result is cut to the 4 bytes of the image.
        int64_t found;
        std::string decoded;
    } cases[] = {
        {"no length: decoded size decides", -1, {}, "abcd EI", 4, 4, "abcd"},
        {"right length", 4, {}, "abcd\nEI\n", 4, 4, "abcd"},
        {"wrong length", 6, {}, "abcd EI Q", 4, 6, "abcd"},
        {"filtered, no length", -1, {"AHx"}, "61626364> EI", 4, 8, "abcd"},
    };
    for (const Case& c : cases) {
        StreamDoc doc;
        auto dict = NewDict(&doc);
        if (c.declared >= 0)
            dict->SetIntWithKey("L", c.declared);
        // Skipped for an empty list, because SetFilters would otherwise write an empty array under
        // F and the case would no longer be one without filters.
        if (!c.filters.empty())
            SetFilters(*dict, c.filters, "F");
        std::istringstream input(c.bytes);
        int64_t length = -1;
        auto stream = LPdfPDFStream::NewInlineImage(input, &doc, dict.get(), length, c.decodedSize);
        dict->SetStream(stream);
        EXPECT_EQ(length, c.found) << c.name;
        EXPECT_TRUE(stream->IsInlineImage());
        // Inline image data is held differently from an object's stream: the same question asked
        // of a stream loaded by NewFromFile is expected to give true.
        EXPECT_FALSE(stream->UsesFileStorage());
        EXPECT_EQ(stream->GetDecodedBytes(), c.decoded) << c.name;
    }
}

TEST(PdfStreamLoading, FromInputTakesAtMostTheLength) {
    std::istringstream input("abcdefgh");
    // Neither a document nor a dictionary is needed for this kind of stream. With no filters the
    // encoded and the decoded bytes are the same.
    auto stream = LPdfPDFStream::NewFromInput(input, nullptr, nullptr, 5);
    EXPECT_EQ(stream->GetEncodedBytes(), "abcde");
    EXPECT_EQ(stream->GetDecodedBytes(), "abcde");

    std::istringstream none("abc");
    // A length of 0 still gives a stream that has encoded data, namely an empty one. That is a
    // different state from having no encoded form, which a stream is in after it has been written
    // to and not yet encoded.
    EXPECT_TRUE(LPdfPDFStream::NewFromInput(none, nullptr, nullptr, 0)->HasEncoded());
    EXPECT_EQ(LPdfPDFStream::NewFromInput(none, nullptr, nullptr, 0)->GetEncodedSize(), 0);

    // A length larger than the input keeps what arrived (and allocates no
    // more than that).
    std::istringstream shortInput("xyz");
    auto big = LPdfPDFStream::NewFromInput(shortInput, nullptr, nullptr, int64_t(1) << 40);
    EXPECT_EQ(big->GetEncodedBytes(), "xyz");
}

TEST(PdfStreamEncoding, FilterArrayDecodesInOrderAndIsRewrittenLast) {
    const std::string plain = "BT /F1 12 Tf (Hello, stream) Tj ET\n" + std::string(200, 'x');
    StreamDoc doc;
    auto source = NewDict(&doc);
    // The array is in decoding order: the raw bytes go through ASCII85 first and then through
    // Flate. Encoding runs the other way, so ASCII85 produces the final text.
    SetFilters(*source, {"ASCII85Decode", "FlateDecode"});
    source->SetIntWithKey("Length", 0);
    source->SetNameWithKey("Subtype", "Form");
    auto stream = LoadFileStream(&doc, *source, "\nendstream\n");
    // Mode 1 opens the existing content, here empty, for reading and writing. What is written goes
    // over the old bytes from the start.
    stream->Open(1);
    WriteText(*stream, plain);
    // Encodes what was written and then brings the dictionary into step with it. The encoded size
    // is known just at this point, so Length cannot be checked earlier.
    ASSERT_TRUE(stream->UpdateFilterEntries());
    // The entries were set as Filter, Length, Subtype. Length and Filter are removed and added
    // again, which leaves Subtype in front and shows that no second copy of either key remains.
    EXPECT_EQ(Keys(*source), "Subtype Length Filter");
    EXPECT_EQ(EntryText(*source, "Filter"), "[/ASCII85Decode /FlateDecode]");
    EXPECT_EQ(EntryText(*source, "Length"), std::to_string(stream->GetEncodedSize()));
    // ASCII85 is applied last when encoding: the encoded data is its text.
    const std::string encoded = stream->GetEncodedBytes();
    // Guards the next line: with fewer than two bytes, size() - 2 would wrap to a huge unsigned
    // value and substr would throw.
    ASSERT_GE(encoded.size(), 2u);
    EXPECT_EQ(encoded.substr(encoded.size() - 2), "~>");

    // Read back as a file stream with those entries.
    auto reread = NewDict(&doc);
    SetFilters(*reread, {"ASCII85Decode", "FlateDecode"});
    auto second = LoadFileStream(&doc, *reread, encoded + "\nendstream\n");
    EXPECT_EQ(second->GetDecodedBytes(), plain);
    // The head of the chain is the filter for the last name in the array, the one that gives the
    // plain data. Following GetNext from there leads towards the raw bytes, an order that the
    // peeling tests rely on.
    EXPECT_EQ(second->GetFilters()->GetFilterName(false), "FlateDecode"); // head: applied last
    EXPECT_TRUE(second->CanDecode());
    EXPECT_TRUE(second->IsLossless());
    // One ASCII85 filter for the first stream and one for the second. Opening, writing and
    // updating the entries must not make new ones.
    EXPECT_EQ(doc.mManager.GetFilterCount("ASCII85Decode"), 2);
}

TEST(PdfStreamEncoding, WritingWithoutFiltersSharesOneStorage) {
    StreamDoc doc;
    TPdfElement<LPdfDict> dict(NewDict(&doc));
    StPdfElement element(dict);
    // A new stream dictionary: an empty stream opened with mode 7.
    ASSERT_TRUE(element.ChangeType(&doc, kPdfTypeStreamDict));
    std::shared_ptr<LPdfPDFStream> stream;
    ASSERT_TRUE(element.getStream()->GetStreamPtr(stream));
    // Mode 7 is what the later tests use to replace content: what is written starts a new content
    // instead of going over the old one.
    EXPECT_EQ(stream->GetMode(), 7u);
    WriteText(*stream, "12345");
    // Nothing here calls UpdateFilterEntries directly, yet Length is right afterwards. Compacting
    // the element is what brings the stream's entries up to date in this test.
    ASSERT_TRUE(element->Compact(false));
    LPdfDict& streamDict = *element.getStream();
    EXPECT_EQ(EntryText(streamDict, "Length"), "5");
    EXPECT_EQ(EntryText(streamDict, "Filter"), "(none)");
    EXPECT_EQ(stream->GetEncodedBytes(), "12345");
    // The content written stays the content: also after a later Open.
    EXPECT_EQ(stream->GetSize(), 5);
    // The position was at 5 after the write. Opening again brings it back to the start, so that
    // ReadAll gets the whole text and not an empty rest.
    stream->Open(9);
    EXPECT_EQ(ReadAll(*stream), "12345");
    std::ostringstream out;
    // Writes the encoded bytes. Without filters these are the content itself, so the output can be
    // compared with what was written.
    EXPECT_EQ(stream->WriteData(out), 0);
    EXPECT_EQ(out.str(), "12345");
}

TEST(PdfStreamEncoding, InlineImageGetsAbbreviationsAndNoLength) {
    StreamDoc doc;
    auto dict = NewDict(&doc);
    dict->SetIntWithKey("W", 2);
    SetFilters(*dict, {"AHx"}, "F");
    std::istringstream input("41424344>\nEI\n");
    int64_t length = -1;
    // The decoded size of 4 fits the four bytes "ABCD" that the hex digits stand for.
    auto stream = LPdfPDFStream::NewInlineImage(input, &doc, dict.get(), length, 4);
    dict->SetStream(stream);
    stream->Open(1);
    WriteText(*stream, "wxyz");
    stream->UpdateFilterEntries();
    // The width stays and F is written again after it. A Length entry would show up here as a
    // third key.
    EXPECT_EQ(Keys(*dict), "W F");
    EXPECT_EQ(EntryText(*dict, "F"), "/AHx");
    // The letters "wxyz" are 77 78 79 7A in hexadecimal. The comparison stops after these eight
    // digits, so the way the filter marks its end is not fixed by this test.
    EXPECT_EQ(stream->GetEncodedBytes().substr(0, 8), "7778797A");
}

TEST(PdfStreamEncoding, MakeFlateReplacesFiltersAndParameters) {
    const std::string plain(1000, 'q');
    StreamDoc doc;
    auto dict = NewDict(&doc);
    dict->SetNameWithKey("Filter", "FlateDecode");
    TPdfElement<LPdfDict> parms(new LPdfDict(&doc, dict.get(), dict.get()));
    // These parameters describe the old encoding. They have to go together with the old filter, or
    // a reader would apply them to the new data.
    parms->SetIntWithKey("Predictor", 1);
    dict->AssignElementWithKey("DecodeParms", parms.get());
    auto stream = LoadFileStream(&doc, *dict, Deflate(plain) + "\nendstream\n");
    stream->MakeFlate();
    stream->UpdateFilterEntries();
    EXPECT_EQ(Keys(*dict), "Length Filter");
    EXPECT_EQ(EntryText(*dict, "Filter"), "/FlateDecode");
    EXPECT_EQ(stream->GetDecodedBytes(), plain);

    // The second dictionary has no DecodeParms. Getting the plain text back through it proves that
    // the new bytes need none.
    auto reread = NewDict(&doc);
    reread->SetNameWithKey("Filter", "FlateDecode");
    EXPECT_EQ(LoadFileStream(&doc, *reread, stream->GetEncodedBytes() + "\nendstream\n")
                  ->GetDecodedBytes(),
              plain);
}

TEST(PdfStreamEncoding, UndecodableDataKeepsItsBytesAndEntries) {
    StreamDoc doc;
    auto dict = NewDict(&doc);
    // The library has no decoder for this name. It still gets a filter object in the chain, which
    // keeps the name for writing but cannot decode.
    dict->SetNameWithKey("Filter", "JBIG2Decode");
    dict->SetIntWithKey("Length", 8);
    TPdfElement<LPdfDict> parms(new LPdfDict(&doc, dict.get(), dict.get()));
    parms->SetIntWithKey("JBIG2Globals", 7);
    dict->AssignElementWithKey("DecodeParms", parms.get());
    // Eight bytes, as declared in Length: the one written as an escape, "JB2", a blank and "raw".
    // The escape ends before the "J", which is not a hexadecimal digit.
    auto stream = LoadFileStream(&doc, *dict, "\x97JB2 raw\nendstream\n");
    EXPECT_FALSE(stream->CanDecode());
    // With a filter that cannot decode, the decoded view is the raw data unchanged. Callers have
    // to ask CanDecode to tell this from real content.
    EXPECT_EQ(stream->GetDecodedBytes(), "\x97JB2 raw");
    EXPECT_EQ(doc.mManager.GetFilterCount("JBIG2Decode"), 1);

    // Recompressing would store the raw bytes under another encoding.
    stream->MakeFlate();
    // Refused for the same reason as MakeFlate: without the filter name the raw bytes would be
    // taken for plain content. The two checks below confirm that the chain and the encoded bytes
    // are as before.
    stream->RemoveFilters();
    EXPECT_EQ(stream->GetFilters()->GetFilterName(false), "JBIG2Decode");
    EXPECT_TRUE(stream->HasEncoded());

    stream->Open(7);
    // What is written to such a stream counts as data that is already encoded. It is stored as it
    // is, under the same filter name and parameters, and just Length follows it to 7.
    WriteText(*stream, "new raw");
    stream->UpdateFilterEntries();
    EXPECT_EQ(EntryText(*dict, "Filter"), "/JBIG2Decode");
    EXPECT_EQ(EntryText(*dict, "DecodeParms"), "<</JBIG2Globals 7>>");
    EXPECT_EQ(EntryText(*dict, "Length"), "7");
    EXPECT_EQ(stream->GetEncodedBytes(), "new raw");
}

TEST(PdfStreamEncoding, ImageRecompressionChecksItsParameters) {
    StreamDoc doc;
    auto dict = NewDict(&doc);
    // Twelve bytes are an image of 2 by 2 pixels with 3 components of 8 bits. The successful call
    // further down uses exactly these dimensions.
    dict->SetIntWithKey("Length", 12);
    auto stream = LoadFileStream(&doc, *dict, std::string(12, '\x80') + "\nendstream\n");
    struct Case {
        int32_t family, width, bits;
        const char* failure;
    } cases[] = {
        {9, 2, 12, "Can't setup JPX filter - bad parameters"},
        {9, 0, 8, "Can't setup JPX filter - bad parameters"},
        {131, 2, 8, "Can't setup JPX filter - bad colourspace"},
    };
    // The first case fails for its 12 bits, the second for its width of 0 and the third for its
    // colour family. The loop runs them on one stream, so a call that failed halfway and left a
    // filter behind would disturb the checks after it.
    for (const Case& c : cases)
        EXPECT_EQ(FailureText([&] { stream->MakeJPX(c.family, c.width, 2, 3, c.bits); }),
                  c.failure);
    EXPECT_EQ(FailureText([&] { stream->MakeDCT(0, 2, 3, 8); }), "Can't setup JPEG filter");
    // 1 and 0 are the answers for a stream without a JPX filter. Together with the missing DCT
    // filter they show that the refused calls left the chain alone.
    EXPECT_EQ(stream->GetJPXBitsPerComponent(), 1);
    EXPECT_EQ(stream->GetJPXColorSpace(), 0);
    EXPECT_FALSE(stream->HasDCTFilter());

    stream->MakeDCT(2, 2, 3, 8);
    EXPECT_TRUE(stream->HasDCTFilter());
    EXPECT_FALSE(stream->IsLossless());
    // DCT coding loses detail in general, as the check above says. An even field of the middle
    // value 0x80 comes back exactly, because JPEG subtracts 128 from the samples and leaves
    // nothing but zeros to code.
    EXPECT_EQ(stream->GetDecodedBytes(), std::string(12, '\x80'));
}

TEST(PdfStreamData, OpenModesPositionsAndSizes) {
    std::istringstream input("old content");
    auto stream = LPdfPDFStream::NewFromInput(input, nullptr, nullptr, 11);
    stream->Open(7);
    WriteText(*stream, "new");
    // After writing in mode 7 the size is that of the new content, 3, while reads still deliver
    // the 11 old bytes. This lets a caller rewrite a stream from what it is reading; the next Open
    // makes the new content visible.
    EXPECT_EQ(stream->GetSize(), 3);
    EXPECT_EQ(ReadAll(*stream), "old content"); // reads see the old data
    stream->Open(1);
    EXPECT_EQ(ReadAll(*stream), "new");
    // The encoded form belonged to the old content and is given up once new content has been
    // written. It is made again when it is needed.
    EXPECT_FALSE(stream->HasEncoded());

    // The second argument says what the offset counts from: 0 the start, 1 the current position, 2
    // the end. The position itself lies behind the last byte here, which is allowed.
    EXPECT_EQ(stream->SetMarker(0, 2), 0);
    char byte = 0;
    int64_t length = 1;
    // Reading at the end returns -1 and sets the length to 0. ReadAll stops on either sign.
    EXPECT_EQ(stream->Read(&byte, length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(stream->PeekByte(), -1);
    int32_t code = 0;
    // One byte past the end is out of range and is reported as an error, and so is a negative
    // position in the check that follows.
    EXPECT_EQ(FailureText([&] { stream->SetMarker(1, 2); }, &code),
              "Tried to position stream after end");
    EXPECT_EQ(code, kPdfErrRange);
    EXPECT_EQ(FailureText([&] { stream->SetMarker(-1, 0); }), "Tried to position stream after end");
    // An unknown origin is answered with -1 and no exception, unlike a position out of range.
    EXPECT_EQ(stream->SetMarker(1, 7), -1);
    {
        // While this guard is alive, an error that would otherwise be thrown comes back as a
        // return value, so the call below can be tested for -1.
        StPdfThrowRefused refuse;
        // The position is 3, and adding INT64_MAX to it would overflow a signed 64-bit value. The
        // request has to be rejected without relying on that sum, and the position must stay where
        // it was.
        EXPECT_EQ(stream->SetMarker(INT64_MAX, 1), -1);
        EXPECT_EQ(stream->GetMarker(), 3); // unchanged
    }
    // Byte 1 of "new" is the "e". Reading it moves the position to 2, which the shrinking below
    // depends on.
    stream->SetMarker(1, 0);
    EXPECT_EQ(stream->GetByte(), 'e');
    // The content is cut to 1 byte while the position is 2. The position is pulled back to the new
    // end, so the next GetByte reports the end instead of reading behind the data.
    stream->SetSize(1); // below the read position
    EXPECT_EQ(stream->GetMarker(), 1);
    EXPECT_EQ(stream->GetByte(), -1);
    // Growing is possible as well, from 1 back to 2. What the added byte holds is not checked.
    stream->SetSize(2);
    EXPECT_EQ(stream->GetSize(), 2);
}

TEST(PdfStreamData, CopiesShareUntilOneSideChanges) {
    StreamDoc doc;
    auto dict = NewDict(&doc);
    dict->SetNameWithKey("Filter", "FlateDecode");
    auto source = LoadFileStream(&doc, *dict, Deflate("shared bytes") + "\nendstream\n");
    auto copyDict = NewDict(&doc);
    copyDict->SetNameWithKey("Filter", "FlateDecode");
    auto copy = LPdfPDFStream::NewCopy(&doc, *source, copyDict.get());
    // NewCopyFor returns the copy through a more general type, so it has to be cast back before
    // the stream's own methods can be used on it.
    auto second =
        std::dynamic_pointer_cast<LPdfPDFStream>(source->NewCopyFor(&doc, copyDict.get()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(copy->GetEncodedBytes(), source->GetEncodedBytes());
    ASSERT_NE(copy->GetFilters(), nullptr);
    EXPECT_NE(copy->GetFilters(), source->GetFilters());
    // The chain is made anew for the copy and refers to the copy. If it still named the source,
    // decoding would read from the wrong stream.
    EXPECT_EQ(copy->GetFilters()->GetStream(), copy.get());

    // Mode 1 keeps the existing content: "SHARED" replaces the first six bytes and " bytes" stays
    // behind it. The source must not see the change although the two had shared their data.
    copy->Open(1);
    WriteText(*copy, "SHARED");
    second->SetSize(3);
    EXPECT_EQ(source->GetDecodedBytes(), "shared bytes");
    EXPECT_EQ(copy->GetDecodedBytes(), "SHARED bytes");
    EXPECT_EQ(second->GetDecodedBytes(), "sha");
    // The source has not been written to, so it keeps its encoded bytes and need not be compressed
    // again.
    EXPECT_TRUE(source->HasEncoded());
}

TEST(PdfStreamData, DecryptionFilterComesFirstAndIsNotWrittenBack) {
    StreamDoc doc;
    doc.mEncrypted = true;
    std::string cipher = Deflate("secret text");
    // Encryption is the outermost layer, put on after compression. XOR with the same value undoes
    // itself, so XorFilter gives the compressed bytes back.
    for (char& c : cipher)
        c = char(c ^ 0x55);
    auto dict = NewDict(&doc);
    dict->SetNameWithKey("Filter", "FlateDecode");
    // This entry is what makes the request come out as "12 meta". The number in it comes from the
    // reference passed to NewFromFile.
    dict->SetNameWithKey("Type", "Metadata");
    std::istringstream input(cipher + "\nendstream\n");
    int64_t length = -1;
    auto stream =
        LPdfPDFStream::NewFromFile(input, &doc, dict.get(), length, SPdfObjRef(12, 0), -1);
    dict->SetStream(stream);
    ASSERT_EQ(doc.mDecryptRequests.size(), 1u);
    EXPECT_EQ(doc.mDecryptRequests[0], "12 meta");
    // The bottom of the chain is the filter next to the raw bytes. Decryption has to stand there,
    // since Flate cannot read the data before it is decrypted.
    EXPECT_EQ(stream->GetFilters()->GetBottom()->GetFilterName(false), "Xor");
    EXPECT_EQ(stream->GetDecodedBytes(), "secret text");

    stream->Open(7);
    WriteText(*stream, "plain");
    stream->UpdateFilterEntries();
    // The decryption filter is part of the chain but not of the file's Filter entry. If its name
    // were written, a reader would look for a filter that no standard defines.
    EXPECT_EQ(EntryText(*dict, "Filter"), "/FlateDecode");
    // With no document there is no decryption filter, so the text comes back just if the bytes
    // were stored without encryption.
    auto reread = NewDict(nullptr);
    reread->SetNameWithKey("Filter", "FlateDecode");
    EXPECT_EQ(LoadFileStream(nullptr, *reread, stream->GetEncodedBytes() + "\nendstream\n")
                  ->GetDecodedBytes(),
              "plain");

    // Without a reference nothing is decrypted.
    auto direct = NewDict(&doc);
    LoadFileStream(&doc, *direct, "abc\nendstream\n");
    EXPECT_EQ(doc.mDecryptRequests.size(), 1u);
}

// Hostile data: streams that expand without end stop at the bound.
TEST(PdfStreamData, DecodedDataIsBounded) {
    // Eight MiB of zeros compress to well under 64 KiB, so a small input is enough to ask for a
    // large output. The check below makes sure of that ratio before the bounds are tested.
    const std::string bomb = Deflate(std::string(8 << 20, '\0'));
    ASSERT_LT(bomb.size(), 64u << 10);

    StreamDoc doc;
    doc.mCap = 1 << 20;
    auto dict = NewDict(&doc);
    dict->SetNameWithKey("Filter", "FlateDecode");
    auto stream = LoadFileStream(&doc, *dict, bomb + "\nendstream\n");
    EXPECT_EQ(stream->GetSize(), 1 << 20);
    // The size alone would not tell a stream that was cut from one that happens to end there. The
    // flag does, and the next block has exactly as much data as the cap to check the difference.
    EXPECT_TRUE(stream->IsDecodeTruncated());

    // Exactly at the bound is not cut.
    auto exact = NewDict(&doc);
    exact->SetNameWithKey("Filter", "FlateDecode");
    auto whole = LoadFileStream(&doc, *exact, Deflate(std::string(1 << 20, 'a')) + "\nendstream\n");
    EXPECT_EQ(whole->GetSize(), 1 << 20);
    EXPECT_FALSE(whole->IsDecodeTruncated());

    // The data limiter of an image stops at the image's size.
    auto image = NewDict(&doc);
    image->SetNameWithKey("Filter", "FlateDecode");
    // The limit of 300 given for this stream is far below the document's cap of 1 MiB, and the
    // smaller of the two applies.
    auto limited = LoadFileStream(&doc, *image, bomb + "\nendstream\n", nullptr, 300);
    EXPECT_EQ(limited->GetSize(), 300);

    // Inline images: an absurd decoded size is bounded too.
    auto inlineDict = NewDict(&doc);
    inlineDict->SetNameWithKey("F", "Fl");
    std::istringstream input(bomb + " EI");
    int64_t length = -1;
    auto inlineImage =
        LPdfPDFStream::NewInlineImage(input, &doc, inlineDict.get(), length, int64_t(1) << 50);
    EXPECT_EQ(inlineImage->GetSize(), 1 << 20);

    EXPECT_EQ(PdfDecodedSizeCapFor(0), kPdfDefaultDecodedSizeCap);
    EXPECT_EQ(PdfDecodedSizeCapFor(1 << 20), kPdfDefaultDecodedSizeCap);
    // The cap grows with the size passed in, by a factor of 64: 100 MiB gives 6400 MiB. For small
    // sizes such as 0 or 1 MiB the default is the lower limit.
    EXPECT_EQ(PdfDecodedSizeCapFor(int64_t(100) << 20), int64_t(6400) << 20);
    // Multiplying this value by 64 would overflow, so the result stays at the largest value
    // instead.
    EXPECT_EQ(PdfDecodedSizeCapFor(INT64_MAX), INT64_MAX);
}

TEST(PdfStreamData, OverlongFilterArrayReadsRaw) {
    StreamDoc doc;
    auto dict = NewDict(&doc);
    SetFilters(*dict, std::vector<std::string>(1000, "ASCIIHexDecode"));
    dict->SetIntWithKey("Length", 2);
    auto stream = LoadFileStream(&doc, *dict, "41\nendstream\n");
    // A chain that is too long is given up as a whole. The data then reads raw as "41"; decoding a
    // part of the layers would give a result that is neither the raw nor the plain data.
    EXPECT_FALSE(stream->CanDecode());
    EXPECT_EQ(stream->GetDecodedBytes(), "41");
    // The loader has to stop making filters early. Otherwise a short list of names in a file could
    // cost any amount of memory.
    EXPECT_LE(doc.mManager.GetFilterCount("ASCIIHexDecode"), 64);
}

using testsupport::AsciiHex;

// Peeling the raw-side filters keeps the encoded bytes of the filters that
// stay: a JPEG under an ASCII layer is never decoded.
TEST(PdfStreamEncoding, PeelingKeepsTheBytesOfTheFiltersThatStay) {
    // Not a JPEG a decoder would take: decoding it would fail.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0 not decodable", 19) + '\0' + "\x01\xFF";
    struct Case {
        const char* what;
        bool encrypted;
        std::vector<std::string> filters;
        // The encoded data before encryption. The loop puts the XOR over it for the encrypted
        // case, so the table can use the same AsciiHex call for both.
        std::string raw;
    } cases[] = {
        {"hex over DCT", false, {"ASCIIHexDecode", "DCTDecode"}, AsciiHex(jpeg)},
        {"two layers over DCT",
         false,
         {"ASCIIHexDecode", "ASCIIHexDecode", "DCTDecode"},
         AsciiHex(AsciiHex(jpeg))},
        {"encrypted hex over DCT", true, {"AHx", "DCT"}, AsciiHex(jpeg)},
        {"hex over an undecodable filter",
         false,
         {"ASCIIHexDecode", "JBIG2Decode"},
         AsciiHex(jpeg)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamDoc doc;
        doc.mEncrypted = c.encrypted;
        std::string raw = c.raw;
        if (c.encrypted)
            for (char& ch : raw)
                ch = char(ch ^ 0x55);
        auto dict = NewDict(&doc);
        SetFilters(*dict, c.filters);
        std::istringstream input(raw + "\nendstream\n");
        int64_t length = -1;
        auto stream =
            LPdfPDFStream::NewFromFile(input, &doc, dict.get(), length, SPdfObjRef(5, 0), -1);
        dict->SetStream(stream);
        LPdfFilter* kept = stream->GetFilters();
        // Removes the given filter and what lies between it and the raw bytes, so just the head
        // remains. With two hex layers both go in this one call, and in the encrypted case the
        // decryption filter goes as well.
        ASSERT_TRUE(stream->PeelFilters(kept->GetNext()));
        EXPECT_EQ(stream->GetFilters(), kept);
        EXPECT_EQ(kept->GetNext(), nullptr);
        // The hex layers are decoded and the result becomes the new encoded data. It is the input
        // of the filter that stays, which therefore does not have to run at all.
        EXPECT_EQ(stream->GetEncodedBytes(), jpeg);
        const std::string& last = c.filters.back();
        // The entry is already right before UpdateFilterEntries is called. A single remaining
        // filter is written as a plain name, and the abbreviation DCT from the input becomes the
        // full name.
        EXPECT_EQ(EntryText(*dict, "Filter"), last == "DCT" ? "/DCTDecode" : "/" + last);
        EXPECT_EQ(EntryText(*dict, "Length"), std::to_string(jpeg.size()));
        // Nothing is encoded again on writing.
        ASSERT_TRUE(stream->UpdateFilterEntries());
        EXPECT_EQ(stream->GetEncodedBytes(), jpeg);
    }
}

TEST(PdfStreamEncoding, PeelingRefusesWhatItCannotDecodeOrHold) {
    StreamDoc doc;
    // The filter to go cannot decode.
    auto undecodable = NewDict(&doc);
    SetFilters(*undecodable, {"JBIG2Decode", "FlateDecode"});
    undecodable->SetIntWithKey("Length", 9);
    auto first = LoadFileStream(&doc, *undecodable, "raw bytes\nendstream\n");
    // Peeling would have to decode JBIG2 to get at the Flate data. The refusal leaves the entry
    // and the bytes exactly as they were, so a caller can go on with the whole chain.
    EXPECT_FALSE(first->PeelFilters(first->GetFilters()->GetNext()));
    EXPECT_EQ(EntryText(*undecodable, "Filter"), "[/JBIG2Decode /FlateDecode]");
    EXPECT_EQ(first->GetEncodedBytes(), "raw bytes");
    // A filter of another chain.
    EXPECT_FALSE(first->PeelFilters(nullptr));

    // Output past the decoded-size cap.
    doc.mCap = 1 << 10;
    auto large = NewDict(&doc);
    SetFilters(*large, {"FlateDecode", "DCTDecode"});
    const std::string packed = Deflate(std::string(4 << 10, 'j'));
    large->SetIntWithKey("Length", int32_t(packed.size()));
    auto second = LoadFileStream(&doc, *large, packed + "\nendstream\n");
    // Storing output that was cut at the cap would leave damaged data for the DCT filter. The call
    // therefore refuses, and the packed bytes and the entries stay.
    EXPECT_FALSE(second->PeelFilters(second->GetFilters()->GetNext()));
    EXPECT_EQ(second->GetEncodedBytes(), packed);
    EXPECT_EQ(EntryText(*large, "Filter"), "[/FlateDecode /DCTDecode]");

    // Data changed since it was read is encoded by the filters that stay.
    doc.mCap = kPdfDefaultDecodedSizeCap;
    auto changed = NewDict(&doc);
    SetFilters(*changed, {"ASCIIHexDecode", "FlateDecode"});
    auto third = LoadFileStream(&doc, *changed, AsciiHex(Deflate("old")) + "\nendstream\n");
    third->Open(7);
    WriteText(*third, "new content");
    // The raw bytes no longer match the content, so there is nothing to decode. The hex filter is
    // just dropped, and the new text is compressed by the remaining Flate filter when the entries
    // are updated.
    EXPECT_TRUE(third->PeelFilters(third->GetFilters()->GetNext()));
    ASSERT_TRUE(third->UpdateFilterEntries());
    EXPECT_EQ(EntryText(*changed, "Filter"), "/FlateDecode");
    auto reread = NewDict(&doc);
    reread->SetNameWithKey("Filter", "FlateDecode");
    EXPECT_EQ(LoadFileStream(&doc, *reread, third->GetEncodedBytes() + "\nendstream\n")
                  ->GetDecodedBytes(),
              "new content");
}

TEST(PdfStreamDevices, StorageSourceSeeksWithinItsBytes) {
    FMStorage storage;
    storage.SetSize(100);
    // The cases below run in order on this one source, since the moves from the current position
    // build on the one before. For example -30 from position 20 would be -10 and stops at 0, and
    // the largest offset added to 5 stops at 100 without overflowing.
    FMStorage_source source(storage);
    struct Case {
        std::streamoff offset;
        std::ios_base::seekdir direction;
        std::streamoff expected;
    } cases[] = {
        {120, std::ios_base::beg, 100},       {-10, std::ios_base::end, 90},
        {20, std::ios_base::beg, 20},         {-30, std::ios_base::cur, 0},
        {-500, std::ios_base::end, 0},        {5, std::ios_base::cur, 5},
        {INT64_MAX, std::ios_base::cur, 100}, {-5, std::ios_base::beg, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source.seek(c.offset, c.direction), c.expected) << c.offset;
    char buffer[4];
    source.seek(0, std::ios_base::end);
    // At the end a read returns -1 and not 0, so a caller can tell the end of the data from an
    // empty read.
    EXPECT_EQ(source.read(buffer, 4), -1);
}

TEST(PdfStreamDevices, StandardStreamsOverAStream) {
    std::istringstream input("0123456789");
    auto stream = LPdfPDFStream::NewFromInput(input, nullptr, nullptr, 10);
    stream->Open(1);
    // The start offset applies to both directions: seekg(3) goes to byte 5 of the stream, and
    // tellg reports 3 for it.
    LPdfStreamIStream in(*stream, 2); // position 0 is byte 2
    in.seekg(0);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "23456789");
    // Extracting the word ran into the end of the data and left the end flag set. It is cleared so
    // that the stream can be used again.
    in.clear();
    in.seekg(3);
    EXPECT_EQ(in.tellg(), std::streampos(3));
    EXPECT_EQ(in.get(), '5');
    EXPECT_EQ(in.tellg(), std::streampos(4));

    {
        stream->Open(7);
        // The output stream may hold text back in its buffer. It is destroyed at the end of this
        // block, before the content is read, so that everything has arrived.
        LPdfStreamOStream out(*stream);
        out << "written " << 42;
    }
    stream->Open(1);
    EXPECT_EQ(ReadAll(*stream), "written 42");

    FMStorage storage;
    storage.Write(0, "storage bytes", 13);
    FMStorageIStream storageIn(storage);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    std::string all((std::istreambuf_iterator<char>(storageIn)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "storage bytes");
}

} // namespace

// Ownership of a stream's filter chain: every filter made for a stream goes
// with it, for each filter class of the library, also when building the
// chain fails after some filters were made (an item of Filter or
// DecodeParms that cannot be read).
namespace chain_ownership {

// What a counted filter stands for.
class CountedKind {
  public:
    virtual ~CountedKind() = default;
    // Lets a test that holds a plain filter pointer ask for the library class through a
    // dynamic_cast, without knowing which instance of Counted it is.
    virtual const std::type_info& Kind() const = 0;
};

// The library's filter class F, counted while alive.
template <class F> class Counted : public F, public CountedKind {
  public:
    template <class... Args>
    explicit Counted(int& ioLive, Args&&... inArgs)
        : F(std::forward<Args>(inArgs)...), mLive(ioLive) {
        // Counted after the base class F has been built. If F's constructor throws, neither this
        // line nor the destructor runs, and the count stays balanced.
        ++mLive;
    }
    ~Counted() override { --mLive; }
    // This names F and not Counted<F>, so the answer can be compared with the type of a filter
    // that the library's factory made.
    const std::type_info& Kind() const override { return typeid(F); }

  private:
    // A reference, so the counter has to outlive the filters. The tests declare the document or
    // the integer first, which makes it the last to be destroyed.
    int& mLive;
};

using Maker = std::unique_ptr<LPdfFilter> (*)(int&, LPdfPDFStream*, const TPdfElement<LPdfDict>&);

template <class F>
std::unique_ptr<LPdfFilter> MakeCounted(int& ioLive, LPdfPDFStream* inStream,
                                        const TPdfElement<LPdfDict>& inParms) {
    // Some filter classes take the decode parameters and others just the stream. The choice is
    // made while compiling, so one function serves both and the unused call is not even built for
    // a class that lacks that constructor.
    if constexpr (std::is_constructible_v<F, LPdfPDFStream*, const TPdfElement<LPdfDict>&>)
        return std::make_unique<Counted<F>>(ioLive, inStream, inParms);
    else
        return std::make_unique<Counted<F>>(ioLive, inStream);
}

// Every standard name and abbreviation with the class the library makes
// for it.
const std::map<std::string_view, Maker>& StandardFilters() {
    // Built at the first call and then shared. The views used as keys refer to string literals,
    // which last for the whole run.
    static const std::map<std::string_view, Maker> kFilters = {
        {"ASCIIHexDecode", &MakeCounted<LPdfASCIIHexFilter>},
        {"AHx", &MakeCounted<LPdfASCIIHexFilter>},
        {"ASCII85Decode", &MakeCounted<LPdfASCII85Filter>},
        {"A85", &MakeCounted<LPdfASCII85Filter>},
        {"LZWDecode", &MakeCounted<LPdfLZWFilter>},
        {"LZW", &MakeCounted<LPdfLZWFilter>},
        {"RunLengthDecode", &MakeCounted<LPdfRunLengthFilter>},
        {"RL", &MakeCounted<LPdfRunLengthFilter>},
        {"CCITTFaxDecode", &MakeCounted<LPdfCCITTFaxFilter>},
        {"CCF", &MakeCounted<LPdfCCITTFaxFilter>},
        {"DCTDecode", &MakeCounted<LPdfDCTFilter>},
        {"DCT", &MakeCounted<LPdfDCTFilter>},
        {"JPXDecode", &MakeCounted<LPdfJPXFilter>},
        {"FlateDecode", &MakeCounted<LPdfFlateFilter>},
        {"Fl", &MakeCounted<LPdfFlateFilter>},
    };
    return kFilters;
}

// Makes the library's own filter classes, counted.
class CountingManager : public LPdfFilterManager {
  public:
    std::unique_ptr<LPdfFilter> NewFilter(LPdfPDFStream* inStream, std::string_view inName,
                                          const TPdfElement<LPdfDict>& inParms) override {
        // Counts the filters made and never goes down, while mLive follows those still alive. Both
        // are needed: mLive at 0 alone would also be true if no filter had been made.
        ++mMade;
        const auto found = StandardFilters().find(inName);
        if (found != StandardFilters().end())
            return found->second(mLive, inStream, inParms);
        // Names outside the table get the class that stands for filters without a decoder, as the
        // library's factory does for them.
        return std::make_unique<Counted<UnimplementedFilter>>(mLive, inStream, inName);
    }

    int mLive = 0;
    int mMade = 0;
};

// Stands in for the security handler's decrypting filter.
class Decrypting : public LPdfFilter {
  public:
    explicit Decrypting(LPdfPDFStream* inStream) : LPdfFilter(inStream, "Decrypting") {}
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override {
        return std::make_unique<Decrypting>(inStream);
    }
    bool IsImplemented() const override { return true; }
    // Gives no data at all. The ownership tests build chains and destroy them, so this filter has
    // to exist but not to decode.
    bool FillBuffer() override { return false; }
    bool PurgeBuffer() override { return false; }
};

constexpr int32_t kUnreadable = 99;

// A document whose object 99 cannot be read: fetching it fails as a damaged
// object of a file does.
class UnreadableObjectDoc : public elemtest::Doc, public LPdfStreamServices {
  public:
    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override {
        // Other objects are fetched as usual. Throwing for this one interrupts the building of a
        // chain at a chosen item.
        if (inRef.mObjNum == kUnreadable)
            UPdfDebugging::ThrowFmtMsg("object 99 cannot be read");
        return elemtest::Doc::FetchElement(inRef, outElement);
    }
    LPdfFilterManager* GetFilterManager() override { return &mManager; }
    std::unique_ptr<LPdfFilter> NewDecryptFilter(LPdfPDFStream* inStream, const SPdfObjRef&,
                                                 bool) override {
        if (!mEncrypted)
            return nullptr;
        // Decryption filters do not pass through NewFilter, so they are added to the manager's
        // counters here. The expected numbers in the tests include them.
        ++mManager.mMade;
        return std::make_unique<Counted<Decrypting>>(mManager.mLive, inStream);
    }

    CountingManager mManager;
    bool mEncrypted = false;
};

// An array of the names, with a reference to object 99 after them when
// inUnreadableLast; null items stand for the names in a DecodeParms array.
TPdfElement<LPdfArray> NewArray(LPdfDict& ioDict, const std::vector<std::string>& inNames,
                                bool inNulls, bool inUnreadableLast) {
    LPdfDocServices* doc = ioDict.GetDocServices();
    TPdfElement<LPdfArray> array(new LPdfArray(doc, &ioDict, &ioDict));
    for (const std::string& name : inNames)
        array->Append(inNulls
                          ? LPdfSimpleElement::NewDefault(doc, kPdfTypeNull, &ioDict, array.get())
                          : LPdfSimpleElement::NewName(doc, name, &ioDict, array.get()));
    if (inUnreadableLast)
        array->Append(
            LPdfSimpleElement::NewRef(doc, SPdfObjRef(kUnreadable, 0), &ioDict, array.get()));
    return array;
}

} // namespace chain_ownership

TEST(PdfFilterChainOwnership, TheCountedClassesAreTheLibrarysOwn) {
    // For each name the table makes the class the library's factory makes.
    for (const auto& [name, make] : chain_ownership::StandardFilters()) {
        // Declared before the filter that refers to it, so that it still exists when the filter's
        // destructor counts down.
        int live = 0;
        const std::unique_ptr<LPdfFilter> counted = make(live, nullptr, {});
        const std::unique_ptr<LPdfFilter> real = LPdfFilterManager::MakeFilter(nullptr, name, {});
        ASSERT_NE(real, nullptr) << name;
        // Applied to a reference to a polymorphic object, typeid gives the class that was really
        // made and not LPdfFilter.
        const LPdfFilter& made = *real;
        EXPECT_EQ(dynamic_cast<const chain_ownership::CountedKind&>(*counted).Kind(), typeid(made))
            << name;
        EXPECT_EQ(live, 1) << name;
    }
    const std::unique_ptr<LPdfFilter> unknown =
        LPdfFilterManager::MakeFilter(nullptr, "JBIG2Decode", {});
    EXPECT_NE(dynamic_cast<UnimplementedFilter*>(unknown.get()), nullptr);
}

TEST(PdfFilterChainOwnership, FiltersMadeBeforeAFailureGoWithTheStream) {
    std::vector<std::string> everyName;
    for (const auto& entry : chain_ownership::StandardFilters())
        everyName.emplace_back(entry.first);
    // The longest chain has the 15 names of the table, which stays below the 64 filters that the
    // overlong array test accepts at most.
    const struct {
        const char* what;
        std::vector<std::string> names;
        bool encrypted;
    } chains[] = {
        {"one standard filter", {"FlateDecode"}, false},
        {"one unknown filter", {"JBIG2Decode"}, false},
        {"every standard name and abbreviation", everyName, false},
        {"known and unknown names under a decryption filter",
         {"UnknownDecode", "ASCIIHexDecode", "Crypt", "DCTDecode", "JPXDecode"},
         true},
    };
    // Where the unreadable object stands: after the names in Filter, or in
    // DecodeParms beside the last name.
    for (const bool inParms : {false, true}) {
        for (const auto& chain : chains) {
            SCOPED_TRACE(std::string(chain.what) + (inParms ? ", DecodeParms" : ", Filter"));
            chain_ownership::UnreadableObjectDoc doc;
            doc.mEncrypted = chain.encrypted;
            TPdfElement<LPdfDict> dict(new LPdfDict(&doc));
            dict->AssignElementWithKey(
                "Filter", chain_ownership::NewArray(*dict, chain.names, false, !inParms).get());
            if (inParms) {
                // All names but the last, whose place in DecodeParms is taken by the unreadable
                // reference.
                std::vector<std::string> before(chain.names.begin(), chain.names.end() - 1);
                dict->AssignElementWithKey(
                    "DecodeParms", chain_ownership::NewArray(*dict, before, true, true).get());
            }
            // When a constructor throws, the destructor of that object does not run. The filters
            // made so far must therefore belong to members or locals that C++ destroys on the way
            // out. The object number is given because a decryption filter is made for a real
            // reference only.
            EXPECT_THROW(LPdfPDFStream(&doc, dict.get(), false, SPdfObjRef(12, 0)), LPdfException);
            // The filters before the unreadable item were made, and are gone.
            const int made = int(chain.names.size()) - (inParms ? 1 : 0) + int(chain.encrypted);
            EXPECT_EQ(doc.mManager.mMade, made);
            EXPECT_EQ(doc.mManager.mLive, 0);
        }
    }

    // The same chains built whole: the filters live as long as the stream.
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.what);
        chain_ownership::UnreadableObjectDoc doc;
        doc.mEncrypted = chain.encrypted;
        TPdfElement<LPdfDict> dict(new LPdfDict(&doc));
        dict->AssignElementWithKey(
            "Filter", chain_ownership::NewArray(*dict, chain.names, false, false).get());
        {
            LPdfPDFStream stream(&doc, dict.get(), false, SPdfObjRef(12, 0));
            // Checked while the stream is alive, so that the 0 after the block shows a release and
            // not filters that were missing from the start. The encrypted chain has 5 + 1 = 6
            // here.
            EXPECT_EQ(doc.mManager.mLive, int(chain.names.size()) + int(chain.encrypted));
        }
        EXPECT_EQ(doc.mManager.mLive, 0);
    }
}

} // namespace stream_data_test
