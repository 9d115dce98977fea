// The JSON form of the typed record (writer, lenient reader, errors) and the
// readable form built on it.
#include "utils/log/Logger.h"
#include "utils/record/JSONParser.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

#include "umessage_describe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace umessage_json_test {

using namespace umessage_details;
using umessage_test::describe;

namespace {

// Collects the global logger's lines while it lives.
class LogCapture {
  public:
    // The stream member is declared first and therefore exists before its address goes to the
    // logger. The old sink is kept for the destructor.
    LogCapture() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(m_previous); }
    std::string text() const { return m_lines.str(); }
    int lineCount() const {
        const std::string t = text();
        return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    }

  private:
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

// Goes through write() alone; the round-trip tests use write_and_flush on a stream that they then
// read back.
std::string toJson(const umessage& m) {
    std::ostringstream os;
    m.write(os);
    return os.str();
}

struct ReadResult {
    bool ok;
    std::string content; // describe() of what the record holds afterwards
    std::string log;
};

// Reads into a record made with the text "stale", so leftovers from before the call would appear
// in the content. The capture covers just this one read, and its text is copied out before the old
// sink returns.
ReadResult readJson(const std::string& text) {
    LogCapture log;
    std::istringstream is(text);
    umessage m("stale");
    const bool ok = m.read(is);
    return {ok, describe(m), log.text()};
}

} // namespace

TEST(UmessageJson, WriterOutput) {
    struct Case {
        const char* what;
        umessage record;
        const char* json;
    };
    // Lets each table row build its record in place by running a small function on an empty one.
    auto with = [](auto setter) {
        umessage m;
        setter(m);
        return m;
    };
    const Case cases[] = {
        {"empty", umessage(), "{}"},
        {"mixed fields", with([](umessage& m) {
             m.append<int>("a", type_int, 1);
             m.add_string("b", "x");
             m.append<bool>("c", type_bool, true, true);
         }),
         R"({"a":1,"b":"x","c":[true]})"},
        {"doubles in their shortest exact text, whole ones with .0", with([](umessage& m) {
             // Whole doubles need the ".0": the reader turns a bare 2 into an int, so without it
             // the field would come back with another type.
             for (double d : {2.0, 0.1, 1234567.0, 1e-05, 3.14159265, -0.5, 100.0})
                 m.append<double>("d", type_double, d);
         }),
         R"({"d":[2.0,0.1,1234567.0,1e-05,3.14159265,-0.5,100.0]})"},
        {"64-bit and negative ints", with([](umessage& m) {
             m.append<int64_t>("l", type_int64, 5000000000LL);
             // Written as a subtraction because 2147483648 does not fit an int, so negating it
             // would not give an int constant.
             m.append<int>("n", type_int, -2147483647 - 1);
         }),
         R"({"l":5000000000,"n":-2147483648})"},
        {"string escapes, other control bytes as \\u escapes, UTF-8 and DEL unchanged",
         with([](umessage& m) { m.add_string("s", "q\"b\\/\b\f\n\r\t\x01\x1F\x7F\xC3\xA9"); }),
         "{\"s\":\"q\\\"b\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\xC3\xA9\"}"},
        {"names are escaped like values",
         with([](umessage& m) { m.append<int>("a\"b\\\n", type_int, 1); }), R"({"a\"b\\\n":1})"},
        {"nested records", with([](umessage& m) {
             // The same inner record is used alone and in an array. "list" comes out before "one"
             // although it was added later, because fields are written in name order.
             umessage inner;
             inner.append<int>("x", type_int, 1);
             m.add_message_copy("one", inner);
             m.append_message_copy("list", inner);
             m.append_message_copy("list", umessage());
         }),
         R"({"list":[{"x":1},{}],"one":{"x":1}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toJson(c.record), c.json);
    }

    umessage inf;
    inf.append<double>("d", type_double, std::numeric_limits<double>::infinity());
    // An infinity is written as the bare word inf, which the reader refuses. Such a value survives
    // the binary form only.
    EXPECT_EQ(toJson(inf), R"({"d":inf})");
    EXPECT_FALSE(readJson(toJson(inf)).ok);
}

