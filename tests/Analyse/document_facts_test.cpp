// Document-level facts and annotation areas: what each catalog entry,
// filter, trailer and Info entry sets, and that the same facts are read
// from qpdf's object-stream and encrypted copies of the files.
#include "document_facts_fixture.h"

#include <iterator>
#include <set>

namespace document_facts_test {

namespace {

using factstest::BuildFile;
using factstest::FactsRun;
using factstest::FileParts;
using factstest::Storage;

// The flags of the structure this analysis sets, by the names the tests use.
struct Flag {
    // The expected tables look flags up by this text, so it must be spelt the same in both places.
    const char* name;
    // A pointer to member lets one loop read a flag from whichever structure it is given.
    bool BDocumentStructure::*member;
};
// FactOf() and SetFlags() both work from this table. A flag that is not listed here is not seen by
// the exact comparisons of the tests, so a new one needs an entry here and a row in the storage
// test.
constexpr Flag kFlags[] = {
    {"LZW", &BDocumentStructure::containsLZWCompression},
    {"ASCII", &BDocumentStructure::containsASCIICompression},
    {"RawStreams", &BDocumentStructure::containsRawStreams},
    {"ViewerPreferences", &BDocumentStructure::viewerPreferences},
    {"MissingTrailerID", &BDocumentStructure::missingTrailerID},
    {"ObjectLevelCompression", &BDocumentStructure::objectLevelCompression},
    {"Security", &BDocumentStructure::hasSecurity},
    {"Locked", &BDocumentStructure::isLocked},
    {"Layers", &BDocumentStructure::layersInPDF},
    {"JavaScripts", &BDocumentStructure::javaScripts},
    {"EmbeddedFiles", &BDocumentStructure::embeddedFiles},
    {"AlternatePresentations", &BDocumentStructure::alternatePresentations},
    {"FormFields", &BDocumentStructure::formFields},
    {"FieldActions", &BDocumentStructure::fieldActions},
    {"OpenAction", &BDocumentStructure::openAction},
    {"DocumentActions", &BDocumentStructure::documentActions},
    {"AnnotationActions", &BDocumentStructure::annotationActions},
};

// A flag (0 or 1), the trapping state, or the number of pages with
// annotation areas.
int FactOf(const BDocumentStructure& inStructure, const std::string& inName) {
    // Trapping and the count of annotated pages are numbers, not flags, so they are answered
    // before the table is searched. They are also the + 2 in the row count of the storage test.
    if (inName == "Trapping")
        return inStructure.trappingState;
    // Counts pages that have an entry. QuietFile() has an annotation but expects 0 here, because
    // its signed signature widget gives no area.
    if (inName == "AnnotatedPages")
        return int(inStructure.annotationAreas.size());
    for (const Flag& flag : kFlags)
        if (inName == flag.name)
            return int(inStructure.*flag.member);
    // A misspelt fact fails the test by name, and -1 cannot equal a digit of the expected columns.
    ADD_FAILURE() << "no fact " << inName;
    return -1;
}

// The names of the flags that are set.
std::set<std::string> SetFlags(const BDocumentStructure& inStructure) {
    // Being ordered by name, the result compares with an expected set whatever the order of
    // kFlags.
    std::set<std::string> set;
    for (const Flag& flag : kFlags)
        if (inStructure.*flag.member)
            set.insert(flag.name);
    return set;
}

// A complete action dictionary to be pasted into other objects, so it takes up no object number.
const std::string kScript = "<< /S /JavaScript /JS (app.alert(1)) >>";

// A file that sets nearly every fact: an unfiltered content stream, an LZW
// and an ASCII85+Flate stream, no file identifier, every catalog entry, an
// outline whose script sits behind a Launch action, a text field with
// additional actions, a Link with an action and a signed signature widget.
FileParts RichFile() {
    FileParts parts;
    parts.catalog = "/Names << /JavaScript 6 0 R /EmbeddedFiles << /Names [] >>"
                    " /AlternatePresentations << /Names [] >> >> /OpenAction [3 0 R /Fit]"
                    " /AA << /WC 7 0 R >> /ViewerPreferences << /PrintArea /CropBox >>"
                    " /Outlines << /First 10 0 R >> /AcroForm << /Fields [11 0 R] >>"
                    " /OCProperties << /OCGs [] /D << /Order [] >> >>";
    // Object 8 is the one unfiltered stream of this file, so the RawStreams row depends on the
    // search reaching it from the page.
    parts.page = "/Contents 8 0 R /Thumb 9 0 R /Annots [12 0 R 13 0 R]";
    // The name True is state 0, which is why the Trapping row shows zeros for the file that sets
    // nearly everything.
    parts.info = "/Trapped /True";
    parts.withId = false;
    // These become objects 6 to 14 in this order: 6 the script name tree, 7 its action, 8 the
    // content, 9 the thumbnail, 10 the outline item, 11 the text field, 12 the Link, 13 the
    // signature widget, 14 the LZW stream holding the script. Inserting an entry shifts those
    // behind it, and the references above and in the entries must follow.
    parts.extra = {
        "<< /Names [(a) 7 0 R] >>",
        "<< /S /JavaScript /JS 14 0 R >>",
        analysetest::StreamObject("", "0 0 10 10 re f"),
        analysetest::StreamObject("/Filter [/ASCII85Decode /FlateDecode]", "GhQ~>"),
        "<< /Title (a) /A << /S /Launch /F (x) /Next " + kScript + " >> >>",
        "<< /FT /Tx /T (t) /AA << /K " + kScript + " >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 20 50 30] /A << /S /URI /URI (x) >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /V << /Type /Sig >> >>",
        analysetest::StreamObject("/Filter /LZWDecode", "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01"),
    };
    return parts;
}

// A file that sets few facts: Flate streams and an unfiltered XML metadata
// stream, a catalog AA with no document trigger, viewer preferences that
// name the media and bleed boxes, an outline whose script is behind an
// array Next, a form with only a signature field (with AA) and a signature
// widget with additional actions.
FileParts QuietFile() {
    FileParts parts;
    // Near misses: each entry resembles one that sets a flag. PrintClip has the right box but as a
    // string, and /XX is no document trigger, so the AA dictionary sets DocumentActions without
    // JavaScripts.
    parts.catalog = "/Metadata 6 0 R /AA << /XX 7 0 R >> /ViewerPreferences << /PrintArea"
                    " /BleedBox /ViewArea /MediaBox /PrintClip (CropBox) >> /Outlines << /First"
                    " 8 0 R >> /AcroForm << /Fields [9 0 R] >>";
    parts.page = "/Annots [10 0 R]";
    parts.info = "/Trapped /False";
    // Objects 6 to 10. Object 10 is both the kid of signature field 9 and an annotation of the
    // page; it gives no annotation area, yet its AA entry still sets AnnotationActions.
    parts.extra = {
        analysetest::StreamObject("/Type /Metadata /Subtype /XML", "<x:xmpmeta/>"),
        "<< /S /URI /URI (x) >>",
        "<< /Title (a) /A << /S /Launch /F (x) /Next [" + kScript + "] >> >>",
        "<< /FT /Sig /T (s) /AA << >> /Kids [10 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [0 0 9 9] /V << /Type /Sig >>"
        " /AA << /E << /S /URI /URI (x) >> >> >>",
    };
    return parts;
}

// Each fact of the two files as written, with object streams, encrypted
// with AES-128 and with AES-256 (both read with the user password).
// Columns: plain, object streams, AES-128, AES-256.
TEST(DocumentFacts, SameFactsThroughObjectStreamsAndEncryption) {
    struct Row {
        // Looked up by FactOf(), so it must be a name from kFlags, "Trapping" or "AnnotatedPages".
        const char* fact;
        // One digit per storage, in the order of kStorages. The string needs as many digits as
        // there are storages, because the column number indexes it.
        const char* rich;
        const char* quiet;
    };
    const std::vector<Row> rows = {
        {"LZW", "1111", "0000"},
        {"ASCII", "1111", "0000"},
        // The encrypted copies' streams all pass through the decryption.
        {"RawStreams", "1100", "0000"},
        {"ViewerPreferences", "1111", "0000"},
        // qpdf writes a file identifier.
        {"MissingTrailerID", "1000", "0000"},
        {"ObjectLevelCompression", "0100", "0100"},
        {"Security", "0011", "0011"},
        {"Locked", "0000", "0000"},
        {"Layers", "1111", "0000"},
        {"JavaScripts", "1111", "0000"},
        {"EmbeddedFiles", "1111", "0000"},
        {"AlternatePresentations", "1111", "0000"},
        {"FormFields", "1111", "0000"},
        {"FieldActions", "1111", "0000"},
        {"OpenAction", "1111", "0000"},
        {"DocumentActions", "1111", "1111"},
        {"AnnotationActions", "1111", "1111"},
        {"Trapping", "0000", "1111"},
        {"AnnotatedPages", "1111", "0000"},
    };
    // Ties the rows to kFlags by number: a flag added there without a row here stops the test at
    // once.
    ASSERT_EQ(rows.size(), std::size(kFlags) + 2);
    doctest::TempFolder folder;
    for (const auto& [fileName, parts] :
         {std::pair{"rich", RichFile()}, std::pair{"quiet", QuietFile()}}) {
        const std::string file = BuildFile(parts);
        // The index picks the storage and also the digit in each row, so reordering kStorages
        // would change the meaning of the columns.
        for (size_t column = 0; column < std::size(factstest::kStorages); ++column) {
            const Storage storage = factstest::kStorages[column];
            SCOPED_TRACE(std::string(fileName) + ", storage " + std::to_string(column));
            const std::string path = factstest::WriteStored(folder, fileName, file, storage);
            // WriteStored() returns an empty path when qpdf is missing or fails, so a machine
            // without qpdf fails here and does not skip the copies.
            ASSERT_FALSE(path.empty()) << "qpdf could not write the copy";
            const bool encrypted = storage == Storage::kAes128 || storage == Storage::kAes256;
            // The password is passed only for the encrypted copies. Once unlocked they are
            // analysed in full, so Security is 1 for them while Locked stays 0.
            FactsRun run(path, encrypted ? factstest::kUserPassword : std::string());
            ASSERT_TRUE(run.doc);
            for (const Row& row : rows) {
                // The file name doubles as the key to the column of expectations; a third file
                // would need a field of its own in Row.
                const char* expected = std::string(fileName) == "rich" ? row.rich : row.quiet;
                // Subtracting '0' turns the digit into a number: for ObjectLevelCompression,
                // "0100" gives 1 in column 1, the object-stream copy, and 0 elsewhere.
                EXPECT_EQ(FactOf(run.structure, row.fact), expected[column] - '0') << row.fact;
            }
        }
    }
}

// Each case adds entries to a minimal file and names the full set of flags it may set, so an
// unexpected flag fails as surely as a missing one.
TEST(DocumentFacts, CatalogEntries) {
    struct Case {
        const char* name;
        std::string catalog;
        std::vector<std::string> extra; // from object 6
        std::set<std::string> flags;
    };
    // The rows mark where presence is enough and where the type counts. /OpenAction null and
    // /JavaScript null still set their flags, while an AA or OCProperties that is an array sets
    // none. The triggers WC and DP set JavaScripts even with a Named or URI action behind them. A
    // form with only signature fields clears FormFields and FieldActions, but a script inside such
    // a field is still found.
    const std::vector<Case> cases = {
        {"nothing", "", {}, {}},
        {"PrintArea CropBox",
         "/ViewerPreferences << /PrintArea /CropBox >>",
         {},
         {"ViewerPreferences"}},
        {"ViewClip ArtBox",
         "/ViewerPreferences << /ViewClip /ArtBox >>",
         {},
         {"ViewerPreferences"}},
        {"areas naming the media and bleed boxes, or given as text",
         "/ViewerPreferences << /PrintArea /BleedBox /ViewArea /MediaBox /PrintClip (CropBox) >>",
         {},
         {}},
        {"document AA with WC",
         "/AA << /WC << /S /Named /N /X >> >>",
         {},
         {"DocumentActions", "JavaScripts"}},
        {"document AA with DP",
         "/AA << /DP 6 0 R >>",
         {"<< /S /URI /URI (x) >>"},
         {"DocumentActions", "JavaScripts"}},
        {"document AA without a document trigger", "/AA << /XX << >> >>", {}, {"DocumentActions"}},
        {"AA that is no dictionary", "/AA [/WC]", {}, {}},
        {"Names keys decide, not their values",
         "/Names << /JavaScript null /EmbeddedFiles 7 /AlternatePresentations () >>",
         {},
         {"JavaScripts", "EmbeddedFiles", "AlternatePresentations"}},
        {"OpenAction", "/OpenAction null", {}, {"OpenAction"}},
        {"optional content", "/OCProperties << /OCGs [] >>", {}, {"Layers"}},
        {"OCProperties that is no dictionary", "/OCProperties []", {}, {}},
        {"script in the outline",
         "/Outlines << /First 6 0 R >>",
         {"<< /Title (a) /Next << /Title (b) /A << /S /JavaScript /JS (1) >> >> >>"},
         {"JavaScripts"}},
        {"AcroForm without Fields", "/AcroForm << >>", {}, {"FormFields"}},
        {"only signature fields clear the form and its actions",
         "/AcroForm << /Fields [<< /FT /Sig /AA << >> /Kids [<< /AA << >> >>] >>] >>",
         {},
         {}},
        {"a text field with AA and a script",
         "/AcroForm << /Fields [6 0 R] >>",
         {"<< /FT /Tx /AA << >> /A << /S /JavaScript /JS (1) >> >>"},
         {"FormFields", "FieldActions", "JavaScripts"}},
        {"script in a signature field still counts",
         "/AcroForm << /Fields [<< /FT /Sig /A << /S /JavaScript /JS (1) >> >>] >>",
         {},
         {"JavaScripts"}},
    };
    doctest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileParts parts;
        // The other parts keep their defaults: a Flate content stream and a file identifier, so
        // neither RawStreams nor MissingTrailerID gets into the sets.
        parts.catalog = c.catalog;
        parts.extra = c.extra;
        // Each case overwrites the same file; the run of the case before is already destroyed, as
        // it lived inside the loop body.
        FactsRun run(folder.Write("catalog.pdf", BuildFile(parts)));
        ASSERT_TRUE(run.doc);
        EXPECT_EQ(SetFlags(run.structure), c.flags);
    }
}

TEST(DocumentFacts, FiltersAndRawStreams) {
    struct Case {
        const char* name;
        std::string stream; // the page's thumbnail, object 6
        std::set<std::string> flags;
    };
    // A stream counts as raw when it has no filter or only ASCII filters, since those do not
    // compress. One Flate filter in the chain is enough to end that, and XML metadata is exempt.
    // The data need not decode: what is expected follows from the stream dictionary.
    const std::vector<Case> cases = {
        {"Flate only", analysetest::StreamObject("/Filter /FlateDecode", "x"), {}},
        {"LZWDecode", analysetest::StreamObject("/Filter /LZWDecode", "x"), {"LZW"}},
        {"no filter", analysetest::StreamObject("", "x"), {"RawStreams"}},
        {"XML metadata without filter",
         analysetest::StreamObject("/Type /Metadata /Subtype /XML", "x"),
         {}},
        {"metadata of another subtype",
         analysetest::StreamObject("/Type /Metadata /Subtype /Text", "x"),
         {"RawStreams"}},
        {"ASCII85 only",
         analysetest::StreamObject("/Filter /ASCII85Decode", "~>"),
         {"ASCII", "RawStreams"}},
        {"ASCIIHex then ASCII85",
         analysetest::StreamObject("/Filter [/ASCIIHexDecode /ASCII85Decode]", ">"),
         {"ASCII", "RawStreams"}},
        {"ASCII85 then Flate",
         analysetest::StreamObject("/Filter [/ASCII85Decode /FlateDecode]", "~>"),
         {"ASCII"}},
    };
    doctest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileParts parts;
        // Makes object 6 reachable from the page. It is the only stream besides the Flate content,
        // so the flags come from it.
        parts.page = "/Thumb 6 0 R";
        parts.extra = {c.stream};
        FactsRun run(folder.Write("filters.pdf", BuildFile(parts)));
        ASSERT_TRUE(run.doc);
        EXPECT_EQ(SetFlags(run.structure), c.flags);
    }
}

