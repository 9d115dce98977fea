// Scans of outlines, form fields and action chains for scripts and actions,
// and the bounds that end loops and deep trees in them.
#include "../Folmarin/document_fixture.h"
#include "Analyse/ActionScans.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "pdf_file_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Objects of the file from 2 on (object 1 is a catalog without pages).
class ScanFile {
  public:
    // Taken by value so that the catalog can be put in front. This shifts the caller's list by
    // one: inObjects[0] becomes object 2, inObjects[1] object 3, and the references written in the
    // tests count on it.
    explicit ScanFile(std::vector<std::string> inObjects) {
        InitPdfLibrary();
        inObjects.insert(inObjects.begin(), "<< /Type /Catalog /Pages << /Type /Pages /Kids [] "
                                            "/Count 0 >> >>");
        // Assigned in the body, not in an initializer list: mFolder is declared after doc, so it
        // is constructed later and could not yet be written to there.
        doc = doctest::Open(mFolder.Write("scan.pdf", analysetest::BuildPdf(inObjects)));
    }
    // An object that is no dictionary gives a null element, which Fields tests before it uses the
    // result.
    TPdfElement<LPdfDict> Dict(int inNumber) {
        StPdfElement element = doctest::Fetch(*doc, inNumber);
        return element.isDict() ? element.getDict() : TPdfElement<LPdfDict>();
    }
    // The Fields array held by object inNumber under the key "Fields".
    TPdfElement<LPdfArray> Fields(int inNumber) {
        // Stays as default-constructed when object inNumber is no dictionary.
        TPdfElement<LPdfArray> fields;
        if (TPdfElement<LPdfDict> holder = Dict(inNumber))
            holder->FetchArrayWithKey("Fields", fields);
        return fields;
    }

    std::shared_ptr<LPdfPDFDoc> doc;

  private:
    doctest::TempFolder mFolder;
};

// A whole dictionary, usable as a value or as an object, while kLaunch holds bare entries, so that
// a case can add /Next before closing the dictionary itself.
const std::string kScript = "<< /S /JavaScript /JS (app.alert(1)) >>";
const std::string kLaunch = "/S /Launch /F (run.exe)";