// Whatever bytes a string holds, the writer emits valid UTF-8 JSON: each
// ill-formed sequence becomes one U+FFFD (its longest valid start counts as
// one sequence), well-formed text and control characters read back exactly.
TEST(UmessageJson, WriterEmitsValidUtf8WhateverTheBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string readBack;
    };
    // U+FFFD in UTF-8, the replacement for one ill-formed sequence.
    const std::string kBad = "\xEF\xBF\xBD";
    std::string controls;
    // Built in a loop because the first value is a zero byte, which would end a plain literal.
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(static_cast<char>(c));
    controls += "\x7F\"\\/";
    // The number of replacements depends on where a sequence stops being valid. E2 82 is a good
    // start cut short, so it gives one. In E0 80 AF the 80 may not follow E0, so each of the three
    // bytes stands alone and gives three. F4 90 80 80 gives four in the same way, and F5 and FF
    // add one each.
    const Case cases[] = {
        {"valid multibyte", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        {"truncated sequences",
         "a\xE2\x82"
         "b\xF0\x9F\x98",
         "a" + kBad + "b" + kBad},
        {"sequence cut by a valid character", "\xE2\x82\xC3\xA9", kBad + "\xC3\xA9"},
        {"overlong forms", "\xC0\xAF|\xC1\xBF|\xE0\x80\xAF|\xF0\x80\x80\xAF",
         kBad + kBad + "|" + kBad + kBad + "|" + kBad + kBad + kBad + "|" + kBad + kBad + kBad +
             kBad},
        {"lone continuation bytes", "\x80x\xBF\xBF", kBad + "x" + kBad + kBad},
        {"surrogate code points in UTF-8", "\xED\xA0\x80\xED\xBF\xBF",
         kBad + kBad + kBad + kBad + kBad + kBad},
        {"past U+10FFFF and bytes never used", "\xF4\x90\x80\x80\xF5\xFF",
         kBad + kBad + kBad + kBad + kBad + kBad},
        {"Latin-1 text", "caf\xE9 cr\xE8me", "caf" + kBad + " cr" + kBad + "me"},
        {"control characters, DEL, quote, backslash, slash", controls, controls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Names take the same bytes, less the '/' that names may not hold.
        const auto nameOf = [](std::string text) {
            std::erase(text, '/');
            // The suffix keeps the name from being empty, which field names may not be, and
            // distinct from the field "s".
            return ustring(text + "name");
        };
        umessage m;
        m.add_string("s", ustring(c.bytes));
        m.add_string(nameOf(c.bytes), "v");
        const std::string json = toJson(m);
        EXPECT_TRUE(is_well_formed_utf8(json)) << json;
        // Must be unsigned: as plain char, the bytes of multibyte characters can be negative and
        // would fail the comparison.
        for (unsigned char b : json) {
            EXPECT_GE(b, 0x20) << "raw control byte in " << json;
        }
        // Well-formed text goes out byte for byte.
        if (c.bytes == c.readBack && c.bytes != controls) {
            EXPECT_NE(json.find(c.bytes), std::string::npos);
        }
        std::istringstream is(json);
        umessage back;
        ASSERT_TRUE(back.read(is)) << json;
        EXPECT_EQ(back.string_value("s").str(), c.readBack);
        // Names are repaired like values, so the field is found under the name with the
        // replacements in it.
        EXPECT_EQ(back.string_value(nameOf(c.readBack)).str(), "v");
    }
}

TEST(UmessageJson, ReaderAcceptsTheLenientDialect) {
    struct Case {
        const char* json;
        const char* content;
    };
    const Case cases[] = {
        {R"({"a":1,"b":"x","c":[true]})", R"(a:int=1; b:string="x"; c:bool*=true)"},
        {R"({"a":1 "b":2})", "a:int=1; b:int=2"},
        {R"({"a":1,"b":2,})", "a:int=1; b:int=2"},
        {R"({"a":null})", ""},
        {R"({"a":[]})", ""},
        {R"({"a":[7]})", "a:int*=7"},
        {R"({"a":[1,2.5,3]})", "a:double*=1,2.5,3"},
        {R"({"a":[1 2 3,]})", "a:int*=1,2,3"},
        {R"({"a":[0.5,2]})", "a:double*=0.5,2"},
        {R"({"a":["x","y"],"b":[false,true]})", R"(a:string*="x","y"; b:bool*=false,true)"},
        {R"({"a":[{"x":1},{}]})", "a:umessage*={x:int=1},{}"},
        {R"({"a":{"b":{"c":-1}}})", "a:umessage={b:umessage={c:int=-1}}"},
        {R"({"a":"x" "y"})", R"(a:string="xy")"},
        {"{\"a\":\"x\"\n  \"y\"}", R"(a:string="xy")"},
        {R"({"a":"\u0041\/\'\u00e9\u20AC"})", "a:string=\"A/'\xC3\xA9\xE2\x82\xAC\""},
        {R"({"a":"\ud83d\ude00 \udc00 \ud83dx \ud83d\u0041 \u12"})",
         "a:string=\"\xF0\x9F\x98\x80 \xEF\xBF\xBD \xEF\xBF\xBDx \xEF\xBF\xBD"
         "A u12\""},
        {R"({"a":"\ud83d\ud83d\ude00 \udbff\udfff"})",
         "a:string=\"\xEF\xBF\xBD\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\""},
        {R"({"a":"\r\n\t\b\f"})", "a:string=\"\r\n\t\b\f\""},
        {R"({"a":+5,"b":-0012,"c":1e2,"d":2.,"e":5E-1})",
         "a:int=5; b:int=-12; c:double=100; d:double=2; e:double=0.5"},
        {R"({"big":5000000000,"small":-99999999999999999999999})",
         "big:int64=5000000000; small:double=-9.9999999999999992e+22"},
        {R"({"a":[1,5000000000,2]})", "a:int64*=1,5000000000,2"},
        {R"({"a":[1,5000000000,0.5]})", "a:double*=1,5000000000,0.5"},
        {"// header\n{ /* one */ \"a\" /**/ : // two\n 1 /*/ }", "a:int=1"},
        {"\xEF\xBB\xBF{\"a\":1}", "a:int=1"},
        {"  \r\n{\"a\":1}trailing text is not read", "a:int=1"},
        {"{\"\xC3\xA9t\xC3\xA9\":\"\xE2\x82\xAC\"}", "\xC3\xA9t\xC3\xA9:string=\"\xE2\x82\xAC\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const ReadResult r = readJson(c.json);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.content, c.content);
        // Leniency is silent: accepting an unusual form must not leave a line in the log.
        EXPECT_EQ(r.log, "");
    }
}

TEST(UmessageJson, ReaderTakesUtf16Input) {
    // {"a":"é"} in UTF-16 little-endian with a byte-order mark, and
    // big-endian without one.
    const std::string le("\xFF\xFE{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}\0", 20);
    // The length is passed because every other byte is zero. With no mark, the leading zero byte
    // is what identifies big-endian: nine characters of two bytes make 18, and the mark brings the
    // other text to 20.
    const std::string be("\0{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}", 18);
    for (const std::string& text : {le, be}) {
        const ReadResult r = readJson(text);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.content, "a:string=\"\xC3\xA9\"");
    }
}

TEST(UmessageJson, ReaderRejectsMalformedInputAndKeepsWhatCameBefore) {
    struct Case {
        const char* json;
        const char* content; // what stays in the record
        const char* message; // the logged exception text
    };
    // What was stored before the error stays, down to single array values: [1,"x"] leaves the 1.
    // An unfinished nested record is not attached to its parent, so {"x":{"a":1,"a":2}} leaves
    // nothing. A repeated name is an error that keeps the first value, whereas the binary reader
    // adds the second one to the field. Invalid names have their own message without a line
    // number.
    const Case cases[] = {
        {R"({"a":1,"a":2})", "a:int=1", "unexpected element in json at line 1"},
        {R"({"a":[1,"x"]})", "a:int*=1", "unexpected element in json at line 1"},
        {R"({"a":["x",1]})", R"(a:string*="x")", "unexpected element in json at line 1"},
        {R"({"a":[true,{}]})", "a:bool*=true", "unexpected element in json at line 1"},
        {R"({"a":[null]})", "", "unexpected element in json at line 1"},
        {R"({"a":[[1]]})", "", "unexpected element in json at line 1"},
        {R"({"a":[1)", "a:int*=1", "unexpected element in json at line 1"},
        {R"({"a":True})", "", "unexpected element in json at line 1"},
        {R"({"a":nothing})", "", "unexpected element in json at line 1"},
        {R"({"a":.5})", "", "unexpected element in json at line 1"},
        {R"({"a":-})", "", "unexpected element in json at line 1"},
        {R"({"a" 1})", "", "unexpected element in json at line 1"},
        {R"({"a":})", "", "unexpected element in json at line 1"},
        {R"({"a":1,)", "a:int=1", "unexpected element in json at line 1"},
        {R"({1:2})", "", "unexpected element in json at line 1"},
        {"{\"a\":1,\n\"b\":2,\n:", "a:int=1; b:int=2", "unexpected element in json at line 3"},
        {R"([1,2])", "", "unexpected element in json at line 1"},
        {"\x04\x01\x01\x61", "", "unexpected element in json at line 1"},
        {R"({"a/b":1})", "", "empty or invalid name"},
        {R"({"ok":1,"?":1})", "ok:int=1", "empty or invalid name"},
        {R"({"":1})", "", "empty or invalid name"},
        {R"({"x":{"a":1,"a":2}})", "", "unexpected element in json at line 1"},
        {"{\"a\":\"unterminated", R"(a:string="unterminated")",
         "unexpected element in json at line 1"},
        {"{\"a\":1 /* open comment", "a:int=1", "unexpected element in json at line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const ReadResult r = readJson(c.json);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.content, c.content);
        // The three searches pin the severity, the reporting method and the exact message
        // separately, so the rest of the log line may change freely.
        EXPECT_NE(r.log.find(std::string("[ERROR]")), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("umessage::read:")), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("] ") + c.message + "\n"), std::string::npos) << r.log;
    }
}

