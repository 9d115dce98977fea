// New indirect objects, deletion, descriptions and the document information.
#include "document_fixture.h"
#include "xref_fixture.h"

#include "Base/LPdfException.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"

#include <gtest/gtest.h>

using namespace doctest;
using xreftest::PdfBuilder;

namespace {

// Objects 1 to 9 with 3 and 7 free (free list 0 -> 3 -> 7 -> 0).
std::string TenSlots() {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int i : {4, 5, 6, 8, 9})
        b.Obj(i, "[1 2 << /K (v) >>]");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(3, 65535, 'f')}};
    for (int i = 1; i <= 9; ++i) {
        if (i == 3)
            lines.emplace_back(i, PdfBuilder::Line(7, 1, 'f'));
        else if (i == 7)
            lines.emplace_back(i, PdfBuilder::Line(0, 1, 'f'));
        else
            lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i], 0, 'n'));
    }
    const int64_t x = b.Classic(lines, "<< /Size 10 /Root 1 0 R >>");
    b.StartXRef(x);
    return b.mOut;
}

int64_t NextFree(LPdfXRefTable& ioTable, int inNumber) {
    LPdfXRef* slot = nullptr;
    return ioTable.FetchXElementAt(inNumber, slot) ? slot->GetOffset() : -99;
}

} // namespace

TEST(NewObjects, NumbersAreNeverReused) {
    TempFolder dir;
    auto doc = Open(dir.Write("t.pdf", TenSlots()));
    LPdfXRefTable& table = *doc->GetXRefTable();
    ASSERT_EQ(table.GetSize(), 10);
    EXPECT_EQ(table.AllocateXRef(0)->GetNumber(), 10);

    // A hint beyond the table: the numbers up to it become free slots linked
    // into the free list, the new object comes after the hint.
    EXPECT_EQ(table.AllocateXRef(15)->GetNumber(), 16);
    for (int n = 11; n <= 15; ++n) {
        LPdfXRef* slot = nullptr;
        ASSERT_TRUE(table.FetchXElementAt(n, slot));
        EXPECT_FALSE(slot->IsInUse());
    }
    // Walking the free list from 0 reaches every free number once.
    std::vector<int64_t> walk;
    for (int64_t n = NextFree(table, 0); n > 0 && walk.size() < 20; n = NextFree(table, int(n)))
        walk.push_back(n);
    EXPECT_EQ(walk, (std::vector<int64_t>{3, 7, 11, 12, 13, 14, 15}));
}

TEST(NewObjects, DeletionHeadsTheFreeList) {
    TempFolder dir;
    auto doc = Open(dir.Write("t.pdf", TenSlots()));
    LPdfXRefTable& table = *doc->GetXRefTable();
    StPdfElement pinned = Fetch(*doc, 4);
    EXPECT_FALSE(doc->DeleteElement(SPdfObjRef(4, 1)));
    EXPECT_TRUE(doc->DeleteElement(SPdfObjRef(4, 0)));
    EXPECT_EQ(NextFree(table, 0), 4);
    EXPECT_EQ(NextFree(table, 4), 3);
    EXPECT_TRUE(Fetch(*doc, 4).IsEmpty());
    // A handle taken before the deletion still reads its element.
    EXPECT_TRUE(pinned.isArray());
    EXPECT_EQ(pinned.getArray()->GetCount(), 3);
    EXPECT_FALSE(doc->DeleteElement(SPdfObjRef(40, 0)));
}

