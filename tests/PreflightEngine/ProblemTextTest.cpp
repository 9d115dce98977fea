// The sentence of a problem record: the template by role and alternate text,
// its fallbacks, the value after it, the five arguments, the limit marker of
// a full group, and the quoted names of profiles and files.
#include "Checks/CheckIdentifiers.h"
#include "Checks/ProblemList.h"
#include "EngineTestSupport.h"
#include "Settings/BCheckSettingList.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

namespace problem_text_test {

using enginetest::ListFixture;

namespace {

// Each key covers one pattern of present and missing fields. Bare has no text at all. Texts has an
// empty alternateText1 and no alternateText3, so the two kinds of gap can be told apart. Many
// holds seven placeholders, two more than a sentence has arguments. HeaderOnly lacks both the
// single and the item text. Counted has singular forms for two of its four texts, which shows that
// the choice is made per field.
const char* kDescriptions = R"({
    "Bare": {"type": "boolean", "defaults": {"sev": "warn"}},
    "Texts": {"type": "boolean", "defaults": {"sev": "warn"},
              "singleText": "Image %0 at %1 ppi.", "multiTextHeader": "Images are low.",
              "multiTextItem": "Image %0", "alternateText1": "",
              "alternateText2": "Second form %0."},
    "Many": {"type": "boolean", "defaults": {"sev": "warn"}, "singleText": "%0%1%2%3%4%5%6"},
    "HeaderOnly": {"type": "boolean", "defaults": {"sev": "warn"},
                   "multiTextHeader": "Fonts are missing."},
    "Counted": {"type": "boolean", "defaults": {"sev": "warn"},
                "singleText": "%0 inks are used.", "multiTextHeader": "%0 inks in all.",
                "multiTextItem": "Ink %0", "alternateText1": "%0 inks; fix them.",
                "singular": {"singleText": "%0 ink is used.", "multiTextHeader": "%0 ink in all."}}})";

// The callback hands each part back unchanged, so the expected strings are simply the templates
// above with their arguments filled in.
ustring Rendered(const ucomposed_string& text) {
    return text.render([](const ustring& part) { return part; });
}

// Makes a composed string without arguments of its own, so the text goes into a problem as a plain
// value.
ucomposed_string Text(const char* text) {
    return ucomposed_string(ustring(text));
}

// The member order matters. The log guard is in place before the settings are built, and the list,
// declared last, is destroyed before the settings it was made from.
struct TextFixture {
    testsupport::LogSinkGuard quiet{nullptr}; // no colour-style profiles here
    ListFixture settings{kDescriptions};
    std::unique_ptr<ProblemList> list;
    TextFixture() {
        // The settings must be bound before the list is built on them, which is why the list is a
        // pointer filled in here and not a plain member. The checks object is empty, so nothing
        // overrides the severities given in kDescriptions.
        settings.bind(R"({"mvs":{"checks":{}}})");
        list = std::make_unique<ProblemList>(settings.list, true);
    }
};

} // namespace

