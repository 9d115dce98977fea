// Record types: descriptor lists, text conversions and the small operations.
#include "tsdb/source/DBRecords.h"
#include "utils/record/umessage.h"
#include "utils/string/TextHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Writes each descriptor as local name, type word and server name with a space after it, so the
// expected texts must end in a space too.
ustring columnsOf(const DBFieldDescriptorList& list) {
    ustring text;
    for (const auto& d : list)
        text += d.localColumn + ":" + d.typeName + ":" + d.serverColumn + " ";
    return text;
}

// The order and spelling of the columns are fixed here for two records and the number of columns
// for four more; adding a field to one of those means updating its count.
TEST(DBRecords, DescriptorListsNameEveryColumnInOrder) {
    EXPECT_EQ(columnsOf(DBStyle::fieldDescriptors()),
              ustring("mechSpecID:DBID:MECHSPECID style:int:STYLE "));
    EXPECT_EQ(columnsOf(DBColourProfile::fieldDescriptors()),
              ustring("profileID:DBID:PROFILEID ownerID:DBID:NA dateModified:ustring:DATEMODIFIED "
                      "fileName:ustring:FILENAME remotePath:ustring:PATH md5:md5Array_t:NA "));
    EXPECT_EQ(DBPublisher::fieldDescriptors().size(), 22u);
    EXPECT_EQ(DBPublication::fieldDescriptors().size(), 18u);
    EXPECT_EQ(DBSize::fieldDescriptors().size(), 16u);
    EXPECT_EQ(DBUser::fieldDescriptors().size(), 11u);
    // The settings blob must stay the last column of the mechanical spec.
    EXPECT_EQ(DBMechSpec::fieldDescriptors().back().typeName, ustring("DB_BLOB_t"));
    for (const auto* list : {&DBCountry::fieldDescriptors(), &DBSection::fieldDescriptors(),
                             &DBColour::fieldDescriptors(), &DBUser::fieldDescriptors()})
        for (const auto& d : *list)
            EXPECT_FALSE(d.primaryKey) << d.localColumn.c_str();
}

