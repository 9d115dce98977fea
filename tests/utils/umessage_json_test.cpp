// The JSON form of the typed record (writer, lenient reader, errors) and the
// readable form built on it.
#include "utils/log/Logger.h"
#include "utils/record/JSONParser.h"
#include "utils/record/umessage.h"

#include "umessage_describe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using namespace umessage_details;
using umessage_test::describe;

namespace {

// Collects the global logger's lines while it lives.
class LogCapture {
  public:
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
             for (double d : {2.0, 0.1, 1234567.0, 1e-05, 3.14159265, -0.5, 100.0})
                 m.append<double>("d", type_double, d);
         }),
         R"({"d":[2.0,0.1,1234567.0,1e-05,3.14159265,-0.5,100.0]})"},
        {"64-bit and negative ints", with([](umessage& m) {
             m.append<int64_t>("l", type_int64, 5000000000LL);
             m.append<int>("n", type_int, -2147483647 - 1);
         }),
         R"({"l":5000000000,"n":-2147483648})"},
        {"string escapes, other control bytes as \\u escapes, UTF-8 and DEL unchanged",
         with([](umessage& m) { m.add_string("s", "q\"b\\/\b\f\n\r\t\x01\x1F\x7F\xC3\xA9"); }),
         "{\"s\":\"q\\\"b\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\xC3\xA9\"}"},
        {"names are not escaped", with([](umessage& m) { m.append<int>("a\"b", type_int, 1); }),
         R"({"a"b":1})"},
        {"nested records", with([](umessage& m) {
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
    EXPECT_EQ(toJson(inf), R"({"d":inf})");
    EXPECT_FALSE(readJson(toJson(inf)).ok);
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
        {R"({"a":"\r\n\t\b\f"})", "a:string=\"\n\n\t\b\f\""},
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
        EXPECT_EQ(r.log, "");
    }
}

TEST(UmessageJson, ReaderTakesUtf16Input) {
    // {"a":"é"} in UTF-16 little-endian with a byte-order mark, and
    // big-endian without one.
    const std::string le("\xFF\xFE{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}\0", 20);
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
        EXPECT_NE(r.log.find(std::string("[ERROR]")), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("umessage::read:")), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("] ") + c.message + "\n"), std::string::npos) << r.log;
    }
}

TEST(UmessageJson, ShortAndFailedStreams) {
    for (const char* text : {"", "{"}) {
        const ReadResult r = readJson(text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.content, "");
        EXPECT_EQ(r.log, "") << "no log line for too little input";
    }
    EXPECT_TRUE(readJson("{}").ok);

    LogCapture log;
    std::istringstream failed("{\"a\":1}");
    failed.setstate(std::ios::failbit);
    umessage m("stale");
    EXPECT_FALSE(m.read(failed));
    EXPECT_TRUE(m.empty());
    EXPECT_NE(log.text().find("] invalid stream\n"), std::string::npos) << log.text();
}

TEST(UmessageJson, NestingIsBoundedWithoutCrashing) {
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
    ASSERT_TRUE(back.read(io));
    // The form does not name types: a 64-bit int that fits reads back as an int.
    umessage expected(m);
    expected.erase("int64");
    expected.append<int>("int64", type_int, -123456);
    EXPECT_EQ(describe(back), describe(expected));
    int64_t l = 0;
    EXPECT_TRUE(back.get_int64("int64", 0, l));
    EXPECT_EQ(l, -123456);
    // A 64-bit value beyond the int range keeps its value and reads as the
    // nearest int.
    EXPECT_TRUE(back.get_int64("big", 0, l));
    EXPECT_EQ(l, -5000000000LL);
    EXPECT_EQ(back.int_value("big"), INT_MIN);
    std::istringstream large_io(R"({"n":5000000000})");
    umessage large;
    ASSERT_TRUE(large.read(large_io));
    EXPECT_EQ(large.int_value("n"), INT_MAX);
}

TEST(UmessageJson, JsonTokenizerKinds) {
    std::istringstream is("{}[],: true false null \"s\" 12 -1.5e3");
    JSONParser parser(is);
    const JSON_Token expected[] = {
        JSON_Token::object_start, JSON_Token::object_end,   JSON_Token::array_start,
        JSON_Token::array_end,    JSON_Token::comma,        JSON_Token::colon,
        JSON_Token::true_word,    JSON_Token::false_word,   JSON_Token::null_word,
        JSON_Token::string,       JSON_Token::whole_number, JSON_Token::real_number,
    };
    for (int i = 0; i < 12; ++i) {
        JSONParser::Token t;
        ASSERT_TRUE(parser.next_token(t));
        EXPECT_EQ(t.kind, expected[i]) << t.text.str();
        EXPECT_EQ(static_cast<int>(t.kind), i);
    }
    JSONParser::Token end;
    EXPECT_FALSE(parser.next_token(end));
}

// ---- readable form ----------------------------------------------------------------