// Every case adds one problem and looks at it twice: ProblemText gives the unfilled template with
// its parts, FormatItem the nested sentence that gets rendered.
TEST(ProblemText, SingleRecordTemplatesValuesAndFallbacks) {
    struct Case {
        const char* name;
        const char* key;
        int alternateText;
        std::vector<const char*> arguments;
        const char* headerValue;
        const char* itemValue;
        const char* templateText;
        const char* rendered;
    } cases[] = {
        {"single text with arguments",
         "Texts",
         0,
         {"#3", "72"},
         "",
         "",
         "Image %0 at %1 ppi.",
         "Image #3 at 72 ppi."},
        {"no single text: fallback and value",
         "Bare",
         0,
         {},
         "",
         "12 pt",
         "CANNOT GET PROBLEM TEXT",
         "CANNOT GET PROBLEM TEXT 12 pt"},
        {"alternate text 3 absent, though a single text exists",
         "Texts",
         3,
         {"#1"},
         "",
         "",
         "CANNOT GET PROBLEM TEXT",
         "CANNOT GET PROBLEM TEXT"},
        {"empty alternate text 1 falls back to the header",
         "Texts",
         1,
         {},
         "",
         "",
         "Images are low.",
         "Images are low."},
        {"alternate text 2 of its own",
         "Texts",
         2,
         {"#9"},
         "",
         "",
         "Second form %0.",
         "Second form #9."},
        {"the header value comes first",
         "Texts",
         0,
         {"#1", "50"},
         "(H)",
         "(I)",
         "Image %0 at %1 ppi.",
         "Image #1 at 50 ppi. (H)"},
        {"else the item value",
         "Texts",
         0,
         {"#1", "50"},
         "",
         "(I)",
         "Image %0 at %1 ppi.",
         "Image #1 at 50 ppi. (I)"},
        {"seven arguments: the first five",
         "Many",
         0,
         {"a", "b", "c", "d", "e", "f", "g"},
         "",
         "",
         "%0%1%2%3%4%5%6",
         "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case keeps the record single. Most cases use the key Texts, and in
        // a shared list the second problem would open a group and change the roles.
        TextFixture f;
        ProblemDetails details;
        for (const char* argument : c.arguments)
            details.arguments.push_back(Text(argument));
        details.alternateText = c.alternateText;
        details.headerValue = Text(c.headerValue);
        details.itemValue = Text(c.itemValue);
        ProblemRecord* r = f.list->AddProblem(ustring(c.key), details);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->role(), kProblemSingle);

        // The template comes back with its placeholders still in it. Argument slots that the
        // problem did not fill are empty strings, and arguments beyond the fifth are dropped: with
        // a to g given, the last slot holds e.
        ProblemTextParts parts = r->ProblemText();
        EXPECT_EQ(parts.text, c.templateText);
        for (size_t i = 0; i < parts.arguments.size(); ++i)
            EXPECT_EQ(parts.arguments[i].text, i < c.arguments.size() ? c.arguments[i] : "") << i;

        ucomposed_string item = r->FormatItem();
        EXPECT_EQ(Rendered(item), c.rendered);
        // Looks at the first character of each value, so an empty string counts as no value.
        bool hasValue = *c.headerValue || *c.itemValue;
        // The sentence itself, always with all five arguments nested; with a
        // value, "%0 %1" around the sentence and the value.
        const ucomposed_string* sentence = &item;
        // Example: with (H) and (I) both given, argument 0 is the sentence, argument 1 is (H), and
        // (I) does not appear. The item value is used only when the header value is empty.
        if (hasValue) {
            EXPECT_EQ(item.text, "%0 %1");
            ASSERT_EQ(item.arguments.size(), 2u);
            ASSERT_TRUE(item.arguments[0].composed);
            ASSERT_TRUE(item.arguments[1].composed);
            EXPECT_EQ(item.arguments[1].composed->text,
                      *c.headerValue ? c.headerValue : c.itemValue);
            sentence = item.arguments[0].composed.get();
        }
        EXPECT_EQ(sentence->text, c.templateText);
        // The count stays five even when a case passes no arguments, as Bare does, so code that
        // walks a sentence can index all five slots.
        ASSERT_EQ(sentence->arguments.size(), 5u);
        for (const ucomposed_argument& argument : sentence->arguments)
            EXPECT_TRUE(argument.composed != nullptr);
    }
}

TEST(ProblemText, GroupHeaderItemsAndLimitMarker) {
    TextFixture f;
    // All 300 problems share one key, so they fall into one group. The number in the argument and
    // in the item value tells which problem a record came from.
    for (int i = 1; i <= 300; ++i) {
        ProblemDetails details(Text(ustring("#%0").arg_int(i).c_str()));
        details.headerValue = Text("(300 images)");
        details.itemValue = Text(ustring("(%0 ppi)").arg_int(i).c_str());
        f.list->AddProblem(ustring("Texts"), details);
    }
    const auto& records = f.list->records();
    // 252 is 250 items, one header and one limit marker. The first item stays at index 0 and the
    // header follows at 1, so from index 2 on record n holds item n, up to item 250 at index 250.
    // The marker closes the group at index 251.
    ASSERT_EQ(records.size(), 252u);
    // The first item (once a single record), the header, items: the header
    // shows the group's value, each item its own.
    EXPECT_EQ(Rendered(records[0]->FormatItem()), "Image #1 (1 ppi)");
    EXPECT_EQ(Rendered(records[1]->FormatItem()), "Images are low. (300 images)");
    EXPECT_EQ(Rendered(records[2]->FormatItem()), "Image #2 (2 ppi)");
    EXPECT_EQ(Rendered(records[3]->FormatItem()), "Image #3 (3 ppi)");

    const ProblemRecord& marker = *records[251];
    ASSERT_EQ(marker.role(), kProblemLimitMarker);
    ProblemTextParts parts = marker.ProblemText();
    EXPECT_EQ(parts.text, "MaxItemCountLimitReached");
    // The marker carries the limit first and then the number of problems left out: 300 - 250 = 50.
    EXPECT_EQ(parts.arguments[0].text, "250");
    EXPECT_EQ(parts.arguments[1].text, "50");
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(parts.arguments[i].text.empty()) << i;
    EXPECT_TRUE(parts.value.text.empty());
    // Without a value there is no outer "%0 %1", so the marker's text and its five arguments sit
    // at the top level.
    ucomposed_string item = marker.FormatItem();
    EXPECT_EQ(item.text, "MaxItemCountLimitReached");
    ASSERT_EQ(item.arguments.size(), 5u);
    EXPECT_EQ(item.arguments[1].composed->text, "50");

    // A group of a key without a single text shows its header text and
    // falls back for the missing item text.
    f.list->AddKey(ustring("HeaderOnly"));
    // The vector is held by reference and so shows the new records: 252 + 2 = 254. AddKey puts the
    // header before the item, unlike the group above, where the first item was there before the
    // header.
    ASSERT_EQ(records.size(), 254u);
    EXPECT_EQ(records[252]->ProblemText().text, "Fonts are missing.");
    EXPECT_EQ(records[253]->ProblemText().text, "CANNOT GET PROBLEM TEXT");
}

