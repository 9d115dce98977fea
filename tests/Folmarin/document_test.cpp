// Opening, saving and closing whole documents.
#include "document_fixture.h"
#include "numbered_pdf.h"
#include "xref_fixture.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "run_program.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace doctest;
using xreftest::PdfBuilder;

namespace {

// Answers the key of the exception, or "opened" when nothing was thrown, so a mismatch is readable
// in the test's output. Exceptions of other types pass through.
std::string UserErrorKey(const std::string& inPath) {
    try {
        Open(inPath);
    } catch (const LPdfException& e) {
        return e.key().str();
    }
    return "opened";
}

// A classic file whose objects 3 and 7 are not referenced by anything.
std::string FileWithUnreachable() {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.Obj(3, "(orphan three)");
    b.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>");
    // Length counts "0 0 m S " with its last blank, which makes 8 bytes. The line end before
    // endstream comes from the string itself only after "S ", so the blank belongs to the data
    // that later tests compare.
    b.Obj(5, "<< /Length 8 >>\nstream\n0 0 m S \nendstream");
    b.Obj(6, "<< /Title (six) >>");
    b.Obj(7, "(orphan seven)");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i <= 7; ++i)
        lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i], 0, 'n'));
    // Prev points far past the end of this short file. Opening must get over that, and a save must
    // not carry the key on.
    const int64_t x = b.Classic(lines, "<< /Size 8 /Root 1 0 R /Info 6 0 R /Prev 99999 >>");
    b.StartXRef(x);
    return b.mOut;
}

// The result starts with inFrom itself and stops before inTo. It is empty without inFrom and runs
// to the end of the text without inTo. Callers that compute positions in a table therefore count
// the five bytes of "xref\n".
std::string Between(const std::string& inText, const std::string& inFrom, const std::string& inTo) {
    const size_t from = inText.find(inFrom);
    if (from == std::string::npos)
        return {};
    const size_t to = inText.find(inTo, from);
    return inText.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Opens the PDF as in.pdf of the folder and saves it as out.pdf; answers
// the saved bytes, empty when the save failed.
std::string Resave(TempFolder& inDir, const std::string& inPdf) {
    auto doc = Open(inDir.Write("in.pdf", inPdf));
    const std::string out = inDir.Path("out.pdf");
    return doc->SavePDFDocAs(UFileSpecCore(out.c_str())) ? ReadFile(out) : std::string();
}

} // namespace

TEST(Document, HeaderIsFoundWithinTheFirstBytes) {
    TempFolder dir;
    // The body was built behind a nine-byte header. A prefix or a longer header moves it away from
    // the offsets in its table, so the accepted cases also need the open to cope with shifted
    // offsets.
    const std::string body = xreftest::SimpleFile(3).mOut.substr(9); // without "%PDF-1.5\n"
    // The two prefix lengths pin the limit: a header that starts at byte 144 is accepted, one at
    // byte 145 is not. The 1.4 case has more bytes on the header's line, right after the version.
    struct Case {
        std::string prefix;
        std::string header;
        std::string expected; // version or error key
    } cases[] = {
        {std::string(144, 'x'), "%PDF-1.7\n", "1.7"},
        {std::string(145, 'x'), "%PDF-1.7\n", "TSPDFErrMayNotBePDFFile"},
        {"", "%PDF-1.4%\xE2\xE3\xCF\xD3\n", "1.4"},
        {"", "%!PS-Adobe-3.0\n", "TSPDFErrMayNotBePDFFile"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("h.pdf", c.prefix + c.header + body);
        // One expected text serves both outcomes. A file that opens is compared by its version and
        // a file that throws by its key, so an outcome of the wrong kind fails as well.
        try {
            auto doc = Open(path);
            EXPECT_EQ(tsu::NumberText(doc->GetVersion(), std::chars_format::fixed, 1).view(),
                      c.expected)
                << c.header;
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.key().str(), c.expected) << c.header;
        }
    }
    EXPECT_EQ(UserErrorKey(dir.Path("missing.pdf")), "TSPDFErrFileDoesNotExists");
    // A folder gets the same key as a path that does not exist.
    EXPECT_EQ(UserErrorKey(dir.Root()), "TSPDFErrFileDoesNotExists");
}

