// The element model: use counts and holders, modification, replacement,
// descriptions, and the handles that pin elements.
#include "element_fixture.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

namespace element_test {

using namespace elemtest;

namespace {

// An array that reports its deletion.
class TrackedArray : public LPdfArray {
  public:
    // The array gets no document. The flag behind outDeleted is written by the destructor, so it
    // must outlive the array; the tests declare it before they create the array.
    TrackedArray(bool* outDeleted, LPdfObject* inHolder = nullptr,
                 LPdfContainer* inParent = nullptr)
        : LPdfArray(nullptr, inHolder, inParent), mDeleted(outDeleted) {}
    ~TrackedArray() override { *mDeleted = true; }

  private:
    // Borrowed from the test, never freed here.
    bool* mDeleted;
};

// Sets the parent link only. The item is not in the container until the caller appends it, so a
// test needs both steps.
LPdfSimpleElement* Int(LPdfContainer* inParent, int32_t inValue) {
    return LPdfSimpleElement::NewInt(nullptr, inValue, nullptr, inParent);
}

// ---- use counts -------------------------------------------------------------------

TEST(PdfElementModel, FirstPinGivesOneAndLastUnpinDeletesFreeRoot) {
    bool deleted = false;
    auto* root = new TrackedArray(&deleted);
    // A new element counts -1, which tells "never pinned" apart from 0, "pinned and let go". The
    // first pin goes straight from -1 to 1.
    EXPECT_EQ(root->GetUseCount(), -1);
    root->AddUser();
    EXPECT_EQ(root->GetUseCount(), 1);
    // RemoveUser returns the count that is left. At 0 a root with neither parent nor holder
    // deletes itself inside this call, so root must not be touched afterwards.
    EXPECT_EQ(root->RemoveUser(), 0);
    EXPECT_TRUE(deleted);
}

TEST(PdfElementModel, KeptLoadedRootSurvivesZeroUsers) {
    bool deleted = false;
    auto* root = new TrackedArray(&deleted);
    // Passing false is what lets the root outlive its last user; passing true further down brings
    // back deletion at zero.
    LPdfObject::SetKeepLoaded(root, false);
    { TPdfElement<LPdfArray> handle(root); }
    EXPECT_FALSE(deleted);
    // Reading the count is valid only because the root survived. It is 0 and not -1, since the
    // handle pinned it once.
    EXPECT_EQ(root->GetUseCount(), 0);
    LPdfObject::SetKeepLoaded(root, true);
    // Setting the flag back does not delete a root that already stands at zero. It takes another
    // pin and unpin, 0 to 1 to 0, to trigger the deletion.
    root->AddUser();
    root->RemoveUser();
    EXPECT_TRUE(deleted);
}

TEST(PdfElementModel, RemovingAUserBelowZeroIsReported) {
    TPdfElement<LPdfArray> root(new LPdfArray(nullptr));
    LPdfSimpleElement* item = Int(root.get(), 1);
    // The array takes the item over, so the test never deletes it.
    root->Append(item);
    // In a tree without a holder, a pin on an item also counts on its root: the item goes from -1
    // to 1 and the root from 1 to 2. The next call takes both back, to 0 and 1.
    item->AddUser();
    item->RemoveUser();
    EXPECT_EQ(FailureText([&] { item->RemoveUser(); }),
              "LPdfObject::RemoveUser() - Reference Count < 0");
    // The walk stopped at the item: the root still counts only its handle.
    EXPECT_EQ(root->GetUseCount(), 1);
}

// Inside an indirect object a pin is counted on the pinned element and on the slot that holds the
// object. The containers in between are skipped.
TEST(PdfElementModel, PinDeepInIndirectObjectCountsElementAndSlotOnly) {
    Doc doc;
    LPdfArray* inner = nullptr;
    LPdfSimpleElement* leaf = nullptr;
    const SPdfObjRef ref = doc.Add([&](Slot* slot) {
        auto* dict = new LPdfDict(&doc, slot);
        // Each nested element is given the same slot as holder and its direct container as parent.
        // The slot link is what lets a pin reach the slot without walking through the parents.
        inner = new LPdfArray(&doc, slot, dict);
        dict->AssignElementWithKey("Kids", inner);
        leaf = LPdfSimpleElement::NewInt(&doc, 7, slot, inner);
        inner->Append(leaf);
        return dict;
    });
    Slot* slot = doc.GetSlot(ref.mObjNum);
    LPdfElement* top = slot->mElement;
    {
        StPdfElement pin(leaf);
        EXPECT_EQ(leaf->GetUseCount(), 1);
        EXPECT_EQ(slot->GetUseCount(), 1);
        // Still -1, so the pin never touched the array around the leaf, nor the top dictionary
        // checked next.
        EXPECT_EQ(inner->GetUseCount(), -1);
        EXPECT_EQ(top->GetUseCount(), -1);
        StPdfElement copy(pin);
        EXPECT_EQ(leaf->GetUseCount(), 2);
        EXPECT_EQ(slot->GetUseCount(), 2);
    }
    // Both pins are gone, yet the leaf is not deleted at zero because its container still owns it.
    // Only a free root goes with its last user.
    EXPECT_EQ(leaf->GetUseCount(), 0);
    EXPECT_EQ(slot->GetUseCount(), 0);
    EXPECT_EQ(slot->mElement, top); // the slot keeps its element
}

TEST(PdfElementModel, MovingAPinnedFreeTreeUnderASlotKeepsCountsBalanced) {
    Doc doc;
    auto* root = new LPdfArray(&doc);
    LPdfSimpleElement* item = LPdfSimpleElement::NewInt(&doc, 1, nullptr, root);
    root->Append(item);
    // Pinning the item first counts the item and the root once each; pinning the root then brings
    // the root to 2.
    StPdfElement pinItem(item);
    StPdfElement pinRoot(root);
    EXPECT_EQ(root->GetUseCount(), 2);

    // AddElement gives the root a holder while pins are out. Both counts that had gathered on the
    // root must move to the slot, or the later unpins would take from a counter that never
    // received them.
    const SPdfObjRef ref = doc.AddElement(root);
    Slot* slot = doc.GetSlot(ref.mObjNum);
    EXPECT_EQ(slot->GetUseCount(), 2);
    // The new holder is passed down to the items, not just set on the root.
    EXPECT_EQ(item->GetHolder(), slot);
    // Only the root's own pin is left here; the share that came from the item now sits on the
    // slot.
    EXPECT_EQ(root->GetUseCount(), 1);
    // This unpin now runs from the item to the slot, although the pin was made by way of the root.
    pinItem.Reset();
    pinRoot.Reset();
    EXPECT_EQ(slot->GetUseCount(), 0);
}

TEST(PdfElementModel, ModifiedFlagMarksTheSlotAndClearingDoesNotPropagate) {
    Doc doc;
    LPdfSimpleElement* leaf = nullptr;
    const SPdfObjRef ref = doc.Add([&](Slot* slot) {
        auto* array = new LPdfArray(&doc, slot);
        leaf = LPdfSimpleElement::NewInt(&doc, 1, slot, array);
        array->Append(leaf, true);
        return array;
    });
    Slot* slot = doc.GetSlot(ref.mObjNum);
    // The slot has to start out unmodified, otherwise the check after SetModified(true) would
    // prove nothing.
    ASSERT_FALSE(slot->IsModified());
    leaf->SetModified(true);
    EXPECT_TRUE(slot->IsModified());
    // Clearing stays local. The slot's mark stands for the whole object, and clearing it from one
    // leaf could lose a change made elsewhere in that object.
    leaf->SetModified(false);
    EXPECT_FALSE(leaf->IsModified());
    EXPECT_TRUE(slot->IsModified());
}

// ---- descriptions -----------------------------------------------------------------

TEST(PdfElementModel, Descriptions) {
    Doc doc;
    LPdfArray* box = nullptr;
    LPdfDict* font = nullptr;
    // Add takes its number from mNext, so this page becomes object 3, the "3 0" in the expected
    // texts. Setting mNext to 5 later skips number 4.
    doc.mNext = 3;
    doc.Add([&](Slot* slot) {
        auto* page = new LPdfDict(&doc, slot);
        box = new LPdfArray(&doc, slot, page);
        box->SetIntArray({0, 0, 612, 792});
        page->AssignElementWithKey("MediaBox", box);
        auto* resources = new LPdfDict(&doc, slot, page);
        page->AssignElementWithKey("Resources", resources);
        font = new LPdfDict(&doc, slot, resources);
        resources->AssignElementWithKey("Font", font);
        // The key holds a space and a number sign, which a written name must escape by their
        // hexadecimal codes: "F 1#" becomes F#201#23.
        font->SetIntWithKey("F 1#", 1);
        return page;
    });
    doc.mNext = 5;
    doc.AddElement(LPdfSimpleElement::NewInt(&doc, 1));

    StPdfElement item0;
    ASSERT_TRUE(box->FetchElementAt(0, item0, false));
    StPdfElement fontEntry;
    ASSERT_TRUE(font->FetchElementWithKey("F 1#", fontEntry, false));
    TPdfElement<LPdfSimpleElement> freeName(LPdfSimpleElement::NewName(nullptr, "A B"));

    // The top element of an indirect object is described by object and generation number alone.
    // Anything below adds the path of keys and indexes that leads to it.
    EXPECT_EQ(PdfDescribe(*doc.Object(5)).str(), "5 0");
    EXPECT_EQ(PdfDescribe(*box).str(), "3 0 MediaBox");
    EXPECT_EQ(PdfDescribe(*item0).str(), "3 0 MediaBox 0");
    EXPECT_EQ(PdfDescribe(*fontEntry).str(), "3 0 Resources Font F#201#23");
    // A simple element outside any object has no path, so its own written value stands in.
    EXPECT_EQ(PdfDescribe(*freeName).str(), "/A#20B");

    TPdfElement<LPdfArray> freeArray(new LPdfArray(nullptr));
    // A free container has neither number nor short value; only the leading sign of its
    // description is fixed by this test.
    EXPECT_EQ(PdfDescribe(*freeArray).str().substr(0, 1), "#");
}

// ---- replacement and deletion -------------------------------------------------------

TEST(PdfElementModel, ReplacingTheTopElementOfAnIndirectObject) {
    Doc doc;
    const SPdfObjRef ref = doc.AddElement(LPdfSimpleElement::NewInt(&doc, 1));
    Slot* slot = doc.GetSlot(ref.mObjNum);
    // The pin keeps the old element alive so that it can be examined after it has lost its place.
    StPdfElement old(slot->mElement);
    auto* replacement = new LPdfDict(&doc, slot);
    // A top element has no parent container, so the replacement goes to its holder: the slot now
    // points to the new dictionary and will delete it at the end.
    old->ReplaceInParent(replacement);
    EXPECT_EQ(slot->mElement, replacement);
    // Detached from the slot, the old element is a free root again with one user, the handle, and
    // goes when that handle does.
    EXPECT_EQ(old->GetHolder(), nullptr);
    EXPECT_EQ(old->GetUseCount(), 1);
    EXPECT_EQ(replacement->GetObjectRef(), ref);
}

TEST(PdfElementModel, DeleteReferencedObjectsGoesOneLevelDeep) {
    Doc doc;
    doc.AddElement(LPdfSimpleElement::NewInt(&doc, 10));               // 1
    // Object 2 is itself a reference to object 4. This is the second level that the deletion must
    // not follow.
    doc.AddElement(LPdfSimpleElement::NewRef(&doc, SPdfObjRef(4, 0))); // 2
    doc.AddElement(LPdfSimpleElement::NewInt(&doc, 30));               // 3
    doc.AddElement(LPdfSimpleElement::NewInt(&doc, 40));               // 4
    TPdfElement<LPdfArray> array(new LPdfArray(&doc));
    array->SetRefAt(0, SPdfObjRef(1, 0));
    auto* dict = new LPdfDict(&doc, nullptr, array.get());
    // The reference sits in a direct dictionary inside the array. Nested direct containers are
    // searched too and do not count as a level.
    dict->SetRefWithKey("A", SPdfObjRef(2, 0));
    array->Append(dict);
    // A plain integer that equals an object number, to show that object 3 is not taken for a
    // reference.
    array->SetIntAt(2, 3);
    EXPECT_EQ(Written(*array), "[1 0 R <</A 2 0 R>> 3]");

    array->DeleteReferencedObjects();
    // Object 1 is named by the array and object 2 by the inner dictionary. Object 4 is reachable
    // only through object 2, so it stays.
    EXPECT_EQ(doc.mDeleted, (std::set<int32_t>{1, 2}));
    EXPECT_NE(doc.Object(3), nullptr);
    EXPECT_NE(doc.Object(4), nullptr);

    // An object that refers to itself is not deleted from inside itself.
    const SPdfObjRef self = doc.Add([&](Slot* slot) {
        auto* dict = new LPdfDict(&doc, slot);
        // The number 5 is written in before Add has returned it. It holds because four objects
        // were added before, and the assertion below guards that assumption.
        dict->SetRefWithKey("Self", SPdfObjRef(5, 0));
        dict->SetRefWithKey("Other", SPdfObjRef(3, 0));
        return dict;
    });
    ASSERT_EQ(self, SPdfObjRef(5, 0));
    doc.Object(5)->DeleteReferencedObjects();
    // The set keeps growing over the whole test: 1 and 2 come from the first call, and only 3 is
    // new. Number 5 is absent because the object skipped its reference to itself.
    EXPECT_EQ(doc.mDeleted, (std::set<int32_t>{1, 2, 3}));
}

TEST(PdfElementModel, ValuelessKindsWriteNothingAndUnknownKindsFail) {
    TPdfElement<LPdfElement> eof(new LPdfElement(nullptr, nullptr, nullptr, kPdfTypeEOF));
    TPdfElement<LPdfElement> null(new LPdfElement(nullptr, nullptr, nullptr, kPdfTypeNull));
    TPdfElement<LPdfElement> odd(new LPdfElement(nullptr, nullptr, nullptr, PdfFourCC("odd?")));
    EXPECT_EQ(Written(*eof), "");
    EXPECT_EQ(Written(*null), "null");
    // Starts as true, so the false checked below can only come from Commit.
    bool ok = true;
    EXPECT_EQ(Written(*odd, false, &ok), "");
    EXPECT_FALSE(ok);
}

// ---- handles --------------------------------------------------------------------------

TEST(PdfElementHandle, EmptyHandle) {
    const StPdfElement empty;
    // Asking an empty handle for its kind is allowed and never throws; only reaching through it to
    // the element does, as the checks below show.
    EXPECT_EQ(empty.GetType(), kPdfTypeNone);
    EXPECT_TRUE(empty.isNull());
    EXPECT_FALSE(empty.isArray() || empty.isBool() || empty.isDict() || empty.isInt() ||
                 empty.isName() || empty.isNumber() || empty.isReal() || empty.isRef() ||
                 empty.isStream() || empty.isString());
    const TPdfElement<LPdfDict> emptyDict;
    EXPECT_EQ(FailureText([&] { emptyDict->GetCount(); }),
              "TPdfElement<T>::operator -> - mElement == nullptr");
    // The cast drops the result; the operator still runs and raises the failure.
    EXPECT_EQ(FailureText([&] { (void)*emptyDict; }),
              "TPdfElement<T>::operator * - mElement == nullptr");
    EXPECT_EQ(FailureText([&] { empty->GetKind(); }),
              "StPdfElement::operator -> - mElement == nullptr");
}

TEST(PdfElementHandle, ConversionFailuresAndNeutralValues) {
    const StPdfElement empty;
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    const StPdfElement arrayHandle(array);
    TPdfElement<LPdfString> str(LPdfString::NewFromBytes(nullptr, "s", false));
    const StPdfElement strHandle(str);

    // Each row pairs a conversion with its exact failure text. An empty handle and a handle on the
    // wrong kind fail alike, so callers can't tell the two apart by the text.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"empty getArray", [&] { empty.getArray(); }, "Not a Array"},
        {"empty getBool", [&] { empty.getBool(); }, "Not a Bool"},
        {"empty getDict", [&] { empty.getDict(); }, "Not a Dict"},
        {"empty getInt", [&] { empty.getInt(); }, "Not a Int"},
        {"empty getName", [&] { empty.getName(); }, "Not a Name"},
        {"empty getNumber", [&] { empty.getNumber(); }, "Not a Num"},
        {"empty getReal", [&] { empty.getReal(); }, "Not a Real"},
        {"empty getRef", [&] { empty.getRef(); }, "Not a Ref"},
        {"empty getSimpleElement", [&] { empty.getSimpleElement(); }, "Not a Simple Element"},
        {"empty getStream", [&] { empty.getStream(); }, "Not a Stream"},
        {"empty getString", [&] { empty.getString(); }, "Not a String"},
        {"array getDict", [&] { arrayHandle.getDict(); }, "Not a Dict"},
        {"array getString", [&] { arrayHandle.getString(); }, "Not a String"},
        {"array getInt", [&] { arrayHandle.getInt(); }, "Not a Int"},
        {"array getName", [&] { arrayHandle.getName(); }, "Not a Name"},
        {"array getSimpleElement", [&] { arrayHandle.getSimpleElement(); }, "Not a Simple Element"},
        {"string getArray", [&] { strHandle.getArray(); }, "Not a Array"},
        {"string getStream", [&] { strHandle.getStream(); }, "Not a Stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureText(c.call), c.text) << c.what;

    // When throwing is refused the conversions answer neutral values.
    LogCapture log;
    // This must come after the loop above: while throwing is refused, FailureText would see no
    // exception and give "(none)". It lasts to the end of the test, within the life of the log
    // capture.
    StPdfThrowRefused refuse;
    EXPECT_TRUE(arrayHandle.getDict().IsEmpty());
    EXPECT_EQ(arrayHandle.getInt(), 0);
    EXPECT_EQ(arrayHandle.getName(), "");
    // The pair -1, -1 is the neutral answer for "no reference"; a handle that was not reached
    // through a reference gives the same.
    EXPECT_EQ(empty.getRef(), SPdfObjRef(-1, -1));
    EXPECT_TRUE(empty.getString().IsEmpty());
}

TEST(PdfElementHandle, SimpleElementOfAnotherKindFailsWithBadGet) {
    TPdfElement<LPdfSimpleElement> real(LPdfSimpleElement::NewReal(nullptr, 2.5));
    // The handle already holds a simple element, so the failure comes from its stored variant and
    // not from the library's own check. FailureText catches only LPdfException, hence EXPECT_THROW
    // here.
    EXPECT_THROW(real.getInt(), boost::bad_get);
    EXPECT_THROW(real.getName(), boost::bad_get);
    // A number may be an integer or a real, so this conversion accepts what getInt refuses.
    EXPECT_EQ(real.getNumber(), 2.5);
}

TEST(PdfElementHandle, ChangeTypeToTheSameKindKeepsTheElement) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    array->SetIntArray({1, 2, 3});
    StPdfElement item;
    ASSERT_TRUE(array->FetchElementAt(1, item, false));
    LPdfElement* before = item.get();
    // False means that nothing was replaced. The pointer is compared as well, since a new element
    // of equal value would write the same text.
    EXPECT_FALSE(item.ChangeType(nullptr, kPdfTypeInt));
    EXPECT_EQ(item.get(), before);
}

TEST(PdfElementHandle, ChangeTypeReplacesTheItemInPlace) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    array->SetIntArray({1, 2, 3});
    StPdfElement item;
    ASSERT_TRUE(array->FetchElementAt(1, item, false));
    // A second pin on the old item. ChangeType points the first handle at the new element, and
    // without this pin the old one could not be checked afterwards.
    StPdfElement old = item;
    EXPECT_TRUE(item.ChangeType(nullptr, kPdfTypeReal));
    // The value is not carried over: the 2 at index 1 became a real with the default value 0,
    // while its neighbours kept their places.
    EXPECT_EQ(Written(*array), "[1 0 3]");
    StPdfElement now;
    array->FetchElementAt(1, now, false);
    EXPECT_EQ(now.get(), item.get());
    EXPECT_EQ(item.GetType(), kPdfTypeReal);
    EXPECT_EQ(item->GetParentPtr(), array.get());
    EXPECT_EQ(old->GetParentPtr(), nullptr);
    EXPECT_EQ(old->GetHolder(), nullptr);
    // The array's handle and the pins on its items; the old item's pin left.
    EXPECT_EQ(array->GetUseCount(), 3);
}

TEST(PdfElementHandle, ItemsAreDescribedAndReplacedWithoutSearchingTheirContainer) {
    constexpr int kCount = 2000;
    std::vector<int32_t> values(kCount);
    for (int i = 0; i < kCount; ++i)
        values[size_t(i)] = i;
    Doc doc;
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    array->SetIntArray(values);
    TPdfElement<LPdfDict> dict(new LPdfDict(&doc));
    for (int i = 0; i < kCount; ++i)
        dict->SetIntWithKey("K" + std::to_string(i), i);
    for (LPdfContainer* container :
         {static_cast<LPdfContainer*>(array.get()), static_cast<LPdfContainer*>(dict.get())}) {
        // The total is shared by all containers, so only the difference over the loop means
        // anything.
        const int64_t searchedBefore = LPdfContainer::GetSearchedItemTotal();
        for (int i = 0; i < kCount; ++i) {
            StPdfElement item;
            ASSERT_TRUE(container->FetchElementAt(i, item, false));
            const std::string text = PdfDescribe(*item).str();
            // The last word of the description is the item's index or key. If there is no space,
            // rfind gives npos, and adding 1 wraps to 0, which takes the whole text.
            const std::string last = text.substr(text.rfind(' ') + 1);
            EXPECT_EQ(last, container->IsArray() ? std::to_string(i) : "K" + std::to_string(i));
            // Swaps the item in place, so the count stays the same and looping by index remains
            // valid. The new element has to know its place as well.
            ASSERT_TRUE(item.ChangeType(nullptr, kPdfTypeReal));
            StPdfElement now;
            ASSERT_TRUE(container->FetchElementAt(i, now, false));
            EXPECT_EQ(now.get(), item.get());
        }
        // Describing and replacing 2000 items per container must not add a single searched item; a
        // scan for each would make the loop quadratic.
        EXPECT_EQ(LPdfContainer::GetSearchedItemTotal(), searchedBefore);
    }
    // Items moved by an insertion before them: the stale places are not
    // trusted, the search finds them and remembers where.
    array->InsertAt(0, LPdfSimpleElement::NewInt(nullptr, -1));
    StPdfElement moved;
    // The insertion shifted everything by one: the former last item, at 1999, is now at index 2000
    // of 2001 items.
    ASSERT_TRUE(array->FetchElementAt(kCount, moved, false));
    int64_t index = -1;
    EXPECT_TRUE(array->FetchIndexOf(moved.get(), index));
    EXPECT_EQ(index, kCount);
    // Taken after the first lookup, which was allowed to search. The second lookup must leave it
    // unchanged.
    const int64_t searchedOnce = LPdfContainer::GetSearchedItemTotal();
    EXPECT_TRUE(array->FetchIndexOf(moved.get(), index));
    EXPECT_EQ(index, kCount);
    EXPECT_EQ(LPdfContainer::GetSearchedItemTotal(), searchedOnce);
    // The dictionary is no item of this array. The index still held 2000, so the -1 shows that a
    // failed lookup resets it.
    EXPECT_FALSE(array->FetchIndexOf(dict.get(), index));
    EXPECT_EQ(index, -1);
}

TEST(PdfElementHandle, ChangeTypeKeepsTheKeyAndMakesStreamDictionaries) {
    Doc doc;
    TPdfElement<LPdfDict> dict(new LPdfDict(&doc));
    dict->SetIntWithKey("A", 1);
    dict->SetIntWithKey("S", 2);
    StPdfElement entry;
    ASSERT_TRUE(dict->FetchElementWithKey("S", entry, false));
    // Here the document is needed, because the new stream dictionary gets its data from
    // NewEmptyStream, which the fixture records in mLastStream.
    EXPECT_TRUE(entry.ChangeType(&doc, kPdfTypeStreamDict));
    EXPECT_TRUE(entry.isStream());
    EXPECT_EQ(entry->GetKey().str(), "S");
    EXPECT_EQ(dict->IndexOfKey("S"), 1);
    ASSERT_NE(doc.mLastStream, nullptr);
    // The fixture starts the mode at 0 and changes it only in OpenData, so a value here proves
    // that the change of type also opened the new data.
    EXPECT_EQ(doc.mLastStream->mOpenMode, 7u);
    // Starts at -1 so that the 0 must have been read from the Length entry.
    int32_t length = -1;
    EXPECT_TRUE(entry.StaticCast<LPdfDict>()->FetchIntWithKey("Length", length));
    EXPECT_EQ(length, 0);
}

TEST(PdfElementHandle, ChangeTypeToAnUnknownKindFails) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    array->SetIntArray({1});
    StPdfElement item;
    array->FetchElementAt(0, item, false);
    EXPECT_EQ(FailureText([&] { item.ChangeType(nullptr, PdfFourCC("what")); }),
              "Unknown object type");
    // The failure comes before any replacement, so the handle still has its integer.
    EXPECT_EQ(item.GetType(), kPdfTypeInt);
    {
        // Only logged: the handle is emptied, the item keeps its place.
        LogCapture log;
        StPdfThrowRefused refuse;
        EXPECT_FALSE(item.ChangeType(nullptr, PdfFourCC("what")));
    }
    EXPECT_TRUE(item.IsEmpty());
    // Emptying the handle only dropped its pin; the array still owns the item and writes it
    // unchanged.
    EXPECT_EQ(Written(*array), "[1]");
}

