// Key streams against tests/data/keystream/keystream.py, which writes and
// reads the format without our code: our writer gives its bytes, our reader
// reads its streams, and damaged ones are refused with the fixed texts.
#include "keystream_script.h"
#include "plugins/KeyStream.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace key_stream_test {

using keystreamscript::written;

// fill writes into the writer's top record, which is level 1 in the depth counts below. The tag
// becomes the ID field of the header, and tag 0 is the untagged case.
std::string ourStream(std::uint32_t tag, const std::function<void(UKeyOutStream&)>& fill) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    {
        UKeyOutStream writer(out, tag);
        fill(writer);
        // Records left open are closed by the writer.
    }
    // Taken after the inner block, when the writer is gone: a string copied earlier would lack
    // what the writer adds on closing its open records.
    return out.str();
}

// The error text of reading the stream's "AA" at the innermost of the given
// levels, "" when it reads.
std::string readError(const std::string& bytes, int levels = 1) {
    // The constructor stands inside the try because it already checks the outer KS field, so a
    // damaged header gives its text here too. An exception that is no runtime_error passes through
    // and fails the test.
    try {
        UKeyInStream in(bytes);
        // The constructor leaves the reader in level 1, so levels 10 takes nine steps and levels 1
        // takes none.
        for (int level = 1; level < levels; ++level)
            in.enterRecord(keyCode("RR"));
        std::int32_t value = 0;
        ustring text;
        // The values are dropped, since what counts is whether a read throws. An absent key must
        // not: levels10 holds AA but no SS, and its expected text is "".
        in.selectKey(keyCode("AA")).readInt(value);
        in.selectKey(keyCode("SS")).readString(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(KeyStream, OurWriterGivesTheBytesOfTheIndependentWriter) {
    const auto scalars = [](UKeyOutStream& w) {
        w.setKey(keyCode("I0")).writeInt(0);
        w.setKey(keyCode("I1")).writeInt(-1);
        w.setKey(keyCode("I2")).writeInt(256);
        w.setKey(keyCode("I3")).writeInt(0x7FFFFFFF);
        w.setKey(keyCode("B0")).writeBool(false);
        w.setKey(keyCode("B1")).writeBool(true);
        w.setKey(keyCode("D0")).writeDouble(0.0);
        w.setKey(keyCode("D1")).writeDouble(-2.5);
        w.setKey(keyCode("D2")).writeDouble(1.0);
        // 254 and 255 lie on either side of a change in the length's form: a single byte holds up
        // to 254, while FF in its place announces four length bytes, as in the header below.
        w.setKey(keyCode("S4")).writeString(ustring(std::string(254, 'a')));
        w.setKey(keyCode("S5")).writeString(ustring(std::string(255, 'b')));
        w.setKey(keyCode("SU")).writeString(ustring("caf\xC3\xA9"));
    };
    const auto groups = [](UKeyOutStream& w) {
        // LL is never ended here, so this case also covers the closing at the writer's end. A
        // repeated AA begins the next group; nothing else separates the groups.
        w.beginRecord(keyCode("LL"));
        for (int i = 1; i <= 3; ++i) {
            w.setKey(keyCode("AA")).writeInt(i);
            if (i < 3)
                w.setKey(keyCode("BB")).writeInt(10 * i);
        }
    };
    const auto array = [](UKeyOutStream& w) {
        // Array elements are written without setKey and may differ in type.
        w.beginArray(keyCode("AR"));
        w.writeInt(5);
        w.writeInt(-1);
        w.writeDouble(0.5);
        w.writeString(ustring("x"));
    };
    const auto empty = [](UKeyOutStream& w) {
        w.beginRecord(keyCode("EE"));
        w.endRecord();
        w.beginArray(keyCode("EA"));
        w.endRecord();
    };
    const auto levels10 = [](UKeyOutStream& w) {
        // Level 1 is the writer's own top record, so nine more records reach level 10, the deepest
        // one allowed.
        for (int level = 2; level <= 10; ++level)
            w.beginRecord(keyCode("RR"));
        w.setKey(keyCode("AA")).writeInt(10);
    };
    const std::tuple<const char*, std::uint32_t, std::function<void(UKeyOutStream&)>> cases[] = {
        {"header", tagCode("JOB5"), [](UKeyOutStream&) {}},
        {"untagged", 0, [](UKeyOutStream&) {}},
        {"scalars", tagCode("JOB5"), scalars},
        {"groups", tagCode("JOB5"), groups},
        {"array", tagCode("JOB5"), array},
        {"empty", tagCode("JOB5"), empty},
        {"levels10", tagCode("JOB5"), levels10},
    };
    for (const auto& [name, tag, fill] : cases) {
        SCOPED_TRACE(name);
        // PrintToString turns the binary bytes into escaped text, which keeps a mismatch readable.
        EXPECT_EQ(testing::PrintToString(ourStream(tag, fill)),
                  testing::PrintToString(written(name)));
    }
    // The header spelled out: "KS", long length, record; "ID" "JOB5"; C0DE 1.
    const std::string header = written("header");
    EXPECT_EQ(header.substr(0, 3), "KS\xFF");
    // Offset 7 is past the key (2 bytes), the FF and the four length bytes. A field is key,
    // length, type, value: after the record's type 6 comes ID with length 4, type 2 and the tag's
    // four letters, then the key C0 DE with length 1, type 2 and value 1. That makes 1 + 8 + 5 =
    // 14 bytes.
    EXPECT_EQ(header.substr(7), std::string("\x06ID\x04\x02JOB5\xC0\xDE\x01\x02\x01", 14));
}

TEST(KeyStream, WriterRefusesALevelNoReaderOpens) {
    const std::string bytes = ourStream(0, [](UKeyOutStream& writer) {
        for (int level = 2; level <= 10; ++level)
            writer.beginRecord(keyCode("RR"));
        // The writer stands at level 10 here. Both calls must throw before they change its state,
        // or the value written next would land in the wrong record.
        EXPECT_THROW(writer.beginRecord(keyCode("RR")), std::length_error);
        EXPECT_THROW(writer.beginArray(keyCode("AR")), std::length_error);
        writer.setKey(keyCode("AA")).writeInt(1); // still writes into level 10
    });
    // The refusals left the stream whole: level 10 holds the value.
    UKeyInStream in(bytes);
    for (int level = 2; level <= 10; ++level)
        in.enterRecord(keyCode("RR"));
    std::int32_t value = 0;
    in.selectKey(keyCode("AA")).readInt(value);
    EXPECT_EQ(value, 1);
    // A refused record leaves no key behind, not even an empty one.
    EXPECT_FALSE(in.hasKey(keyCode("RR")));
}

TEST(KeyStream, OurReaderReadsTheIndependentWritersStreams) {
    {
        UKeyInStream in(written("scalars"));
        EXPECT_EQ(in.version(), 1);
        // Each start value differs from the value expected later, so a read that does nothing is
        // noticed. missing is the exception: it has to keep its 7.
        std::int32_t i0 = 7, i1 = 0, i2 = 0, i3 = 0, missing = 7;
        bool b0 = true, b1 = false;
        double d0 = 7, d1 = 0, d2 = 0;
        ustring s4, s5, su, gone = "x";
        in.selectKey(keyCode("I0")).readInt(i0).selectKey(keyCode("I1")).readInt(i1);
        in.selectKey(keyCode("I2")).readInt(i2).selectKey(keyCode("I3")).readInt(i3);
        in.selectKey(keyCode("B0")).readBool(b0).selectKey(keyCode("B1")).readBool(b1);
        in.selectKey(keyCode("D0")).readDouble(d0).selectKey(keyCode("D1")).readDouble(d1);
        in.selectKey(keyCode("D2")).readDouble(d2);
        in.selectKey(keyCode("S4")).readString(s4).selectKey(keyCode("S5")).readString(s5);
        in.selectKey(keyCode("SU")).readString(su);
        // XX is in no stream. The two reads show the difference between the types: an absent
        // integer leaves the variable alone, an absent string clears it.
        in.selectKey(keyCode("XX")).readInt(missing).readString(gone);
        EXPECT_EQ(std::tie(i0, i1, i2, i3, missing), std::make_tuple(0, -1, 256, 0x7FFFFFFF, 7));
        EXPECT_EQ(std::tie(b0, b1), std::make_tuple(false, true));
        EXPECT_EQ(std::tie(d0, d1, d2), std::make_tuple(0.0, -2.5, 1.0));
        EXPECT_EQ(s4.str(), std::string(254, 'a'));
        EXPECT_EQ(s5.str(), std::string(255, 'b'));
        EXPECT_EQ(su.str(), "caf\xC3\xA9");
        EXPECT_TRUE(gone.empty()) << "a missing string is emptied";
    }
    {
        // AA BB, AA BB, AA: three groups; BB is not in the third. Lookups
        // without indexRecordFields see the first group alone.
        UKeyInStream in(written("groups"));
        in.enterRecord(keyCode("LL"));
        std::int32_t first = 0;
        in.selectKey(keyCode("AA")).readInt(first);
        EXPECT_EQ(first, 1);
        in.leaveRecord();
        // Entering LL afresh starts before its first group again, so the earlier lookup of AA
        // costs the loop nothing.
        in.enterRecord(keyCode("LL"));
        std::vector<std::pair<int, int>> groups;
        while (in.indexRecordFields()) {
            // Set anew for each group, so that b stays -1 where BB is absent. Declared outside the
            // loop, it would carry the 20 of the second group into the third.
            std::int32_t a = 0, b = -1;
            in.selectKey(keyCode("AA")).readInt(a).selectKey(keyCode("BB")).readInt(b);
            groups.emplace_back(a, b);
        }
        in.leaveRecord();
        EXPECT_EQ(groups, (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, -1}}));
        // A missing record is empty and has no group.
        in.enterRecord(keyCode("NO"));
        EXPECT_FALSE(in.indexRecordFields());
        EXPECT_FALSE(in.hasKey(keyCode("AA")));
    }
    {
        UKeyInStream in(written("array"));
        in.enterArray(keyCode("AR"));
        std::int32_t a = 0, b = 0, past = 9;
        double c = 0;
        ustring d;
        // One call makes the array's elements available, and they are then read in the order of
        // writing, without keys. The second call returns false: an array is a single group,
        // however many elements it has.
        EXPECT_TRUE(in.indexRecordFields());
        in.readInt(a).readInt(b).readDouble(c).readString(d);
        EXPECT_FALSE(in.indexRecordFields());
        // A read past the last element does not throw and leaves the variable as it was, here 9.
        in.readInt(past);
        EXPECT_EQ(std::tie(a, b, c, past), std::make_tuple(5, -1, 0.5, 9));
        EXPECT_EQ(d.str(), "x");
    }
    // Without a version, or version 0, strings are Windows-1252.
    for (const char* name : {"version0", "noversion"}) {
        SCOPED_TRACE(name);
        UKeyInStream in(written(name));
        EXPECT_EQ(in.version(), 0);
        ustring text;
        // Windows-1252 has the accented e as the single byte E9, which is not valid UTF-8 at the
        // end of a string, so the text must have been converted to compare equal.
        in.selectKey(keyCode("SS")).readString(text);
        // The letter e with acute accent, composed or decomposed.
        EXPECT_TRUE(text.str() == "caf\xC3\xA9" || text.str() == "cafe\xCC\x81") << text.str();
    }
}

TEST(KeyStream, DamagedStreamsAreRefusedWithTheirTexts) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"levels10", 10, ""},
        {"levels11", 11, "exceeded depth"},
        {"sk", 1, "meta key mismatch"},
        {"notrecord", 1, "expecting record"},
        {"version5", 1, "reading field longer than expected"},
        {"pastfile", 1, "field runs past its record"},
        {"pastrecord", 1, "field runs past its record"},
        {"longstring", 1, "field runs past its record"},
    };
    for (const auto& [name, levels, error] : cases) {
        SCOPED_TRACE(name);
        // The table holds the texts without the reader's prefix; it is added here, except for "",
        // which stands for a stream that reads.
        EXPECT_EQ(readError(written(name), levels),
                  *error ? std::string("UKeyInStream: ") + error : std::string());
    }
    // Streams cut off or built by hand. The fourth claims FFFFFFF0 bytes, which a signed 32-bit
    // length would take for -16. In the last one the lengths agree (2 + 1 + 1 + 5 = 9), so the
    // integer's width alone is wrong. Its literal is split before AA because the letters would
    // otherwise be read as part of the hex escape.
    const std::pair<std::string, const char*> raw[] = {
        {"", "meta key mismatch"},
        {"K", "meta key mismatch"},
        {"KS", "field runs past its record"},
        {std::string("KS\xFF\xFF\xFF\xFF\xF0\x06", 8), "field runs past its record"},
        // An integer of five bytes.
        {std::string("KS\x09\x06"
                     "AA\x05\x02\x01\x02\x03\x04\x05",
                     13),
         "reading field longer than expected"},
    };
    for (const auto& [bytes, error] : raw) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(readError(bytes), std::string("UKeyInStream: ") + error);
    }
}