// A description's singular forms are taken when the first argument is the
// number 1, field by field: a field without one keeps its own text.
TEST(ProblemText, ACountOfOneTakesTheSingularForm) {
    struct Case {
        std::vector<const char*> arguments;
        int alternateText;
        const char* rendered;
    } cases[] = {
        {{"1"}, 0, "1 ink is used."},       {{"0"}, 0, "0 inks are used."},
        {{"2"}, 0, "2 inks are used."},     {{"11"}, 0, "11 inks are used."},
        {{"1.5"}, 0, "1.5 inks are used."}, {{"3", "1"}, 0, "3 inks are used."},
        {{"1"}, 1, "1 inks; fix them."}, // no singular form of its own
    };
    // 11 and 1.5 begin with the digit 1 yet keep the plural, so the whole argument is compared and
    // not its start. In the case of 3 and 1, the second argument has no say.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rendered);
        TextFixture f;
        ProblemDetails details;
        for (const char* argument : c.arguments)
            details.arguments.push_back(Text(argument));
        details.alternateText = c.alternateText;
        ProblemRecord* r = f.list->AddProblem(ustring("Counted"), details);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Rendered(r->FormatItem()).str(), c.rendered);
    }
    // A group's header speaks of the count it was opened with; its items
    // keep their text.
    TextFixture f;
    // The second problem with the same key turns the single record into a group, so header and
    // item texts are both reached with a count of 1.
    for (const char* value : {"(a)", "(b)"}) {
        ProblemDetails details(Text("1"));
        details.itemValue = Text(value);
        f.list->AddProblem(ustring("Counted"), details);
    }
    const auto& records = f.list->records();
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records[1]->role(), kProblemGroupHeader);
    // The header has a singular form and takes it. The item text has none, so both items keep "Ink
    // %0".
    EXPECT_EQ(Rendered(records[1]->FormatItem()).str(), "1 ink in all.");
    EXPECT_EQ(Rendered(records[0]->FormatItem()).str(), "Ink 1 (a)");
    EXPECT_EQ(Rendered(records[2]->FormatItem()).str(), "Ink 1 (b)");
}

// The quoted name is followed by the file name in brackets, unless the two are equal. Both slash
// and backslash end a folder name. With an empty path the given name is not used at all, and the
// result is an empty pair of quotes.
TEST(ProblemText, QuotedItem) {
    struct Case {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"Coated FOGRA39", "/usr/share/color/icc/ISOcoated_v2_eci.icc",
         "\"Coated FOGRA39\" (ISOcoated_v2_eci.icc)"},
        {"ISOcoated_v2_eci.icc", "/usr/share/color/icc/ISOcoated_v2_eci.icc",
         "\"ISOcoated_v2_eci.icc\""},
        {"Web", "C:\\Colour\\Profiles\\web.icm", "\"Web\" (web.icm)"},
        {"Profile", "", "\"\""},
        // Too short to name a file: the path itself is quoted.
        {"Profile", "a/b", "\"a/b\""},
    };
    for (const Case& c : cases) {
        // The result is finished text with no arguments, so it can be passed on as one argument of
        // a problem.
        ucomposed_string quoted = FormatQuotedItem(ustring(c.name), ustring(c.path));
        EXPECT_EQ(quoted.text, c.expected) << c.path;
        EXPECT_TRUE(quoted.arguments.empty());
    }
}

} // namespace problem_text_test