TEST(PdfElementHandle, ConversionsKeepTheReferencePart) {
    Doc doc;
    const SPdfObjRef ref = doc.AddElement(new LPdfDict(&doc));
    TPdfElement<LPdfArray> array(new LPdfArray(&doc));
    array->SetRefAt(0, ref);
    StPdfElement resolved;
    // With true the reference is followed: the handle holds the dictionary and also remembers the
    // reference it came through.
    ASSERT_TRUE(array->FetchElementAt(0, resolved, true));
    ASSERT_NE(resolved.GetReference(), nullptr);
    const TPdfElement<LPdfDict> dict = resolved.getDict();
    EXPECT_EQ(dict.GetReference(), resolved.GetReference());
    // The dictionary is no reference itself; the answer comes from the remembered one, which
    // getDict carried over.
    EXPECT_EQ(dict.getRef(), ref);

    TPdfElement<LPdfSimpleElement> name(LPdfSimpleElement::NewName(&doc, "N"));
    EXPECT_EQ(name.getRef(), SPdfObjRef(-1, -1));

    // Resolving a handle in place, and a reference that cannot be fetched.
    StPdfElement refItem;
    array->FetchElementAt(0, refItem, false);
    // Source and target are the same handle, so the reference must be read before the handle is
    // overwritten.
    EXPECT_TRUE(refItem.Resolve(refItem));
    EXPECT_TRUE(refItem.isDict());
    // No slot has the number 99, so the fixture's FetchElement empties the target and returns
    // false.
    array->SetRefAt(1, SPdfObjRef(99, 0));
    StPdfElement missing;
    EXPECT_FALSE(array->FetchElementAt(1, missing, true));
    EXPECT_TRUE(missing.IsEmpty());
}

} // namespace

} // namespace element_test
