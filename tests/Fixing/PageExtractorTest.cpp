// Page extraction for split outputs: one page with what it inherits, its
// annotations and the catalog's entries, without the other pages.
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "PageExtractor/UPageExtractor.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// n pages under one Pages node that holds the MediaBox, Rotate and
// Resources; each page has its own content, an indirect Annots array with a
// text annotation pointing back at the page, and an outline item whose
// destination is the page. Objects: 1 catalog, 2 pages, 3 outlines, 4 font,
// then four per page, then the outline items.
std::string SplitSource(int inPages) {
    const auto ref = [](int inNumber) { return std::to_string(inNumber) + " 0 R"; };
    const auto page = [](int i) { return 5 + 4 * i; };
    const auto item = [&](int i) { return 5 + 4 * inPages + i; };
    std::string kids;
    for (int i = 0; i < inPages; ++i)
        kids += ref(page(i)) + " ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) +
            " /MediaBox [0 0 200 100] /Rotate 90 /Resources << /Font << /F1 4 0 R >> >> >>",
        "<< /Type /Outlines /First " + ref(item(0)) + " /Last " + ref(item(inPages - 1)) +
            " /Count " + std::to_string(inPages) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < inPages; ++i) {
        const std::string n = std::to_string(i);
        objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + ref(page(i) + 1) +
                          " /Annots " + ref(page(i) + 2) + " /StructParents " + n + " >>");
        objects.push_back(
            testpdf::StreamObject("", "BT /F1 12 Tf 10 10 Td (PAGE-" + n + "-MARK) Tj ET"));
        objects.push_back("[" + ref(page(i) + 3) + "]");
        objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P " + ref(page(i)) +
                          " /Contents (note " + n + ") >>");
    }
    for (int i = 0; i < inPages; ++i) {
        std::string entry = "<< /Title (P" + std::to_string(i) + ") /Parent 3 0 R /Dest [" +
                            ref(page(i)) + " /Fit]";
        if (i > 0)
            entry += " /Prev " + ref(item(i - 1));
        if (i + 1 < inPages)
            entry += " /Next " + ref(item(i + 1));
        objects.push_back(entry + " >>");
    }
    return testpdf::BuildPdf(objects);
}

// n pages whose fields, named destinations and structure tree live in the
// catalog: each page has a form field whose widget draws with the font the
// pages inherit, a link to the next page, a widget of the field "group"
// whose kids are on every page, and a structure element holding the first
// widget; page 1 also has the only widget of the field "alone". The
// destinations are named both in the Dests dictionary (d0, d1...) and in
// the Dests name tree (n0, n1...). Objects: 1 catalog, 2 pages, 3 Dests,
// 4 font, 5 structure tree root, then six per page, then "group", "alone",
// the group's widgets and the widget of "alone".
std::string FormSource(int inPages) {
    const auto ref = [](int inNumber) { return std::to_string(inNumber) + " 0 R"; };
    const auto page = [](int i) { return 6 + 6 * i; };
    const int group = 6 + 6 * inPages, alone = group + 1;
    const auto groupWidget = [&](int i) { return alone + 1 + i; };
    const int aloneWidget = groupWidget(inPages);
    std::string kids, fields, dests, names, elements, groupKids;
    for (int i = 0; i < inPages; ++i) {
        kids += ref(page(i)) + " ";
        fields += ref(page(i) + 3) + " ";
        dests += "/d" + std::to_string(i) + " [" + ref(page(i)) + " /Fit] ";
        names += "(n" + std::to_string(i) + ") [" + ref(page(i)) + " /Fit] ";
        elements += ref(page(i) + 5) + " ";
        groupKids += ref(groupWidget(i)) + " ";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Dests 3 0 R /StructTreeRoot 5 0 R /AcroForm << /Fields [" +
            fields + ref(group) + " " + ref(alone) +
            "] /DR << /Font << /F1 4 0 R >> >> >> /PageLabels << /Nums [0 << /S /D >>] >> "
            "/Names << /Dests << /Kids [<< /Limits [(n0) (n" +
            std::to_string(inPages - 1) + ")] /Names [" + names + "] >>] >> >> >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) +
            " /MediaBox [0 0 200 100] /Resources << /Font << /F1 4 0 R >> >> >>",
        "<< " + dests + ">>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /StructTreeRoot /K [" + elements + "] >>"};
    for (int i = 0; i < inPages; ++i) {
        const std::string n = std::to_string(i);
        const int next = page((i + 1) % inPages);
        objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + ref(page(i) + 1) +
                          " /Annots " + ref(page(i) + 2) + " /StructParents " + n + " /PZ 1.5 >>");
        objects.push_back(
            testpdf::StreamObject("", "BT /F1 12 Tf 10 10 Td (PAGE-" + n + "-MARK) Tj ET"));
        objects.push_back("[" + ref(page(i) + 3) +
                          " << /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [" + ref(next) +
                          " /Fit] >> " + ref(groupWidget(i)) +
                          (i == 1 ? " " + ref(aloneWidget) : std::string()) + "]");
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field" + n +
                          ") /Rect [20 20 70 40] /P " + ref(page(i)) + " /AP << /N " +
                          ref(page(i) + 4) + " >> >>");
        objects.push_back(testpdf::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 20] "
                                                "/Resources << /Font << /F1 4 0 R >> >>",
                                                "BT /F1 8 Tf 2 2 Td (AP-" + n + "-MARK) Tj ET"));
        objects.push_back("<< /Type /StructElem /S /Form /P 5 0 R /Pg " + ref(page(i)) +
                          " /K << /Type /OBJR /Obj " + ref(page(i) + 3) + " >> >>");
    }
    objects.push_back("<< /FT /Tx /T (group) /Kids [" + groupKids + "] >>");
    objects.push_back("<< /FT /Btn /T (alone) /Kids [" + ref(aloneWidget) + "] >>");
    for (int i = 0; i < inPages; ++i)
        objects.push_back("<< /Type /Annot /Subtype /Widget /Parent " + ref(group) +
                          " /Rect [80 20 90 30] /P " + ref(page(i)) + " >>");
    objects.push_back("<< /Type /Annot /Subtype /Widget /Parent " + ref(alone) +
                      " /Rect [80 40 90 50] /P " + ref(page(1)) + " >>");
    return testpdf::BuildPdf(objects);
}