// References that lead nowhere: to a free number of the table (2) and to
// an object whose entry points past the end of the file (6). Both read as null; the save writes
// them as null objects, since some readers loop on a reference to a free entry.
TEST(Document, ReferencesToNothingAreWrittenAsNullObjects) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 3 0 R >>");
    b.Obj(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.Obj(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] /Contents 5 0 R "
             "/Resources << /Font << /F1 2 0 R /F2 6 0 R >> >> >>");
    b.Obj(5, "<< /Length 8 >>\nstream\n0 0 m S \nendstream");
    // Entry 0 names 2 as the next free number and entry 2 leads back to 0, so the free list is
    // well formed. Number 6 is marked in use, but its offset lies far beyond the last byte.
    const int64_t x = b.Classic({{0, PdfBuilder::Line(2, 65535, 'f')},
                                 {1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {2, PdfBuilder::Line(0, 0, 'f')},
                                 {3, PdfBuilder::Line(b.mOffsets[3], 0, 'n')},
                                 {4, PdfBuilder::Line(b.mOffsets[4], 0, 'n')},
                                 {5, PdfBuilder::Line(b.mOffsets[5], 0, 'n')},
                                 {6, PdfBuilder::Line(999999, 0, 'n')}},
                                "<< /Size 7 /Root 1 0 R >>");
    b.StartXRef(x);
    TempFolder dir;
    const std::string bytes = Resave(dir, b.mOut);
    ASSERT_FALSE(bytes.empty());
    for (const char* object : {"\n2 0 obj\nnull\nendobj\n", "\n6 0 obj\nnull\nendobj\n"})
        EXPECT_NE(bytes.find(object), std::string::npos) << object;
    const std::string section = Between(bytes, "xref\n", "trailer");
    // "xref\n" takes 5 bytes, "0 7\n" takes 4 and each of the seven entries takes 20. The exact
    // size also proves that there is a single subsection.
    ASSERT_EQ(section.size(), 5 + 4 + 7 * 20u);
    // Entry 0 starts at byte 9. Its next free number is 0, since number 2 has become an object and
    // nothing is left in the free list.
    EXPECT_EQ(section.substr(9, 20), "0000000000 00000 f \n");
    for (int number : {2, 6})
        EXPECT_EQ(section.substr(9 + 20 * number + 11, 9), "00000 n \n") << number;
    auto reopened = Open(dir.Path("out.pdf"));
    EXPECT_EQ(reopened->GetCatalog()->GetPageCount(), 1);
    EXPECT_TRUE(Fetch(*reopened, 2).isNull());
    EXPECT_TRUE(Fetch(*reopened, 6).isNull());
}

