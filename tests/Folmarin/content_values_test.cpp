// The content value model and the command stream: binary forms, checked
// access, string decoding, packing, iteration, removal, insertion and the
// q/Q balance.
#include "Gfx/FMPDFCommandStream.h"
#include "element_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

using namespace FM;

namespace {

// The buffer gets its size from GetBinarySize before WriteBinary fills it, so the two must agree
// to the byte. The cursor is passed by reference and has to stop exactly at the end of the buffer.
std::string BinaryOf(const PDFObjectPtr& inValue) {
    std::string bytes(size_t(inValue->GetBinarySize()), '\0');
    auto* cursor = reinterpret_cast<uint8_t*>(bytes.data());
    inValue->WriteBinary(cursor);
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(bytes.data()) + bytes.size());
    return bytes;
}

// ReadBinary gets no length and finds the end of a value from its bytes alone. The check on the
// cursor shows that it took the whole input, which matters where values are packed one after
// another.
PDFObjectPtr ReadBack(const std::string& inBytes) {
    const auto* cursor = reinterpret_cast<const uint8_t*>(inBytes.data());
    PDFObjectPtr value = PDFObject::ReadBinary(cursor);
    EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(inBytes.data()) + inBytes.size());
    return value;
}

std::string Decoded(const char* inText) {
    return PDFString(inText).Decode();
}

} // namespace

TEST(ContentValues, BinaryFormsKeepKindsApart) {
    using elemtest::Bytes;
    // A tag byte, then a count of four bytes, low byte first: an empty array and an empty
    // dictionary differ in the tag alone.
    EXPECT_EQ(BinaryOf(PDFArray::New({})), Bytes({5, 0, 0, 0, 0}));
    EXPECT_EQ(BinaryOf(PDFDictionary::New({})), Bytes({6, 0, 0, 0, 0}));
    // An integer has the tag of a real, 2, with the high bit set, and four bytes of value; a real
    // has eight, nine with its tag. So 2 and 2.0 stay different kinds after reading back.
    EXPECT_EQ(BinaryOf(PDFNumber::NewInteger(2)), Bytes({0x82, 2, 0, 0, 0}));
    const std::string real = BinaryOf(PDFNumber::NewReal(2.0));
    ASSERT_EQ(real.size(), 9u);
    EXPECT_EQ(real[0], 2);

    EXPECT_TRUE(ReadBack(BinaryOf(PDFNumber::NewInteger(2)))->AsNumber()->IsInteger());
    EXPECT_FALSE(ReadBack(real)->AsNumber()->IsInteger());
    EXPECT_EQ(ReadBack(real)->AsNumber()->GetReal(), 2.0);

    // Every kind comes back with its value.
    const std::vector<uint8_t> data = {1, 2, 3};
    PDFDictionary::Entries entries = {{"W", PDFNumber::NewInteger(3)}, {"CS", PDFName::New("G")}};
    // SortEntries puts CS before W, as the entries were listed the other way round.
    PDFDictionary::SortEntries(entries);
    const PDFObjectPtr values[] = {
        PDFBoolean::New(true),
        PDFString::New("(a\\)b)"),
        PDFName::New(std::string("A\0B", 3)),
        PDFArray::New({PDFNumber::NewInteger(1), PDFNull::New(), PDFObjectRef::New(7, 1)}),
        PDFStream::New(entries, std::make_shared<std::vector<uint8_t>>(data), 3),
    };
    // The values are compared through their bytes: written, read and written again. The name has
    // its length given, 3, because a zero byte stands inside it and must survive.
    for (const auto& value : values) {
        const std::string bytes = BinaryOf(value);
        EXPECT_EQ(BinaryOf(ReadBack(bytes)), bytes);
    }
    const PDFObjectPtr copy = ReadBack(BinaryOf(values[4]));
    const PDFStream& stream = PDFObject::GetStream(copy);
    // Reading back makes a data buffer of its own; the copy shares none with the stream it was
    // written from.
    EXPECT_NE(stream.GetData(), values[4]->AsStream()->GetData());
    EXPECT_EQ(*stream.GetData(), data);
    EXPECT_EQ(PDFObject::GetName(stream.GetDictionary().Get("CS")), "G");

    // An unknown tag gives nothing and leaves the cursor.
    const uint8_t bad[] = {0x0A, 0};
    const uint8_t* cursor = bad;
    EXPECT_EQ(PDFObject::ReadBinary(cursor), nullptr);
    EXPECT_EQ(cursor, bad);
}