TEST(DocumentFacts, TrappingAndIdentifier) {
    struct Case {
        const char* name;
        std::string info;
        bool withId;
        // 0 for the name True, 1 for the name False, 2 for the rest.
        int trapping;
        bool missingId;
    };
    // Only name objects count. The boolean true and the string (True) look like a yes but give 2,
    // the same as Unknown or no entry.
    const std::vector<Case> cases = {
        {"Trapped True", "/Trapped /True", true, 0, false},
        {"Trapped False", "/Trapped /False", true, 1, false},
        {"Trapped Unknown", "/Trapped /Unknown", true, 2, false},
        {"Trapped as a boolean", "/Trapped true", true, 2, false},
        {"Trapped as a string", "/Trapped (True)", true, 2, false},
        {"no Trapped, no identifier", "", false, 2, true},
    };
    doctest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileParts parts;
        parts.info = c.info;
        // When false, BuildFile() leaves /ID out of the trailer, the one thing missingTrailerID
        // depends on here.
        parts.withId = c.withId;
        FactsRun run(folder.Write("info.pdf", BuildFile(parts)));
        ASSERT_TRUE(run.doc);
        EXPECT_EQ(run.structure.trappingState, c.trapping);
        EXPECT_EQ(run.structure.missingTrailerID, c.missingId);
    }
}

