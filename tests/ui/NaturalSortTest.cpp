// Sorting names through one natural sort key per name: the keys never
// contradict naturalCompare, they decide where they can, and a sorted list
// is exactly the list std::stable_sort makes with naturalCompare.
#include "widgets/NaturalSort.h"
#include "utils/string/UstringQt.h"
#include "widgets/NaturalCompare.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: the test files are compiled together.
namespace sortkeys {

int sign(int v) {
    return (v > 0) - (v < 0);
}

const std::string k13 = "abcdefghijklm"; // 13 bytes of key before what follows
const std::string kDigits255 = std::string(255, '9');
const std::string kDigits256 = "1" + std::string(255, '0');

// Names where a key could go wrong: case, leading zeros, digits beside
// punctuation, runs of every length up to past 255 digits, characters
// outside ASCII whose lower case or digit value meets ASCII, the empty
// name, a NUL, names equal over the key's 15 bytes, and runs of digits
// that start, end or are cut at the key's last bytes.
std::vector<std::string> trickyNames() {
    return {
        "",
        std::string(1, '\0'),
        std::string("a\0", 2),
        "a",
        "A",
        "B",
        "b",
        "a!",
        "a/",
        "a:",
        "a_",
        "a~",
        "a\x7f",
        "a0",
        "a00",
        "a0b",
        "a00c",
        "a1",
        "a01",
        "a001",
        "a1b",
        "a01b",
        "a2",
        "a02",
        "a9",
        "a10",
        "a010",
        "a10b",
        "a123",
        "a123b",
        "a124",
        "a1234",
        "x2a",
        "x02b",
        "x2c",
        "File2",
        "file2",
        "file9",
        "file10",
        "FILE10a",
        "0",
        "00",
        "7",
        "007",
        "v12345678901234567890",
        "v12345678901234567891",
        "v99999999999999999999",
        "v100000000000000000000",
        "v00000000000000000001",
        "n" + kDigits255,
        "n" + kDigits255 + "a",
        "n" + kDigits256,
        "n" + std::string(254, '9'),
        "n2",
        "abcdefghijklmnopq",
        "abcdefghijklmnopr",
        "ABCDEFGHIJKLMNOPr",
        "abcdefghijklmnop",
        k13 + "9",
        k13 + "12",
        k13 + "13",
        k13 + "123456",
        k13 + "123457",
        k13 + "a5",
        k13 + "a45",
        k13 + "ab5",
        k13 + "ab",
        k13 + "ab05",
        "abcdefghijk" + std::string("1234"),
        "abcdefghijk" + std::string("1235"),
        "abcdefghijk" + std::string("12345"),
        "abcdefghij" + std::string("12345"),
        "abcdefghij" + std::string("12346"),
        "abcdefghij" + std::string("123456"),
        "\xc3\xa9t\xc3\xa9", // "été": é above every ASCII letter
        "ete",
        "fte",
        "\xe2\x84\xaa"
        "elvin", // Kelvin sign: lower case "k"
        "kelvin",
        "jelvin",
        "lelvin",
        "\xc4\xb0stanbul", // dotted capital I: lower case "i"
        "istanbul",
        "a\xd9\xa1", // Arabic-Indic 1
        "a\xd9\xa1"
        "2",
        "a1\xd9\xa1", // an ASCII digit, then one of another script
        "a12",
        "a\xef\xbc\x91\xef\xbc\x90", // full-width 10
        "a\xc2\xb2",                 // superscript two: a digit value, no digit
        "p\xf0\x9f\x93\x84"
        "1", // a character outside the basic plane
        "\xc3\xa9",
    };
}

std::vector<QString> trickyTexts() {
    std::vector<QString> texts;
    for (const std::string& name : trickyNames())
        texts.push_back(toQString(name));
    return texts;
}

// The place of each text in std::stable_sort with naturalCompare.
std::vector<int> stableSortOrder(const std::vector<QString>& texts) {
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&texts](int a, int b) {
        return naturalCompare(texts[std::size_t(a)], texts[std::size_t(b)]) < 0;
    });
    return order;
}

// Names from an alphabet heavy in digits and zeros, with capitals,
// punctuation next to the digits, and one letter outside ASCII.
std::vector<QString> randomTexts(unsigned seed, int count) {
    static const char16_t alphabet[] = u"0000111229aabzAZ_:/.-\u00e9";
    const int letters = int(sizeof alphabet / sizeof alphabet[0]) - 1;
    std::mt19937 rng(seed);
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i) {
        const int length = int(rng() % 24);
        QString t;
        for (int c = 0; c < length; ++c)
            t.append(QChar(alphabet[rng() % unsigned(letters)]));
        texts.push_back(t);
    }
    return texts;
}