// How many objects of the document are dictionaries with this Subtype.
int CountObjects(LPdfPDFDoc& inDoc, const char* inSubtype) {
    int count = 0;
    for (int32_t n = 1; n < inDoc.GetXRefTable()->GetSize(); ++n) {
        const StPdfElement object = doctest::Fetch(inDoc, n);
        std::string subtype;
        if ((object.isDict() || object.isStream()) &&
            object.getDict()->FetchNameWithKey("Subtype", subtype) && subtype == inSubtype)
            ++count;
    }
    return count;
}

class PageExtractor : public ::testing::Test {
  protected:
    // Extracts page inIndex of the source into a new document saved as
    // out.pdf; the path, or empty when extraction answered false.
    std::string Extract(const std::string& inSource, int inIndex) {
        auto source = doctest::Open(inSource);
        EXPECT_TRUE(source);
        auto target = std::make_shared<LPdfPDFDoc>();
        EXPECT_TRUE(target->NewPDFDoc());
        if (!source || !ExtractPages(*source, inIndex, *target))
            return std::string();
        const std::string path = folder.Path("out.pdf");
        EXPECT_TRUE(target->SavePDFDocAs(UFileSpecCore(path.c_str())));
        return path;
    }

    doctest::TempFolder folder;
};

TEST_F(PageExtractor, AnIndexBeyondThePagesChangesNothing) {
    const std::string source = folder.Write("in.pdf", SplitSource(3));
    for (int index : {3, -1})
        EXPECT_EQ(Extract(source, index), "") << index;
}