TEST(ContentValues, DictionariesAreSortedAndUnique) {
    // Written b then a, with k twice: read back a, b, k = 2.
    std::string bytes = elemtest::Bytes({6, 4, 0, 0, 0});
    // An entry is the key, a zero byte that ends it, and the value in its binary form. The 4 in
    // the header above must match the number of calls below.
    auto entry = [&](const char* inKey, int inValue) {
        bytes += inKey;
        bytes += '\0';
        bytes += BinaryOf(PDFNumber::NewInteger(inValue));
    };
    entry("b", 1);
    entry("a", 2);
    entry("k", 1);
    entry("k", 2);
    const PDFObjectPtr dict = ReadBack(bytes);
    std::vector<std::string> keys;
    PDFObject::GetDictionary(dict).GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "k"}));
    EXPECT_EQ(PDFObject::GetNumber(PDFObject::GetDictionary(dict).Get("k")), 2);
    EXPECT_EQ(PDFObject::GetDictionary(dict).Get("z"), nullptr);
    // Byte-wise order: "\xE9" after "z", a prefix first; of a key read
    // more than once the last value stays.
    PDFDictionary::Entries e;
    // Each key gets its position as value: 0 for "\xE9", then 1, 3 and 5 for the three "z". The 5
    // found below shows that the last one won.
    for (const char* key : {"\xE9", "z", "ab", "z", "a", "z"})
        e.emplace_back(key, PDFNumber::NewInteger(int32_t(e.size())));
    PDFDictionary::SortEntries(e);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].first, "a");
    EXPECT_EQ(e[1].first, "ab");
    EXPECT_EQ(e[2].first, "z");
    EXPECT_EQ(PDFObject::GetNumber(e[2].second), 5);
    // Bytes compare as unsigned. As a signed char 0xE9 would be negative and come first.
    EXPECT_EQ(e[3].first, "\xE9");
}

// The static getters throw on a value of another kind and on a null pointer alike, so callers need
// no null test before them.
TEST(ContentValues, CheckedAccessThrowsWrongType) {
    const PDFObjectPtr name = PDFName::New("F1");
    try {
        PDFObject::GetNumber(name);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "wrong type");
    }
    EXPECT_THROW(PDFObject::GetArray(PDFObjectPtr()), std::runtime_error);
    EXPECT_EQ(PDFObject::GetName(name), "F1");
    // The fraction is cut off towards zero; rounding down would give -3.
    EXPECT_EQ(PDFNumber(-2.7).GetInt(), -2);
}

