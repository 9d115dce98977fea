// Containers and arrays: typed access by index, editing, cloning, writing and
// caching, and the nesting limit of the recursive operations.
#include "element_fixture.h"

#include "Element/PdfArrayRemoval.h"
#include "Element/PdfElementDeletion.h"

#include <gtest/gtest.h>

using namespace elemtest;

namespace {

TPdfElement<LPdfArray> IntArray(std::vector<int32_t> inValues, LPdfDocServices* inDoc = nullptr) {
    TPdfElement<LPdfArray> array(new LPdfArray(inDoc));
    array->SetIntArray(inValues);
    return array;
}

class TrackedInt : public LPdfSimpleElement {
  public:
    TrackedInt(bool* outDeleted, LPdfContainer* inParent)
        : LPdfSimpleElement(nullptr, nullptr, inParent, kPdfTypeInt, int32_t(9)),
          mDeleted(outDeleted) {}
    ~TrackedInt() override { *mDeleted = true; }

  private:
    bool* mDeleted;
};

TEST(PdfArray, FetchByIndexIncludingTheLastItemIndex) {
    const auto array = IntArray({1, 2, 3});
    StPdfElement item;
    ASSERT_TRUE(array->FetchElementAt(LPdfContainer::kLastIndex, item, true));
    EXPECT_EQ(item->getInt(), 3);
    EXPECT_FALSE(array->FetchElementAt(3, item, false));
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_FALSE(array->FetchElementAt(-1, item, false));
    EXPECT_FALSE(IntArray({})->FetchElementAt(LPdfContainer::kLastIndex, item, false));
}

TEST(PdfArray, RemoveAtCutsTheCount) {
    auto array = IntArray({1, 2, 3});
    EXPECT_FALSE(array->RemoveAt(3, 1));
    EXPECT_FALSE(array->RemoveAt(-1, 1));
    EXPECT_EQ(Written(*array), "[1 2 3]");
    EXPECT_TRUE(array->RemoveAt(1, 10));
    EXPECT_TRUE(array->IsModified());
    EXPECT_EQ(Written(*array), "[1]");
}

TEST(PdfArray, RemoveFlaggedItemsKeepsTheOthersInOrder) {
    auto array = IntArray({1, 2, 3, 4, 5});
    EXPECT_EQ(RemoveFlaggedItems(*array, {false, false}), 0);
    // Flags past the items are ignored; missing ones keep their items.
    EXPECT_EQ(RemoveFlaggedItems(*array, {true, false, true, false}), 2);
    EXPECT_TRUE(array->IsModified());
    EXPECT_EQ(Written(*array), "[2 4 5]");

    // The removed items go as RemoveAt lets them go.
    TPdfElement<LPdfArray> tracked(new LPdfArray(nullptr));
    bool firstDeleted = false, secondDeleted = false;
    tracked->Append(new TrackedInt(&firstDeleted, tracked.get()));
    tracked->Append(new TrackedInt(&secondDeleted, tracked.get()));
    EXPECT_EQ(RemoveFlaggedItems(*tracked, {false, true}), 1);
    EXPECT_FALSE(firstDeleted);
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(tracked->GetCount(), 1);
}

TEST(PdfArray, RemovedItemIsDeletedUnlessPinned) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    bool firstDeleted = false;
    bool secondDeleted = false;
    array->Append(new TrackedInt(&firstDeleted, array.get()));
    array->Append(new TrackedInt(&secondDeleted, array.get()));
    StPdfElement pinned;
    array->FetchElementAt(1, pinned, false);

    array->RemoveAt(0, 2);
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(secondDeleted);
    EXPECT_EQ(pinned->GetParentPtr(), nullptr);
    EXPECT_EQ(pinned->GetHolder(), nullptr);
    EXPECT_EQ(array->GetUseCount(), 1);
    pinned.Reset();
    EXPECT_TRUE(secondDeleted);
}

TEST(PdfArray, RemovingThePinnedLastUserOfAnUnpinnedRootKeepsTheRoot) {
    // The caller works on a root it made itself and never pinned; the only
    // pin in the tree is on the item it removes.
    bool itemDeleted = false;
    auto* root = new LPdfArray(nullptr);
    root->Append(new TrackedInt(&itemDeleted, root));
    StPdfElement item;
    root->FetchElementAt(0, item, false);
    EXPECT_TRUE(root->RemoveAt(0, 1));
    EXPECT_EQ(root->GetCount(), 0);
    EXPECT_FALSE(root->IsKeptLoaded());
    EXPECT_FALSE(itemDeleted);
    item.Reset();
    EXPECT_TRUE(itemDeleted);
    delete root;
}

