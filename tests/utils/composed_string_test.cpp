/*
 * Exercises templated texts: a template with placeholders %0 to %9 and arguments that are either
 * plain strings or further templated texts. Checks start with bare expansion and list building, go
 * on to rendering with and without a translation function, and then follow a text into a umessage
 * record and back, also by way of JSON. The last part covers equality, deep copies and
 * self-assignment. The tests share no state; values come from two small helpers, and passing
 * nullptr to render gives the untranslated text.
 */
#include "utils/record/umessage.h"
#include "utils/string/ucomposed_string.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace umessage_details;

// Takes C strings so that case tables can hold their values inline. An empty list gives an empty
// vector, the case of a template with no values.
std::vector<ustring> texts(std::initializer_list<const char*> list) {
    std::vector<ustring> out;
    for (const char* s : list)
        out.emplace_back(s);
    return out;
}

// "%0 pages" with the argument 5.
ucomposed_string pages(const char* n) {
    ucomposed_string c(ustring("%0 pages"));
    c.add_argument(ustring(n));
    return c;
}

} // namespace

TEST(ComposedString, ExpandFillsEveryPlaceholder) {
    struct Case {
        const char* tmpl;
        std::vector<ustring> values;
        const char* expected;
    };
    // A placeholder without a value is removed, so "%2 left" with two values becomes " left". A %
    // that no digit follows stays: in "%%0" the first one is kept and %0 becomes a, giving "%a".
    const Case cases[] = {
        {"%0 of %1", texts({"3", "7"}), "3 of 7"},
        {"%1 %1", texts({"a", "b"}), "b b"},
        {"%2 left", texts({"a", "b"}), " left"},
        {"%0", texts({"%0%1", "x"}), "%0%1"}, // inserted text is not scanned again
        {"100%", texts({"a"}), "100%"},
        {"%%0", texts({"a"}), "%a"},
        {"%a %9", texts({"a"}), "%a "},
        {"", texts({"a"}), ""},
        {"%", texts({}), "%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ucomposed_string::expand(ustring(c.tmpl), c.values), c.expected) << c.tmpl;
}

// Lists of any length keep every value once, in order, also through the
// record form; no template needs a placeholder beyond %9.
TEST(ComposedString, ListsOfAnyLengthKeepEveryValueInOrder) {
    // The counts sit around the limits of ten arguments per template: 10 is the longest flat list,
    // 11 the first that has to nest, and 101 the first that two levels of ten cannot hold.
    for (const size_t count : {0u, 1u, 10u, 11u, 12u, 21u, 100u, 101u, 1234u}) {
        std::vector<ustring> values;
        std::string expected = "(";
        for (size_t i = 0; i < count; ++i) {
            values.push_back(ustring::format("v%zu", i));
            // The separator goes before each value but the first, so no value gives "()" and one
            // gives "(v0)".
            expected += (i > 0 ? "," : "") + values.back().str();
        }
        expected += ")";
        const ucomposed_string list =
            ucomposed_string::list(ustring("("), values, ustring(","), ustring(")"));
        EXPECT_EQ(list.render(nullptr).str(), expected) << count;
        // The same text goes through a record and back, so the nesting made for long lists has to
        // survive there as well.
        umessage record;
        list.to_umessage(record);
        EXPECT_EQ(ucomposed_string::from_umessage(&record).render(nullptr).str(), expected)
            << count;

        // Every template addresses its own arguments with one digit each.
        std::vector<const ucomposed_string*> open = {&list};
        // Walks the nested texts with a stack of its own. The pointers refer into list, which is
        // const and outlives the walk; the visiting order does not matter because each text is
        // checked alone.
        while (!open.empty()) {
            const ucomposed_string* text = open.back();
            open.pop_back();
            EXPECT_LE(text->arguments.size(), 10u) << count;
            for (const ucomposed_argument& a : text->arguments)
                if (a.composed)
                    open.push_back(a.composed.get());
        }
    }
    // Up to ten values: one flat template of plain arguments.
    const ucomposed_string three =
        ucomposed_string::list(ustring("("), texts({"a", "b", "c"}), ustring(","), ustring(")"));
    EXPECT_EQ(three.text, "(%0,%1,%2)");
    // Has to be an ASSERT: the next line indexes the third argument.
    ASSERT_EQ(three.arguments.size(), 3u);
    EXPECT_TRUE(three.arguments[2].plain);
}

TEST(ComposedString, WhatIsTranslatable) {
    // Numbers and quoted names, with or without a remark in parentheses, are left alone. One
    // letter is enough to make "12a" translatable, and a text that only begins like a quoted name
    // counts as ordinary text.
    const std::pair<const char*, bool> cases[] = {
        {"12.5", false},
        {"", false},
        {"\"Helvetica\"", false},
        {"\"Arial\" (TrueType)", false},
        {"\"", true},        // one quote is not a quoted name
        {"\"ab)", true},     // too short for a name with a remark
        {"\"ab\" (c", true}, // no closing parenthesis
        {"Missing font", true},
        {"12a", true},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(ucomposed_string::is_translatable(ustring(text)), expected) << text;
}

TEST(ComposedString, RenderTranslatesWordsNotNumbersOrNames) {
    // The "never used" entries are traps: if render handed a quoted name or a number to the
    // translation function, those words would turn up in the result.
    const std::map<std::string, std::string> german = {
        {"Font %0 is %1 on %2", "Schrift %0 ist %1 auf %2"},
        {"missing", "fehlt"},
        {"%0 pages", "%0 Seiten"},
        {"\"Arial\"", "never used"},
        {"5", "never used"},
    };
    // Returns its input when the table has no entry, so unknown words pass through unchanged.
    auto translate = [&](const ustring& s) {
        auto it = german.find(s.str());
        return it == german.end() ? s : ustring(it->second.c_str());
    };
    ucomposed_string c(ustring("Font %0 is %1 on %2"));
    c.add_argument(ustring("\"Arial\""));
    c.add_argument(ustring("missing"));
    // The nested template is translated before it is filled: "%0 pages" becomes "%0 Seiten", then
    // "5 Seiten", and that text takes the place of %2.
    c.add_composed_argument(pages("5"));
    EXPECT_EQ(c.render(translate), "Schrift \"Arial\" ist fehlt auf 5 Seiten");
    EXPECT_EQ(c.render(nullptr), "Font \"Arial\" is missing on 5 pages");

    // An argument with neither part contributes nothing: later ones move up.
    ucomposed_string gap(ustring("%0-%1"));
    gap.arguments.emplace_back();
    gap.add_argument(ustring("x"));
    // The only value left is x, so it fills %0, while %1 has no value and is removed.
    EXPECT_EQ(gap.render(translate), "x-");
}

TEST(ComposedString, RecordFormSkipsEmptyArguments) {
    ucomposed_string c(ustring("Missing %0"));
    c.add_argument(ustring());
    c.add_argument(ustring("x"));
    c.add_composed_argument(ucomposed_string()); // empty template: empty plain argument
    ASSERT_EQ(c.arguments.size(), 3u);
    ASSERT_TRUE(c.arguments[2].plain);
    EXPECT_TRUE(c.arguments[2].plain->empty());

    umessage m;
    // A field from earlier use of the record; it has to be gone after to_umessage, which replaces
    // the contents instead of adding to them.
    m.add_string("stale", ustring("gone"));
    c.to_umessage(m);
    // Of the three arguments only the middle one has text. It is written as p0, not p1, so written
    // arguments are numbered without gaps and the text read back has one argument instead of
    // three.
    EXPECT_EQ(m.names(), texts({"p0", "t"}));
    EXPECT_EQ(m.string_value("t"), "Missing %0");
    EXPECT_EQ(m.string_value("p0"), "x");

    const ucomposed_string back = ucomposed_string::from_umessage(&m);
    ASSERT_EQ(back.arguments.size(), 1u);
    EXPECT_EQ(back.render(nullptr), "Missing x");

    // The template is written even when empty.
    ucomposed_string empty;
    // The record still holds p0 from the first write, so this also shows that a second write
    // clears it.
    empty.to_umessage(m);
    EXPECT_EQ(m.names(), texts({"t"}));
}

TEST(ComposedString, NestedTextsRoundTripThroughRecords) {
    ucomposed_string c(ustring("%0 in %1"));
    c.add_composed_argument(pages("5"));
    c.add_argument(ustring("\"doc.pdf\""));

    umessage m;
    c.to_umessage(m);
    std::shared_ptr<umessage> nested;
    // A nested text is stored as a message under the same kind of key that holds a string for a
    // plain argument. ASSERT guards the dereferences that follow.
    ASSERT_TRUE(m.get_message_ptr("p0", 0, nested));
    EXPECT_EQ(nested->string_value("t"), "%0 pages");
    EXPECT_EQ(nested->string_value("p0"), "5");

    const ucomposed_string back = ucomposed_string::from_umessage(&m);
    // Compares the argument trees, which is stricter than comparing rendered text: a plain "5
    // pages" would render the same as the nested one.
    EXPECT_TRUE(back.equals(c));
    EXPECT_EQ(back.render(nullptr), "5 pages in \"doc.pdf\"");

    // It also survives the JSON form that crosses process boundaries.
    std::string json;
    {
        // Only the string leaves this block, so the reader below works from the serialised form
        // alone.
        std::ostringstream out;
        m.write(out);
        json = out.str();
    }
    umessage read;
    std::istringstream in(json);
    ASSERT_TRUE(read.read(in));
    EXPECT_TRUE(ucomposed_string::from_umessage(&read).equals(c));
}

TEST(ComposedString, ReadingToleratesGapsAndWrongTypes) {
    // A null record reads as an empty text without arguments.
    EXPECT_TRUE(ucomposed_string::from_umessage(nullptr).equals(ucomposed_string()));

    umessage m;
    m.append<int>("t", type_int, 7); // not a string: empty template
    m.add_string("p0", ustring("a"));
    m.append<int>("p1", type_int, 1); // other type: no argument, reading goes on
    m.add_string("p2", ustring("c"));
    // p3 is missing and ends the reading, so p4 is not reached. The wrong type at p1 only skips
    // that entry, which is why "c" moves up to index 1.
    m.add_string("p4", ustring("after a gap"));
    const ucomposed_string c = ucomposed_string::from_umessage(&m);
    EXPECT_TRUE(c.text.empty());
    ASSERT_EQ(c.arguments.size(), 2u);
    EXPECT_EQ(*c.arguments[0].plain, "a");
    EXPECT_EQ(*c.arguments[1].plain, "c");
}

TEST(ComposedString, EqualityAndDeepCopies) {
    ucomposed_string a(ustring("%0"));
    a.add_composed_argument(pages("5"));
    ucomposed_string b = ucomposed_string::ucomposed_string_copy(a);
    EXPECT_TRUE(a.equals(b));
    // Different addresses show that the nested text was cloned; the change made through b below
    // must not reach a.
    EXPECT_NE(a.arguments[0].composed.get(), b.arguments[0].composed.get());

    b.arguments[0].composed->arguments[0].plain->assign_cstr("6");
    EXPECT_FALSE(a.equals(b));
    EXPECT_EQ(*a.arguments[0].composed->arguments[0].plain, "5");

    // One argument with only a plain part, one with only a composed part, and two with neither.
    // Neither equals neither, but the kinds do not equal each other.
    ucomposed_argument plain, composed, none1, none2;
    plain.plain = std::make_unique<ustring>("5");
    composed.composed = std::make_unique<ucomposed_string>(pages("5"));
    EXPECT_TRUE(ucomposed_string::argument_equals(none1, none2));
    EXPECT_FALSE(ucomposed_string::argument_equals(plain, composed));
    EXPECT_FALSE(ucomposed_string::argument_equals(none1, composed));
    EXPECT_TRUE(ucomposed_string::argument_equals(composed, composed));

    // Self-assignment keeps the value; assigning a nested part of itself too.
    ucomposed_string::assign_argument(composed, composed);
    EXPECT_EQ(composed.composed->text, "%0 pages");
    ucomposed_argument inner = composed;
    inner.composed->arguments[0] = inner.composed->arguments[0];
    EXPECT_EQ(*inner.composed->arguments[0].plain, "5");
    // Clears both parts and leaves the object valid, so its own destructor at the end of the scope
    // has nothing left to free.
    ucomposed_string::destroy_argument(inner);
    EXPECT_FALSE(inner.plain || inner.composed);
}