TEST(KeyStream, AGroupRefusedMidwayLeavesTheNextRecordWhole) {
    // Builds a field with the one-byte length, so a value must stay below 255 bytes.
    auto field = [](const char* key, int type, const std::string& value) {
        return std::string(key, 2) + char(value.size()) + char(type) + value;
    };
    auto one = [&](const char* key, int n) { return field(key, 2, std::string(1, char(n))); };
    // "BD" holds A, B and then a field claiming more than is left of it;
    // "OK" holds A B, A B.
    const std::string damaged = one("AA", 1) + one("BB", 2) + "CC\x09\x05";
    // BD is 14 bytes long: two fields of 5 and a bare 4-byte head that claims 9 more. The 24 bytes
    // of OK follow it, so the claim still fits the stream; a check against the end of the stream
    // instead of the end of BD would miss it.
    const std::string body =
        field("BD", 6, damaged) +
        field("OK", 6, one("AA", 3) + one("BB", 4) + one("AA", 5) + one("BB", 6));
    UKeyInStream in(field("KS", 6, body));
    in.enterRecord(keyCode("BD"));
    // AA and BB have been passed by the time CC is refused, so the reader is left with a half-read
    // group.
    EXPECT_THROW(in.indexRecordFields(), std::runtime_error);
    in.leaveRecord();
    in.enterRecord(keyCode("OK"));
    std::vector<std::pair<int, int>> groups;
    // Bounded: a reader that stopped advancing would loop here for ever.
    for (int turn = 0; turn < 5 && in.indexRecordFields(); ++turn) {
        std::int32_t a = 0, b = 0;
        in.selectKey(keyCode("AA")).readInt(a).selectKey(keyCode("BB")).readInt(b);
        groups.emplace_back(a, b);
    }
    // A 1 or a 2 in here would be a value left over from BD.
    EXPECT_EQ(groups, (std::vector<std::pair<int, int>>{{3, 4}, {5, 6}}));
}

