// The file-name templates: the identifiers from the schemas, the check
// before saving, and where a menu's identifier is inserted.
#include "preferences/FilenameTemplates.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

umessage schemaOf(const std::string& json) {
    umessage schema;
    std::istringstream input(json);
    EXPECT_TRUE(schema.read(input)) << json;
    return schema;
}

std::vector<TemplateToken> fixedTokens() {
    return templateTokensFrom({});
}

} // namespace

TEST(FilenameTemplates, SchemaFieldsFollowTheFixedOnesFirstOccurrenceWins) {
    const umessage gwg = schemaOf(
        R"({"elements":[{"what":"NAME","title":["Other"]},{"what":"AdID","title":["Ad number"]}]})");
    const umessage plain =
        schemaOf(R"({"elements":[{"what":"AdID","title":["Later"]},{"what":"Run"}]})");
    const umessage none = schemaOf(R"({"what":"no elements"})");
    const std::vector<TemplateToken> tokens = templateTokensFrom({&gwg, &plain, &none, nullptr});
    ASSERT_EQ(tokens.size(), 10u);
    EXPECT_EQ(tokens[0], (TemplateToken{"NAME", "Filename"}));
    EXPECT_EQ(tokens[7], (TemplateToken{"SIZE", "Description of size"}));
    EXPECT_EQ(tokens[8], (TemplateToken{"AdID", "Ad number"}));
    EXPECT_EQ(tokens[9], (TemplateToken{"Run", ""}));
}

TEST(FilenameTemplates, CheckCompletesTheExtensionAndNamesTheFault) {
    struct Case {
        const char* text;
        bool pageSplit;
        const char* completed;
        const char* errorStart; // empty: accepted
    };
    const Case cases[] = {
        {"", false, ".pdf", "The filename template cannot be empty."},
        {"  .pdf", false, "  .pdf", "The filename template cannot be empty."},
        {"report", false, "report.pdf", ""},
        {"report.PDF", false, "report.PDF", ""},
        {"report.Pdf", false, "report.Pdf", ""},
        {"report.pdf.txt", false, "report.pdf.txt.pdf", ""},
        {"<name>.pdf", false, "<name>.pdf", "Unknown identifier <name> used in template."},
        {"<NAME.pdf", false, "<NAME.pdf", ""},
        {"<NAME>_<PUBR", false, "<NAME>_<PUBR.pdf", ""},
        {"<NAME>_<PAGE>.pdf", true, "<NAME>_<PAGE>.pdf", ""},
        // The page-split template must hold <PAGE> itself: every split page
        // would otherwise get the same name.
        {"<NAME>.pdf", true, "<NAME>.pdf", "The filename template must contain the \"<PAGE>\""},
        {"<PAGE", true, "<PAGE.pdf", "The filename template must contain the \"<PAGE>\""},
    };
    for (const Case& c : cases) {
        ustring text(c.text);
        const ustring error = checkFilenameTemplate(text, c.pageSplit, fixedTokens());
        EXPECT_EQ(text, ustring(c.completed)) << c.text;
        if (*c.errorStart == '\0')
            EXPECT_TRUE(error.empty()) << c.text << ": " << error;
        else
            EXPECT_TRUE(error.starts_with(c.errorStart)) << c.text << ": " << error;
    }
}

TEST(FilenameTemplates, InsertionWidensToTheIdentifierAndKeepsTheExtension) {
    struct Case {
        const char* text;
        int selectionStart, selectionLength, cursor;
        int expectStart, expectEnd, expectCursor;
    };
    const Case cases[] = {
        // Cursor inside <NAME>: the whole identifier is replaced.
        {"<NAME>.pdf", -1, 0, 3, 0, 6, -1},
        // Cursor at the end: before ".pdf".
        {"<NAME>.pdf", -1, 0, 10, -1, -1, 6},
        // Right after the "." (L - 3): stays there.
        {"x.pdf", -1, 0, 2, -1, -1, 2},
        // From L - 2 on: in front of ".pdf".
        {"x.pdf", -1, 0, 3, -1, -1, 1},
        // A selection reaching into an identifier takes all of it.
        {"a<OPER>b.pdf", 0, 3, 0, 0, 7, -1},
        // Without a ".pdf" ending nothing moves.
        {"abc", -1, 0, 3, -1, -1, 3},
    };
    for (const Case& c : cases) {
        const TemplateInsertion where = templateInsertion(
            QString::fromLatin1(c.text), c.selectionStart, c.selectionLength, c.cursor);
        EXPECT_EQ(where.selectStart, c.expectStart) << c.text << " @" << c.cursor;
        EXPECT_EQ(where.selectEnd, c.expectEnd) << c.text << " @" << c.cursor;
        EXPECT_EQ(where.cursor, c.expectCursor) << c.text << " @" << c.cursor;
    }
}