TEST(UmessageReadable, Layouts) {
    struct Case {
        const char* what;
        umessage record;
        const char* text;
    };
    auto with = [](auto setter) {
        umessage m;
        setter(m);
        return m;
    };
    const Case cases[] = {
        {"empty", umessage(), "{}"},
        {"small record on one line", with([](umessage& m) {
             m.append<int>("id", type_int, 7);
             m.add_string("what", "ping");
         }),
         R"({ "id": 7, "what": "ping" })"},
        {"aligned values and a spread array", with([](umessage& m) {
             m.append<int>("a", type_int, 1);
             for (int i = 1; i <= 8; ++i)
                 m.append<int>("list", type_int, i);
             m.add_string("long_name", "x");
         }),
         "{\n"
         "  \"a\":         1,\n"
         "  \"list\": [\n"
         "    1,\n    2,\n    3,\n    4,\n    5,\n    6,\n    7,\n    8\n"
         "  ],\n"
         "  \"long_name\": \"x\"\n"
         "}"},
        {"five fields have no one-line form", with([](umessage& m) {
             for (const char* n : {"a", "b", "c", "d", "e"})
                 m.append<int>(n, type_int, 1);
         }),
         "{\n  \"a\": 1,\n  \"b\": 1,\n  \"c\": 1,\n  \"d\": 1,\n  \"e\": 1\n}"},
        {"six values stay on one line", with([](umessage& m) {
             for (int i = 1; i <= 6; ++i)
                 m.append<int>("n", type_int, i);
         }),
         R"({ "n": [ 1, 2, 3, 4, 5, 6 ] })"},
        {"seven values spread", with([](umessage& m) {
             for (int i = 1; i <= 7; ++i)
                 m.append<int>("n", type_int, i);
         }),
         "{\n  \"n\": [\n    1,\n    2,\n    3,\n    4,\n    5,\n    6,\n    7\n  ]\n}"},
        {"single values have no length limit", with([](umessage& m) {
             m.add_string("s", ustring(std::string(50, 'x').c_str()));
             m.append<bool>("t", type_bool, true);
         }),
         "{\n  \"s\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\n  \"t\": true\n}"},
        {"nested record inside one line", with([](umessage& m) {
             umessage inner;
             inner.append<int>("x", type_int, 1);
             inner.append<double>("y", type_double, 2.5);
             m.add_message_copy("p", inner);
         }),
         R"({ "p": { "x": 1, "y": 2.5 } })"},
        {"nested records spread by level", with([](umessage& m) {
             umessage inner;
             inner.add_string("name", "a fairly long text value");
             inner.append<int>("n", type_int, 1);
             m.add_message_copy("one", inner);
             m.append_message_copy("list", inner);
             m.append_message_copy("list", umessage("b"));
             m.append<bool>("flag", type_bool, false, true);
         }),
         "{\n"
         "  \"flag\": [ false ],\n"
         "  \"list\": [\n"
         "    {\n"
         "      \"n\":    1,\n"
         "      \"name\": \"a fairly long text value\"\n"
         "    },\n"
         "    { \"what\": \"b\" }\n"
         "  ],\n"
         "  \"one\": {\n"
         "    \"n\":    1,\n"
         "    \"name\": \"a fairly long text value\"\n"
         "  }\n"
         "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream os;
        c.record.write_pretty(os);
        EXPECT_EQ(os.str(), std::string(c.text) + "\n");

        // The readable text is JSON that the reader takes back.
        std::istringstream is(os.str());
        umessage back;
        EXPECT_TRUE(back.read(is));
        EXPECT_EQ(back, c.record);
    }
}

TEST(UmessageReadable, OneLineFormsEndAtFortyBytes) {
    // { "s": "<n bytes>" } is n + 11 bytes long.
    umessage fits, too_long;
    fits.add_string("s", ustring(std::string(29, 'x').c_str()));
    too_long.add_string("s", ustring(std::string(30, 'x').c_str()));
    EXPECT_EQ(fits.one_line().size(), 40u);
    EXPECT_EQ(too_long.one_line(), "");
    EXPECT_EQ(too_long.value_one_line("s"), ustring(("\"" + std::string(30, 'x') + "\"").c_str()));

    // [ "<n bytes>", "y" ] is n + 11 bytes long.
    umessage array_fits, array_too_long;
    for (auto [m, n] : {std::pair{&array_fits, 29}, std::pair{&array_too_long, 30}}) {
        m->add_string("a", ustring(std::string(n, 'x').c_str()));
        m->add_string("a", "y");
    }
    EXPECT_EQ(array_fits.value_one_line("a").size(), 40u);
    EXPECT_EQ(array_too_long.value_one_line("a"), "");

    EXPECT_EQ(fits.value_one_line("absent"), "");
    EXPECT_EQ(fits.value_multi_line("absent", 0), "");
}

TEST(UmessageReadable, DebugDumpWritesTheTextAndTwoLineEnds) {
    umessage m("ping");
    testing::internal::CaptureStderr();
    m.debug_dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "{ \"what\": \"ping\" }\n\n\n");

    umessage big;
    big.add_string("s", ustring(std::string(9000, 'x').c_str()));
    big.append<int>("t", type_int, 1);
    testing::internal::CaptureStderr();
    big.debug_dump();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, big.multi_line(0).str() + "\n\n\n");
}