TEST_F(PageExtractor, OnePageWithWhatItInheritsAndNothingOfTheOthers) {
    const std::string source = folder.Write("in.pdf", SplitSource(4));
    const std::string out = Extract(source, 2);
    ASSERT_FALSE(out.empty());
    const std::string bytes = doctest::ReadFile(out);
    EXPECT_NE(bytes.find("PAGE-2-MARK"), std::string::npos);
    for (const char* other : {"PAGE-0-MARK", "PAGE-1-MARK", "PAGE-3-MARK", "note 1"})
        EXPECT_EQ(bytes.find(other), std::string::npos) << other;

    auto doc = doctest::Open(out);
    ASSERT_TRUE(doc);
    LPdfCatalog* catalog = doc->GetCatalog();
    ASSERT_EQ(catalog->GetPageCount(), 1);
    LPdfPage* page = catalog->GetPageAt(0);
    const TPdfElement<LPdfDict> dict = page->GetPageDict();
    const Rect2D media = page->GetMediaBox();
    EXPECT_EQ(media.width, 200);
    EXPECT_EQ(media.height, 100);
    EXPECT_EQ(page->GetRotate(), 90);
    StPdfElement structParents;
    ASSERT_TRUE(dict->FetchElementWithKey("StructParents", structParents));
    EXPECT_EQ(structParents.getNumber(), 2.0);
    TPdfElement<LPdfDict> resources, fonts;
    ASSERT_TRUE(dict->FetchDictWithKey("Resources", resources));
    EXPECT_TRUE(resources->FetchDictWithKey("Font", fonts) && fonts->HasKey("F1"));

    // The indirect Annots array is a new indirect array; its annotation
    // points at the new page.
    StPdfElement annots;
    ASSERT_TRUE(dict->FetchElementWithKey("Annots", annots));
    EXPECT_NE(annots.GetReference(), nullptr);
    TPdfElement<LPdfDict> annot;
    ASSERT_TRUE(annots.getArray()->FetchDictAt(0, annot));
    SPdfObjRef pageRef;
    ASSERT_TRUE(annot->FetchRefWithKey("P", pageRef));
    EXPECT_EQ(pageRef, dict->GetObjectRef());

    // The outline comes along; only the extracted page's destination keeps
    // its page, the others hold null.
    TPdfElement<LPdfDict> outlines, item;
    ASSERT_TRUE(catalog->GetCatalogDict()->FetchDictWithKey("Outlines", outlines));
    ASSERT_TRUE(outlines->FetchDictWithKey("First", item));
    int keptDestinations = 0, items = 0;
    for (; !item.IsEmpty() && items < 10; ++items) {
        TPdfElement<LPdfArray> dest;
        ASSERT_TRUE(item->FetchArrayWithKey("Dest", dest));
        SPdfObjRef target;
        StPdfElement first;
        dest->FetchElementAt(0, first, false);
        if (first.isRef()) {
            EXPECT_EQ(first.getRef(), dict->GetObjectRef());
            ++keptDestinations;
        } else {
            EXPECT_TRUE(first.isNull());
        }
        TPdfElement<LPdfDict> next;
        item = item->FetchDictWithKey("Next", next) ? next : TPdfElement<LPdfDict>();
    }
    EXPECT_EQ(items, 4);
    EXPECT_EQ(keptDestinations, 1);

    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("qpdf"));
    const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", out});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(PageExtractor, MergeDictKeepsEachValueKind) {
    const std::string source = folder.Write(
        "in.pdf", testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Extra 4 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                                     "<< /I 7 /R 1.5 /B true /N /Name /S (text) /Z null "
                                     "/Skip 1 /Old 5 >>"}));
    auto doc = doctest::Open(source);
    ASSERT_TRUE(doc);
    auto target = std::make_shared<LPdfPDFDoc>();
    ASSERT_TRUE(target->NewPDFDoc());
    TPdfElement<LPdfDict> from;
    ASSERT_TRUE(doc->GetCatalog()->GetCatalogDict()->FetchDictWithKey("Extra", from));
    const TPdfElement<LPdfDict> into = target->GetCatalog()->GetCatalogDict();
    into->SetIntWithKey("Z", 1);
    into->SetIntWithKey("Skip", 9);
    LPdfCloneMap map;
    MergeDict(into, from, {"Skip"}, map);

    StPdfElement value;
    ASSERT_TRUE(into->FetchElementWithKey("I", value));
    EXPECT_TRUE(value.isInt());
    EXPECT_EQ(value.getInt(), 7);
    ASSERT_TRUE(into->FetchElementWithKey("R", value));
    EXPECT_TRUE(value.isReal());
    EXPECT_EQ(value.getReal(), 1.5);
    ASSERT_TRUE(into->FetchElementWithKey("B", value));
    EXPECT_TRUE(value.isBool() && value.getBool());
    std::string text;
    EXPECT_TRUE(into->FetchNameWithKey("N", text) && text == "Name");
    ASSERT_TRUE(into->FetchElementWithKey("S", value));
    EXPECT_TRUE(value.isString() && value.getString()->GetBytes() == "text");
    // A null removes the entry; a skipped key keeps the target's value.
    EXPECT_FALSE(into->HasKey("Z"));
    int32_t skipped = 0;
    EXPECT_TRUE(into->FetchIntWithKey("Skip", skipped) && skipped == 9);
}