// A copy into another document (as a split makes) reads a reference to an
// object the file does not have as null, whatever the way it is missing: a
// number beyond the table, a free entry, a number the sections leave out,
// an entry whose offset holds another object or lies past the end, a
// generation the entry does not give. An array keeps null in the place, a
// dictionary leaves the key out; nothing fails. An object that is there but
// damaged fails the copy, every time it is met.
TEST(Document, CopiesReadReferencesToMissingObjectsAsNull) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // The first six items are the ways to be missing, in order: 99 is beyond Size 13, 6 is free, 7
    // has no entry, 8 points at another object, 9 points past the end, and 5 is asked for with
    // generation 3. Item 6 is the one good reference, and item 7 repeats a missing one a level
    // deeper.
    b.Obj(4, "[99 0 R 6 0 R 7 0 R 8 0 R 9 0 R 5 3 R 5 0 R [1 99 0 R]]");
    b.Obj(5, "(kept)");
    b.Obj(10, "<< /A 99 0 R /B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R /F 5 3 R /G 5 0 R "
              "/H << /I 99 0 R >> >>");
    // Object 11 is sound itself; the damage lies in object 12, so the failure has to come up
    // through the reference.
    b.Obj(11, "[5 0 R 12 0 R]");
    b.Obj(12, "[1 2"); // the array is not closed within its object
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(6, 65535, 'f')}};
    for (int number : {1, 2, 3, 4, 5, 10, 11, 12})
        lines.emplace_back(number, PdfBuilder::Line(b.mOffsets[number], 0, 'n'));
    // Closes the free list that entry 0 opens: 0 -> 6 -> 0.
    lines.emplace_back(6, PdfBuilder::Line(0, 1, 'f'));
    // The offset is valid, but the object header found there says 5, not 8.
    lines.emplace_back(8, PdfBuilder::Line(b.mOffsets[5], 0, 'n'));
    lines.emplace_back(9, PdfBuilder::Line(999999, 0, 'n'));
    // The entries were added out of order. Sorting puts them in ascending number, and the gap at 7
    // stays, which is the case of a number the sections leave out.
    std::sort(lines.begin(), lines.end());
    const int64_t x = b.Classic(lines, "<< /Size 13 /Root 1 0 R >>");
    b.StartXRef(x);
    TempFolder dir;
    auto source = Open(dir.Write("in.pdf", b.mOut));
    ASSERT_TRUE(source);
    auto target = std::make_shared<LPdfPDFDoc>();
    ASSERT_TRUE(target->NewPDFDoc());

    // The clones of objects 4 and 10 go into the same target. The lambda uses EXPECT_TRUE because
    // the ASSERT macros return without a value and would not compile in a function that answers
    // one.
    const auto copy = [&](int inNumber) {
        StPdfElement clone;
        EXPECT_TRUE(target->CreateNewClone(Fetch(*source, inNumber), clone, 0, nullptr));
        return clone;
    };
    // Follows the reference inside the target. This proves that the object itself was copied and
    // that the reference carries a number valid there, not just the source's number. The order of
    // the conditions matters: getString is reached only for a string.
    const auto isKept = [&](const StPdfElement& inRef) {
        StPdfElement kept;
        return inRef.isRef() && target->FetchElement(inRef.getRef(), kept) && kept.isString() &&
               kept.getString()->GetBytes() == "kept";
    };
    const StPdfElement array = copy(4);
    ASSERT_TRUE(array.isArray());
    ASSERT_EQ(array.getArray()->GetCount(), 8);
    for (int64_t i = 0; i < 6; ++i) {
        StPdfElement item;
        // With false the item comes back as it is stored, a reference included, as item 6 shows
        // below. A null here is therefore a null in the array and not a reference that merely
        // resolves to one.
        ASSERT_TRUE(array.getArray()->FetchElementAt(i, item, false)) << i;
        EXPECT_TRUE(item.isNull()) << i;
    }
    StPdfElement item;
    ASSERT_TRUE(array.getArray()->FetchElementAt(6, item, false));
    EXPECT_TRUE(isKept(item));
    TPdfElement<LPdfArray> nested;
    ASSERT_TRUE(array.getArray()->FetchArrayAt(7, nested));
    ASSERT_EQ(nested->GetCount(), 2);
    EXPECT_TRUE(nested->FetchElementAt(1, item, false) && item.isNull());

    const StPdfElement dict = copy(10);
    ASSERT_TRUE(dict.isDict());
    // Of the eight keys A to H, only G and H are left.
    ASSERT_EQ(dict.getDict()->GetCount(), 2);
    ASSERT_TRUE(dict.getDict()->FetchElementWithKey("G", item, false));
    EXPECT_TRUE(isKept(item));
    TPdfElement<LPdfDict> inner;
    ASSERT_TRUE(dict.getDict()->FetchDictWithKey("H", inner));
    // H was a direct dictionary, so it stays although its only key is gone.
    EXPECT_EQ(inner->GetCount(), 0);

    // The second round makes sure that the failed first attempt left nothing in the target that
    // would let the same clone pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        StPdfElement clone;
        EXPECT_THROW(target->CreateNewClone(Fetch(*source, 11), clone, 0, nullptr), LPdfException)
            << attempt;
    }
}

// Bare words where a file object holds a value (a name whose slash a damaged
// byte replaced, a stray word in an array, in the trailer and as a whole
// object) are saved as strings of their bytes, so the saved file parses and
// keeps what was read; the unknown operator of the page's content stays an
// operator.
TEST(Document, BareWordsInObjectsAreSavedAsStrings) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The stray word is a fifth item after the four numbers of the box, so the page still has a
    // usable MediaBox.
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100 ?bad] /Contents 5 0 R "
             "/Resources << /Font << /F1 4 0 R >> >> >>");
    b.Obj(4, "<< /Type /Font /Subtype ?Type1 /BaseFont /Helvetica >>");
    // The ten bytes of Length are "0 0 m ?x S". Content is carried over as stream data, so ?x must
    // come out without parentheses.
    b.Obj(5, "<< /Length 10 >>\nstream\n0 0 m ?x S\nendstream");
    b.Obj(6, "?whole");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i <= 6; ++i)
        lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i], 0, 'n'));
    // Odd hangs directly on the trailer, which shows that the trailer's own values get the same
    // treatment as those in objects.
    const int64_t x = b.Classic(lines, "<< /Size 7 /Root 1 0 R /Odd ?trail >>");
    b.StartXRef(x);
    TempFolder dir;
    const std::string bytes = Resave(dir, b.mOut);
    ASSERT_FALSE(bytes.empty());
    for (const std::string word : {"?Type1", "?bad", "?whole", "?trail"}) {
        // Takes the word with one byte on each side, so "?bad" must read "(?bad)". The search
        // after it rules out a second, bare copy elsewhere in the file.
        const size_t at = bytes.find(word);
        ASSERT_NE(at, std::string::npos) << word;
        EXPECT_EQ(bytes.substr(at - 1, word.size() + 2), "(" + word + ")");
        EXPECT_EQ(bytes.find(word, at + 1), std::string::npos) << word;
    }
    EXPECT_NE(bytes.find("\n6 0 obj\n(?whole)\nendobj\n"), std::string::npos);
    EXPECT_NE(bytes.find("0 0 m ?x S"), std::string::npos);

    const std::string out = dir.Path("out.pdf");
    // qpdf serves as an independent reader. The test needs it installed and fails without it. An
    // exit code of 0 also excludes warnings, for which qpdf has a code of its own.
    auto check = pdfroundtrip::RunProgram({"qpdf", "--check", out});
    ASSERT_TRUE(check.started) << "qpdf is not installed";
    EXPECT_EQ(check.exitCode, 0) << check.output;
    auto reopened = Open(out);
    EXPECT_EQ(reopened->GetCatalog()->GetPageCount(), 1);
    StPdfElement font = Fetch(*reopened, 4);
    ASSERT_TRUE(font.isDict());
    StPdfElement subtype;
    ASSERT_TRUE(font.getDict()->FetchElementWithKey("Subtype", subtype, false));
    // The kind has to be checked first, because the static_cast below does no check.
    ASSERT_EQ(subtype->GetKind(), kPdfTypeString);
    EXPECT_EQ(static_cast<LPdfString*>(subtype.get())->GetBytes(), "?Type1");
}

