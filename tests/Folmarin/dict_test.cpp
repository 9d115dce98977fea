// Dictionaries: insertion order and lookup, removal, typed access, setters,
// cloning across documents, compaction, and the written and cached forms.
#include "element_fixture.h"

#include "utils/string/EncodedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace elemtest;

namespace {

// Without a document the dictionary can hold references but not follow them; tests that resolve or
// clone references pass a Doc.
TPdfElement<LPdfDict> NewDict(LPdfDocServices* inDoc = nullptr) {
    return TPdfElement<LPdfDict>(new LPdfDict(inDoc));
}

TEST(PdfDict, InsertionOrderForOutputSortedOrderForLookup) {
    auto dict = NewDict();
    dict->SetIntWithKey("Z", 1);
    dict->SetIntWithKey("A", 2);
    dict->SetIntWithKey("M", 3);
    EXPECT_EQ(Written(*dict, true), "<</Z 1 /A 2 /M 3>>");
    // Positions follow insertion, not sorting: Z stays at 0 although A and M sort before it.
    EXPECT_EQ(dict->KeyAt(0).str(), "Z");
    EXPECT_EQ(dict->IndexOfKey("A"), 1);
    int32_t value = 0;
    EXPECT_TRUE(dict->FetchIntWithKey("M", value));
    EXPECT_EQ(value, 3);

    dict->SetIntWithKey("Z", 5); // an existing key keeps its position
    EXPECT_EQ(Written(*dict, true), "<</Z 5 /A 2 /M 3>>");
}

TEST(PdfDict, LookupOverUnsignedByteOrder) {
    // Keys with high bytes sort after every ASCII key; a signed comparison
    // would lose them in the key index, which a dictionary of this many keys
    // keeps.
    std::vector<std::string> keys = {"A",      "AB",   "B",  "\xE9t\xE9", "\xFF", "a",
                                     "Length", "\x80", "Z9", "",          "Type"};
    // Ten keys that share the first byte 0xC3 and differ only in the second, which brings the list
    // to 21 keys.
    for (char c = '0'; c <= '9'; ++c)
        keys.push_back(std::string("\xC3") + c);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    auto dict = NewDict();
    // Each value is the key's position at insertion, so one number checks both the fetched value
    // and IndexOfKey.
    for (size_t i = 0; i < keys.size(); ++i)
        dict->SetIntWithKey(keys[i], int32_t(i));
    for (size_t i = 0; i < keys.size(); ++i) {
        int32_t value = -1;
        EXPECT_TRUE(dict->FetchIntWithKey(keys[i], value)) << keys[i];
        EXPECT_EQ(value, int32_t(i));
        EXPECT_EQ(dict->IndexOfKey(keys[i]), int64_t(i));
    }
    // "AA" sorts between "A" and "AB", so a search that accepted a neighbour instead of an exact
    // match would find something here.
    EXPECT_FALSE(dict->HasKey("AA"));
}

// Entries filled as a parser fills them: a key given again keeps its first
// place and takes its last value; the values given up are released (one
// still pinned lives on detached).
TEST(PdfDict, RepeatedKeysKeepTheirPlaceAndTheLastValueWins) {
    auto dict = NewDict();
    dict->SetIntWithKey("M", 0);
    // The new element is handed over as a bare pointer, already created with the dictionary as its
    // parent.
    auto add = [&](const char* inKey, int32_t inValue) {
        dict->AssignElementWithKey(
            inKey, LPdfSimpleElement::NewInt(nullptr, inValue, dict.get(), dict.get()), true);
    };
    StPdfElement pinned;
    {
        add("Z", 1);
        // Holds on to the element with value 1 before the second "Z" replaces it, to see what
        // becomes of a value that is given up while in use.
        ASSERT_TRUE(dict->FetchElementWithKey("Z", pinned, false));
        add("A", 2);
        add("M", 3);
        add("Z", 4);
        add("\xE9", 5);
        add("A", 6);
        int32_t value = 0;
        EXPECT_TRUE(dict->FetchIntWithKey("Z", value));
        EXPECT_EQ(value, 4);
    }
    // M, Z, A and 0xE9 took places 0 to 3 when first given, and the repeats of M, Z and A changed
    // only their values. The byte 0xE9 is written as #E9 in a name.
    EXPECT_EQ(Written(*dict, true), "<</M 3 /Z 4 /A 6 /#E9 5>>");
    const std::pair<const char*, int32_t> expected[] = {{"M", 3}, {"Z", 4}, {"A", 6}, {"\xE9", 5}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        int32_t value = -1;
        EXPECT_TRUE(dict->FetchIntWithKey(expected[i].first, value)) << expected[i].first;
        EXPECT_EQ(value, expected[i].second);
        EXPECT_EQ(dict->IndexOfKey(expected[i].first), int64_t(i));
    }
    EXPECT_FALSE(dict->HasKey("B"));
    EXPECT_EQ(pinned.getInt(), 1);
    // A replaced element must not point back to the dictionary: it may outlive it, as the handle
    // here keeps it alive.
    EXPECT_EQ(pinned->GetParentPtr(), nullptr);

    // Removing between additions renumbers what follows.
    {
        add("B", 7);
        add("A", 8);
        // Before this call the order is M, Z, A, 0xE9, B. Taking out Z moves the last three down
        // by one, so C is appended at place 4.
        EXPECT_TRUE(dict->RemoveKey("Z"));
        add("C", 9);
    }
    EXPECT_EQ(Written(*dict, true), "<</M 3 /A 8 /#E9 5 /B 7 /C 9>>");
    EXPECT_EQ(dict->IndexOfKey("C"), 4);
}

TEST(PdfDict, RemovingRenumbersLaterEntries) {
    auto dict = NewDict();
    for (const char* key : {"A", "B", "C"})
        dict->SetNameWithKey(key, key);
    // Removing a key that is not there reports false and changes nothing.
    EXPECT_FALSE(dict->RemoveKey("X"));
    EXPECT_TRUE(dict->RemoveKey("A"));
    EXPECT_EQ(dict->IndexOfKey("B"), 0);
    EXPECT_EQ(dict->IndexOfKey("C"), 1);
    // A position past the end gives an empty key and an absent key gives position -1; neither is a
    // failure.
    EXPECT_EQ(dict->KeyAt(2).str(), "");
    EXPECT_EQ(dict->IndexOfKey("A"), -1);
    EXPECT_EQ(Written(*dict, true), "<</B /B /C /C>>");

    auto three = NewDict();
    for (const char* key : {"A", "B", "C"})
        three->SetIntWithKey(key, 1);
    // A start equal to the count is refused. A start inside the dictionary with too large a count
    // is cut to what is there: RemoveAt(1, 5) takes B and C.
    EXPECT_FALSE(three->RemoveAt(3, 1));
    EXPECT_TRUE(three->RemoveAt(1, 5));
    EXPECT_EQ(Written(*three, true), "<</A 1>>");
    three->SetIntWithKey("D", 4);
    // The next key goes right behind the remaining A, so no trace of the removed positions is
    // left.
    EXPECT_EQ(three->IndexOfKey("D"), 1);
}

TEST(PdfDict, ManyKeysInAnyOrderAgainstAModel) {
    // Additions, replacements, removals by key and by position and the
    // compaction of null entries on dictionaries that grow past the size
    // at which a key index is kept and shrink below it again; the
    // dictionary must agree with a plain list of (key, value) in order.
    Doc doc;
    auto dict = NewDict(&doc);
    std::vector<std::pair<std::string, int32_t>> model;
    std::mt19937 random(11);
    // The ASSERT macros return from this lambda only. After a failed check the test itself goes on
    // with the next step.
    auto check = [&](const std::string& inStep) {
        ASSERT_EQ(dict->GetCount(), int64_t(model.size())) << inStep;
        for (size_t i = 0; i < model.size(); ++i) {
            int32_t value = -1;
            ASSERT_TRUE(dict->FetchIntWithKey(model[i].first, value)) << inStep;
            ASSERT_EQ(value, model[i].second) << inStep;
            ASSERT_EQ(dict->IndexOfKey(model[i].first), int64_t(i)) << inStep;
            ASSERT_EQ(dict->KeyAt(int64_t(i)).str(), model[i].first) << inStep;
        }
        ASSERT_FALSE(dict->HasKey("absent")) << inStep;
    };
    auto find = [&](const std::string& inKey) {
        return std::find_if(model.begin(), model.end(),
                            [&](const auto& inEntry) { return inEntry.first == inKey; });
    };
    // Each round starts filling with at most three entries left and goes through the same sizes:
    // 600 after adding, 500 after removal by key, 200 after removal by position, 100 after
    // compaction and 3 at the end.
    for (int round = 0; round < 3; ++round) {
        // Descending keys, then some already there (replaced in place).
        for (int k = 600; k > 0; --k) {
            // Adding 1000 gives all numbers four digits, so string order equals number order. In
            // the first round each new key therefore sorts before all those already there.
            const std::string key = "K" + std::to_string(1000 + k);
            const int32_t value = int32_t(random() % 1000);
            dict->SetIntWithKey(key, value);
            const auto at = find(key);
            // From the second round on, the three survivors are met again here; they must keep
            // their places and take the new values.
            if (at == model.end())
                model.emplace_back(key, value);
            else
                at->second = value;
        }
        check("added, round " + std::to_string(round));
        for (int n = 0; n < 100 && !model.empty(); ++n) {
            // The model is asked for a position but the dictionary for the key there, so both lose
            // the same entry.
            const size_t at = random() % model.size();
            ASSERT_TRUE(dict->RemoveKey(model[at].first));
            model.erase(model.begin() + int64_t(at));
        }
        check("removed by key");
        // Entries 10 to 309 go, as in the erase on the model below. Both need at least 310 entries
        // at this point.
        ASSERT_TRUE(dict->RemoveAt(10, 300));
        model.erase(model.begin() + 10, model.begin() + 310);
        check("removed by position");
        // Every other entry becomes null and is dropped by the compaction.
        for (size_t i = 0; i < model.size(); i += 2)
            dict->AssignElementWithKey(
                model[i].first,
                LPdfSimpleElement::NewDefault(&doc, kPdfTypeNull, dict.get(), dict.get()));
        EXPECT_TRUE(dict->Compact(false));
        // Moves the entries with odd index to the front. kept never passes i, so no entry is
        // overwritten before it has been read.
        for (size_t i = 0, kept = 0; i < model.size(); ++i)
            if (i % 2 == 1)
                model[kept++] = model[i];
        // Integer division gives the number of odd indexes, for an odd size too: 5 entries keep
        // the two at 1 and 3.
        model.resize(model.size() / 2);
        check("compacted");
        // Down to a few entries, below the indexed size.
        ASSERT_TRUE(dict->RemoveAt(3, int64_t(model.size())));
        // The count given to RemoveAt is larger than what follows place 3 and is cut there, so the
        // first three entries stay.
        model.resize(std::min<size_t>(model.size(), 3));
        check("shrunk");
    }
}

TEST(PdfDict, KeyOfTheVeryElement) {
    auto dict = NewDict();
    dict->SetIntWithKey("K", 1);
    StPdfElement value;
    dict->FetchElementWithKey("K", value, false);
    EXPECT_EQ(dict->KeyOf(value.get()).str(), "K");
    TPdfElement<LPdfSimpleElement> stranger(LPdfSimpleElement::NewInt(nullptr, 1));
    stranger->SetKey("K");
    // The stranger has the same key and value as the stored entry. KeyOf still answers with an
    // empty key, because it looks for the very element and not for an equal one.
    EXPECT_EQ(dict->KeyOf(stranger.get()).str(), "");
}

TEST(PdfDict, SetterReplacesAReferenceAndLeavesTheObjectAlone) {
    Doc doc;
    const SPdfObjRef ref = doc.AddElement(LPdfSimpleElement::NewInt(&doc, 99));
    auto dict = NewDict(&doc);
    dict->SetRefWithKey("N", ref);
    // The setter exchanges the entry itself and does not follow the reference; following it would
    // change object 1 of the document for everyone who refers to it.
    dict->SetIntWithKey("N", 3);
    EXPECT_EQ(Written(*dict, true), "<</N 3>>");
    EXPECT_EQ(Written(*doc.Object(ref.mObjNum)), "99");
}

TEST(PdfDict, TypedFetches) {
    Doc doc;
    const SPdfObjRef streamRef = doc.Add([&](Slot* slot) {
        auto* stream = new LPdfDict(&doc, slot);
        stream->SetStream(std::make_shared<StreamData>("abc"));
        return stream;
    });
    auto dict = NewDict(&doc);
    dict->SetRealWithKey("R", 2.5);
    dict->SetIntWithKey("I", 4);
    dict->SetRefWithKey("S", streamRef);
    dict->SetNameWithKey("N", "DeviceRGB");
    // The first two bytes are the UTF-16 big-endian byte order mark, so 0x00 0x41 is read as "A"
    // below. The next string has no mark and is read as Latin-1.
    dict->SetStringWithKey("U", Bytes({0xFE, 0xFF, 0x00, 0x41}), false);
    dict->SetStringWithKey("L", "\xE9", false);
    dict->SetBoolWithKey("B", true);

    int32_t i = 7;
    double d = 7;
    EXPECT_FALSE(dict->FetchIntWithKey("R", i));
    // A failed fetch does not leave the caller's value alone: the 7 is overwritten with 0.
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(dict->FetchNumberWithKey("R", d));
    EXPECT_EQ(d, 2.5);
    // FetchRealWithKey insists on a real, while FetchNumberWithKey takes an integer or a real.
    EXPECT_FALSE(dict->FetchRealWithKey("I", d));
    EXPECT_TRUE(dict->FetchNumberWithKey("I", d));
    EXPECT_EQ(d, 4.0);

    SPdfObjRef ref;
    EXPECT_FALSE(dict->FetchRefWithKey("missing", ref));
    // For a missing key the output becomes (-1, 0), so a reference from an earlier call cannot be
    // mistaken for the result.
    EXPECT_EQ(ref, SPdfObjRef(-1, 0));
    EXPECT_FALSE(dict->FetchRefWithKey("I", ref));
    // FetchRefWithKey returns the reference itself; the dictionary and stream fetches below follow
    // it to the object.
    EXPECT_TRUE(dict->FetchRefWithKey("S", ref));
    EXPECT_EQ(ref, streamRef);

    TPdfElement<LPdfDict> sub;
    // A dictionary with a stream does not count as a plain one here, so code that accepts both has
    // to call FetchDictOrStreamWithKey.
    EXPECT_FALSE(dict->FetchDictWithKey("S", sub));
    EXPECT_TRUE(dict->FetchDictOrStreamWithKey("S", sub));
    EXPECT_TRUE(sub.isStream());
    // The handle remembers that its value was reached through a reference.
    EXPECT_NE(sub.GetReference(), nullptr);
    EXPECT_TRUE(dict->FetchStreamWithKey("S", sub));

    std::string name;
    ustring nameText;
    EXPECT_TRUE(dict->FetchNameWithKey("N", name));
    EXPECT_TRUE(dict->FetchNameWithKey("N", nameText));
    EXPECT_EQ(nameText.str(), "DeviceRGB");
    EXPECT_FALSE(dict->FetchNameWithKey("I", name));
    // A name fetched before is cleared by a failed fetch, like the number above.
    EXPECT_EQ(name, "");
    bool b = false;
    EXPECT_TRUE(dict->FetchBoolWithKey("B", b));
    EXPECT_TRUE(b);

    ustring text;
    EXPECT_TRUE(dict->FetchTextStringWithKey("U", text));
    EXPECT_EQ(text.str(), "A");
    EXPECT_TRUE(dict->FetchTextStringWithKey("L", text));
    EXPECT_EQ(text.str(), EncodedText("\xE9", "LATIN1").to_ustring().str());
    // Either form of the accented letter will do: the single character or an "e" followed by a
    // combining accent.
    EXPECT_TRUE(text.str() == "\xC3\xA9" || text.str() == "e\xCC\x81") << text.str();
    EXPECT_FALSE(dict->FetchTextStringWithKey("N", text));
    EXPECT_TRUE(text.empty());
}

TEST(PdfDict, AssertingGets) {
    auto dict = NewDict();
    dict->SetIntWithKey("I", 1);
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { dict->GetArrayWithKey("I"); }, "!( FetchArrayWithKey( inKey, outObj ) )"},
        {[&] { dict->GetDictWithKey("I"); }, "!( FetchDictWithKey( inKey, outObj ) )"},
        {[&] { dict->GetIntWithKey("X"); }, "!( FetchIntWithKey( inKey, outObj ) )"},
        {[&] { dict->GetNameStringWithKey("I"); }, "!( FetchNameWithKey( inKey, outObj ) )"},
    };
    // Each get wraps the fetch of the same type and fails with the text of its condition. A value
    // of the wrong type and a missing key ("X") give the same kind of failure.
    for (const auto& c : cases)
        EXPECT_EQ(FailureText(c.call), c.text);
    EXPECT_EQ(dict->GetIntWithKey("I"), 1);
}