TEST(UmessageJson, ShortAndFailedStreams) {
    // Input too short to be a record fails quietly, in contrast to malformed text. The shortest
    // accepted text is "{}", checked right after.
    for (const char* text : {"", "{"}) {
        const ReadResult r = readJson(text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.content, "");
        EXPECT_EQ(r.log, "") << "no log line for too little input";
    }
    EXPECT_TRUE(readJson("{}").ok);

    LogCapture log;
    std::istringstream failed("{\"a\":1}");
    // Here the stream was unusable before the read. That is logged, and the old content is cleared
    // all the same.
    failed.setstate(std::ios::failbit);
    umessage m("stale");
    EXPECT_FALSE(m.read(failed));
    EXPECT_TRUE(m.empty());
    EXPECT_NE(log.text().find("] invalid stream\n"), std::string::npos) << log.text();
}

TEST(UmessageJson, NestingIsBoundedWithoutCrashing) {
    // Puts depth records below the outermost one, since the innermost "{}" is added in addition to
    // the loop. The limit itself therefore reads, and one level more does not.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "{\"a\":";
        s += "{}";
        for (int i = 0; i < depth; ++i)
            s += "}";
        return s;
    };
    EXPECT_TRUE(readJson(nested(umessage::max_nesting_depth)).ok);
    const ReadResult deep = readJson(nested(umessage::max_nesting_depth + 1));
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.log.find("unexpected element in json at line 1"), std::string::npos);
    // A hundred thousand open braces or brackets must end in an ordinary failure. A parser that
    // recursed once for each of them without a limit could exhaust the stack.
    std::string unclosed;
    for (int i = 0; i < 100000; ++i)
        unclosed += "{\"a\":";
    EXPECT_FALSE(readJson(unclosed).ok);
    EXPECT_FALSE(readJson("{\"a\":" + std::string(100000, '[')).ok);
}

