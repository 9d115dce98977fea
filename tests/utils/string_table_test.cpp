/*
 * Exercises string tables at three levels: parsing text into a table, keeping tables sorted in a
 * store, and loading translations by key and table name through ustring_load. The loading tests
 * change process-wide state, namely the resources root, the language, the file lookup and the
 * logger's sink, so they hold a FixtureLookup, and a LogCapture where they inspect log output, to
 * put that state back on leaving. A table is read at its first use, so a lookup or capture has to
 * be in place before the first ustring_load of that table.
 */
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace string_table_test {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies in iteration order, so comparing the result with an expected list checks the order of the
// entries as well as their text.
Entries entries_of(const string_table& table) {
    Entries out;
    for (const auto& [k, v] : table)
        out.emplace_back(k.str(), v.str());
    return out;
}

const std::string kFixtures = std::string(TS_TEST_DATA_DIR) + "/strings";

// Points the default lookup at the fixtures in German and restores the
// defaults afterwards.
struct FixtureLookup {
    FixtureLookup() {
        set_string_table_resources_root(ustring(kFixtures.c_str()));
        set_string_table_language(ustring("de"));
    }
    // Clearing the lookup also drops one that a test installed itself. Such lambdas can capture
    // the test's locals by reference and must not stay installed once the test has returned.
    ~FixtureLookup() {
        set_string_table_file_lookup(nullptr);
        set_string_table_resources_root(ustring());
        set_string_table_language(ustring("en"));
    }
};

// Tables are read once per process; tests that watch the first read use a
// fresh table name each time, so that they also pass when repeated.
ustring fresh_table_name(const char* base) {
    // One counter serves every base name, so a number is never handed out twice in a process. The
    // increment comes first, which makes the earliest suffix 1.
    static std::atomic<int> counter{0};
    return ustring((std::string(base) + std::to_string(++counter)).c_str());
}

// Captures what the global logger writes while it lives.
struct LogCapture {
    // Declared before old because the initializer of old hands the address of out to the logger,
    // and members are built in declaration order.
    std::ostringstream out;
    std::ostream* old;
    LogCapture() : old(tsu::g_logger.redirect_sink_for_testing(&out)) {}
    // The destructor body runs before the members are destroyed, so the logger has let go of out
    // by the time the stream disappears.
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(old); }
};

} // namespace