TEST(PdfDict, StringSetters) {
    auto dict = NewDict();
    dict->SetStringWithKey("H", "\x01", true);
    dict->SetTextStringWithKey("T", "Page 1");
    dict->SetTextStringWithKey("U", "\xC3\xA9");
    // ASCII text stays a literal string. The UTF-8 letter C3 A9 is U+00E9, so it is written in
    // UTF-16 behind the mark FEFF, in hex.
    EXPECT_EQ(Written(*dict, true), "<</H <01> /T (Page 1) /U <FEFF00E9>>>");
    TPdfElement<LPdfString> hex(LPdfString::NewFromBytes(nullptr, "ab", true));
    // The source can be given to two keys because each takes a copy. The copies keep the hex form,
    // so "ab" appears as <6162>.
    dict->SetStringCopyWithKey("T", hex);
    dict->SetStringCopyWithKey("C", hex);
    // The encoding is chosen anew for each value: plain ASCII turns the UTF-16 entry back into a
    // literal string.
    dict->SetTextStringWithKey("U", "plain");
    EXPECT_EQ(Written(*dict, true), "<</H <01> /T <6162> /U (plain) /C <6162>>>");
}

TEST(PdfDict, WrittenForms) {
    auto page = NewDict();
    page->SetNameWithKey("Type", "Page");
    page->SetRefWithKey("Parent", SPdfObjRef(3, 0));
    TPdfElement<LPdfArray> box(new LPdfArray(nullptr));
    box->SetIntArray({0, 0, 612, 792});
    page->SetArrayWithKey("MediaBox", box);
    // In the normal form each entry ends its own line, while arrays stay on one line.
    EXPECT_EQ(Written(*page), "<</Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 612 792]\n>>");

    auto outer = NewDict();
    outer->SetDictWithKey("Kid", page);
    outer->SetIntWithKey("N", 1);
    // A nested dictionary is written on one line even when the outer one is not, which is why Kid
    // looks different from the page written alone.
    EXPECT_EQ(Written(*outer),
              "<</Kid <</Type /Page /Parent 3 0 R /MediaBox [0 0 612 792]>>\n/N 1\n>>");

    EXPECT_EQ(Written(*NewDict()), "<<\n>>");
    EXPECT_EQ(Written(*NewDict(), true), "<<>>");

    auto odd = NewDict();
    odd->SetIntWithKey("A B", 1);
    // A space would end the name, so it is written as its hex code, #20.
    EXPECT_EQ(Written(*odd, true), "<</A#20B 1>>");
    EXPECT_TRUE(odd->IsModified() == false);
}