TEST(ContentValues, StringsDecode) {
    // The delimiters belong to the text and choose the decoding; text without them comes back as
    // it is. An odd hex digit is filled up with 0: <414> is 0x41, 0x40, "A@". An octal escape
    // takes at most three digits, so \0053 is byte 5 and then "3". The expected "\x05" and "3" are
    // separate literals because a hex escape in C++ would take in the 3.
    const std::pair<const char*, std::string> cases[] = {
        {"(a\\)b)", "a)b"},
        {"(\\101)", "A"},
        {"(ab\\x)", "ab"},
        {"(a(b)c)", "a(b)c"},
        {"(abc", "abc"},
        {"<41 42>", "AB"},
        {"<414>", "A@"},
        {"abc", "abc"},
        {"", ""},
        // One- and two-digit octal escapes; 8 and 9 are no octal digits.
        {"(\\1x)", "\x01x"},
        {"(\\12)", "\n"},
        {"(\\0053)", "\x05"
                     "3"},
        {"(\\8)", ""},
        {"(\\18)", "\x01"
                   "8"},
        {"(\\n\\t\\\\)", "\n\t\\"},
        // A backslash at the end of a line joins the lines.
        {"(a\\\r\nb)", "ab"},
        {"(a\\\nb)", "ab"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Decoded(text), bytes) << text;
}

TEST(CommandStream, PacksCommandsAndOperands) {
    PDFCommandStream stream;
    EXPECT_TRUE(stream.begin() == stream.end());
    stream.AddCommand("q");
    stream.AddCommandWithSixNumbers("cm", 1, 0, 0, 1, 72.5, 100);
    // The null operand is left out rather than stored, so the count below is 2.
    stream.AddCommandWithObjects("d",
                                 {PDFNumber::NewInteger(1), nullptr, PDFNumber::NewInteger(2)});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetCommandAt(0)), 3),
              std::string("q\0\0", 3));
    // "cm" with its zero byte takes 3 bytes and six reals of 9 bytes take 54; with one byte more
    // that makes 58. Operands are packed without padding.
    EXPECT_EQ(PDFCommandStream::SizeOf(stream.GetCommandAt(1)), 58u);
    EXPECT_EQ(PDFCommandStream::OperandCountOf(stream.GetCommandAt(2)), 2u);

    auto it = stream.begin();
    ++it;
    EXPECT_EQ(it.GetOperator(), "cm");
    // The number helpers store reals even for whole values such as 1.
    EXPECT_FALSE(it.GetOperand(0)->AsNumber()->IsInteger());
    EXPECT_EQ(PDFObject::GetNumber(it.GetOperand(4)), 72.5);
    // An index past the last operand gives null and does not throw.
    EXPECT_EQ(it.GetOperand(6), nullptr);
    // A copy decodes on its own.
    PDFCommandStream::iterator copy(it);
    EXPECT_EQ(PDFObject::GetNumber(copy.GetOperand(5)), 100);
}

// 300 operands are more than one byte can count. The Q after them shows that the size of the long
// command is right too, since the iterator steps over it to get there.
TEST(CommandStream, KeepsLongOperandRuns) {
    std::vector<PDFObjectPtr> operands;
    for (int i = 0; i < 300; ++i)
        operands.push_back(PDFNumber::NewInteger(i));
    PDFCommandStream stream;
    stream.AddCommandWithObjects("SCN", operands);
    stream.AddCommand("Q");
    auto it = stream.begin();
    ASSERT_EQ(it.GetOperandCount(), 300u);
    EXPECT_EQ(PDFObject::GetNumber(it.GetOperand(299)), 299);
    ++it;
    EXPECT_EQ(it.GetOperator(), "Q");
}

TEST(CommandStream, RemovesAndInsertsByIndex) {
    PDFCommandStream stream;
    for (const char* op : {"a", "b", "c", "d", "e"})
        stream.AddCommand(op);
    // Removal leaves an empty slot: the index gives null, the count stays 5 and later commands
    // keep their indices, while iteration passes over the slot.
    stream.RemoveCommandAt(3);
    EXPECT_EQ(stream.GetCommandAt(3), nullptr);
    EXPECT_EQ(stream.GetCount(), 5u);
    std::string seen;
    for (auto it = stream.begin(); it != stream.end(); ++it)
        seen += it.GetOperator();
    EXPECT_EQ(seen, "abce");

    // An index equal to the count appends.
    stream.InsertCommand(stream.GetCount(), "z");
    stream.InsertCommandWithInteger(0, "Tr", 2);
    PDFCommandStream other;
    other.AddCommand("x");
    other.AddCommand("y");
    other.RemoveCommandAt(0);
    // The command removed from the other stream does not show up here; y alone arrives, after Tr.
    stream.InsertCommandsAt(1, other);
    seen.clear();
    for (auto it = stream.begin(); it != stream.end(); ++it)
        seen += std::string(it.GetOperator()) + " ";
    EXPECT_EQ(seen, "Tr y a b c e z ");
    EXPECT_TRUE(stream.begin().GetOperand(0)->AsNumber()->IsInteger());

    auto it = stream.begin();
    ++it;
    // The iterator stays usable after its command is replaced and then erased: the next step still
    // finds a command to replace.
    it.Replace("n");
    it.Erase();
    ++it;
    it.Replace("re", 0, 0, 10, 20);
    EXPECT_EQ(PDFCommandStream::OperatorOf(stream.GetCommandAt(2)), "re");
}