TEST(Document, NewDocumentFromTheTemplate) {
    EXPECT_EQ(LPdfPDFDoc::NewDocumentTemplate().size(), 402u);
    auto doc = std::make_shared<LPdfPDFDoc>();
    // NewPDFDoc also gives the document a file to save to, which is why SavePDFDoc works below
    // without a path from the test.
    ASSERT_TRUE(doc->NewPDFDoc());
    EXPECT_DOUBLE_EQ(doc->GetVersion(), 1.3);
    ASSERT_EQ(doc->GetCatalog()->GetPageCount(), 1);
    StPdfElement info;
    ASSERT_TRUE(doc->FetchInfoDict(info));
    std::string title;
    EXPECT_TRUE(info.getDict()->FetchStringWithKey("Title", title));
    EXPECT_EQ(title, "Untitled");
    // Saved at once, it keeps its four objects.
    ASSERT_TRUE(doc->SavePDFDoc());
    auto again = Open(doc->GetFileSpec().path().str());
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(Fetch(*again, n).IsEmpty()) << n;
    // This file lies outside any TempFolder, so the test removes it itself.
    doc->GetFileSpec().remove();
}

TEST(Document, SaveWritesReachableObjectsAndOneClassicSection) {
    TempFolder dir;
    auto doc = Open(dir.Write("in.pdf", FileWithUnreachable()));
    const std::string out = dir.Path("out.pdf");
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    const std::string bytes = ReadFile(out);

    // Nine bytes of version line, then "%", three bytes above 127 and a line end of two bytes make
    // 15.
    EXPECT_EQ(bytes.substr(0, 15), "%PDF-1.5\n%\xE2\xE3\xCF\r\n");
    EXPECT_EQ(bytes.find("orphan"), std::string::npos);
    // Numbers 3 and 7 are free: 0 -> 3 -> 7 -> 0.
    const std::string section = Between(bytes, "xref\n", "trailer");
    // Eight entries follow the 9 bytes of "xref\n0 8\n". Entry 3 thus starts at byte 69 and entry
    // 7 at byte 149. Unreachable objects keep their numbers as free entries, so no reference in
    // the file has to be renumbered.
    ASSERT_EQ(section.size(), 5 + 4 + 8 * 20u);
    EXPECT_EQ(section.substr(9, 20), "0000000003 00000 f \n");
    EXPECT_EQ(section.substr(9 + 3 * 20, 20), "0000000007 00000 f \n");
    EXPECT_EQ(section.substr(9 + 7 * 20, 20), "0000000000 00000 f \n");
    const std::string trailer = Between(bytes, "trailer\n", "startxref");
    EXPECT_NE(trailer.find("/Size 8\n"), std::string::npos);
    // The opened file's trailer had a Prev. Left in, it would send readers to an offset that means
    // nothing in the new file.
    EXPECT_EQ(trailer.find("/Prev"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");

    // The document goes on with the new file: unreachable numbers are free,
    // every other object loads from its new offset.
    LPdfXRef* slot = nullptr;
    ASSERT_TRUE(doc->GetXRefTable()->FetchXElementAt(3, slot));
    EXPECT_FALSE(slot->IsInUse());
    EXPECT_EQ(doc->GetFileSpec().path().str(), out);
    auto reopened = Open(out);
    EXPECT_EQ(reopened->GetCatalog()->GetPageCount(), 1);
    StPdfElement content = Fetch(*reopened, 5);
    ASSERT_TRUE(content.isStream());
    std::shared_ptr<LPdfPDFStream> stream;
    ASSERT_TRUE(content.getStream()->GetStreamPtr(stream));
    // The blank at the end belongs to the data; losing it would mean that Length and the written
    // bytes disagree.
    EXPECT_EQ(stream->GetDecodedBytes(), "0 0 m S ");
    EXPECT_TRUE(Fetch(*reopened, 3).IsEmpty());
}

TEST(Document, SaveOverTheOpenedFileUpdatesInfoAndIdentifier) {
    TempFolder dir;
    const std::string path = dir.Write("ad.pdf", FileWithUnreachable());
    auto doc = Open(path);
    ASSERT_TRUE(doc->SavePDFDoc());
    EXPECT_EQ(dir.CountFiles(), 1u); // the sibling was renamed over ad.pdf
    std::string first, second;
    ASSERT_TRUE(doc->FetchID(first, second));
    // The opened file had no identifier, so the save made one of 16 bytes and used it for both
    // halves.
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first, second);
    StPdfElement info;
    ASSERT_TRUE(doc->FetchInfoDict(info));
    std::string created, modified;
    // The Info dictionary started with nothing but a Title, so both dates come from the save.
    EXPECT_TRUE(info.getDict()->FetchStringWithKey("CreationDate", created));
    EXPECT_TRUE(info.getDict()->FetchStringWithKey("ModDate", modified));

    // A second save keeps the permanent identifier and the creation date.
    info.getDict()->SetStringWithKey("Title", "changed", false);
    ASSERT_TRUE(doc->SavePDFDoc());
    std::string first2, second2;
    ASSERT_TRUE(doc->FetchID(first2, second2));
    // Only the first half is compared, since that is the one meant to stay the same for the life
    // of a document.
    EXPECT_EQ(first2, first);
    std::string created2;
    // info was fetched before the second save and still serves as the document's dictionary. The
    // title set through it reaches the file, as the reopened document shows.
    info.getDict()->FetchStringWithKey("CreationDate", created2);
    EXPECT_EQ(created2, created);

    auto reopened = Open(path);
    StPdfElement info2;
    ASSERT_TRUE(reopened->FetchInfoDict(info2));
    std::string title;
    info2.getDict()->FetchStringWithKey("Title", title);
    EXPECT_EQ(title, "changed");
    std::string id1, id2;
    ASSERT_TRUE(reopened->FetchID(id1, id2));
    EXPECT_EQ(id1, first);
}

TEST(Document, FailedSaveLeavesTheOpenedFileAlone) {
    TempFolder dir;
    const std::string original = FileWithUnreachable();
    const std::string path = dir.Write("ad.pdf", original);
    auto doc = Open(path);
    // Nothing can be created in a folder that does not exist.
    EXPECT_THROW(doc->SavePDFDocAs(UFileSpecCore(dir.Path("no/such/folder.pdf").c_str())),
                 LPdfException);
    // Neither a changed byte nor an extra file in the folder is allowed after the failure.
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(dir.CountFiles(), 1u);

    // The document must remain usable and still give its page content after the failed save.
    EXPECT_TRUE(Fetch(*doc, 5).isStream());
}

TEST(Document, DanglingReferencesAndAMissingObjectZeroDoNotStopASave) {
    PdfBuilder b;
    // 96 lies beyond the table's Size of 4. Such a reference is written as it stands, unlike one
    // to a number inside the table, which gets a null object.
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Gone 96 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Obj(3, "(unreachable)");
    // The table has no entry for number 0, the head of the free list, so the save has to supply
    // it.
    const int64_t x = b.Classic({{1, PdfBuilder::Line(b.mOffsets[1], 0, 'n')},
                                 {2, PdfBuilder::Line(b.mOffsets[2], 0, 'n')},
                                 {3, PdfBuilder::Line(b.mOffsets[3], 0, 'n')}},
                                "<< /Size 4 /Root 1 0 R >>");
    b.StartXRef(x);
    TempFolder dir;
    const std::string bytes = Resave(dir, b.mOut);
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.find("/Gone 96 0 R"), std::string::npos);
    EXPECT_EQ(bytes.find("unreachable"), std::string::npos);
    // The four entries begin with the added one for 0. It points to 3, the unreachable object
    // whose number has become free.
    EXPECT_NE(bytes.find("xref\n0 4\n0000000003 00000 f \n"), std::string::npos);
}