TEST(PdfDict, StreamDictionaryWrittenWithOneLineFeedAroundTheData) {
    auto stream = NewDict();
    stream->SetIntWithKey("Length", 3);
    auto data = std::make_shared<StreamData>("abc");
    stream->SetStream(data);
    // Attaching a stream changes the kind of the dictionary.
    EXPECT_EQ(stream->GetKind(), kPdfTypeStreamDict);
    EXPECT_EQ(Written(*stream), "<</Length 3\n>>\nstream\nabc\nendstream");

    // A negative status makes the stream data fail to write. Commit must report that with the
    // lexer still at position 0, without half a dictionary before it.
    data->mWriteStatus = -3;
    bool ok = true;
    std::ostringstream out;
    LPdfOLexer lexer(out);
    EXPECT_FALSE(stream->Commit(lexer, false));
    EXPECT_EQ(lexer.GetPosition(), 0);
    (void)ok;
}

TEST(PdfDict, StreamPointer) {
    auto plain = NewDict();
    std::shared_ptr<StreamData> data;
    int32_t code = 0;
    // GetStreamPtr fails with an error code of its own, while getStream fails on its precondition;
    // callers that tell errors apart by code see the difference.
    EXPECT_EQ(FailureText([&] { plain->GetStreamPtr(data); }, &code), "Dictionary is not a Stream");
    EXPECT_EQ(code, kPdfErrNull);
    EXPECT_EQ(FailureText([&] { plain->getStream(); }), "!( HasStream() )");

    auto stream = NewDict();
    stream->SetStream(std::make_shared<StreamData>("x"));
    EXPECT_TRUE(stream->GetStreamPtr(data));
    EXPECT_EQ(data->mData, "x");
    stream->DropStream();
    EXPECT_FALSE(stream->HasStream());
    // The kind outlives the stream: after DropStream it is still a stream dictionary. HasStream is
    // the test for whether there is data.
    EXPECT_EQ(stream->GetKind(), kPdfTypeStreamDict);
}