TEST(NewObjects, CreateByKindCloneAndFromText) {
    TempFolder dir;
    auto doc = Open(dir.Write("t.pdf", TenSlots()));

    TPdfElement<LPdfDict> dict;
    SPdfObjRef ref;
    ASSERT_TRUE(UPdfObjectUtils::CreateNewDict(doc.get(), dict, &ref));
    EXPECT_EQ(ref, SPdfObjRef(10, 0));
    dict->SetIntWithKey("A", 1);

    TPdfElement<LPdfDict> stream;
    ASSERT_TRUE(UPdfObjectUtils::CreateNewStreamDict(doc.get(), stream));
    EXPECT_TRUE(stream.isStream());
    EXPECT_EQ(stream->GetIntWithKey("Length"), 0);

    StPdfElement bad;
    EXPECT_THROW(doc->CreateNewElement(kPdfTypeNull, bad), LPdfException);

    StPdfElement parsed;
    SPdfObjRef parsedRef;
    ASSERT_TRUE(UPdfObjectUtils::CreateElementFromText(doc.get(), "<< /K [1 2 3] /R 4 0 R >>",
                                                       parsed, &parsedRef));
    EXPECT_TRUE(parsed.isDict());
    EXPECT_EQ(parsedRef.mObjNum, 12); // a kind that cannot be made takes no number

    // Cloning an object that refers to itself through an array clones it
    // once and points the copy at itself.
    StPdfElement source;
    ASSERT_TRUE(UPdfObjectUtils::CreateElementFromText(doc.get(), "<< /Self [13 0 R] >>", source));
    ASSERT_EQ(source->GetObjectRef(), SPdfObjRef(13, 0));
    StPdfElement clone;
    ASSERT_TRUE(doc->CreateNewClone(source, clone, 0, nullptr));
    const SPdfObjRef cloneRef = clone->GetObjectRef();
    EXPECT_EQ(cloneRef, SPdfObjRef(14, 0));
    SPdfObjRef inner;
    ASSERT_TRUE(clone.getDict()->GetArrayWithKey("Self")->FetchRefAt(0, inner));
    EXPECT_EQ(inner, cloneRef);

    // New objects are written by the next save.
    const std::string out = dir.Path("out.pdf");
    doc->GetXRefTable()->SetTrailerEntry(
        "Extra", StPdfElement(LPdfSimpleElement::NewRef(doc.get(), cloneRef)));
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    auto reopened = Open(out);
    EXPECT_TRUE(Fetch(*reopened, 14).isDict());
    EXPECT_TRUE(Fetch(*reopened, 13).IsEmpty()); // the clone no longer refers to it
    EXPECT_TRUE(Fetch(*reopened, 10).IsEmpty()); // not reachable
}

TEST(NewObjects, MakeIndirectPutsAReferenceInPlace) {
    TempFolder dir;
    auto doc = Open(dir.Write("t.pdf", TenSlots()));
    StPdfElement array = Fetch(*doc, 4);
    StPdfElement item = array.getArray()->GetElementAt(2, false);
    ASSERT_TRUE(item.isDict());
    bool changed = false;
    doc->MakeIndirect(item, changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(item.isRef());
    SPdfObjRef ref;
    ASSERT_TRUE(array.getArray()->FetchRefAt(2, ref));
    EXPECT_EQ(ref, item.getRef());
    StPdfElement moved = Fetch(*doc, ref.mObjNum);
    ASSERT_TRUE(moved.isDict());
    std::string value;
    EXPECT_TRUE(moved.getDict()->FetchStringWithKey("K", value));
    EXPECT_EQ(value, "v");
    EXPECT_EQ(moved->GetObjectRef(), ref);
    // A reference stays as it is.
    doc->MakeIndirect(item, changed);
    EXPECT_FALSE(changed);
}

TEST(NewObjects, Descriptions) {
    TempFolder dir;
    auto doc = Open(dir.Write("t.pdf", TenSlots()));
    StPdfElement found;
    ASSERT_TRUE(doc->FetchDescribedElement("4 0 2 K", found));
    ASSERT_TRUE(found.isString());
    EXPECT_EQ(found.getString()->GetBytes(), "v");
    EXPECT_TRUE(doc->FetchDescribedElement("5 0 1", found));
    EXPECT_EQ(found.getInt(), 2);
    EXPECT_FALSE(doc->FetchDescribedElement("5 0 7", found));
    EXPECT_FALSE(doc->FetchDescribedElement("6 0 0 K", found)); // a key on an integer
    EXPECT_FALSE(doc->FetchDescribedElement("3 0", found));     // free
    EXPECT_FALSE(doc->FetchDescribedElement("", found));

    ASSERT_TRUE(doc->FetchDescribedElement("/A#20B", found));
    EXPECT_EQ(found.getName(), "A B");
    ASSERT_TRUE(doc->FetchDescribedElement("[1 (two)]", found));
    EXPECT_TRUE(found.isArray());

    // A free-standing element is found by the identity its description
    // gives while it lives, and not after.
    ustring description;
    {
        StPdfElement loose(new LPdfArray(doc.get()));
        loose->GetDescription(description);
        ASSERT_EQ(description.c_str()[0], '#');
        ASSERT_TRUE(doc->FetchDescribedElement(description, found));
        EXPECT_EQ(found.get(), loose.get());
        found.Reset();
    }
    EXPECT_FALSE(doc->FetchDescribedElement(description, found));
    EXPECT_FALSE(doc->FetchDescribedElement("#12345", found));
}
