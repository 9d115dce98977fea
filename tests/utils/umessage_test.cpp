// The typed record: field order, append rules and errors, getters with their
// numeric conversions, copies and sharing, equality, removal and paths.
#include "utils/record/umessage.h"

#include "umessage_describe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace umessage_details;
using umessage_test::describe;

namespace {

// A quiet NaN compares unequal to everything, itself included, so tests using it must check
// converted results or use `==` with an expected false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies the names into standard strings in the order the record returns them, so one comparison
// checks both the set of fields and their order.
std::vector<std::string> namesOf(const umessage& m) {
    std::vector<std::string> out;
    for (const auto& n : m.names())
        out.push_back(n.str());
    return out;
}

// Expects the call to throw exception type E with exactly the given text.
template <class E, class F> void expectThrowWithText(F&& f, const std::string& text) {
    // A missing exception is recorded as a non-fatal failure, so the remaining checks of the test
    // still run.
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        // This handler has to precede the one for std::exception, the base of the types passed as
        // E. Because std::invalid_argument derives from std::logic_error, a call expecting
        // logic_error also lands here for invalid_argument, and then only the text tells the two
        // apart.
        EXPECT_EQ(std::string(e.what()), text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

// a = { b: [ {c: 1}, {c: 2, d: true} ] }, n = 5
umessage nestedSample() {
    // Appending "b" twice makes it an array of two records. So a/b[0]/c is 1, a/b[1]/c is 2 and
    // only b[1] has a "d". The path tests depend on these values and on b[2] not existing.
    umessage inner1;
    inner1.append<int>("c", type_int, 1);
    umessage inner2;
    inner2.append<int>("c", type_int, 2);
    inner2.append<bool>("d", type_bool, true);
    umessage a;
    a.append_message_copy("b", inner1);
    a.append_message_copy("b", inner2);
    umessage top;
    top.add_message_copy("a", a);
    top.append<int>("n", type_int, 5);
    return top;
}

} // namespace

TEST(UmessageRecord, FieldsAreKeptInUnsignedByteOrder) {
    umessage m;
    for (const char* name : {"b", "ab", "a", "B", "\xC3\xA9"})
        m.append<int>(name, type_int, 1);
    // Names compare byte by byte as unsigned values: B is 0x42, a is 0x61, b is 0x62 and 0xC3
    // comes last. With signed chars 0xC3 would be negative and sort first. A prefix precedes the
    // longer name, hence "a" before "ab".
    EXPECT_EQ(namesOf(m), (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_EQ(m.size(), 5u);
}

TEST(UmessageRecord, SecondValueMakesTheFieldAnArray) {
    umessage m;
    m.append<int>("n", type_int, 5);
    // The star in the described text marks an array field. A single plain append has none, and the
    // second append to the same name adds it.
    EXPECT_EQ(describe(m), "n:int=5");
    m.append<int>("n", type_int, 6);
    EXPECT_EQ(describe(m), "n:int*=5,6");

    umessage flagged;
    // The fourth argument marks the field as an array from its first value on, so a list of one
    // can be told from a plain value.
    flagged.append<int>("n", type_int, 5, true);
    EXPECT_EQ(describe(flagged), "n:int*=5");
    // The flag of a later append is ignored; it is never cleared either.
    flagged.append<int>("n", type_int, 6, false);
    EXPECT_EQ(describe(flagged), "n:int*=5,6");
}

TEST(UmessageRecord, AppendErrorsLeaveTheRecordUnchanged) {
    umessage m;
    m.append<int>("n", type_int, 1);
    // The text taken here is compared again after all the refused calls, so a half-created field
    // such as "z" or an extra value in "n" would show up.
    const std::string before = describe(m);

    expectThrowWithText<std::logic_error>([&] { m.append<double>("n", type_double, 2.5); },
                                          "incompatible type");
    expectThrowWithText<std::logic_error>([&] { m.add_string("n", "x"); }, "incompatible type");
    // Appending never converts: the int64 value 1 would fit an int, yet the differing type code
    // alone makes the call fail.
    expectThrowWithText<std::logic_error>([&] { m.append<int64_t>("n", type_int64, 1); },
                                          "incompatible type");
    // The slash separates path components and the question mark is the query component, so names
    // containing either are refused, as is the empty name.
    for (const char* bad : {"a/b", "x?", "", "/", "?"}) {
        expectThrowWithText<std::invalid_argument>([&] { m.append<int>(bad, type_int, 1); },
                                                   "empty or invalid name");
    }
    expectThrowWithText<std::invalid_argument>([&] { m.append<int>("z", type_none, 1); },
                                               "type is null");
    // A code that does not belong to the value's type would make the field
    // unreadable; it is refused like a field of another type.
    expectThrowWithText<std::logic_error>([&] { m.append<int>("z", type_double, 1); },
                                          "incompatible type");
    EXPECT_EQ(describe(m), before);
}

TEST(UmessageRecord, EveryTypeRoundTripsThroughItsGetter) {
    umessage nested("inner");
    umessage m;
    m.append<int>("i", type_int, -7);
    m.append<bool>("b", type_bool, true);
    m.append<bool>("b", type_bool, false);
    m.append<double>("d", type_double, 2.5);
    m.add_string("s", "text");
    m.add_message_copy("m", nested);
    m.append<int64_t>("l", type_int64, INT64_MIN);

    // The out variables start with values other than the expected ones, so a getter that returned
    // true without writing would be noticed. For instance b starts true, while the value at index
    // 1 is false.
    int i = 0;
    bool b = true;
    double d = 0;
    ustring s;
    int64_t l = 0;
    umessage got;
    EXPECT_TRUE(m.get_int("i", 0, i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(m.get_bool("b", 1, b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(m.get_double("d", 0, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(m.get_string("s", 0, s));
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(m.get_message_at("m", 0, got));
    EXPECT_EQ(got.what(), "inner");
    EXPECT_TRUE(m.get_int64("l", 0, l));
    EXPECT_EQ(l, INT64_MIN);
    EXPECT_EQ(m.string_value("s"), "text");
    EXPECT_EQ(m.int_value("i"), -7);
    EXPECT_EQ(m.double_value("d"), 2.5);
    EXPECT_EQ(m.get_message("m").what(), "inner");
}

TEST(UmessageRecord, NumericGettersConvertBetweenNumberTypes) {
    struct Case {
        const char* what;
        umessage record;
        int as_int;
        double as_double;
        int64_t as_int64;
    };
    // Builds a record inside an expression, so that each table row can carry its own finished
    // record.
    auto with = [](auto setter) {
        umessage m;
        setter(m);
        return m;
    };
    // Doubles are cut toward zero, so -2.9 gives -2. A double outside the target range gives the
    // smallest value whatever its sign: 3e9 becomes INT_MIN, and 1e19 becomes INT64_MIN as well.
    // An int64 outside the int range is clamped to the nearer end instead: 5000000000 gives
    // INT_MAX. The row 4294967297 is 2^32 + 1, which plain narrowing would turn into 1.
    const Case cases[] = {
        {"double 2.9", with([](umessage& m) { m.append<double>("v", type_double, 2.9); }), 2, 2.9,
         2},
        {"double -2.9", with([](umessage& m) { m.append<double>("v", type_double, -2.9); }), -2,
         -2.9, -2},
        {"double 3e9", with([](umessage& m) { m.append<double>("v", type_double, 3e9); }), INT_MIN,
         3e9, 3000000000},
        {"double -2147483648.5",
         with([](umessage& m) { m.append<double>("v", type_double, -2147483648.5); }), INT_MIN,
         -2147483648.5, -2147483648},
        {"double 1e19", with([](umessage& m) { m.append<double>("v", type_double, 1e19); }),
         INT_MIN, 1e19, INT64_MIN},
        {"int64 4294967297",
         with([](umessage& m) { m.append<int64_t>("v", type_int64, 4294967297LL); }), INT_MAX,
         4294967297.0, 4294967297LL},
        {"int64 5000000000",
         with([](umessage& m) { m.append<int64_t>("v", type_int64, 5000000000LL); }), INT_MAX,
         5000000000.0, 5000000000LL},
        {"int64 -5000000000",
         with([](umessage& m) { m.append<int64_t>("v", type_int64, -5000000000LL); }), INT_MIN,
         -5000000000.0, -5000000000LL},
        {"int64 -2147483648",
         with([](umessage& m) { m.append<int64_t>("v", type_int64, INT_MIN); }), INT_MIN,
         -2147483648.0, INT_MIN},
        {"int64 -1", with([](umessage& m) { m.append<int64_t>("v", type_int64, -1); }), -1, -1.0,
         -1},
        {"int -5", with([](umessage& m) { m.append<int>("v", type_int, -5); }), -5, -5.0, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int i = 0;
        double d = 0;
        int64_t l = 0;
        EXPECT_TRUE(c.record.get_int("v", 0, i));
        EXPECT_EQ(i, c.as_int);
        EXPECT_TRUE(c.record.get_double("v", 0, d));
        EXPECT_EQ(d, c.as_double);
        EXPECT_TRUE(c.record.get_int64("v", 0, l));
        EXPECT_EQ(l, c.as_int64);
        // The default 99 is no row's expected value, so getting it back would mean that the
        // conversion was treated as a failure.
        EXPECT_EQ(c.record.int_or("v", 0, 99), c.as_int);
        EXPECT_TRUE(c.record.has_number("v", 0));
        EXPECT_FALSE(c.record.has_number("v", 1));
    }

    // NaN stays out of the table because the check of the double result compares with ==, which
    // fails for NaN. Converted to either integer type it gives the smallest value.
    umessage nan;
    nan.append<double>("v", type_double, kNaN);
    int i = 0;
    int64_t l = 0;
    EXPECT_TRUE(nan.get_int("v", 0, i));
    EXPECT_EQ(i, INT_MIN);
    EXPECT_TRUE(nan.get_int64("v", 0, l));
    EXPECT_EQ(l, INT64_MIN);
}

TEST(UmessageRecord, GettersOfOtherTypesAnswerFalseAndLeaveTheOutValue) {
    umessage m;
    m.append<int>("n", type_int, 1);
    m.add_string("s", "1");
    m.append<bool>("b", type_bool, true);

    // Each out variable holds a recognisable value that must survive the failed calls, whether the
    // cause is a wrong type, an index past the end or an absent field.
    ustring s = "keep";
    bool b = false;
    int i = 42;
    double d = 4.5;
    umessage rec("keep");
    std::shared_ptr<umessage> ptr;
    EXPECT_FALSE(m.get_string("n", 0, s));
    EXPECT_FALSE(m.get_string("s", 1, s));
    EXPECT_FALSE(m.get_bool("n", 0, b));
    // Strings are not parsed as numbers, even when the text is "1", and the next line shows that a
    // bool does not count as a number either.
    EXPECT_FALSE(m.get_int("s", 0, i));
    EXPECT_FALSE(m.get_int("b", 0, i));
    EXPECT_FALSE(m.get_double("absent", 0, d));
    EXPECT_FALSE(m.get_message_at("n", 0, rec));
    EXPECT_FALSE(m.get_message_ptr("s", 0, ptr));
    EXPECT_EQ(s, "keep");
    EXPECT_FALSE(b);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(d, 4.5);
    EXPECT_EQ(rec.what(), "keep");
    EXPECT_EQ(ptr, nullptr);

    EXPECT_EQ(m.string_or("n", 0, "default"), "default");
    EXPECT_EQ(m.int_or("s", 0, 7), 7);
    EXPECT_EQ(m.double_or("n", 3, 1.5), 1.5);
    // The getters without a default fall back to an empty string, zero or an empty record, so
    // their result alone cannot tell a missing value from a stored empty one.
    EXPECT_EQ(m.string_value("n"), "");
    EXPECT_EQ(m.int_value("s"), 0);
    EXPECT_TRUE(m.get_message("n").empty());
    EXPECT_FALSE(m.has_number("s", 0));
}

TEST(UmessageRecord, ContainsAndValueCount) {
    umessage m;
    m.append<int>("n", type_int, 1);
    m.append<int>("n", type_int, 2);
    uint64_t count = 99;
    EXPECT_TRUE(m.value_count("n", count));
    EXPECT_EQ(count, 2u);
    // Unlike the value getters, a failed count does write its out value: it is set to 0 for an
    // absent field.
    EXPECT_FALSE(m.value_count("x", count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(m.contains("n", type_int, 1));
    // type_none matches a field of any type here, so this asks only whether index 1 exists. With
    // two values the last valid index is 1, so index 2 fails on the next line.
    EXPECT_TRUE(m.contains("n", type_none, 1));
    EXPECT_FALSE(m.contains("n", type_int, 2));
    EXPECT_FALSE(m.contains("n", type_double, 0));
    EXPECT_TRUE(m.has_field("n"));
    EXPECT_FALSE(m.has_field("x"));
}

TEST(UmessageRecord, ErasingTheLastValueRemovesTheField) {
    umessage m;
    m.append<int>("a", type_int, 1);
    m.append<int>("n", type_int, 5);
    m.append<int>("n", type_int, 6);
    // Removing index 0 moves the later values down, so 6 is now at index 0. The field keeps its
    // array mark although one value is left.
    m.erase_value("n", 0);
    EXPECT_EQ(describe(m), "a:int=1; n:int*=6");
    m.erase_value("n", 7); // past the end: nothing happens
    m.erase_value("absent", 0);
    EXPECT_EQ(describe(m), "a:int=1; n:int*=6");
    // This takes the last value, and the field goes with it, so no field without values remains.
    m.erase_value("n", 0);
    EXPECT_FALSE(m.has_field("n"));
    EXPECT_EQ(namesOf(m), std::vector<std::string>{"a"});
    m.erase("a");
    m.erase("absent");
    EXPECT_TRUE(m.empty());
}

TEST(UmessageRecord, ReplaceOverwritesOnlyFieldsOfItsOwnType) {
    umessage m;
    m.append<int>("n", type_int, 1);
    m.append<int>("n", type_int, 2);
    m.add_string("s", "a");
    m.add_message_copy("m", umessage("old"));

    m.replace<int>("n", 1, 20);
    m.replace<ustring>("s", 0, ustring("b"));
    m.replace<umessage>("m", 0, umessage("new"));
    EXPECT_EQ(describe(m), "m:umessage={what:string=\"new\"}; n:int*=1,20; s:string=\"b\"");

    // Replacing neither creates a field, converts a type nor extends an array: an unknown name,
    // another type and an index equal to the value count each throw, and the record stays as it
    // was.
    expectThrowWithText<std::invalid_argument>([&] { m.replace<int>("x", 0, 1); },
                                               "umessage::replace() : name not found");
    expectThrowWithText<std::logic_error>([&] { m.replace<double>("n", 0, 1.0); },
                                          "umessage::replace() : incompatible type");
    EXPECT_THROW(m.replace<int>("n", 2, 1), std::out_of_range);
    EXPECT_EQ(describe(m), "m:umessage={what:string=\"new\"}; n:int*=1,20; s:string=\"b\"");
}

TEST(UmessageRecord, WhatAndItsConstructor) {
    // The constructor stores "what" even when the text is empty, whereas set_what("") below
    // removes the field. An empty record and one with an empty "what" are therefore different.
    umessage empty_kind{ustring()};
    EXPECT_TRUE(empty_kind.has_field("what"));
    EXPECT_EQ(describe(empty_kind), "what:string=\"\"");

    umessage m("ping");
    EXPECT_EQ(m.what(), "ping");
    m.set_what("pong");
    EXPECT_EQ(describe(m), "what:string=\"pong\"");
    m.set_what("");
    EXPECT_TRUE(m.empty());

    umessage odd; // "what" of another type is removed as well
    odd.append<int>("what", type_int, 3);
    odd.set_what("x");
    EXPECT_EQ(describe(odd), "what:string=\"x\"");
}

TEST(UmessageRecord, CopiesAreDeepButStoredPointersAreShared) {
    umessage top = nestedSample();

    std::shared_ptr<umessage> shared;
    // get_message_ptr hands out the stored record itself, so the field added through the pointer
    // is visible from top.
    ASSERT_TRUE(top.get_message_ptr("a", 0, shared));
    shared->append<int>("added", type_int, 1);
    EXPECT_TRUE(top.get_message("a").has_field("added"));

    // get_message returns a separate copy, so erasing a field from it leaves the stored record
    // alone.
    umessage copy = top.get_message("a");
    copy.erase("added");
    EXPECT_TRUE(top.get_message("a").has_field("added"));

    // Copying a whole record copies the nested ones too: the pointers differ while the contents
    // are equal. The equality check has to come before the erase, which changes only the copy.
    umessage whole(top);
    std::shared_ptr<umessage> copied;
    ASSERT_TRUE(whole.get_message_ptr("a", 0, copied));
    EXPECT_NE(copied.get(), shared.get());
    EXPECT_EQ(whole, top);
    copied->erase("added");
    EXPECT_TRUE(top.get_message("a").has_field("added"));

    // A record appended by pointer is shared with the caller.
    auto mine = std::make_shared<umessage>("shared");
    umessage holder;
    holder.append<umessage>("m", type_message, mine);
    mine->set_what("changed");
    EXPECT_EQ(holder.get_message("m").what(), "changed");

    umessage self = top;
    self = self;
    EXPECT_EQ(self, top);
    // The cast selects the constructor that takes a pointer; a null pointer gives an empty record.
    EXPECT_TRUE(umessage(static_cast<const umessage*>(nullptr)).empty());
    EXPECT_EQ(umessage(&top), top);
}

TEST(UmessageRecord, EqualityComparesTypesAndValuesButNotArrayFlags) {
    umessage nan;
    nan.append<double>("v", type_double, kNaN);
    // Doubles are compared by value, so a record holding NaN differs even from its own copy. For
    // the same reason 0.0 and -0.0 count as equal further down.
    EXPECT_FALSE(nan == umessage(nan));

    umessage flagged, plain;
    flagged.append<int>("n", type_int, 1, true);
    plain.append<int>("n", type_int, 1, false);
    EXPECT_EQ(flagged, plain);

    umessage zero, negative_zero;
    zero.append<double>("v", type_double, 0.0);
    negative_zero.append<double>("v", type_double, -0.0);
    EXPECT_EQ(zero, negative_zero);

    umessage as_int, as_int64, as_double;
    as_int.append<int>("v", type_int, 1);
    as_int64.append<int64_t>("v", type_int64, 1);
    as_double.append<double>("v", type_double, 1.0);
    // The type code is part of the comparison: 1 as an int, an int64 and a double are different,
    // although the getters would convert between them.
    EXPECT_NE(as_int, as_int64);
    EXPECT_NE(as_int, as_double);

    umessage a = nestedSample(), b = nestedSample();
    // The two samples share no nested records, so equality must follow the pointers and compare
    // contents. Changing c from 2 to 3 two levels down is then enough to make them differ.
    EXPECT_EQ(a, b);
    std::shared_ptr<umessage> inner;
    ASSERT_TRUE(b.message_ptr_at_path_or("a/b[1]", nullptr) != nullptr);
    b.message_ptr_at_path_or("a/b[1]", nullptr)->replace<int>("c", 0, 3);
    EXPECT_NE(a, b);
}

TEST(UmessageRecord, SwapExchangesAllFields) {
    umessage five;
    for (const char* n : {"a", "b", "c", "d", "e"})
        five.add_string(n, n);
    umessage none;
    five.swap(none);
    EXPECT_TRUE(five.empty());
    EXPECT_EQ(none.size(), 5u);
    none.clear();
    EXPECT_TRUE(none.empty());
}

TEST(UmessagePath, ResolvesNestedRecordsAndIndexes) {
    umessage top = nestedSample();
    struct Case {
        const char* path;
        bool resolves;
        const char* name;
        uint64_t index;
        bool query;
    };
    // Components before the last must lead to existing records, but the last is only split into
    // name and index: "x[3]" resolves although top has no "x". Empty components are skipped, text
    // after the closing bracket is ignored, and "?" is accepted only at the end.
    const Case cases[] = {
        {"a/b[1]/c", true, "c", 0, false},
        {"/a//b[1]/c/", true, "c", 0, false},
        {"a/b[1]tail/d", true, "d", 0, false},
        {"a/b[x]/c", true, "c", 0, false},   // atoi("x") is 0
        {"a/b[ +1]/c", true, "c", 0, false}, // blanks and sign as atoi reads them
        {"a/b[2]/c", false, "", 0, false},
        {"a/b[-1]/c", false, "", 0, false},
        {"a/b[]/c", false, "", 0, false}, // "b[]" is a name
        {"a/b[1/c", false, "", 0, false}, // "b[1" is a name
        {"n/c", false, "", 0, false},     // n holds no records
        {"a/?", true, "", 0, true},
        {"?/a", false, "", 0, false},
        {"x[3]", true, "x", 3, false},
        {"", false, "", 0, false},
        {"///", false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const umessage* holder = nullptr;
        ustring name;
        uint64_t index = 99;
        bool query = false;
        ASSERT_EQ(top.resolve_path(c.path, holder, name, index, query), c.resolves);
        // For a path that does not resolve, the out values are left unchecked, so callers should
        // not rely on them.
        if (!c.resolves)
            continue;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(query, c.query);
    }
}

// The index of the last component picks the value: a box's four numbers
// read one by one through their paths.
TEST(UmessagePath, LastComponentIndexPicksTheValue) {
    umessage top;
    auto page = std::make_shared<umessage>();
    for (double v : {10.0, 20.0, 30.0, 40.0})
        page->append<double>("box", umessage_details::type_double, v, true);
    for (int v : {1, 2, 3})
        page->append<int>("n", umessage_details::type_int, v, true);
    top.append<umessage>("pages", umessage_details::type_message, page, true);
    for (int i = 0; i < 4; ++i) {
        double d = -1;
        // Each index selects one number of the same field: pages[0]/box[2] gives 30, which matches
        // 10 * (2 + 1).
        EXPECT_TRUE(top.get_double_at_path(("pages[0]/box[" + std::to_string(i) + "]").c_str(), d));
        EXPECT_EQ(d, 10.0 * (i + 1));
    }
    int n = -1;
    EXPECT_TRUE(top.get_int_at_path("pages[0]/n[2]", n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(top.get_int_at_path("pages[0]/n[3]", n));
}

TEST(UmessagePath, ValueOperationsFollowThePath) {
    umessage top = nestedSample();
    int i = 0;
    double d = 0;
    uint64_t count = 0;

    EXPECT_TRUE(top.get_int_at_path("a/b[1]/c", i));
    EXPECT_EQ(i, 2);
    // A component without an index means index 0, so this reads c of the first "b" record, and the
    // int 1 is converted to 1.0.
    EXPECT_TRUE(top.get_double_at_path("a/b/c", d));
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(top.has_number_at_path("n"));
    EXPECT_FALSE(top.has_number_at_path("a/b[1]/d"));
    EXPECT_TRUE(top.bool_at_path_or("a/b[1]/d", false));
    EXPECT_FALSE(top.bool_at_path_or("a/b[0]/d", false));
    EXPECT_EQ(top.int_at_path_or("a/b[1]/c", -1), 2);
    // "c" holds a number and not a record, so nothing can follow it in a path and the default
    // comes back.
    EXPECT_EQ(top.int_at_path_or("a/b[1]/c/?", -1), -1);
    EXPECT_EQ(top.int_at_path_or("a/x/c", -1), -1);

    EXPECT_TRUE(top.value_count_at_path("a/b", count));
    EXPECT_EQ(count, 2u);
    // The field exists but index 2 is past its end: the answer is false, yet count still reports
    // the two values. Only an absent field sets it to 0, as the next pair shows.
    EXPECT_FALSE(top.value_count_at_path("a/b[2]", count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(top.value_count_at_path("a/zz", count));
    EXPECT_EQ(count, 0u);
    // "?" answers whether the record before it exists.
    EXPECT_TRUE(top.value_count_at_path("a/?", count));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(top.value_count_at_path("a/b[1]/?", count));
    EXPECT_FALSE(top.value_count_at_path("a/b[2]/?", count));
    EXPECT_FALSE(top.value_count_at_path("n/?", count));

    umessage inner;
    EXPECT_TRUE(top.get_message_at_path("a/b[1]", inner));
    EXPECT_EQ(describe(inner), "c:int=2; d:bool=true");
    // The "?" query names no value, so it can be counted but not fetched as a record.
    EXPECT_FALSE(top.get_message_at_path("a/?", inner));

    // The pointer reached by a path is the stored one.
    auto fallback = std::make_shared<umessage>("fallback");
    EXPECT_EQ(top.message_ptr_at_path_or("a/b[5]", fallback), fallback);
    // The path resolves, so the string goes into the stored record and not into the fallback. The
    // checks below find "e" under a/b[0] and not at the top level.
    top.message_ptr_at_path_or("a/b[0]", fallback)->add_string("e", "x");
    EXPECT_EQ(top.string_value("e"), "");
    ustring e;
    umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    bool query = false;
    // With a non-const holder the path yields a record that may be changed. The resolved name and
    // index are then passed on to its ordinary getters.
    ASSERT_TRUE(top.resolve_path("a/b[0]/e", holder, name, index, query));
    EXPECT_TRUE(holder->get_string(name, index, e));
    EXPECT_EQ(e, "x");
}

TEST(UmessageRecord, BytesToHexWritesUpperCaseDigitPairs) {
    // The bytes cover a zero, which must not end the output, a value below 0x10, which needs its
    // leading 0, and values above 0x7F, which must not be sign-extended. Five bytes give ten
    // digits, and a length of 0 gives an empty string.
    const unsigned char digest[] = {0x00, 0x0f, 0xA0, 0xff, 0x5c};
    EXPECT_EQ(bytes_to_hex(digest, sizeof digest), "000FA0FF5C");
    EXPECT_EQ(bytes_to_hex(digest, 0), "");
}