TEST(StringTableGrammar, Entries) {
    using namespace std::string_literals;
    struct Case {
        std::string input;
        Entries expected;
    };
    // Adjacent quoted strings join, so "Page " and "%0" on two lines give one value, and a
    // repeated key leaves a single entry with the later value. In the little-endian case the unit
    // FC 00 is U+00FC, which the table holds as the UTF-8 bytes C3 BC. The UTF-8 mark stands in a
    // literal of its own because the "a" after it would otherwise be read as another hexadecimal
    // digit of the escape.
    const Case cases[] = {
        {"\"Cancel\" = \"Abbrechen\";\n\"OK\" = \"OK\";", {{"Cancel", "Abbrechen"}, {"OK", "OK"}}},
        {"Title=Titel;b_2 = 3;", {{"Title", "Titel"}, {"b_2", "3"}}},
        {"\"Page %0\" = \"Page \"\n   \"%0\";", {{"Page %0", "Page %0"}}},
        {"\"k\" = \"a\\\"b\\\\c\\nd\\re\\tf\\/\";", {{"k", "a\"b\\c\nd\ne\tf/"}}},
        {"\"\xC3\xBC\" = \"\xC3\xB6\";", {{"\xC3\xBC", "\xC3\xB6"}}},
        {"k = \"first\"; k = \"second\";", {{"k", "second"}}},
        {"", {}},
        {" \r\n\t\v\f ", {}},
        {"// only a comment", {}},
        {"/* block\n comment */ k = v; /* open at the end", {{"k", "v"}}},
        {"/*/ k = v;", {{"k", "v"}}}, // the star opens and closes
        {"/**/k/**/=/**/v/**/;", {{"k", "v"}}},
        {"// c1\n// c2\n  k = v;",
         {{"k", "v"}}}, // a line starting with a slash after a line comment
        {"// c1\n/* read as a line comment */ k = v;\nx = y;", {{"x", "y"}}},
        {"/x = y;", {{"x", "y"}}}, // a lone slash is dropped
        // UTF-8 and UTF-16 files with byte-order marks.
        {"\xEF\xBB\xBF"
         "a = b;",
         {{"a", "b"}}},
        {"\xFF\xFE"
         "a\0=\0\"\0\xFC\0\"\0;\0"s,
         {{"a", "\xC3\xBC"}}},
        {"\xFE\xFF\0a\0=\0b\0;"s, {{"a", "b"}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        string_table table;
        EXPECT_NO_THROW(read_string_table(in, table)) << testing::PrintToString(c.input);
        EXPECT_EQ(entries_of(table), c.expected) << testing::PrintToString(c.input);
    }
}

// Entries go into the table as they are completed, so an error leaves those before it in place and
// loses only the unfinished one.
TEST(StringTableGrammar, ErrorsKeepEarlierEntries) {
    struct Case {
        std::string input;
        std::string message;
        Entries kept;
    };
    const Case cases[] = {
        {"a = b;\nc = d;\ne = f\ng = h;",
         "unexpected element in stream at line 4",
         {{"a", "b"}, {"c", "d"}}},
        {"a = b;\n\"c\" = ", "unexpected element in stream at line 2", {{"a", "b"}}},
        {"= \"a\";", "unexpected element in stream at line 1", {}},
        {"a = b;\n# comment", "unexpected element in stream at line 2", {{"a", "b"}}},
        {"a = 'b';", "unexpected element in stream at line 1", {}},
        {"a = b;;", "unexpected element in stream at line 1", {{"a", "b"}}},
        {"a = \xC3\xA9;", "unexpected element in stream at line 1", {}},
        {"a b = c;", "unexpected element in stream at line 1", {}},
        {"a = b;\n\"open = v;", "unexpected element in stream at line 2", {{"a", "b"}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        string_table table;
        try {
            read_string_table(in, table);
            // Reached only when the call above returns normally, which for these inputs is itself
            // a failure.
            ADD_FAILURE() << "no error for " << testing::PrintToString(c.input);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message) << testing::PrintToString(c.input);
        }
        EXPECT_EQ(entries_of(table), c.kept) << testing::PrintToString(c.input);
    }
}

TEST(StringTableStore, SortedInsertAndFind) {
    string_table_store s;
    // Inserting b, then a, then c makes the store place one table in front of an existing one and
    // one behind it.
    string_tables_get_or_insert(s, ustring("b")).emplace_back(ustring("k"), ustring("v"));
    string_tables_get_or_insert(s, ustring("a"));
    string_tables_get_or_insert(s, ustring("c"));
    // Asking for b again has to return the table that already holds k. A second, empty table would
    // give size 0 here and four tables below.
    EXPECT_EQ(string_tables_get_or_insert(s, ustring("b")).size(), 1u);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].first, "a");
    EXPECT_EQ(s[1].first, "b");
    EXPECT_EQ(s[2].first, "c");

    // Taken after the last insertion, since adding tables to the store can move those already in
    // it.
    const string_table& t = s[1].second;
    EXPECT_EQ(string_table_find(t, ustring("k"))->second, "v");
    // The keys a and z sort before and after the only key, k, so the two misses cover both ends of
    // the search.
    EXPECT_EQ(string_table_find(t, ustring("a")), t.end());
    EXPECT_EQ(string_table_find(t, ustring("z")), t.end());
}

TEST(StringTableLoad, TranslationsFromTheLanguageFolder) {
    FixtureLookup fixtures;
    EXPECT_EQ(ustring_load(ustring("Cancel"), ustring("StTest")), "Abbrechen");
    EXPECT_EQ(ustring_load(ustring("OK"), ustring("StTest")), "OK");
    EXPECT_EQ(ustring_load(ustring("Title"), ustring("StTest")), "Titel");
    EXPECT_EQ(ustring_load(ustring("Save"), ustring("StTest")), "Speichern");
    EXPECT_EQ(ustring_load(ustring("Stars"), ustring("StTest")), "");
    EXPECT_EQ(ustring_load(ustring("Page %0"), ustring("StTest")), "Seite %0");
    EXPECT_EQ(ustring_load(ustring("Again"), ustring("StTest")), "second");
    // The literal is split before the final e, which is a hexadecimal digit and would be taken
    // into the \x9F escape.
    EXPECT_EQ(localised_qstring(ustring("Size"), ustring("StTest")),
              QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                "e"));
    // The English folder (here under its language name) and then the
    // resources folder itself serve tables the language folder lacks.
    EXPECT_EQ(ustring_load(ustring("OnlyEnglish"), ustring("StEnglish")),
              "from the English folder");
    EXPECT_EQ(ustring_load(ustring("RootOnly"), ustring("StRoot")), "from the resources folder");
}