TEST(DocumentFacts, AnnotationAreas) {
    struct Case {
        const char* name;
        std::string annots;
        // In the order of the Annots array, as the comparison is between vectors and not sets.
        std::vector<std::string> subtypes;
        // Separate from the areas: a signature widget with AA gives no area but does set the flag.
        bool actions;
    };
    const std::string link = "<< /Subtype /Link /Rect [50 60 10 20] >>";
    // What keeps a widget out is a signature value in /V, so one with /FT /Sig and no value still
    // gives an area. An entry without Subtype is passed over whole, its /A included, so actions
    // stays false in that row.
    const std::vector<Case> cases = {
        {"a Link and a signed signature widget",
         "[" + link + " << /Subtype /Widget /Rect [0 0 5 5] /V << /Type /Sig >> >>]",
         {"Link"},
         false},
        {"a Link with an action",
         "[<< /Subtype /Link /Rect [0 0 1 1] /A << >> >>]",
         {"Link"},
         true},
        {"a signature widget with AA",
         "[<< /Subtype /Widget /Rect [0 0 5 5] /V << /Type /Sig >> /AA << >> >>]",
         {},
         true},
        {"an unsigned signature widget counts",
         "[<< /Subtype /Widget /FT /Sig /Rect [0 0 5 5] >>]",
         {"Widget"},
         false},
        {"order of the Annots array",
         "[<< /Subtype /Text /Rect [0 0 1 1] >> " + link +
             " << /Subtype /Square /Rect [0 0 1 1] >>]",
         {"Text", "Link", "Square"},
         false},
        {"entries without Subtype or Rect, and no dictionaries, are skipped",
         "[<< /Rect [0 0 1 1] /A << >> >> << /Subtype /Link >> 7 (x) " + link + "]",
         {"Link"},
         false},
        {"no Annots array", "<< >>", {}, false},
    };
    doctest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileParts parts;
        parts.page = "/Annots " + c.annots;
        FactsRun run(folder.Write("annots.pdf", BuildFile(parts)));
        ASSERT_TRUE(run.doc);
        std::vector<std::string> subtypes;
        // Without areas the loop does not run, and the empty list is compared with the empty
        // expectation. The file has one page, so 0 is the only key allowed.
        for (const auto& [page, areas] : run.structure.annotationAreas) {
            EXPECT_EQ(page, 0);
            for (const BAnnotationArea& area : areas)
                subtypes.push_back(area.subtype);
        }
        EXPECT_EQ(subtypes, c.subtypes);
        EXPECT_EQ(run.structure.annotationActions, c.actions);
    }
}