TEST(PdfArray, TypedFetchesAndTheirNeutralValues) {
    Doc doc;
    const SPdfObjRef streamRef = doc.Add([&](Slot* slot) {
        auto* dict = new LPdfDict(&doc, slot);
        dict->SetStream(std::make_shared<StreamData>("x"));
        return dict;
    });
    TPdfElement<LPdfArray> array(new LPdfArray(&doc));
    array->SetRefAt(0, streamRef);
    array->SetRefAt(1, SPdfObjRef(5, 0));
    array->SetRealAt(2, 2.5);
    array->SetNameAt(3, "N");
    array->SetStringAt(4, "s", true);
    array->SetBoolAt(5, true);

    TPdfElement<LPdfDict> dict;
    EXPECT_FALSE(array->FetchDictAt(0, dict));
    EXPECT_TRUE(dict.IsEmpty());
    EXPECT_TRUE(array->FetchStreamAt(0, dict));
    EXPECT_TRUE(array->GetDictOrStreamAt(0).isStream());

    const int fetchesBefore = doc.mFetches;
    SPdfObjRef ref;
    EXPECT_TRUE(array->FetchRefAt(1, ref));
    EXPECT_EQ(ref, SPdfObjRef(5, 0));
    EXPECT_EQ(doc.mFetches, fetchesBefore);
    EXPECT_FALSE(array->FetchRefAt(2, ref));
    EXPECT_EQ(ref, SPdfObjRef(-1, 0));

    int32_t i = 7;
    double d = 7;
    EXPECT_FALSE(array->FetchIntAt(2, i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(array->FetchNumberAt(2, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(array->FetchRealAt(2, d));
    EXPECT_FALSE(array->FetchNumberAt(3, d));
    EXPECT_EQ(d, 0.0);
    std::string name = "x";
    EXPECT_TRUE(array->FetchNameAt(3, name));
    EXPECT_EQ(name, "N");
    EXPECT_FALSE(array->FetchNameAt(2, name));
    EXPECT_EQ(name, "");
    std::string bytes;
    EXPECT_TRUE(array->FetchStringBytesAt(4, bytes));
    EXPECT_EQ(bytes, "s");
    bool flag = false;
    EXPECT_TRUE(array->FetchBoolAt(5, flag));
    EXPECT_TRUE(flag);
    // A reference to a missing object does not resolve.
    EXPECT_FALSE(array->FetchNumberAt(1, d));
}

TEST(PdfArray, GetFormsAssert) {
    const auto array = IntArray({1});
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { array->GetElementAt(4, true); }, "!( FetchElementAt( i, outObj, inResolve ) )"},
        {[&] { array->GetDictAt(0); }, "!( FetchDictAt( i, outObj ) )"},
        {[&] { array->GetDictOrStreamAt(0); }, "missing dictionary"},
        {[&] { array->GetIntAt(1); }, "!( FetchIntAt( i, outObj ) )"},
        {[&] { array->GetNameStringAt(0); }, "!( FetchNameAt( i, outObj ) )"},
        {[&] { array->GetNumberAt(3); }, "!( FetchNumberAt( i, outObj ) )"},
    };
    for (const auto& c : cases) {
        int32_t code = 0;
        EXPECT_EQ(FailureText(c.call, &code), c.text);
        EXPECT_EQ(code, kPdfErrAssert);
    }
    EXPECT_EQ(array->GetIntAt(0), 1);
    LogCapture log;
    StPdfThrowRefused refuse;
    EXPECT_EQ(array->GetNumberAt(3), 0.0);
    EXPECT_NE(log.Text().find("LPdfContainer::GetNumberAt"), std::string::npos) << log.Text();
}

// A reference to an object its document does not have reads as null: the
// asserting getter gives an empty handle for it and fails only for an index
// it does not hold, or a reference of no document.
TEST(PdfArray, GetElementAtReadsAMissingObjectAsNull) {
    Doc doc;
    const SPdfObjRef kept = doc.AddElement(LPdfSimpleElement::NewName(&doc, "Kept"));
    TPdfElement<LPdfArray> array(new LPdfArray(&doc));
    array->SetRefAt(0, SPdfObjRef(77, 0));
    array->SetRefAt(1, kept);
    StPdfElement item;
    EXPECT_EQ(FailureText([&] { item = array->GetElementAt(0, true); }), "(none)");
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_TRUE(item.isNull());
    EXPECT_TRUE(array->GetElementAt(0, false).isRef());
    EXPECT_EQ(array->GetElementAt(1, true)->getName(), "Kept");

    TPdfElement<LPdfArray> loose(new LPdfArray(nullptr));
    loose->SetRefAt(0, kept);
    EXPECT_EQ(FailureText([&] { loose->GetElementAt(0, true); }),
              "!( FetchElementAt( i, outObj, inResolve ) )");
    EXPECT_EQ(FailureText([&] { array->GetElementAt(2, true); }),
              "!( FetchElementAt( i, outObj, inResolve ) )");
}

TEST(PdfArray, TypedSetterReplacesAReferenceByADirectValue) {
    Doc doc;
    TPdfElement<LPdfArray> array(new LPdfArray(&doc));
    array->SetIntAt(0, 1);
    array->SetRefAt(1, SPdfObjRef(5, 0));
    array->SetIntAt(2, 3);
    StPdfElement oldRef;
    array->FetchElementAt(1, oldRef, false);
    array->SetRealAt(1, 2.5);
    EXPECT_EQ(Written(*array), "[1 2.5 3]");
    EXPECT_EQ(oldRef->GetParentPtr(), nullptr);
    // An index beyond the count is refused.
    EXPECT_EQ(FailureText([&] { array->SetIntAt(9, 1); }),
              "( inIndex < 0 ) or ( inIndex > GetCount() )");
    EXPECT_EQ(array->GetCount(), 3);
}

TEST(PdfArray, EditingAndWriting) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    EXPECT_EQ(Written(*array), "[]");
    array->SetIntAt(0, 1);
    array->SetRealAt(1, 0.5);
    array->SetNameAt(2, "Name");
    array->SetStringAt(3, "s", false);
    array->SetRefAt(4, SPdfObjRef(4, 0));
    EXPECT_EQ(Written(*array), "[1 0.5 /Name (s) 4 0 R]");
    array->InsertAt(0, LPdfSimpleElement::NewBool(nullptr, true, nullptr, array.get()));
    StPdfElement null;
    array->AppendNull(null);
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(Written(*array, true), "[true 1 0.5 /Name (s) 4 0 R null]");
    array->SetRealArray({1.5, -2});
    EXPECT_EQ(Written(*array), "[1.5 -2]");
}

TEST(PdfArray, CacheRecord) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    array->SetIntAt(0, 1);
    array->SetNameAt(1, "X");
    BytesSink sink;
    array->WriteToCache(sink);
    EXPECT_EQ(sink.mBytes, Bytes({9, 2, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0,
                                  0, 2, 1, 0, 0, 0, 4, 1, 0, 0,  0, 0, 0, 0, 0, 'X'}));
    EXPECT_EQ(sink.mPos, int64_t(sink.mBytes.size()));
}