TEST(UmessageJson, RoundTripKeepsEveryValueTheFormCanCarry) {
    umessage inner;
    inner.append<int>("x", type_int, -3);
    inner.append<bool>("flag", type_bool, false, true);
    umessage m;
    m.append<int>("int", type_int, 2147483647);
    m.append<int>("ints", type_int, 1);
    m.append<int>("ints", type_int, -2);
    m.append<bool>("bool", type_bool, true);
    m.append<double>("double", type_double, 0.1);
    // Flagged as an array with a single value; it has to come back as an array, which the brackets
    // in the text make possible.
    m.append<double>("doubles", type_double, 2.5, true);
    m.add_string("string", "tab\tquote\" backslash\\ slash/ \xE2\x82\xAC control\x01\x1F");
    m.add_message_copy("nested", inner);
    m.append_message_copy("records", inner);
    m.append_message_copy("records", umessage("two"));
    m.append<int64_t>("int64", type_int64, -123456);
    m.append<int64_t>("big", type_int64, -5000000000LL);
    m.append<double>("precise", type_double, 1234567.891234);
    m.append<double>("whole", type_double, 3.0);

    std::stringstream io;
    m.write_and_flush(io);
    umessage back;
    // Reads from the same stream that was just written, so the text passes from writer to reader
    // without an intermediate copy.
    ASSERT_TRUE(back.read(io));
    // The form does not name types: a 64-bit int that fits reads back as an int.
    umessage expected(m);
    // Only this field is replaced. "big" lies outside the int range and therefore stays a 64-bit
    // field in the expected record.
    expected.erase("int64");
    expected.append<int>("int64", type_int, -123456);
    EXPECT_EQ(describe(back), describe(expected));
    int64_t l = 0;
    // The field is now stored as an int, yet the 64-bit getter must still deliver it, so callers
    // need not know which width the reader chose.
    EXPECT_TRUE(back.get_int64("int64", 0, l));
    EXPECT_EQ(l, -123456);
    // A 64-bit value beyond the int range keeps its value and reads as the
    // nearest int.
    EXPECT_TRUE(back.get_int64("big", 0, l));
    EXPECT_EQ(l, -5000000000LL);
    EXPECT_EQ(back.int_value("big"), INT_MIN);
    // The upper end is checked with a record of its own: 5000000000 reads as INT_MAX, just as the
    // negative value above reads as INT_MIN.
    std::istringstream large_io(R"({"n":5000000000})");
    umessage large;
    ASSERT_TRUE(large.read(large_io));
    EXPECT_EQ(large.int_value("n"), INT_MAX);
}

