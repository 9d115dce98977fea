// The binary form of the typed record: exact bytes, varints, the older
// versions, damaged data, and the readers that try JSON first.
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"
#include "utils/string/TextHelpers.h"

#include "umessage_describe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>

namespace umessage_binary_test {

using namespace umessage_details;
using umessage_test::describe;

namespace {

// Redirects the global logger into a string for its lifetime and puts the previous sink back
// afterwards. Captures must end in the reverse order of their creation, which block scope
// guarantees.
class LogCapture {
  public:
    LogCapture() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(m_previous); }
    std::string text() const { return m_lines.str(); }

  private:
    // Must stay declared before m_previous: members are initialised in declaration order, and the
    // initialiser of m_previous hands this stream's address to the logger.
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

// Bytes written in test tables: numbers are bytes, strings are copied.
class Bytes {
  public:
    Bytes() = default;
    Bytes(std::initializer_list<int> bytes) { add(bytes); }
    // Takes int so that tables can write values such as 0xFF without narrowing errors; the cast
    // keeps the low eight bits.
    Bytes& add(std::initializer_list<int> bytes) {
        for (int b : bytes)
            m_data.push_back(static_cast<char>(b));
        return *this;
    }
    Bytes& text(const std::string& t) { // a table entry: length, then the bytes
        varint(t.size());
        m_data += t;
        return *this;
    }
    // Uses the production writer for lengths and counts. That writer is itself checked against
    // literal hex in the varint test, so a mistake in it cannot hide here.
    Bytes& varint(uint64_t v) {
        std::ostringstream os;
        umessage_write_varint(os, v);
        m_data += os.str();
        return *this;
    }
    // Adds bytes without a length, which lets a case announce 1000 bytes and then supply three.
    Bytes& raw(const std::string& s) {
        m_data += s;
        return *this;
    }
    const std::string& str() const { return m_data; }