TEST(PdfArray, CloneCopiesEachReferencedObjectOnce) {
    Doc source;
    const SPdfObjRef ref = source.AddElement(LPdfSimpleElement::NewName(&source, "Shared"));
    TPdfElement<LPdfArray> original(new LPdfArray(&source));
    original->SetRefAt(0, ref);
    original->SetRefAt(1, ref);
    original->SetIntAt(2, 7);

    Doc target;
    target.mNext = 20;
    TPdfElement<LPdfArray> copy(LPdfArray::NewCopy(&target, *original));
    EXPECT_EQ(target.mSlots.size(), 1u);
    EXPECT_EQ(Written(*copy), "[20 0 R 20 0 R 7]");
    EXPECT_EQ(Written(*target.Object(20)), "/Shared");
    EXPECT_TRUE(target.GetSlot(20)->IsModified());

    // The same document still gets new objects.
    TPdfElement<LPdfArray> again(new LPdfArray(&source));
    again->CopyFrom(*original);
    EXPECT_EQ(source.mSlots.size(), 2u);
    EXPECT_EQ(Written(*again), "[2 0 R 2 0 R 7]");

    // A reference to an object the source does not have becomes null in
    // its place, without a failure. A reference in an array of no document
    // cannot be followed at all: that fails the copy.
    original->SetRefAt(1, SPdfObjRef(77, 0));
    TPdfElement<LPdfArray> partial(new LPdfArray(&target));
    EXPECT_EQ(FailureText([&] { partial->CloneItems(*original, nullptr); }), "(none)");
    EXPECT_EQ(Written(*partial), "[21 0 R null 7]");
    TPdfElement<LPdfArray> loose(new LPdfArray(nullptr));
    loose->SetRefAt(0, ref);
    EXPECT_EQ(FailureText([&] { partial->CloneItems(*loose, nullptr); }),
              "!( inContainer.GetDoc()->FetchElement( theCurRef, theRefElem ) )");
}