TEST(PdfDict, InlineImage) {
    auto image = NewDict();
    image->SetIntWithKey("W", 8);
    image->SetIntWithKey("H", 8);
    // An inline image without data cannot be written; the same dictionary works once the stream is
    // set below.
    EXPECT_EQ(FailureText([&] {
                  std::ostringstream out;
                  LPdfOLexer lexer(out);
                  image->CommitInlineImage(lexer, true);
              }),
              "!( HasStream() )");

    image->SetStream(std::make_shared<StreamData>("DATA", true));
    std::ostringstream out;
    LPdfOLexer lexer(out);
    EXPECT_TRUE(image->CommitInlineImage(lexer, true));
    EXPECT_EQ(out.str(), "BI\n/W 8\n/H 8 \nID\nDATA\nEI\n");
    std::ostringstream loose;
    LPdfOLexer looseLexer(loose);
    image->CommitInlineImage(looseLexer, false);
    // With false as the second argument an extra line feed comes before ID; the rest is the same.
    EXPECT_EQ(loose.str(), "BI\n/W 8\n/H 8 \n\nID\nDATA\nEI\n");
}

TEST(PdfDict, Compaction) {
    Doc doc;
    auto dict = NewDict(&doc);
    dict->AssignElementWithKey(
        "A", LPdfSimpleElement::NewDefault(&doc, kPdfTypeNull, dict.get(), dict.get()));
    dict->AssignElementWithKey(
        "B", LPdfSimpleElement::NewDefault(&doc, kPdfTypeNull, dict.get(), dict.get()));
    dict->SetIntWithKey("C", 1);
    dict->SetIntWithKey("D", 2);
    // Keeps a handle to D so that the element can be marked as deleted while it is still in the
    // dictionary.
    StPdfElement gone;
    dict->FetchElementWithKey("D", gone, false);
    gone->SetDeleted(true);
    auto data = std::make_shared<StreamData>("x");
    dict->SetStream(data);
    // A and B are null and D is deleted, so only C stays and moves from place 2 to 0. With two
    // nulls side by side, a loop that skipped the entry after a removed one would leave B behind.
    EXPECT_TRUE(dict->Compact(false));
    // Compacting the dictionary also passes on to its stream data, once.
    EXPECT_EQ(data->mUpdates, 1);
    EXPECT_EQ(dict->GetCount(), 1);
    EXPECT_EQ(dict->IndexOfKey("C"), 0);
}

