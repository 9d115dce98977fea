// The field scan of the document pass: fields that share descendants are
// answered alike and the shared tree is examined once; loops and deep trees
// end.
#include "Fixing/FieldActionScan.h"
#include "FixTestSupport.h"

#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfDict.h"

#include <gtest/gtest.h>

namespace {

// Object 4 + i is field i; the shared chain of inDepth kids follows, its
// last kid with the action (a script or an AA entry).
std::string SharedKidsPdf(int inFields, int inDepth, const std::string& inAction,
                          bool inLoop = false) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    };
    const int first = 4 + inFields;
    for (int i = 0; i < inFields; ++i)
        objects.push_back("<< /T (f" + std::to_string(i) + ") /Kids [" + std::to_string(first) +
                          " 0 R] >>");
    for (int d = 0; d < inDepth; ++d) {
        const bool last = d + 1 == inDepth;
        const std::string next =
            last ? (inLoop ? std::to_string(first) : "") : std::to_string(first + d + 1);
        objects.push_back("<< " + (last ? inAction : std::string()) +
                          (next.empty() ? "" : " /Kids [" + next + " 0 R]") + " >>");
    }
    return testpdf::BuildPdf(objects);
}

TEST(FieldActionScan, SharedDescendantsAreScannedOnce) {
    struct Case {
        const char* what;
        int fields, depth;
        std::string action;
        bool loop;
        bool script, actions;
        uint64_t mostVisited;
    } cases[] = {
        {"script below", 200, 50, "/A << /S /JavaScript /JS (x) >>", false, true, false, 250},
        {"actions below", 200, 50, "/AA << /K << /S /Named /N /Next >> >>", false, false, true,
         250},
        {"a loop back to the first kid", 10, 20, "", true, false, false, 30},
        {"deeper than the bound", 2, 2000, "/A << /S /JavaScript /JS (x) >>", false, false, false,
         2 + ActionScanner::kMaxTreeDepth + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doctest::TempFolder folder;
        auto doc = doctest::Open(
            folder.Write("f.pdf", SharedKidsPdf(c.fields, c.depth, c.action, c.loop)));
        ASSERT_TRUE(doc);
        FieldActionScan scan;
        for (int i = c.fields; i-- > 0;) {
            StPdfElement field = doctest::Fetch(*doc, 4 + i);
            ASSERT_TRUE(field.isDict());
            const FieldActionScan::Facts facts = scan.Scan(field.getDict());
            EXPECT_EQ(facts.script, c.script) << i;
            EXPECT_EQ(facts.actions, c.actions) << i;
        }
        EXPECT_LE(scan.FieldsVisited(), c.mostVisited);
    }
}

} // namespace