// An item that cannot be copied leaves a null at its index, so that the
// items after it keep theirs (a /W, /Kids or colour-space array means what
// it means by position). Nothing fails or is logged on the way: a missing
// object reads as null. The array is copied alone and as an item of an
// array being copied (whose copy nothing holds yet: the null must not make
// it go).
TEST(PdfArray, CloneKeepsEveryItemAtItsIndex) {
    struct Case {
        const char* name;
        bool withTargetDoc;
        bool emptySlot;        // item 1 is an empty slot
        SPdfObjRef missingRef; // else item 1 refers to an object the source lacks
        const char* expected;
    };
    const Case cases[] = {
        {"empty slot, into a document", true, true, {}, "[5 null 30 0 R 4]"},
        {"empty slot, without document", false, true, {}, "[5 null 1 0 R 4]"},
        {"reference the source cannot fetch", true, false, SPdfObjRef(77, 0), "[5 null 30 0 R 4]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc source;
        const SPdfObjRef ref = source.AddElement(LPdfSimpleElement::NewName(&source, "Kept"));
        TPdfElement<LPdfArray> outer(new LPdfArray(&source));
        auto* original = new LPdfArray(&source, nullptr, outer.get());
        outer->Append(original);
        original->SetIntAt(0, 5);
        if (c.emptySlot) {
            original->SetIntAt(1, 0);
            LPdfElement*& slot = original->GetItemSlot(1);
            PdfDeleteElement(slot);
            slot = nullptr;
        } else {
            original->SetRefAt(1, c.missingRef);
        }
        original->SetRefAt(2, ref);
        original->SetIntAt(3, 4);

        LogCapture log;
        Doc target;
        target.mNext = 30;
        TPdfElement<LPdfArray> copy(new LPdfArray(c.withTargetDoc ? &target : nullptr));
        copy->CloneItems(*original, nullptr);
        EXPECT_EQ(copy->GetCount(), 4);
        EXPECT_EQ(Written(*copy), c.expected);

        Doc target2;
        target2.mNext = 30;
        TPdfElement<LPdfArray> outerCopy(
            LPdfArray::NewCopy(c.withTargetDoc ? &target2 : nullptr, *outer));
        EXPECT_EQ(Written(*outerCopy), "[" + std::string(c.expected) + "]");
        EXPECT_EQ(log.Text(), "");
    }
}

// ---- nesting limit ----------------------------------------------------------------

TPdfElement<LPdfArray> Nested(int inDepth) {
    TPdfElement<LPdfArray> root(new LPdfArray(nullptr));
    LPdfArray* current = root.get();
    for (int i = 1; i < inDepth; ++i) {
        auto* inner = new LPdfArray(nullptr, nullptr, current);
        current->Append(inner);
        current = inner;
    }
    return root;
}

TEST(PdfNesting, DeepTreesFailCleanly) {
    const auto shallow = Nested(kPdfMaxNesting);
    EXPECT_EQ(Written(*shallow).size(), size_t(2 * kPdfMaxNesting));

    const auto deep = Nested(kPdfMaxNesting + 1);
    bool ok = true;
    Written(*deep, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FailureText([&] { TPdfElement<LPdfArray> copy(LPdfArray::NewCopy(nullptr, *deep)); }),
              "Nesting of arrays and dictionaries is too deep");
    BytesSink sink;
    EXPECT_EQ(FailureText([&] { deep->WriteToCache(sink); }),
              "Nesting of arrays and dictionaries is too deep");
    EXPECT_EQ(sink.mPos, int64_t(sink.mBytes.size()));
}

TEST(PdfNesting, VeryDeepTreesAreDescribedMovedAndDeleted) {
    Doc doc;
    TPdfElement<LPdfArray> deep = Nested(100000);
    StPdfElement leaf(deep.get());
    while (leaf->IsArray() && leaf.StaticCast<LPdfArray>()->GetCount() > 0) {
        StPdfElement next;
        leaf.StaticCast<LPdfArray>()->FetchElementAt(0, next, false);
        leaf = next;
    }
    // The root's "#" identity, then " 0" for each level below it.
    EXPECT_EQ(PdfDescribe(*leaf).size(), PdfDescribe(*deep).size() + 2 * (100000 - 1));

    // Moving the tree under a slot and deleting it walk without recursion.
    doc.AddElement(deep.get());
    EXPECT_EQ(leaf->GetHolder(), doc.GetSlot(1));
    leaf.Reset();
    deep.Reset();
    doc.mSlots.clear();
}

} // namespace