void expectKeysAgree(const std::vector<QString>& texts) {
    std::vector<NaturalSortKey> keys;
    for (const QString& t : texts)
        keys.push_back(naturalSortKey(t));
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = 0; j < texts.size(); ++j) {
            const int byKeys = compareNaturalSortKeys(keys[i], keys[j]);
            if (byKeys != 0) {
                EXPECT_EQ(byKeys, sign(naturalCompare(texts[i], texts[j])))
                    << texts[i].toStdString() << " vs " << texts[j].toStdString();
            }
        }
}

TEST(NaturalSortKey, KeysNeverContradictNaturalCompare) {
    expectKeysAgree(trickyTexts());
    expectKeysAgree(randomTexts(7, 700));
}

// The keys are no use unless they decide: where both names are ASCII
// without leading zeros and differ within the key, the keys answer; where
// the answer depends on what the key does not hold, they leave it.
TEST(NaturalSortKey, KeysDecideWhereTheyCanAndOnlyThere) {
    struct Case {
        std::string a;
        std::string b;
        int keys; // what compareNaturalSortKeys answers
    } cases[] = {
        {"file9", "file10", -1},
        {"B", "a", 1},
        {"a1", "a!", 1},
        {"a1", "a:", -1},
        {"a1", "a_", -1},
        {"a", std::string("a\0", 2), -1},
        {"", std::string(1, '\0'), -1},
        {"a1", "a1b", -1},
        {"a12", "a1b", 1},
        {"a0", "a1", -1},
        {"a0b", "a", 1},
        {"a123", "a124", -1},
        {"a123b", "a124", -1},
        {"v99999999999999999999", "v100000000000000000000", -1},
        {"n" + kDigits255, "n" + std::string(254, '9'), 1},
        {k13 + "9", k13 + "12", -1},
        {"abcdefghij12345", "abcdefghij12346", -1},
        {"abcdefghijk1234", "abcdefghijk1235", -1}, // the last byte of the key
        // Left to naturalCompare:
        {"File2", "file2", 0}, // equal keys
        {"x2a", "x02b", 0},    // leading zeros
        {"a01", "a2", 0},
        {"a0", "a00", 0},
        {"n" + kDigits256, "n2", 0},                   // 256 digits
        {"abcdefghijklmnopq", "abcdefghijklmnopr", 0}, // beyond 15 bytes
        {k13 + "12", k13 + "13", 0},                   // digits cut at the end
        {"abcdefghijk12345", "abcdefghijk12346", 0},
        {"\xe2\x84\xaa"
         "elvin",
         "jelvin", 0}, // outside ASCII
        {"a\xd9\xa1", "a2", 0},
        {"a1\xd9\xa1", "a12", 0},
        {"\xc3\xa9", "", 0},
    };
    for (const Case& c : cases) {
        const QString a = toQString(c.a), b = toQString(c.b);
        EXPECT_EQ(compareNaturalSortKeys(naturalSortKey(a), naturalSortKey(b)), c.keys)
            << c.a << " vs " << c.b;
        EXPECT_EQ(compareNaturalSortKeys(naturalSortKey(b), naturalSortKey(a)), -c.keys)
            << c.b << " vs " << c.a;
    }
}

// The sorted list is std::stable_sort's with naturalCompare to the last
// place, from any starting order: also where naturalCompare calls "x2a"
// and "x02b" equal, "x02b" and "x2c" equal, but "x2a" before "x2c".
TEST(NaturalSortKey, NaturalSortIsStableSortWithNaturalCompare) {
    std::vector<QString> texts = trickyTexts();
    // Every name twice: the copies keep their order.
    const std::size_t distinct = texts.size();
    for (std::size_t i = 0; i < distinct; ++i)
        texts.push_back(texts[i]);
    std::mt19937 rng(20261216);
    for (int round = 0; round < 20; ++round) {
        const std::vector<int> expected = stableSortOrder(texts);
        EXPECT_EQ(naturalOrder(texts), expected) << "round " << round;
        QStringList list;
        for (const QString& t : texts)
            list.append(t);
        naturalSort(list);
        ASSERT_EQ(list.size(), int(texts.size()));
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(list.at(int(k)), texts[std::size_t(expected[k])]) << "place " << k;
        // The next round starts from another order.
        for (std::size_t i = texts.size() - 1; i > 0; --i)
            std::swap(texts[i], texts[rng() % (i + 1)]);
    }
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::vector<QString> many = randomTexts(seed, 5000);
        EXPECT_EQ(naturalOrder(many), stableSortOrder(many)) << "seed " << seed;
    }
    EXPECT_TRUE(naturalOrder(std::vector<QString>()).empty());
}

} // namespace sortkeys