TEST(ActionScans, OutlinesAndActionChains) {
    struct Case {
        const char* name;
        std::string action;             // of the third top-level item's second child
        std::vector<std::string> extra; // objects from 7
        bool javaScript;
    };
    // In the indirect case object 7 is itself a harmless Named action with the script as its own
    // Next, so the scan has to take two steps along the chain to find it.
    const std::vector<Case> cases = {
        {"launch then script through Next",
         "<< " + kLaunch + " /Next " + kScript + " >>",
         {},
         true},
        {"Next given as an array is not followed",
         "<< " + kLaunch + " /Next [" + kScript + "] >>",
         {},
         false},
        {"launch only", "<< " + kLaunch + " >>", {}, false},
        {"script as the item's own action", kScript, {}, true},
        {"script behind an indirect Next",
         "<< " + kLaunch + " /Next 7 0 R >>",
         {"<< /S /Named /N /NextPage /Next " + kScript + " >>"},
         true},
        {"S given as a string", "<< /S (JavaScript) /JS (1) >>", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These become objects 2 to 6, which is why the extra ones start at 7. The action under
        // test hangs on object 6, reached from 2 by Next to 3, Next to 4, First to 5 and Next to
        // 6, so both siblings and children must be followed. The GoTo action on object 3 is passed
        // on the way and must not count as script.
        std::vector<std::string> objects = {
            "<< /Title (1) /Next 3 0 R >>",
            "<< /Title (2) /Next 4 0 R /A << /S /GoTo /D [0 /Fit] >> >>",
            "<< /Title (3) /First 5 0 R >>", "<< /Title (3.1) /Next 6 0 R >>",
            "<< /Title (3.2) /A " + c.action + " >>"};
        objects.insert(objects.end(), c.extra.begin(), c.extra.end());
        ScanFile file(objects);
        EXPECT_EQ(OutlineHasJavaScript(file.Dict(2)), c.javaScript);
    }
}

TEST(ActionScans, FormFields) {
    struct Case {
        const char* name;
        std::vector<std::string> objects; // object 2 holds the Fields array
        bool javaScript, additionalActions, nonSignature;
    };
    // The widgets carry no FT of their own. As kids of a signature field they must not raise
    // nonSignature, although an entry of Fields without FT does.
    const std::string widgets = "/Kids [<< /Subtype /Widget /Rect [0 0 1 1] >> << /Subtype "
                                "/Widget /Rect [0 0 1 1] >>]";
    // The flags are independent. A script inside AA raises additionalActions but not javaScript,
    // and one under A does the reverse. In the case with a shared text field, object 3 is reached
    // both as a kid and as an entry of Fields, and having met it once must not hide that it is no
    // signature.
    const std::vector<Case> cases = {
        {"a signature field with two widget kids",
         {"<< /Fields [<< /FT /Sig /T (s) " + widgets + " >>] >>"},
         false,
         false,
         false},
        {"a text field beside it",
         {"<< /Fields [<< /FT /Sig /T (s) " + widgets + " >> << /FT /Tx /T (t) >>] >>"},
         false,
         false,
         true},
        {"a field without FT counts as not a signature",
         {"<< /Fields [<< /T (x) >>] >>"},
         false,
         false,
         true},
        {"FT given as a string is not Sig",
         {"<< /Fields [<< /FT (Sig) /T (x) >>] >>"},
         false,
         false,
         true},
        {"AA and no A",
         {"<< /Fields [<< /FT /Sig /AA << /K " + kScript + " >> >>] >>"},
         false,
         true,
         false},
        {"script two levels down the Kids",
         {"<< /Fields [<< /FT /Sig /Kids [<< /Kids [3 0 R] >>] >>] >>", "<< /A " + kScript + " >>"},
         true,
         false,
         false},
        {"a text field that is also the kid of a signature field",
         {"<< /Fields [<< /FT /Sig /Kids [3 0 R] >> 3 0 R] >>", "<< /FT /Tx >>"},
         false,
         false,
         true},
        {"elements that are no dictionaries are skipped",
         {"<< /Fields [1 (x) null /Sig] >>"},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanFile file(c.objects);
        // All start at false, so a true afterwards can only come from the scan.
        bool javaScript = false, additional = false, nonSignature = false;
        ScanFieldArray(file.Fields(2), javaScript, additional, nonSignature);
        EXPECT_EQ(javaScript, c.javaScript);
        EXPECT_EQ(additional, c.additionalActions);
        EXPECT_EQ(nonSignature, c.nonSignature);
    }
}

// Every loop kind the scans follow: each ends, reports nothing it does not
// hold, and examines each dictionary once.
TEST(ActionScans, LoopsEnd) {
    {
        SCOPED_TRACE("outline siblings: Next back to the first item");
        ScanFile file({"<< /Title (a) /Next 3 0 R >>", "<< /Title (b) /Next 4 0 R >>",
                       "<< /Title (c) /Next 2 0 R >>"});
        // A scanner object in place of the free function, because its visit count is read
        // afterwards.
        ActionScanner scanner;
        EXPECT_FALSE(scanner.OutlineHasJavaScript(file.Dict(2)));
        // One visit for each of the three items; going round the loop again would exceed this.
        EXPECT_LE(scanner.DictionariesVisited(), 3u);
    }
    {
        SCOPED_TRACE("outline child: First back to its parent");
        ScanFile file({"<< /Title (a) /First 3 0 R >>", "<< /Title (b) /First 2 0 R >>"});
        ActionScanner scanner;
        EXPECT_FALSE(scanner.OutlineHasJavaScript(file.Dict(2)));
        EXPECT_LE(scanner.DictionariesVisited(), 2u);
    }
    {
        SCOPED_TRACE("action chain: Next back to the first action");
        ScanFile file({"<< " + kLaunch + " /Next 3 0 R >>", "<< /S /Named /N /X /Next 2 0 R >>"});
        ActionScanner scanner;
        EXPECT_FALSE(scanner.ActionChainHasJavaScript(file.Dict(2)));
        EXPECT_LE(scanner.DictionariesVisited(), 2u);
    }
    {
        SCOPED_TRACE("field Kids: a kid lists its parent");
        // The loop runs from field 3 to kid 4 and back. The AA on object 4 is empty, yet its
        // presence alone must be reported, and object 4 lacks FT without counting as a
        // non-signature field.
        ScanFile file({"<< /Fields [3 0 R] >>", "<< /FT /Sig /Kids [4 0 R] >>",
                       "<< /Kids [3 0 R] /AA << >> >>"});
        ActionScanner scanner;
        bool javaScript = false, additional = false, nonSignature = false;
        scanner.ScanFieldArray(file.Fields(2), javaScript, additional, nonSignature);
        EXPECT_TRUE(additional);
        EXPECT_FALSE(nonSignature);
        EXPECT_LE(scanner.DictionariesVisited(), 3u);
    }
    {
        SCOPED_TRACE("a single field whose Kids lead back to it");
        // The script sits on the kid, object 3, so the scan must read that kid's action as well as
        // stop when its Kids lead back to object 2.
        ScanFile file({"<< /Kids [3 0 R] >>", "<< /Kids [2 0 R] /A " + kScript + " >>"});
        ActionScanner scanner;
        bool javaScript = false, additional = false;
        scanner.ScanField(file.Dict(2), javaScript, additional);
        EXPECT_TRUE(javaScript);
        EXPECT_LE(scanner.DictionariesVisited(), 4u);
    }
}

// A chain of n nested items (each the First of the one before) is entered
// only to the depth bound, so no file can exhaust the stack.
TEST(ActionScans, DeepTreesStopAtTheBound) {
    // Four times the bound, so that the scan is stopped by the limit and not by the end of the
    // chain.
    const int levels = ActionScanner::kMaxTreeDepth * 4;
    std::vector<std::string> outline, fields;
    for (int i = 0; i < levels; ++i) {
        // Entry i is object i + 2, so its successor is i + 3: entry 0 is object 2 and names object
        // 3. The last entry is an empty dictionary, as its successor would not exist.
        const std::string next = std::to_string(i + 3) + " 0 R";
        outline.push_back(i + 1 < levels ? "<< /First " + next + " >>" : "<< >>");
        fields.push_back(i + 1 < levels ? "<< /Kids [" + next + "] >>" : "<< >>");
    }
    {
        ScanFile file(outline);
        ActionScanner scanner;
        EXPECT_FALSE(scanner.OutlineHasJavaScript(file.Dict(2)));
        // Equality checks both sides: the scan goes as deep as the bound allows, and no deeper.
        EXPECT_EQ(scanner.DeepestLevel(), ActionScanner::kMaxTreeDepth);
    }
    {
        ScanFile file(fields);
        ActionScanner scanner;
        bool javaScript = false, additional = false;
        scanner.ScanField(file.Dict(2), javaScript, additional);
        EXPECT_EQ(scanner.DeepestLevel(), ActionScanner::kMaxTreeDepth);
    }
}

// n fields that share one long action chain: the chain is followed once,
// not once per field.
TEST(ActionScans, SharedPartsAreReadOnce) {
    const int fields = 200, chain = 200;
    std::vector<std::string> objects;
    std::string list;
    for (int i = 0; i < fields; ++i)
        list += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Fields [" + list + "] >>");
    // Object 2 holds the Fields array and the fields are objects 3 to 202, so the chain starts at
    // 203.
    const int firstAction = 3 + fields;
    for (int i = 0; i < fields; ++i)
        objects.push_back("<< /FT /Tx /A " + std::to_string(firstAction) + " 0 R >>");
    // Action i names firstAction + i + 1, so 203 leads to 204 and so on up to 402, which has no
    // Next and ends the chain.
    for (int i = 0; i < chain; ++i)
        objects.push_back("<< /S /Named /N /X" +
                          (i + 1 < chain ? " /Next " + std::to_string(firstAction + i + 1) + " 0 R"
                                         : std::string()) +
                          " >>");
    ScanFile file(objects);
    ActionScanner scanner;
    bool javaScript = false, additional = false, nonSignature = false;
    scanner.ScanFieldArray(file.Fields(2), javaScript, additional, nonSignature);
    EXPECT_FALSE(javaScript);
    EXPECT_TRUE(nonSignature);
    // The limit is 2 * 200 + 200 = 600 visits. Following the chain anew for every field would take
    // 200 * 200 = 40000 for the actions alone.
    EXPECT_LE(scanner.DictionariesVisited(), uint64_t(2 * fields + chain));
}

// n fields that share one indirect Kids array of n kids: the kids are read
// once.
TEST(ActionScans, SharedKidsArrayIsReadOnce) {
    const int fields = 300;
    std::vector<std::string> objects;
    std::string list;
    for (int i = 0; i < fields; ++i)
        list += std::to_string(4 + i) + " 0 R ";
    objects.push_back("<< /Fields [" + list + "] >>");
    // Object 3, the shared Kids array, repeats the list of Fields. Every field is therefore a kid
    // of all fields, itself included, so the file is full of loops as well as shared parts.
    objects.push_back("[" + list + "]");
    for (int i = 0; i < fields; ++i)
        objects.push_back("<< /FT /Sig /Kids 3 0 R >>");
    ScanFile file(objects);
    ActionScanner scanner;
    bool javaScript = false, additional = false, nonSignature = false;
    scanner.ScanFieldArray(file.Fields(2), javaScript, additional, nonSignature);
    EXPECT_FALSE(nonSignature);
    // At most 600 visits for 300 fields, which leaves room for two per field. Reading the kids
    // again under each field would come to 300 * 300 = 90000.
    EXPECT_LE(scanner.DictionariesVisited(), uint64_t(2 * fields));
}

} // namespace