// Paths of the files this process holds open that no longer exist.
std::vector<std::string> OpenDeletedFiles(const std::string& inFolder) {
    // Works on Linux, where /proc/self/fd has a link for each open descriptor and the kernel adds
    // " (deleted)" to the target of a file that was unlinked or replaced by a rename.
    std::vector<std::string> found;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read is skipped instead of throwing. Searching backwards from
        // position 0 can match only at the start, so the rfind is a test for the folder as a
        // prefix.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.rfind(inFolder, 0) == 0 &&
            target.find(" (deleted)") != std::string::npos)
            found.push_back(target);
    }
    return found;
}

TEST(Document, StreamDataMovesToTheSavedFile) {
    TempFolder dir;
    const std::string path = dir.Write("ad.pdf", FileWithUnreachable());
    auto doc = Open(path);
    // Loaded but not read: the data still lies in the opened file.
    StPdfElement content = Fetch(*doc, 5);
    ASSERT_TRUE(content.isStream());
    // The first round moves the data from the opened file to its replacement. The second repeats
    // this from a file that the document wrote itself, which fails if the stream still used its
    // old place.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(doc->SavePDFDoc());
        // The replaced file is not held open for the data read from it.
        EXPECT_TRUE(OpenDeletedFiles(dir.Root()).empty()) << round;
        std::shared_ptr<LPdfPDFStream> stream;
        ASSERT_TRUE(content.getStream()->GetStreamPtr(stream));
        // The stream has no filter, so its encoded bytes are the plain content.
        EXPECT_EQ(stream->GetEncodedBytes(), "0 0 m S ") << round;
    }
    // Changed data leaves the file and is written from memory.
    std::shared_ptr<LPdfPDFStream> stream;
    ASSERT_TRUE(content.getStream()->GetStreamPtr(stream));
    // The new data is 4 bytes long and the old was 8. Reading back exactly "1 w\n" shows that no
    // tail of the old data is left and that the saved Length fits the new data.
    stream->Open(LPdfPDFStream::kModeWrite | LPdfPDFStream::kModeReplace);
    int64_t length = 4;
    stream->Write("1 w\n", length);
    ASSERT_TRUE(doc->SavePDFDoc());
    auto reopened = Open(path);
    StPdfElement again = Fetch(*reopened, 5);
    std::shared_ptr<LPdfPDFStream> saved;
    ASSERT_TRUE(again.getStream()->GetStreamPtr(saved));
    EXPECT_EQ(saved->GetDecodedBytes(), "1 w\n");
}