TEST(StringTableLoad, MissingKeyShowsTheKeyAndLogsIt) {
    FixtureLookup fixtures;
    LogCapture log;
    EXPECT_EQ(ustring_load(ustring("Cancel this"), ustring("StTest")), "Cancel this");
    const std::string text = log.out.str();
    // The record is matched in pieces, leaving the remaining fields of its head unchecked.
    EXPECT_NE(text.find("][DEBUG]["), std::string::npos) << text;
    EXPECT_NE(text.find(":ustring_load:"), std::string::npos) << text;
    EXPECT_NE(text.find("] Key missing in \"StTest\" table: \"Cancel this\"\n"), std::string::npos)
        << text;
}

TEST(StringTableLoad, MalformedTableKeepsEntriesAndLogsOnce) {
    FixtureLookup fixtures;
    // The lookup ignores the requested name and always returns the same file, which lets a fresh
    // table name read the StBroken fixture.
    set_string_table_file_lookup(
        [](const ustring&) { return ustring((kFixtures + "/de.lproj/StBroken.strings").c_str()); });
    const ustring table = fresh_table_name("StBroken");
    LogCapture log;
    EXPECT_EQ(ustring_load(ustring("One"), table), "Eins");
    EXPECT_EQ(ustring_load(ustring("Two"), table), "Zwei");
    // Four is not among the entries kept from before the error, so its key comes back as for any
    // missing key.
    EXPECT_EQ(ustring_load(ustring("Four"), table), "Four");
    const std::string text = log.out.str();
    const std::string error = "] " + table.str() + " : unexpected element in stream at line 4\n";
    const auto at = text.find(error);
    ASSERT_NE(at, std::string::npos) << text;
    // Searching backwards from the message finds the level in the text that precedes it.
    EXPECT_NE(text.rfind("][ERROR][", at), std::string::npos);
    EXPECT_NE(text.find(":loadStringTable:"), std::string::npos) << text;
    // Three loads have used the table by now; a second copy of the message would mean that it was
    // parsed again.
    EXPECT_EQ(text.find(error, at + 1), std::string::npos) << "logged once";
}

TEST(StringTableLoad, MissingTableIsLookedForOnce) {
    FixtureLookup fixtures;
    const ustring table = fresh_table_name("StNoSuchTable");
    std::atomic<int> lookups{0};
    // The empty result means that no file was found. The count below shows that this outcome is
    // remembered too, so the second key causes no new lookup.
    set_string_table_file_lookup([&](const ustring& file_name) {
        EXPECT_EQ(file_name, table + ".strings");
        ++lookups;
        return ustring();
    });
    EXPECT_EQ(ustring_load(ustring("Cancel"), table), "Cancel");
    EXPECT_EQ(ustring_load(ustring("OK"), table), "OK");
    EXPECT_EQ(lookups.load(), 1);
}

TEST(StringTableLoad, FirstUseFromManyThreadsReadsOnce) {
    FixtureLookup fixtures;
    const ustring table = fresh_table_name("StConcurrent");
    std::atomic<int> lookups{0};
    // The lookup runs on whichever worker comes first, hence the atomic counter.
    set_string_table_file_lookup([&](const ustring&) {
        ++lookups;
        return ustring((kFixtures + "/de.lproj/StTest.strings").c_str());
    });
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (ustring_load(ustring("Cancel"), table) == "Abbrechen")
                    ++right;
        });
    // The workers use the locals by reference, so they must all have ended before the totals are
    // read and the test returns. With 8 threads of 50 loads each, 400 correct answers mean that no
    // thread saw a table still being filled.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_EQ(right.load(), 400);
}

} // namespace string_table_test