TEST(DocumentFacts, AnnotationRectIsNormalised) {
    doctest::TempFolder folder;
    FileParts parts;
    // The corners are given upper right first, which PDF permits for a rectangle.
    parts.page = "/Annots [<< /Subtype /Link /Rect [50 60 10 20] >>]";
    FactsRun run(folder.Write("rect.pdf", BuildFile(parts)));
    // Stops here when page 0 has no entry, since at(0) below needs at least one area.
    ASSERT_EQ(run.structure.annotationAreas.count(0), 1u);
    const BAnnotationArea& area = run.structure.annotationAreas[0].at(0);
    // Expects the smaller x and y first: [50 60 10 20] becomes 10, 20, 50, 60. The four values are
    // copied into a vector so that they can be compared in one step.
    EXPECT_EQ(std::vector<double>(area.rect, area.rect + 4), (std::vector<double>{10, 20, 50, 60}));
}

// Loops in the object graph end the search for streams and the run: every
// indirect object is examined once, however many references lead to it.
TEST(DocumentFacts, LoopsInTheFileEnd) {
    struct Case {
        const char* name;
        FileParts parts;
        // One less than the number of objects in each file: graph has objects 1 to 8 and expects
        // 7, as the Info dictionary, object 5, is referred to by the trailer alone.
        uint64_t examined; // indirect objects the stream search enters
        std::set<std::string> flags;
    };
    // Objects 6 and 7 point to each other and to themselves and lead back to the page and the
    // catalog. Stream 8 is reached under two keys but must count once; having no filter, it also
    // sets RawStreams.
    FileParts graph;
    graph.page = "/PieceInfo 6 0 R";
    graph.extra = {"<< /A 7 0 R /B 6 0 R /C [6 0 R 7 0 R 3 0 R 1 0 R] >>",
                   "<< /Back 6 0 R /Self 7 0 R /S 8 0 R /S2 8 0 R >>",
                   analysetest::StreamObject("/Loop 8 0 R /Up 6 0 R", "x")};
    // The root lists itself and node 6, and node 6 lists both again. AnnotationActions in the
    // expected set shows that the one real page is still found and its annotation read.
    FileParts pageTree;
    pageTree.pageTree = "<< /Type /Pages /Kids [3 0 R 2 0 R 6 0 R] /Count 1 >>";
    pageTree.extra = {"<< /Type /Pages /Kids [6 0 R 2 0 R] /Count 0 >>"};
    pageTree.page = "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << >> >>]";
    // Node 6 leads to 7, which leads back to 6 and to itself, with no Names array where the walk
    // could end.
    FileParts nameTree;
    nameTree.catalog = "/Names << /EmbeddedFiles 6 0 R >>";
    nameTree.extra = {"<< /Kids [7 0 R] >>", "<< /Kids [6 0 R 7 0 R] >>"};
    // Three loops in one file: outline item 6 is its own child and its own successor, action 8
    // names itself as Next, and field 7 is its own kid. Field 7 is no signature field, so its form
    // flags remain set.
    FileParts outline;
    outline.catalog = "/Outlines << /First 6 0 R >> /AcroForm << /Fields [7 0 R] >>";
    outline.extra = {"<< /First 6 0 R /Next 6 0 R /A << /S /Launch /Next 8 0 R >> >>",
                     "<< /Kids [7 0 R] /AA << >> >>", "<< /S /Named /Next 8 0 R >>"};
    const std::vector<Case> cases = {
        {"references between dictionaries, arrays and a stream", graph, 7, {"RawStreams"}},
        {"page tree nodes listing themselves", pageTree, 5, {"AnnotationActions"}},
        {"name tree Kids leading back", nameTree, 6, {"EmbeddedFiles"}},
        {"outline, field and action loops", outline, 7, {"FormFields", "FieldActions"}},
    };
    doctest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FactsRun run(folder.Write("loops.pdf", BuildFile(c.parts)));
        ASSERT_TRUE(run.doc);
        EXPECT_EQ(SetFlags(run.structure), c.flags);
        // A new structure keeps the second search apart from the flags compared above. The full
        // count on the same document also shows that no list of visited objects is carried over
        // from the first run.
        BDocumentStructure again;
        EXPECT_EQ(FindRawStreams(again, *run.doc), c.examined);
    }
}

} // namespace

} // namespace document_facts_test