TEST(CommandStream, LargeCommandsGetABlockOfTheirOwn) {
    constexpr size_t kArena = PDFCommandStream::kArenaSize;
    // The ranges are half-open, so touching ones count as disjoint. Addresses are compared as
    // integers because ordering pointers into different blocks has no specified result in C++.
    auto disjoint = [](const uint8_t* inA, size_t inASize, const uint8_t* inB, size_t inBSize) {
        const auto a = reinterpret_cast<uintptr_t>(inA);
        const auto b = reinterpret_cast<uintptr_t>(inB);
        return a + inASize <= b || b + inBSize <= a;
    };
    PDFCommandStream stream;
    uint8_t* small = stream.Allocate(10);
    std::memset(small, 7, 10);
    uint8_t* big = stream.Allocate(kArena);
    // Outside the current arena, whose room stays for the small commands.
    EXPECT_TRUE(disjoint(big, kArena, small, kArena));
    uint8_t* next = stream.Allocate(10);
    // Allocations follow each other without alignment padding, so 10 bytes after the first 10
    // start at offset 10.
    EXPECT_EQ(next, small + 10);
    std::memset(next, 7, 10);
    std::memset(big, 1, kArena);
    // Both small blocks still hold their sevens after the whole large block was filled with ones.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 20), std::string(20, '\7'));

    // Too large for the room left: a fresh arena that becomes current.
    uint8_t* almost = stream.Allocate(kArena - 1);
    EXPECT_TRUE(disjoint(almost, kArena, small, kArena));
    EXPECT_TRUE(disjoint(almost, kArena, big, kArena));
    // The new arena has one byte left after kArena - 1, and a request for one byte gets it.
    EXPECT_EQ(stream.Allocate(1), almost + kArena - 1);

    // A large command first: the next small one does not land in its block.
    PDFCommandStream fresh;
    uint8_t* first = fresh.Allocate(2 * kArena);
    EXPECT_TRUE(disjoint(fresh.Allocate(10), 10, first, 2 * kArena));
}

TEST(CommandStream, BalanceOfQ) {
    struct Case {
        std::vector<const char*> ops;
        bool balanced;
        const char* log;
        size_t afterAppend;
    };
    // Order counts, not just the totals: Q before q is unbalanced although one of each is there,
    // and nothing is logged. AppendMissingQ adds a Q for each q left open, 3 commands becoming 4
    // in the first case, and leaves extra ones in place.
    const Case cases[] = {
        {{"q", "q", "Q"}, false, "missing Q: 1", 4},
        {{"q", "Q", "Q"}, false, "extra Q: 1", 3},
        {{"Q", "q", "BT"}, false, "", 3},
        {{"q", "BT", "ET", "Q"}, true, "", 4},
        {{"Q"}, false, "extra Q: 1", 1},
    };
    for (const Case& c : cases) {
        PDFCommandStream stream;
        for (const char* op : c.ops)
            stream.AddCommand(op);
        elemtest::LogCapture log;
        EXPECT_EQ(stream.QAreBalanced(), c.balanced);
        // An empty expectation means that nothing may be logged; searching for an empty string
        // would succeed on whatever text.
        if (*c.log)
            EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
        else
            EXPECT_EQ(log.Text(), "");
        // Called after the log was checked, so its own messages cannot affect that check.
        stream.AppendMissingQ();
        EXPECT_EQ(stream.GetCount(), c.afterAppend);
    }
}