TEST(PdfDict, CacheRecords) {
    auto dict = NewDict();
    dict->SetIntWithKey("A", 1);
    BytesSink sink;
    dict->WriteToCache(sink);
    EXPECT_EQ(sink.mBytes, Bytes({10, 1, 0, 0, 0, 0, 0, 0, 0, 14,  0, 0, 0, 0, 0, 0,
                                  0,  1, 0, 0, 0, 0, 0, 0, 0, 'A', 2, 1, 0, 0, 0}));

    // An inline image's Length value follows the data written.
    auto image = NewDict();
    // 99 disagrees with the four bytes of data, so the record shows which of the two is used.
    image->SetIntWithKey("Length", 99);
    auto data = std::make_shared<StreamData>("abcd", true);
    image->SetStream(data);
    BytesSink imageSink;
    image->WriteToCache(imageSink);
    EXPECT_EQ(imageSink.mBytes,
              Bytes({11, 1, 0, 0, 0, 0, 0, 0, 0, 31,  0,   0,   0,   0,   0,   0,
                     0,  6, 0, 0, 0, 0, 0, 0, 0, 'L', 'e', 'n', 'g', 't', 'h', 2,
                     4,  0, 0, 0, 4, 0, 0, 0, 0, 0,   0,   0,   'a', 'b', 'c', 'd'}));
    // The sink's position is back at the end after the value was settled, so a record written next
    // would follow this one and not overwrite part of it.
    EXPECT_EQ(imageSink.mPos, int64_t(imageSink.mBytes.size()));
    EXPECT_EQ(data->mUpdates, 1);
}