  private:
    std::string m_data;
};

std::string hex(const std::string& bytes) {
    return bytes_to_hex(bytes.data(), bytes.size()).str();
}

std::string toBinary(const umessage& m) {
    std::ostringstream os;
    m.write_binary(os);
    return os.str();
}

// The outcome of one read: the return value, the record's content as describe() text, and the
// lines logged meanwhile.
struct ReadResult {
    bool ok;
    std::string content;
    std::string log;
};

// The record is made with the text "stale" instead of empty, so a reader that leaves old content
// behind shows up in the content. The log text is copied into the result before the capture ends.
ReadResult readBinary(const std::string& bytes) {
    LogCapture log;
    std::istringstream is(bytes);
    umessage m("stale");
    const bool ok = m.read_binary(is);
    return {ok, describe(m), log.text()};
}

// One record with each value type, shared by the round-trip, truncation and read_any tests. It
// includes both int limits, an infinity, an empty string, an empty nested record, and the text
// "shared" at two nesting levels.
umessage everyType() {
    umessage inner;
    inner.append<int>("x", type_int, -3);
    inner.add_string("s", "shared");
    umessage m;
    m.append<int>("int", type_int, INT32_MIN);
    m.append<int>("int", type_int, INT32_MAX);
    // The last argument sets the array flag although there is only one value, so the flag has to
    // be stored separately from the count.
    m.append<bool>("bool", type_bool, true, true);
    m.append<double>("double", type_double, 0.1);
    m.append<double>("double", type_double, -1e300);
    m.append<double>("double", type_double, std::numeric_limits<double>::infinity());
    m.add_string("string", "shared");
    m.add_string("empty", "");
    // The explicit length is needed because the value begins with a zero byte.
    m.add_string("binary", ustring("\0\xFF\n", 3));
    m.add_message_copy("nested", inner);
    m.append_message_copy("records", inner);
    m.append_message_copy("records", umessage());
    m.append<int64_t>("int64", type_int64, INT64_MIN);
    m.append<int64_t>("int64", type_int64, 5000000000LL);
    return m;
}

} // namespace

// The one-int case reads 04 version, 01 table entry, 01 61 for "a", 01 field, then name 1, type 1,
// array byte 0, count 1, value 1. Names and string values refer to the table by 1-based position,
// so in the second case field b holds 01, meaning "a". A nested record has neither version nor
// table of its own; it starts directly with its field count. These bytes are the stored format, so
// a change here means that existing data reads differently.
TEST(UmessageBinary, WriterBytes) {
    struct Case {
        const char* what;
        umessage record;
        const char* hex;
    };
    // Builds a record inside the table initialiser by passing a fresh one through the given
    // function.
    auto with = [](auto setter) {
        umessage m;
        setter(m);
        return m;
    };
    const Case cases[] = {
        {"empty", umessage(), "040000"},
        {"one int", with([](umessage& m) { m.append<int>("a", type_int, 1); }),
         "04010161010101000101"},
        {"texts stored once, sorted", with([](umessage& m) {
             m.add_string("b", "a");
             m.append<int>("a", type_int, 1);
         }),
         "0402016101620201010001010204000101"},
        {"negative int", with([](umessage& m) { m.append<int>("n", type_int, -1); }),
         "0401016E0101010001F0FFFFFFFF"},
        {"64-bit int", with([](umessage& m) { m.append<int64_t>("l", type_int64, -1); }),
         "0401016C0101060001FFFFFFFFFFFFFFFFFF"},
        {"double little-endian", with([](umessage& m) { m.append<double>("d", type_double, 0.5); }),
         "040101640101030001000000000000E03F"},
        {"flagged bool array", with([](umessage& m) {
             m.append<bool>("b", type_bool, true, true);
             m.append<bool>("b", type_bool, false);
         }),
         "0401016201010201020100"},
        {"nested record", with([](umessage& m) { m.add_message_copy("m", umessage()); }),
         "0401016D010105000100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(toBinary(c.record)), c.hex);
    }
}

// The number of leading one bits in the first byte tells how many bytes follow, and the value is
// stored high byte first. For example 300 is 0x12C, which needs more than 7 bits, so it takes the
// two-byte form 0x8000 + 0x12C = 812C. The values sit at the edges where the form grows, such as
// 0x7F and 0x80.
TEST(UmessageBinary, VarintsUseTheShortestPrefixForm) {
    struct Case {
        uint64_t value;
        const char* hex;
    };
    const Case cases[] = {
        {0, "00"},
        {0x7F, "7F"},
        {0x80, "8080"},
        {300, "812C"},
        {0x3FFF, "BFFF"},
        {0x4000, "C04000"},
        {0x1FFFFF, "DFFFFF"},
        {0x200000, "E0200000"},
        {0xFFFFFFF, "EFFFFFFF"},
        {0x10000000, "F010000000"},
        {0xFFFFFFFF, "F0FFFFFFFF"},
        {0x7FFFFFFFFULL, "F7FFFFFFFF"},
        {0x800000000ULL, "F80800000000"},
        {0x3FFFFFFFFFFULL, "FBFFFFFFFFFF"},
        {0x40000000000ULL, "FC040000000000"},
        {0x2000000000000ULL, "FE02000000000000"},
        {0xFFFFFFFFFFFFFFULL, "FEFFFFFFFFFFFFFF"},
        {0x100000000000000ULL, "FF0100000000000000"},
        {UINT64_MAX, "FFFFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        std::ostringstream os;
        umessage_write_varint(os, c.value);
        EXPECT_EQ(hex(os.str()), c.hex);
        std::istringstream is(os.str());
        EXPECT_EQ(umessage_read_varint(is), c.value);

        // Values that fit must have the same bytes in both widths. Larger ones are skipped, since
        // the cast would cut them.
        if (c.value <= UINT32_MAX) {
            std::ostringstream os32;
            umessage_write_varint32(os32, static_cast<uint32_t>(c.value));
            EXPECT_EQ(hex(os32.str()), c.hex);
            std::istringstream is32(os32.str());
            EXPECT_EQ(umessage_read_varint32(is32), c.value);
        }
    }

    // A 32-bit varint keeps the low 32 bits of a five-byte form and refuses
    // longer forms without reading past them.
    std::istringstream wide("\xF7\xFF\xFF\xFF\xFF");
    // F7 carries three value bits of its own, so the full value is 0x7FFFFFFFF; the low 32 bits
    // remain.
    EXPECT_EQ(umessage_read_varint32(wide), 0xFFFFFFFFu);
    std::istringstream too_long("\xF8\x01\x02\x03\x04\x05");
    EXPECT_THROW(umessage_read_varint32(too_long), std::runtime_error);
    // Position 1 shows that the first byte alone led to the refusal and that the stream did not
    // fail.
    EXPECT_EQ(too_long.tellg(), 1);
    // C0 announces two more bytes but only one is there, so the value must not be made up from
    // what was read.
    std::istringstream cut("\xC0\x40");
    EXPECT_THROW(umessage_read_varint(cut), std::runtime_error);
}

TEST(UmessageBinary, RoundTripKeepsTypesValuesAndArrayFlags) {
    const umessage m = everyType();
    const ReadResult r = readBinary(toBinary(m));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.content, describe(m));
    EXPECT_EQ(r.log, "");

    // The buffer overloads must produce and accept the same bytes as the stream ones, so data can
    // be written through one and read through the other.
    ByteBuffer buffer;
    m.write_binary(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()),
              toBinary(m));
    umessage back;
    EXPECT_TRUE(back.read_binary(buffer));
    EXPECT_EQ(describe(back), describe(m));
}

TEST(UmessageBinary, ReadsTheOlderVersions) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* content;
    };
    // Version 3 has no array byte, so two values are what makes a field an array there. In version
    // 2 the type is a table reference: {5, 6, 1, 1} is name "a", type "string", one value, text 1
    // = "int". Version 1 puts a kind reference before each field count; kind 1 is "outer" and
    // becomes the what field, while the nested kind 6 is the empty text and adds none.
    const Case cases[] = {
        {"version 3 has no array byte", Bytes{3, 1}.text("a").add({1, 1, 1, 1, 5}), "a:int=5"},
        {"version 3 with two values", Bytes{3, 1}.text("a").add({1, 1, 1, 2, 5, 6}), "a:int*=5,6"},
        {"version 4 array byte with one value", Bytes{4, 1}.text("a").add({1, 1, 1, 1, 1, 5}),
         "a:int*=5"},
        {"version 4 array byte other than 1", Bytes{4, 1}.text("a").add({1, 1, 1, 7, 1, 5}),
         "a:int*=5"},
        {"value count 0 adds no field", Bytes{4, 1}.text("a").add({1, 1, 1, 1, 0}), ""},
        {"version 2 names types",
         Bytes{2, 6}
             .text("int")
             .text("b")
             .text("bool")
             .text("float")
             .text("a")
             .text("string")
             .add({3, 5, 6, 1, 1, 2, 3, 1, 9, 4, 4, 1})
             .add({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}),
         "a:string=\"int\"; b:bool=true; float:double=1.5"},
        {"version 1 kinds become \"what\"",
         Bytes{1, 6}
             .text("outer")
             .text("id")
             .text("int")
             .text("m")
             .text("umessage")
             .text("")
             .add({1, 2, 2, 3, 1, 42, 4, 5, 1})
             .add({6, 1, 2, 3, 1, 7}),
         "id:int=42; m:umessage={id:int=7}; what:string=\"outer\""},
        {"repeated names add values", Bytes{4, 1}.text("a").add({2, 1, 1, 0, 1, 5, 1, 1, 0, 1, 6}),
         "a:int*=5,6"},
        {"fields out of order are sorted",
         Bytes{4, 2}.text("b").text("a").add({2, 1, 1, 0, 1, 1, 2, 1, 0, 1, 2}),
         "a:int=2; b:int=1"},
        {"exactly 131072 fields",
         [] {
             // Each entry is name 1, type 1, array byte 0 and no values, so the record stays
             // empty. What is tested is that the field count 0x20000 itself is accepted; the next
             // test refuses 0x20001.
             Bytes b{4, 1};
             b.text("a").varint(0x20000);
             for (int i = 0; i < 0x20000; ++i)
                 b.add({1, 1, 0, 0});
             return b;
         }(),
         ""},
        {"trailing bytes are not read", Bytes{4, 0, 0, 0xFF, 0xFF}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = readBinary(c.bytes.str());
        EXPECT_TRUE(r.ok) << r.log;
        EXPECT_EQ(r.content, c.content);
    }
}