TEST(KeyStream, TheIndependentReaderReadsOurStreams) {
    const std::string ours = ourStream(tagCode("JOB5"), [](UKeyOutStream& w) {
        w.beginRecord(keyCode("LL"));
        for (int i = 1; i <= 2; ++i) {
            // The second group's -2 and its 300 letters are looked up below; 300 is beyond the
            // one-byte length.
            w.setKey(keyCode("AA")).writeInt(-i);
            w.setKey(keyCode("SS")).writeString(ustring(std::string(300, 'z')));
        }
        w.endRecord();
        w.beginArray(keyCode("AR"));
        w.writeDouble(0.25);
        w.writeBool(false);
    });
    const nlohmann::json tree = nlohmann::json::parse(keystreamscript::decoded(ours));
    ASSERT_EQ(tree.size(), 1u);
    // The tag read as a big-endian integer: J is 4A, O is 4F, B is 42 and 5 is 35.
    EXPECT_EQ(tree[0]["ID"], 0x4A4F4235);
    EXPECT_EQ(tree[0]["C0DE"], 1);
    ASSERT_EQ(tree[0]["LL"].size(), 2u);
    EXPECT_EQ(tree[0]["LL"][1]["AA"], -2);
    EXPECT_EQ(tree[0]["LL"][1]["SS"].get<std::string>().size(), 300u);
    // JSON keeps false apart from 0, so the boolean's type has to survive too.
    EXPECT_EQ(tree[0]["AR"], nlohmann::json::parse("[0.25, false]"));
}

} // namespace key_stream_test