TEST(PdfDict, CloneIntoAnotherDocumentCopiesReferencedObjects) {
    Doc source;
    // Object 1 refers to itself and to object 2.
    source.Add([&](Slot* slot) {
        auto* dict = new LPdfDict(&source, slot);
        dict->SetRefWithKey("Self", SPdfObjRef(1, 0));
        dict->SetRefWithKey("Other", SPdfObjRef(2, 0));
        return dict;
    });
    source.Add([&](Slot* slot) {
        auto* stream = new LPdfDict(&source, slot);
        stream->SetIntWithKey("Length", 1);
        stream->SetStream(std::make_shared<StreamData>("z"));
        return stream;
    });
    auto holder = NewDict(&source);
    holder->SetRefWithKey("Obj", SPdfObjRef(1, 0));
    holder->SetIntWithKey("N", 5);

    Doc target;
    // New objects are numbered from 10 here, so a copied reference cannot be confused with the
    // source's 1 and 2.
    target.mNext = 10;
    auto copy = NewDict(&target);
    copy->SetIntWithKey("Old", 0);
    copy->CloneEntries(*holder, nullptr);
    // The copy takes over the holder's entries completely; the earlier entry Old is gone.
    EXPECT_EQ(Written(*copy, true), "<</Obj 10 0 R /N 5>>");
    // Two slots for two objects: the reference of object 1 to itself must lead to the copy already
    // begun. Copying it anew would never end.
    EXPECT_EQ(target.mSlots.size(), 2u);
    EXPECT_EQ(Written(*target.Object(10), true), "<</Self 10 0 R /Other 11 0 R>>");
    EXPECT_EQ(Written(*target.Object(11), true), "<</Length 1>>\nstream\nz\nendstream");
    // The source keeps its own numbers; only the copies are renumbered.
    EXPECT_EQ(Written(*source.Object(1), true), "<</Self 1 0 R /Other 2 0 R>>");

    // A reference to an object the source does not have leaves its key out
    // (a null value is an absent one), without a failure; the entries
    // after it are copied.
    holder->SetRefWithKey("Missing", SPdfObjRef(77, 0));
    holder->SetIntWithKey("After", 6);
    auto partial = NewDict(&target);
    LogCapture log;
    EXPECT_EQ(FailureText([&] { partial->CloneEntries(*holder, nullptr); }), "(none)");
    // Obj is now 12 and not 10: a second call makes new copies and does not reuse those of the
    // first.
    EXPECT_EQ(Written(*partial, true), "<</Obj 12 0 R /N 5 /After 6>>");
    EXPECT_EQ(log.Text(), "");
    // A reference in a dictionary of no document cannot be followed at
    // all: that fails the copy.
    auto loose = NewDict(nullptr);
    loose->SetRefWithKey("Obj", SPdfObjRef(1, 0));
    EXPECT_EQ(FailureText([&] { partial->CloneEntries(*loose, nullptr); }),
              "!( inDict.GetDoc()->FetchElement( theCurRef, theRefElem ) )");
}