// Without a Length, a content stream whose comment holds "endstream" and
// whose keyword has a blank after it keeps its fill; direct streams in an
// array end at the "endstream" that the next item or the array's close
// follows, whatever stands between the next dictionary and its "stream".
TEST(Document, StreamsWithoutLengthEndAtTheEndstreamTheStructureConfirms) {
    TempFolder dir;
    const std::string fill = "0 0 1 rg 100 100 400 400 re f";
    auto doc = Open(dir.Write(
        "in.pdf", testpdf::BuildPdf({
                      "<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                      " /PieceInfo 5 0 R >>",
                      "<< >>\nstream\n% endstream inside a comment\n" + fill + "\nendstream ",
                      "[<< >>%c\nstream\nq Q endstream << /K 1 >>%c\nstream\n% endstream x\n" +
                          fill + " endstream]",
                  })));
    // Answers a marker text when there is no stream, so a wrong element shows up as a failed
    // comparison and no null pointer is used.
    const auto data = [&](const StPdfElement& inElement) {
        std::shared_ptr<LPdfPDFStream> stream;
        if (!inElement.isStream() || !inElement.getStream()->GetStreamPtr(stream))
            return std::string("(no stream)");
        return stream->GetDecodedBytes();
    };
    // The first "endstream" is followed by more words of the comment and does not end the data.
    // The line end before the real keyword is kept, because there is no Length to say that it is
    // not part of the content.
    EXPECT_EQ(data(Fetch(*doc, 4)), "% endstream inside a comment\n" + fill + "\n");
    // Reads the same content through the page, so the fill must survive the parsing of commands
    // too.
    EXPECT_NE(PageText(*doc, 0).find("400 400 re"), std::string::npos) << PageText(*doc, 0);
    const StPdfElement items = Fetch(*doc, 5);
    ASSERT_TRUE(items.isArray());
    const auto* array = static_cast<const LPdfArray*>(items.get());
    ASSERT_EQ(array->GetCount(), 2);
    StPdfElement first, second;
    array->FetchElementAt(0, first, false);
    array->FetchElementAt(1, second, false);
    // The "endstream" after "q Q " counts because the next item's "<<" follows it. In the second
    // stream the one before "x" is passed over, and the one before "]" ends the data. The blank
    // before each keyword stays in the data.
    EXPECT_EQ(data(first), "q Q ");
    EXPECT_EQ(data(second), "% endstream x\n" + fill + " ");
}