TEST(UmessageBinary, DamagedDataFailsWithALoggedErrorAndAnEmptyRecord) {
    // Each level is one field with name 1, type 5, array byte 0 and one value, which is the next
    // record. The final 0 is the field count of the innermost record, so depth counts the records
    // below the outermost one.
    auto nested = [](int depth) {
        Bytes b{4, 1};
        b.text("m");
        for (int i = 0; i < depth; ++i)
            b.add({1, 1, 5, 0, 1});
        b.add({0});
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Counts and lengths come from the data, so they can be far larger than what follows. A length
    // of 1000 with three bytes left fails as end of data, while 2^40 meets the separate length
    // limit. The huge counts must also end in a plain error, with no attempt to reserve room for
    // them. A repeated name of another type discards the whole record, including the valid first
    // value.
    const Case cases[] = {
        {"too many fields", Bytes{4, 0}.varint(0x20001), "umessage::unflatten() : too many entry"},
        {"string reference 0", Bytes{4, 1}.text("a").add({1, 0, 1, 0, 1, 1}), "string not found"},
        {"string reference past the table", Bytes{4, 1}.text("a").add({1, 2, 1, 0, 1, 1}),
         "string not found"},
        {"string value reference 0", Bytes{4, 1}.text("a").add({1, 1, 4, 0, 1, 0}),
         "string not found"},
        {"version 1 kind reference", Bytes{1, 0, 1, 0}, "string not found"},
        {"version 2 type int64", Bytes{2, 2}.text("a").text("int64").add({1, 1, 2, 1, 5}),
         "unknown type!"},
        {"type code 7", Bytes{4, 1}.text("a").add({1, 1, 7, 0, 1, 0}), "unknown type!"},
        {"type code 0", Bytes{4, 1}.text("a").add({1, 1, 0, 0, 1, 0}), "unknown type!"},
        {"repeated name of another type",
         Bytes{4, 1}.text("a").add({2, 1, 1, 0, 1, 5, 1, 2, 0, 1, 1}), "incompatible type"},
        {"invalid field name", Bytes{4, 1}.text("a/b").add({1, 1, 1, 0, 1, 5}),
         "empty or invalid name"},
        {"empty field name", Bytes{4, 1}.text("").add({1, 1, 1, 0, 1, 5}), "empty or invalid name"},
        {"string longer than the data", Bytes{4, 1}.varint(1000).raw("abc"),
         "umessage::unflatten() : unexpected end of data"},
        {"huge string length", Bytes{4, 1}.varint(uint64_t(1) << 40).raw("abc"),
         "umessage::unflatten() : string too long"},
        {"huge table count", Bytes{4}.varint(UINT64_MAX).text("a"),
         "umessage::unflatten() : unexpected end of data"},
        {"huge value count",
         Bytes{4, 1}.text("a").add({1, 1, 2, 0}).varint(uint64_t(1) << 60).add({1, 1}),
         "umessage::unflatten() : unexpected end of data"},
        {"huge count of records",
         Bytes{4, 1}.text("a").add({1, 1, 5, 0}).varint(UINT64_MAX).add({0, 0}),
         "umessage::unflatten() : unexpected end of data"},
        {"invalid 32-bit varint", Bytes{4, 1}.text("a").add({1, 1, 0xF8, 0, 0, 0, 0, 1}),
         "umessage::unflatten() : invalid varint"},
        {"nesting too deep", nested(umessage::max_nesting_depth + 1),
         "umessage::unflatten() : nesting too deep"},
        {"very deep nesting", nested(100000), "umessage::unflatten() : nesting too deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlike the JSON reader, which keeps the fields before the error, this one must leave
        // nothing behind.
        const ReadResult r = readBinary(c.bytes.str());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.content, "");
        EXPECT_NE(r.log.find("[ERROR]"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("umessage::unflatten:"), std::string::npos) << r.log;
        // The "] " before and the line break after pin the whole message, so a longer text that
        // merely contains it does not pass.
        EXPECT_NE(r.log.find(std::string("] ") + c.message + "\n"), std::string::npos) << r.log;
    }
    // The limit itself is allowed; only one level more is refused.
    EXPECT_TRUE(readBinary(nested(umessage::max_nesting_depth).str()).ok);
}

TEST(UmessageBinary, EveryTruncationOfAValidFormFails) {
    const std::string whole = toBinary(everyType());
    const umessage m = everyType();
    std::size_t keptBefore = 0;
    // Starts at one byte because empty input fails without a log line, which the next test covers.
    for (std::size_t n = 1; n < whole.size(); ++n) {
        const ReadResult r = readBinary(whole.substr(0, n));
        ASSERT_FALSE(r.ok) << "prefix of " << n << " bytes";
        EXPECT_EQ(r.content, "");
        EXPECT_NE(r.log.find("[ERROR]"), std::string::npos);
        // The reader that keeps fields fails too, but keeps only whole ones,
        // and a longer prefix never keeps fewer.
        LogCapture log;
        umessage kept;
        EXPECT_FALSE(kept.read_binary_keeping_fields(ByteBuffer(whole.data(), n)));
        // Comparing with the full record shows that a kept field has all its values: an "int"
        // field cut after its first value would differ.
        for (const ustring& name : kept.names())
            EXPECT_EQ(kept.value_one_line(name), m.value_one_line(name)) << n << " " << name;
        EXPECT_GE(kept.size(), keptBefore) << n;
        keptBefore = kept.size();
    }
    // Keeps the checks above from passing vacuously, as they would if nothing were ever kept.
    EXPECT_GT(keptBefore, 0u);
}

TEST(UmessageBinary, UnknownVersionsFailWithoutALogLine) {
    // The lengths are given explicitly because these inputs contain zero bytes. The last one
    // begins with a varint form too long for 32 bits, and it too counts as an unknown version, not
    // as damage worth logging.
    for (const std::string& bytes :
         {std::string("\x05\x00", 2), std::string("\x00", 1), std::string(), std::string("{}"),
          std::string("\xF8\x00\x00\x00\x00\x00", 6)}) {
        SCOPED_TRACE(hex(bytes));
        const ReadResult r = readBinary(bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.content, "");
        EXPECT_EQ(r.log, "");
    }
}

TEST(UmessageBinary, ReadAnyTriesJsonThenBinaryFromTheStart) {
    umessage json_form;
    std::istringstream json(R"({"a":1})");
    EXPECT_TRUE(json_form.read_any(json));
    EXPECT_EQ(describe(json_form), "a:int=1");

    // Positioned after other data: the JSON attempt fails there, the binary
    // form is read from the stream's beginning.
    const umessage m = everyType();
    std::istringstream binary(toBinary(m) + "trailing");
    binary.seekg(3);
    umessage back;
    {
        // Succeeding overall does not silence the first attempt: its failure is still logged under
        // umessage::read.
        LogCapture log;
        EXPECT_TRUE(back.read_any(binary));
        EXPECT_NE(log.text().find("umessage::read:"), std::string::npos);
    }
    EXPECT_EQ(describe(back), describe(m));

    std::istringstream failed(R"({"a":1})");
    // With the stream already bad, neither form can be read, so the valid JSON in it does not
    // matter.
    failed.setstate(std::ios::badbit);
    umessage none;
    EXPECT_FALSE(none.read_any(failed));

    LogCapture log;
    std::istringstream neither("neither form");
    EXPECT_FALSE(none.read_any(neither));
    EXPECT_TRUE(none.empty());
}

// The JSON file must load without a log line, since the first attempt succeeds. The binary file
// shows the fallback, so its log holds the JSON failure even though the read returns true.
TEST(UmessageBinary, ReadFileTakesBothForms) {
    const std::string dir = std::string(TS_TEST_DATA_DIR) + "/record/";
    LogCapture log;

    umessage profile;
    ASSERT_TRUE(profile.read_file(ustring((dir + "profile.json").c_str())));
    EXPECT_EQ(describe(profile), "checks:umessage*={enabled:bool=true; key:string=\"fonts\"},"
                                 "{enabled:bool=false; key:string=\"colour\"}; "
                                 "label:string=\"Tageblatt S\xC3\xBC"
                                 "d\"; maxInk:int=240; "
                                 "name:string=\"Newspaper CMYK\"; resolution:double*=150,300.5");
    EXPECT_EQ(log.text(), "");

    umessage ticket;
    ASSERT_TRUE(ticket.read_file(ustring((dir + "ticket_v1.bin").c_str())));
    EXPECT_EQ(describe(ticket), "id:int=42; name:string=\"Ad 1\"; "
                                "pages:umessage={n:int=1; what:string=\"page\"}; "
                                "what:string=\"ticket\"");
    // The JSON attempt that came first is logged.
    EXPECT_NE(log.text().find("] unexpected element in json at line 1\n"), std::string::npos);

    // A file that cannot be opened must still clear what the record held before.
    umessage missing("stale");
    EXPECT_FALSE(missing.read_file(ustring((dir + "no such file").c_str())));
    EXPECT_TRUE(missing.empty());
}

} // namespace umessage_binary_test