TEST(PdfDict, DictionarySettersCloneAndAssign) {
    Doc doc;
    auto dict = NewDict(&doc);
    auto value = NewDict(&doc);
    value->SetIntWithKey("X", 1);
    value->SetStream(std::make_shared<StreamData>("s"));
    // The value is stored as a copy, so the same dictionary can be given to D as well and changed
    // afterwards.
    dict->SetStreamWithKey("S", value);
    dict->SetIntWithKey("D", 0);
    // Replaces the integer at its place. A dictionary with a stream is accepted here and keeps its
    // stream.
    dict->SetDictWithKey("D", value);
    EXPECT_EQ(Written(*dict, true),
              "<</S <</X 1>>\nstream\ns\nendstream /D <</X 1>>\nstream\ns\nendstream>>");
    // The stored copies are independent of the source.
    value->SetIntWithKey("X", 2);
    EXPECT_EQ(dict->GetDictOrStreamAt(0)->GetIntWithKey("X"), 1);
    // A dictionary stored inside itself is copied as it was.
    dict->SetDictWithKey("Me", dict);
    TPdfElement<LPdfDict> me;
    ASSERT_TRUE(dict->FetchDictOrStreamWithKey("Me", me));
    // The copy was made before Me was added, so it holds only S and D and no cycle arises.
    EXPECT_EQ(me->GetCount(), 2);
    // The dictionary has no Type entry yet at this point; the check by name succeeds once Type is
    // Page.
    EXPECT_TRUE(dict->IsDict(nullptr) == false);
    dict->SetNameWithKey("Type", "Page");
    EXPECT_TRUE(dict->IsDict("Page"));
}