TEST(Document, SaveAsOverAnExistingFileReplacesItWhole) {
    TempFolder dir;
    auto doc = Open(dir.Write("in.pdf", FileWithUnreachable()));
    // The old file is much longer than the saved document. Writing into it without cutting it
    // would leave z's after the end of the PDF.
    const std::string target = dir.Write("target.pdf", std::string(100000, 'z'));
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(target.c_str())));
    EXPECT_EQ(ReadFile(target).substr(0, 5), "%PDF-");
    // The two files are in.pdf and target.pdf; no temporary file may remain beside them.
    EXPECT_EQ(dir.CountFiles(), 2u);
    EXPECT_EQ(Open(target)->GetCatalog()->GetPageCount(), 1);
}

TEST(Document, EncryptedFilesAreSavedInTheClear) {
    const std::string data = std::string(TS_TEST_DATA_DIR) + "/encrypted/";
    const std::string content = ReadFile(data + "expected-content.txt");
    const std::string title = ReadFile(data + "expected-title.txt");
    struct Case {
        const char* file;
        const char* password;
    } cases[] = {
        {"rc4-40.pdf", "user"},      {"rc4-128.pdf", "user"},   {"rc4-128-v4.pdf", "user"},
        {"aes-128.pdf", "user"},     {"aes-128-meta.pdf", ""},  {"aes-256.pdf", "user"},
        {"aes-256-r5.pdf", "owner"}, {"aes-256-empty.pdf", ""},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        // Opening works without the password; it is the save that needs the document unlocked
        // first.
        auto doc = Open(data + c.file);
        EXPECT_TRUE(doc->IsEncrypted()) << c.file;
        ASSERT_TRUE(doc->Unlock(c.password)) << c.file;
        const std::string out = dir.Path(std::string("clear-") + c.file);
        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str()))) << c.file;
        // The open document goes on with the clear file, so it has to drop its encryption along
        // with the old one.
        EXPECT_FALSE(doc->IsEncrypted()) << c.file;

        auto clear = Open(out);
        EXPECT_FALSE(clear->IsEncrypted()) << c.file;
        EXPECT_EQ(ReadFile(out).find("/Encrypt"), std::string::npos) << c.file;
        StPdfElement info;
        ASSERT_TRUE(clear->FetchInfoDict(info)) << c.file;
        std::string got;
        info.getDict()->FetchStringWithKey("Title", got);
        // The title checks that strings were decrypted and the page content below checks the same
        // for streams.
        EXPECT_EQ(got, title) << c.file;
        TPdfElement<LPdfDict> stream;
        ASSERT_TRUE(clear->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchStreamWithKey("Contents",
                                                                                         stream))
            << c.file;
        std::shared_ptr<LPdfPDFStream> data4;
        ASSERT_TRUE(stream.getStream()->GetStreamPtr(data4));
        EXPECT_EQ(data4->GetDecodedBytes(), content) << c.file;
    }
}

TEST(Document, StreamsClonedFromAnEncryptedFileAreWrittenInTheClear) {
    // A page's content copied into a new document (as a split does) keeps
    // its other filters but not the source's encryption.
    const std::string data = std::string(TS_TEST_DATA_DIR) + "/encrypted/";
    const std::string content = ReadFile(data + "expected-content.txt");
    TempFolder dir;
    for (const char* file : {"rc4-128.pdf", "aes-128.pdf", "aes-128-meta.pdf"}) {
        auto doc = Open(data + file);
        // The one file with an empty password is picked out by name; the other two take "user".
        ASSERT_TRUE(doc->Unlock(std::string(file) == "aes-128-meta.pdf" ? "" : "user")) << file;
        TPdfElement<LPdfDict> source;
        ASSERT_TRUE(
            doc->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchStreamWithKey("Contents", source));
        auto target = std::make_shared<LPdfPDFDoc>();
        // The new document already has one page from the template, and that page receives the
        // copied content.
        ASSERT_TRUE(target->NewPDFDoc());
        StPdfElement clone;
        ASSERT_TRUE(target->CreateNewClone(source, clone, 0, nullptr)) << file;
        // A save writes only what can be reached, so without this reference the clone would be
        // missing from the file.
        target->GetCatalog()->GetPageAt(0)->GetPageDict()->SetRefWithKey("Contents",
                                                                         clone->GetObjectRef());
        const std::string out = dir.Path(std::string("copy-") + file);
        ASSERT_TRUE(target->SavePDFDocAs(UFileSpecCore(out.c_str()))) << file;

        auto copy = Open(out);
        TPdfElement<LPdfDict> stream;
        ASSERT_TRUE(
            copy->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchStreamWithKey("Contents", stream))
            << file;
        std::shared_ptr<LPdfPDFStream> bytes;
        ASSERT_TRUE(stream.getStream()->GetStreamPtr(bytes));
        EXPECT_EQ(bytes->GetDecodedBytes(), content) << file;
    }
}

