// UTF-8 text to and from QString: by size, NULs kept, ill-formed input as
// Qt converts it.
#include "utils/string/UstringQt.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace ustring_qt_test {

using namespace std::string_literals;

// Each case: UTF-8 bytes and the UTF-16 text they stand for.
struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

const Case kWellFormed[] = {
    {"empty", "", u""},
    {"ASCII", "Ad 1/2", u"Ad 1/2"},
    {"NUL inside", "a\0b"s, u"a\0b"s},
    {"NUL first and last", "\0x\0"s, u"\0x\0"s},
    {"only NULs", "\0\0"s, u"\0\0"s},
    {"two-byte",
     "M\xC3\xBC"
     "ller",
     u"M\u00FCller"},
    {"three-byte", "\xE2\x82\xAC 5", u"\u20AC 5"},
    {"four-byte", "\xF0\x9F\x93\xB0", u"\U0001F4F0"},
    {"non-ASCII after a NUL", "\0\xC3\xA9"s, u"\0\u00E9"s},
    {"longer than the short form", std::string(40, 'x') + "\0\xC3\xA9"s,
     std::u16string(40, u'x') + u"\0\u00E9"s},
};

QString qstring(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

std::string hex(const QString& text) {
    return text.toUtf8().toHex(' ').toStdString();
}

TEST(UstringQt, WellFormedTextGoesBothWaysWhole) {
    for (const Case& c : kWellFormed) {
        const QString expected = qstring(c.utf16);
        const ustring text(c.utf8.data(), c.utf8.size());
        EXPECT_EQ(toQString(text), expected) << c.what << ": " << hex(toQString(text));
        EXPECT_EQ(toQString(std::string_view(c.utf8)), expected) << c.what;
        EXPECT_EQ(toQString(std::string_view(c.utf8)).size(), static_cast<int>(c.utf16.size()))
            << c.what;
        const ustring back = toUstring(expected);
        EXPECT_EQ(back.size(), c.utf8.size()) << c.what;
        EXPECT_EQ(back.str(), c.utf8) << c.what;
    }
}

// Ill-formed input converts exactly as Qt's own conversions do.
TEST(UstringQt, IllFormedTextConvertsAsQtConvertsIt) {
    const std::string badUtf8[] = {
        "\xFF",             // never a UTF-8 byte
        "a\x80z",           // a lone continuation byte
        "\xC3",             // a sequence cut at the end
        "\xC3z\0\xE2\x82"s, // cut sequences around a NUL
        "\xC0\xAF",         // an overlong form
        "\xED\xA0\x80",     // a surrogate written in UTF-8
        "\xF4\x90\x80\x80", // beyond U+10FFFF
    };
    for (const std::string& bytes : badUtf8) {
        // The QByteArray form would stop at a NUL: Qt's conversion by size.
        const QString qt = QString::fromUtf8(bytes.data(), int(bytes.size()));
        const QString ours = toQString(ustring(bytes.data(), bytes.size()));
        EXPECT_EQ(ours, qt) << QByteArray(bytes.data(), int(bytes.size())).toHex().toStdString()
                            << " gave " << hex(ours);
        EXPECT_EQ(toQString(std::string_view(bytes)), qt);
    }
    const std::u16string badUtf16[] = {
        u"\xD800",   // a lone high surrogate
        u"x\xDC00y", // a lone low surrogate
        u"\xDC00\0\xD800"s,
    };
    for (const std::u16string& units : badUtf16) {
        const QString text = qstring(units);
        const QByteArray qt = text.toUtf8();
        EXPECT_EQ(toUstring(text).str(), std::string(qt.constData(), std::size_t(qt.size())))
            << hex(text);
    }
}

} // namespace ustring_qt_test