// Number columns take the leading number and ignore what follows, so "12abc" gives 12 and "x1"
// gives 0. A flag is stricter: only the exact text "1" sets it, not "1.0" or "yes".
TEST(DBRecords, SetColumnConvertsByTypeWord) {
    struct Case {
        const char* column;
        const char* text;
        double expected; // read back through the field
    };
    // The large values probe the edges of 32 and 64 bits. 4294967297 is 2^32 + 1 and would become
    // 1 if it wrapped; the expected 0 is the field's untouched default.
    const Case cases[] = {
        {"columns", "12abc", 12},
        {"columns", "", 0},
        {"columns", "-7", -7},
        {"columns", "+3", 3},
        {"columns", "x1", 0},
        {"width", "2.5mm", 2.5},
        {"width", "", 0},
        {"width", "1e2", 100},
        {"fixedWidth", "1", 1},
        {"fixedWidth", "1.0", 0},
        {"fixedWidth", "yes", 0},
        {"fixedWidth", "2", 0},
        {"columns", "2147483647", 2147483647},
        {"columns", "-2147483648", -2147483648.0},
        // numbers a field cannot hold leave it as it was, never wrapped
        {"columns", "2147483648", 0},
        {"columns", "4294967297", 0},
        {"columns", "-2147483649", 0},
        {"mechSpecID", "9223372036854775807", 9223372036854775807.0},
        {"mechSpecID", "99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that a value left by an earlier one cannot pass for a
        // result.
        DBSize size;
        size.fixedWidth = true; // a flag must end false unless the text is "1"
        size.setColumn(c.column, c.text);
        double got = 0;
        const ustring column(c.column);
        // Picks the field that matches the column. A case for another column needs its own branch
        // here, or mechSpecID would be compared instead.
        if (column == ustring("columns"))
            got = size.columns;
        else if (column == ustring("width"))
            got = size.width;
        else if (column == ustring("fixedWidth"))
            got = size.fixedWidth;
        else
            got = static_cast<double>(size.mechSpecID);
        EXPECT_EQ(got, c.expected) << c.column << " = '" << c.text << "'";
    }
}

TEST(DBRecords, UnknownColumnsAndTextlessFieldsAreIgnored) {
    DBPublisher publisher;
    publisher.setColumn("mailURL", "http://a");
    // Differs from mailURL by one letter and must not reach that field: column names have to match
    // exactly.
    publisher.setColumn("mainURL", "http://b");
    EXPECT_EQ(publisher.mailURL, ustring("http://a"));

    DBColourProfile profile;
    profile.md5.fill(7);
    // The checksum has no text form, so setting it from text changes nothing and reading it as
    // text gives an empty string, the same as for an unknown column.
    profile.setColumn("md5", "00112233");
    EXPECT_EQ(profile.md5[0], 7);
    EXPECT_EQ(profile.getColumn("md5"), ustring());
    EXPECT_EQ(profile.getColumn("nothing"), ustring());

    DBPublisherPublication pp;
    EXPECT_EQ(pp.getColumn("publisherID"), ustring("-1"));
    EXPECT_EQ(pp.getColumn("include"), ustring("0"));
    pp.include = true;
    EXPECT_EQ(pp.getColumn("include"), ustring("1"));
    EXPECT_EQ(DBCountry().blobColumn("settingsBlob"), nullptr);
    DBMechSpec spec;
    // Returns a pointer to the record's own blob, not a copy. Columns of another type, and records
    // without a blob, give null.
    EXPECT_EQ(spec.blobColumn("settingsBlob"), &spec.settingsBlob);
    EXPECT_EQ(spec.blobColumn("name"), nullptr);
}

TEST(DBRecords, SizeStyleAndUserRules) {
    DBSize size;
    // A width of 0 means no limit, which is expressed as the largest double.
    EXPECT_EQ(size.widthLimit(), std::numeric_limits<double>::max());
    size.width = 210;
    EXPECT_EQ(size.widthLimit(), 210);
    // A negative bleed does not count; one side above 0 is enough.
    size.bleedLeft = -1;
    EXPECT_FALSE(size.hasBleed());
    size.bleedBottom = 0.5;
    EXPECT_TRUE(size.hasBleed());
    DBSize other = size;
    EXPECT_TRUE(other == size);
    other.depth = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so a size with a NaN depth does not even equal itself. It also
    // differs from 0 and therefore counts as a non-zero depth.
    EXPECT_FALSE(other == other);
    EXPECT_TRUE(other.isDepthNonZero());

    EXPECT_EQ(DBStyle::styleName(4), ustring("spot_as_process"));
    // Numbers outside the known styles, here 0 and 7, give an empty name instead of reading past
    // the list.
    EXPECT_EQ(DBStyle::styleName(0), ustring());
    EXPECT_EQ(DBStyle::styleName(7), ustring());

    struct UserCase {
        int type;
        bool flag1;
        bool lacks4;
    };
    // The type is a set of bits: 5 is 4 + 1 and has both flags, 1 lacks flag 4, and 4 lacks flag
    // 1.
    for (UserCase c :
         {UserCase{5, true, false}, UserCase{1, true, true}, UserCase{4, false, false}}) {
        DBUser user;
        user.userType = c.type;
        EXPECT_EQ(user.hasUserTypeFlag1(), c.flag1) << c.type;
        EXPECT_EQ(user.lacksUserTypeFlag4(), c.lacks4) << c.type;
    }
    DBUser fresh;
    EXPECT_EQ(fresh.refreshHours, 2);
    EXPECT_EQ(fresh.version, 0);
}

TEST(DBRecords, CopiesShareTheSettingsBlob) {
    umessage settings;
    settings.append<ustring>("Setting_X", umessage_details::type_string, ustring("v"));
    DBMechSpec spec;
    spec.setSettings(settings);
    ASSERT_FALSE(spec.settingsBlob.empty());
    DBMechSpec copy = spec;
    // Equal addresses show that a copied spec points at the same bytes, so a change made to them
    // through one record would show in the other.
    EXPECT_EQ(copy.settingsBlob.data(), spec.settingsBlob.data());
    umessage back;
    ByteBuffer bytes(spec.settingsBlob.data(), spec.settingsBlob.length);
    // Decoding the blob must give back a record equal to the one that setSettings encoded.
    ASSERT_TRUE(back.read_binary(bytes));
    EXPECT_EQ(back, settings);
}

} // namespace