TEST(Document, LockedDocumentsCannotBeSaved) {
    auto doc = Open(std::string(TS_TEST_DATA_DIR) + "/encrypted/rc4-128.pdf");
    ASSERT_TRUE(doc->IsSecure());
    TempFolder dir;
    // A plain try is used because the key has to be looked at. ADD_FAILURE catches a save that
    // returns at all, whether it answers true or false.
    try {
        doc->SavePDFDocAs(UFileSpecCore(dir.Path("x.pdf").c_str()));
        ADD_FAILURE() << "saved";
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.key().str(), "TSPDFErrDocumentNotUnlocked");
    }
    // The refusal has to come before any file is created in the folder.
    EXPECT_EQ(dir.CountFiles(), 0u);
    EXPECT_THROW(doc->GetCatalog(), LPdfException);
}

TEST(Document, CrossReferenceStreamsRaiseTheVersionUntilSaved) {
    PdfBuilder b;
    // Replaces the builder's header before the first object is added, so the offsets recorded
    // afterwards count from the right place.
    b.mOut = "%PDF-1.4\n";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.ObjStream(3, {{4, "(inside)"}});
    // The position is taken before the stream is written, because the stream's last row is the
    // entry for the stream itself, object 5.
    const int64_t x = b.Pos();
    // Each row is type, then two fields. {2, 3, 0} says that object 4 is the first one inside
    // object stream 3. The widths 1, 4 and 2 give 7 bytes a row, and 65535 just fits the last
    // field. Extra keeps object 4 reachable from the trailer.
    b.XRefStream(5,
                 {{0, 0, 65535},
                  {1, b.mOffsets[1], 0},
                  {1, b.mOffsets[2], 0},
                  {1, b.mOffsets[3], 0},
                  {2, 3, 0},
                  {1, x, 0}},
                 {1, 4, 2}, "/Size 6 /Root 1 0 R /Extra 4 0 R");
    b.StartXRef(x);
    TempFolder dir;
    auto doc = Open(dir.Write("x.pdf", b.mOut));
    // The header says 1.4, but cross-reference streams belong to PDF 1.5, so the higher version
    // counts while this file is open.
    EXPECT_DOUBLE_EQ(doc->GetVersion(), 1.5);
    const std::string out = dir.Path("y.pdf");
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    const std::string bytes = ReadFile(out);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.4\n");
    // Object 4 is now a plain object. With both the object stream and the cross-reference stream
    // gone, nothing in the file needs 1.5, and the version falls back to that of the header.
    EXPECT_NE(bytes.find("4 0 obj\n(inside)\nendobj\n"), std::string::npos);
    EXPECT_EQ(bytes.find("/ObjStm"), std::string::npos);
    EXPECT_EQ(bytes.find("/XRef"), std::string::npos);
    EXPECT_DOUBLE_EQ(doc->GetVersion(), 1.4);
}

TEST(Document, CrossReferenceStreamsOfEncryptedFilesReadInTheClear) {
    auto doc = Open(std::string(TS_TEST_DATA_DIR) + "/pdf-sample/aes-objstm.pdf");
    // No Unlock is called here; the document has to be readable as soon as it is opened.
    ASSERT_FALSE(doc->IsSecure());
    std::string first, second;
    ASSERT_TRUE(doc->FetchID(first, second));
    int found = 0;
    // Starts at 1 because number 0 is the head of the free list. Free numbers are skipped, and the
    // generation comes from the entry, since a reference with another one would read as missing.
    for (int32_t n = 1; n < doc->GetObjectCount(); ++n) {
        LPdfXRef* slot = nullptr;
        if (!doc->GetXRefTable()->FetchXElementAt(n, slot) || !slot->IsInUse())
            continue;
        StPdfElement element = Fetch(*doc, n, slot->GetGeneration());
        if (!element.isStream() || !element.getStream()->IsDict("XRef"))
            continue;
        ++found;
        std::string id;
        // Strings in a cross-reference stream are not encrypted. Decrypting them like those of
        // other objects would garble the identifier, and it would no longer match the one the
        // document gives.
        ASSERT_TRUE(element.getStream()->GetArrayWithKey("ID")->FetchStringBytesAt(0, id));
        EXPECT_EQ(id, first);
    }
    // Without this count the test would also pass if the loop met no cross-reference stream.
    EXPECT_EQ(found, 1);
}