// Whole numbers added by value read back equal, at both ends of the int
// range and past them.
TEST(UmessageJson, WholeNumbersAddedByValueReadBackEqual) {
    // The cast comes before the addition, since INT_MAX + 1 in int arithmetic would overflow.
    const std::vector<int64_t> values = {
        0, -1, INT_MAX, INT_MIN, int64_t(INT_MAX) + 1, int64_t(INT_MIN) - 1, INT64_MAX};
    umessage m;
    for (size_t i = 0; i < values.size(); ++i)
        m.add_whole(ustring("n" + std::to_string(i)), values[i]);
    std::stringstream io;
    m.write_and_flush(io);
    // Fields are written in name order, which matches the index order only while the indexes have
    // one digit: an "n10" would sort between n1 and n2. Taking str() does not move the read
    // position, so the stream can still be read below.
    EXPECT_EQ(io.str(), R"({"n0":0,"n1":-1,"n2":2147483647,"n3":-2147483648,"n4":2147483648,)"
                        R"("n5":-2147483649,"n6":9223372036854775807})");
    umessage back;
    ASSERT_TRUE(back.read(io));
    // Compares whole records first; the loop after it then names the index of a value that
    // differs.
    EXPECT_EQ(back, m);
    for (size_t i = 0; i < values.size(); ++i) {
        int64_t l = 0;
        ASSERT_TRUE(back.get_int64(ustring("n" + std::to_string(i)), 0, l));
        EXPECT_EQ(l, values[i]);
    }
}

} // namespace umessage_json_test