TEST(PdfDict, CopySettersRefuseAnEmptySource) {
    auto dict = NewDict();
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { dict->SetArrayWithKey("K", {}); }, "Not a Array"},
        {[&] { dict->SetDictWithKey("K", {}); }, "Not a Dict"},
        {[&] { dict->SetStreamWithKey("K", {}); }, "Not a Stream"},
        {[&] { dict->SetStringCopyWithKey("K", {}); }, "Not a String"},
    };
    // The braces make empty handles. Each setter refuses before it adds the key, so the count is
    // still 0 after four failures on the same dictionary.
    for (const auto& c : cases)
        EXPECT_EQ(FailureText(c.call), c.text);
    EXPECT_EQ(dict->GetCount(), 0);
}

TEST(PdfDict, DeepDictionariesFailCleanly) {
    auto root = NewDict();
    LPdfDict* current = root.get();
    // Building the chain is not limited; the depth is checked by the operations that walk it. Five
    // levels above the limit are enough to reach that check.
    for (int i = 0; i < kPdfMaxNesting + 5; ++i) {
        auto* inner = new LPdfDict(nullptr, nullptr, current);
        // Each inner dictionary now belongs to the one around it, so current stays valid as long
        // as root does.
        current->AssignElementWithKey("K", inner);
        current = inner;
    }
    EXPECT_EQ(FailureText([&] { TPdfElement<LPdfDict> c(LPdfDict::NewClone(nullptr, *root)); }),
              "Nesting of arrays and dictionaries is too deep");
    bool ok = true;
    // Writing reports the excessive depth through ok, whereas cloning and compacting throw.
    Written(*root, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FailureText([&] { root->Compact(false); }),
              "Nesting of arrays and dictionaries is too deep");
}

} // namespace