TEST_F(PageExtractor, CatalogEntriesBringNothingOfTheOtherPages) {
    const std::string source = folder.Write("in.pdf", FormSource(4));
    const std::string out = Extract(source, 2);
    ASSERT_FALSE(out.empty());
    const std::string bytes = doctest::ReadFile(out);
    EXPECT_NE(bytes.find("AP-2-MARK"), std::string::npos);
    for (const char* other : {"AP-1-MARK", "AP-3-MARK", "PAGE-1-MARK", "field1"})
        EXPECT_EQ(bytes.find(other), std::string::npos) << other;

    auto doc = doctest::Open(out);
    ASSERT_TRUE(doc);
    const TPdfElement<LPdfDict> dict = doc->GetCatalog()->GetPageAt(0)->GetPageDict();
    // Numbers keep their kind.
    StPdfElement number;
    ASSERT_TRUE(dict->FetchElementWithKey("StructParents", number));
    EXPECT_TRUE(number.isInt());
    EXPECT_EQ(number.getNumber(), 2.0);
    ASSERT_TRUE(dict->FetchElementWithKey("PZ", number));
    EXPECT_TRUE(number.isReal());
    EXPECT_EQ(number.getNumber(), 1.5);

    // The font the page, its widget and the form's resources share is one
    // object; only this page's widgets come along.
    EXPECT_EQ(CountObjects(*doc, "Type1"), 1);
    EXPECT_EQ(CountObjects(*doc, "Widget"), 2);

    // What led to the other pages leads nowhere and is not left behind as
    // null: the link to the next page keeps no destination, the fields of
    // other pages leave the form (a field whose widgets are all elsewhere
    // too), and only the page's own named destinations stay, leading to the
    // new page.
    const TPdfElement<LPdfDict> catalog = doc->GetCatalog()->GetCatalogDict();
    TPdfElement<LPdfArray> annots, dest, fields, kids, names, limits;
    TPdfElement<LPdfDict> link, form, field, dests, nameDict, tree, leaf;
    ASSERT_TRUE(dict->FetchArrayWithKey("Annots", annots));
    ASSERT_TRUE(annots->FetchDictAt(1, link));
    EXPECT_FALSE(link->HasKey("Dest"));
    StPdfElement first;

    ASSERT_TRUE(catalog->FetchDictWithKey("AcroForm", form));
    ASSERT_TRUE(form->FetchArrayWithKey("Fields", fields));
    std::vector<std::string> titles;
    for (int64_t i = 0; i < fields->GetCount(); ++i) {
        ASSERT_TRUE(fields->FetchDictAt(i, field)) << "field " << i << " is not a dictionary";
        std::string title;
        field->FetchStringWithKey("T", title);
        titles.push_back(title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"field2", "group"}));
    ASSERT_TRUE(field->FetchArrayWithKey("Kids", kids));
    EXPECT_EQ(kids->GetCount(), 1);
    TPdfElement<LPdfDict> kid;
    ASSERT_TRUE(kids->FetchDictAt(0, kid));
    SPdfObjRef kidPage;
    EXPECT_TRUE(kid->FetchRefWithKey("P", kidPage) && kidPage == dict->GetObjectRef());

    ASSERT_TRUE(catalog->FetchDictWithKey("Dests", dests));
    ASSERT_EQ(dests->GetCount(), 1);
    EXPECT_EQ(dests->KeyAt(0).str(), "d2");
    ASSERT_TRUE(dests->FetchArrayWithKey("d2", dest));
    ASSERT_TRUE(dest->FetchElementAt(0, first, false));
    EXPECT_TRUE(first.isRef() && first.getRef() == dict->GetObjectRef());

    ASSERT_TRUE(catalog->FetchDictWithKey("Names", nameDict));
    ASSERT_TRUE(nameDict->FetchDictWithKey("Dests", tree));
    ASSERT_TRUE(tree->FetchArrayWithKey("Kids", kids));
    ASSERT_TRUE(kids->FetchDictAt(0, leaf));
    ASSERT_TRUE(leaf->FetchArrayWithKey("Names", names));
    ASSERT_EQ(names->GetCount(), 2);
    StPdfElement key;
    ASSERT_TRUE(names->FetchElementAt(0, key, true) && key.isString());
    EXPECT_EQ(key.getString()->GetBytes(), "n2");
    ASSERT_TRUE(names->FetchElementAt(1, first, true) && first.isArray());
    ASSERT_TRUE(first.getArray()->FetchElementAt(0, first, false));
    EXPECT_TRUE(first.isRef() && first.getRef() == dict->GetObjectRef());
    ASSERT_TRUE(leaf->FetchArrayWithKey("Limits", limits));
    for (int64_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(limits->FetchElementAt(i, key, true) && key.isString());
        EXPECT_EQ(key.getString()->GetBytes(), "n2");
    }

    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("qpdf"));
    const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", out});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(PageExtractor, EachOutputOfASplitStaysOnePageLarge) {
    // Without the page map every output carried the whole document through
    // the annotations' /P and the outline's destinations.
    const std::string small = folder.Write("small.pdf", SplitSource(5));
    const std::string large = folder.Write("large.pdf", SplitSource(40));
    const size_t smallOut = doctest::ReadFile(Extract(small, 1)).size();
    const size_t largeOut = doctest::ReadFile(Extract(large, 1)).size();
    ASSERT_GT(smallOut, 0u);
    // The outline items are the only part that grows with the document.
    EXPECT_LT(largeOut, smallOut + 35 * 120);
}

} // namespace
