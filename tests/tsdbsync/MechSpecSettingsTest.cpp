// The check settings of a mech spec made from its reply columns: the named
// columns' rules, the generic columns by description type, and the record
// stored with the mech-spec row as the database reader reads it back.
#include "tsdb/source/sync/MechSpecSettings.h"

#include "tsdb/source/DBSchema.h"
#include "tsdb/source/DBSettingsBlob.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/sync/HGDLLQueries.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace mech_spec_settings_test {

namespace fs = std::filesystem;

namespace {

// A few checks at codes of their own, one per description type.
const TableCheckCatalogue& catalogue() {
    // The first list maps a code to a check name, the second maps a name to its description type.
    // Code 0x0014 has a name without a description, "bad/key" has a description but a slash in its
    // name, and 0x01B0 is the highest code, so 0x01B1 lies past the table. The table is static, so
    // pointers to it stay valid for the whole run.
    static const TableCheckCatalogue table({{0x015C, "GrayProfileKind"},
                                            {0x0010, "BoolCheck"},
                                            {0x0011, "HighCheck"},
                                            {0x0012, "ParamCheck"},
                                            {0x0013, "CombCheck"},
                                            {0x0014, "Undescribed"},
                                            {0x0015, "OddCheck"},
                                            {0x0016, "ImageJPEGEncoded"},
                                            {0x0017, "bad/key"},
                                            {0x01B0, "LastCode"}},
                                           {{"GrayProfileKind", "parameter"},
                                            {"BoolCheck", "boolean"},
                                            {"HighCheck", "limitsHigh"},
                                            {"ParamCheck", "stringParameter"},
                                            {"CombCheck", "combiningParameterLow"},
                                            {"OddCheck", "groupedParameter"},
                                            {"ImageJPEGEncoded", "boolean"},
                                            {"bad/key", "boolean"},
                                            {"LastCode", "limitsLow"}});
    return table;
}

// Every named rule satisfied: nothing is set by the named columns.
HGDLLRow allAllowed() {
    HGDLLRow row;
    // Tests start from this row so that whatever a further column sets is the whole result. A rule
    // column left out here would add entries of its own and break the checks for an empty or
    // one-entry message.
    for (const char* column :
         {"ALL_JPEG", "ALL_TRUETYP_FONTS", "ALLOW_TRTYPCIDFONTS_TSPDF", "ALLOW_TYP1CIDFONTS_TSPDF",
          "ALL_MULTMAST_FONTS", "ALLOW_TYP3FONTS_TSPDF", "ALLOW_TYP3BMPFONTS_TSPDF",
          "ALLOW_LABEPS_TSPDF", "ALL_MULTI_PAGE", "ALLOW_RGBEPS_TSPDF",
          "DESTINATION_ACCEPTS_FLOAT"})
        row[ustring(column)] = "1";
    return row;
}

// The result of the lookup is not checked: for a key that is not set, texts must give an empty
// list and limit must give nothing. The cases that expect no limit depend on this.
umessage entryOf(const umessage& settings, const char* key) {
    umessage entry;
    settings.get_message_at(key, 0, entry);
    return entry;
}

std::vector<std::string> texts(const umessage& entry, const char* field) {
    std::vector<std::string> out;
    ustring text;
    // Reading stops at the first index that get_string refuses. An empty string does not stop it,
    // so a gap such as the first two parameters of {"", "", "v"} stays visible in the result.
    for (uint64_t i = 0; entry.get_string(field, i, text); ++i)
        out.push_back(text.str());
    return out;
}

std::optional<double> limit(const umessage& entry, const char* level) {
    double value = 0;
    if (!entry.get_double(level, 0, value))
        return std::nullopt;
    return value;
}

} // namespace

TEST(MechSpecSettings, ARowWithoutRuleColumnsForbidsWhatItDoesNotAllow) {
    const umessage settings = mechSpecSettingsOf({}, &catalogue());
    for (const char* key :
         {"ImageJPEGEncoded", "TrueTypeFontUsed", "CIDType2FontUsed", "CIDType0FontUsed",
          "MMType1FontUsed", "Type3FontUsed", "Type3BitmapFontUsed", "LabColourSpaceUsed",
          "PDFMultiPage", "DeviceRGBColourSpaceUsed", "CalRGBColourSpaceUsed", "ICCBasedRGBUsed"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(texts(entryOf(settings, key), "sev"), std::vector<std::string>{"fault"});
    }
    EXPECT_EQ(texts(entryOf(settings, "ImageNotJPEGEncoded"), "sev"),
              std::vector<std::string>{"ignore"});
    for (const char* key : {"FloatLR", "FloatTB"}) {
        EXPECT_EQ(limit(entryOf(settings, key), "fault"), 0.0);
        EXPECT_EQ(texts(entryOf(settings, key), "sev"), std::vector<std::string>{"fault"});
    }
    // Twelve forbidden features, ImageNotJPEGEncoded and the two float checks make 15.
    EXPECT_EQ(settings.size(), 15u); // nothing else

    // Everything allowed, base fonts required: that one rule alone.
    HGDLLRow row = allAllowed();
    row[ustring("REQ_BASE4")] = "1";
    const umessage strict = mechSpecSettingsOf(row, &catalogue());
    EXPECT_EQ(strict.names(), std::vector<ustring>{"Base14FontNotEmbedded"});
}

TEST(MechSpecSettings, NumberColumnsSetClampedLimits) {
    struct Case {
        const char* column;
        const char* value;
        const char* key;
        const char* level;
        std::optional<double> expected; // none: the key is not set
    };
    // Numbers outside the range move to its nearest end: 2.0 becomes 1.7, 1.2 becomes 1.3 and a
    // resolution of 3000 becomes 2400. Zero, negative, non-numeric and non-finite values set
    // nothing instead of being clamped, so "inf" does not become 2400 and "1e999", too large for a
    // double, leaves the version check unset.
    const Case cases[] = {
        {"MAX_PDF_VERSION", "2.0", "PDFVersionTooHigh", "fault", 1.7},
        {"MAX_PDF_VERSION", "1.2", "PDFVersionTooHigh", "fault", 1.3},
        {"MAX_PDF_VERSION", "0", "PDFVersionTooHigh", "fault", std::nullopt},
        {"MAX_PDF_VERSION", "nan", "PDFVersionTooHigh", "fault", std::nullopt},
        {"MIN_PDF_VERSION", "1.5", "PDFVersionTooLow", "fault", 1.5},
        {"MIN_PDF_VERSION", "1e999", "PDFVersionTooLow", "fault", std::nullopt},
        {"BITMAP_RES", "3000", "ResTooLowBitmap", "warn", 2400},
        {"BITMAP_RES", "600", "ResTooLowBitmap", "warn", 600},
        {"BITMAP_RES", "inf", "ResTooLowBitmap", "warn", std::nullopt},
        {"MINSCREENEDTEXTSIZE", "6", "ScreenedTextTooSmall", "warn", 6},
        {"MINSEPARATEDTEXTSIZE", "7.5", "SeparatedTextTooSmall", "warn", 7.5},
        {"MINSOLIDTEXTSIZE", "-4", "SolidTextTooSmall", "warn", std::nullopt},
        {"WARN_EFFECTIVE_DPI_BELOW", "abc", "ResTooLowContone", "warn", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + "=" + c.value);
        HGDLLRow row = allAllowed();
        row[ustring(c.column)] = c.value;
        const umessage settings = mechSpecSettingsOf(row, &catalogue());
        const umessage entry = entryOf(settings, c.key);
        EXPECT_EQ(limit(entry, c.level), c.expected);
        // The level name serves twice, as the field that holds the limit and as the only severity
        // in sev. With no expected limit the whole message must be empty, not just this key.
        if (c.expected)
            EXPECT_EQ(texts(entry, "sev"), std::vector<std::string>{c.level});
        else
            EXPECT_TRUE(settings.empty());
    }

    HGDLLRow row = allAllowed();
    // Both columns write to ResTooLowContone. Each keeps its own limit, 150 for warn and 100 for
    // fault, but sev holds fault alone rather than a list of the two.
    row[ustring("WARN_EFFECTIVE_DPI_BELOW")] = "150";
    row[ustring("FAULT_EFFECTIVE_DPI_BELOW")] = "100";
    const umessage contone = entryOf(mechSpecSettingsOf(row, &catalogue()), "ResTooLowContone");
    EXPECT_EQ(limit(contone, "warn"), 150.0);
    EXPECT_EQ(limit(contone, "fault"), 100.0);
    EXPECT_EQ(texts(contone, "sev"), std::vector<std::string>{"fault"});
}

TEST(MechSpecSettings, GenericColumnsActByTheirChecksDescription) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> columns;
        const char* key;
        std::vector<std::string> sev;
        std::optional<double> note, warn, fault;
        std::vector<std::string> parameters;
    };
    // The end of a column name picks the check: in HIGH_23001101, 23 is followed by the code 0011,
    // HighCheck, and the position 01. For limits, positions 00, 01 and 02 are note, warn and
    // fault; for parameters the position is the index in P, so 02 alone puts two empty strings
    // before the value. A boolean check takes its severity from the value instead: 2 is note, 3
    // warn, 4 fault.
    const Case cases[] = {
        {{{"X_23001000", "3"}}, "BoolCheck", {"warn"}, {}, {}, {}, {}},
        {{{"X_23001000", "4"}, {"Y_23001000", "2"}},
         "BoolCheck",
         {"fault", "note"},
         {},
         {},
         {},
         {}},
        {{{"HIGH_23001101", "12"}}, "HighCheck", {"warn"}, {}, 12, {}, {}},
        // A warn limit keeps a fault severity set before it.
        {{{"A_23001102", "20"}, {"B_23001101", "12"}}, "HighCheck", {"fault"}, {}, 12, 20, {}},
        {{{"P_23001202", "v"}}, "ParamCheck", {}, {}, {}, {}, {"", "", "v"}},
        {{{"P_23001200", "a"}, {"Q_23001201", "b"}}, "ParamCheck", {}, {}, {}, {}, {"a", "b"}},
        {{{"C_23001300", "1.5"}}, "CombCheck", {}, 1.5, 0, 0, {}},
        {{{"C_23001301", "2"}}, "CombCheck", {}, 0, 2, 0, {}},
        {{{"C_23001302", "9"}}, "CombCheck", {}, 0, 0, 0, {}},
        {{{"LOW_2301B000", "1"}}, "LastCode", {"note"}, 1, {}, {}, {}},
        // A value that names no severity, a missing position: nothing.
        {{{"X_23001000", "5"}, {"HIGH_23001103", "1"}, {"P_230012x1", "v"}},
         nullptr,
         {},
         {},
         {},
         {},
         {}},
        // Empty value, no description, another type, a key no field may
        // have, a code past the table, not hexadecimal, too short.
        {{{"X_23001000", ""},
          {"U_23001400", "4"},
          {"O_23001500", "4"},
          {"K_23001700", "4"},
          {"Z_2301B100", "4"},
          {"Z_2300G000", "4"},
          {"_23001000", "4"}},
         nullptr,
         {},
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        HGDLLRow row = allAllowed();
        for (const auto& [column, value] : c.columns)
            row[ustring(column)] = value;
        SCOPED_TRACE(c.columns.front().first);
        const umessage settings = mechSpecSettingsOf(row, &catalogue());
        if (c.key == nullptr) {
            EXPECT_TRUE(settings.empty()) << settings.one_line();
            continue;
        }
        // Two columns with the same code share one entry, so the size is 1 even for the cases that
        // give two columns.
        EXPECT_EQ(settings.size(), 1u);
        const umessage entry = entryOf(settings, c.key);
        EXPECT_EQ(texts(entry, "sev"), c.sev);
        EXPECT_EQ(limit(entry, "note"), c.note);
        EXPECT_EQ(limit(entry, "warn"), c.warn);
        EXPECT_EQ(limit(entry, "fault"), c.fault);
        EXPECT_EQ(texts(entry, "P"), c.parameters);
    }
}

TEST(MechSpecSettings, ALaterSeverityIsAddedAfterTheFirst) {
    // JPEG not allowed, then the server's own severity for the same check.
    const umessage settings = mechSpecSettingsOf({{"J_23001600", "2"}}, &catalogue());
    // The missing ALL_JPEG column puts fault first, and the value 2 of J_23001600, code 0016 and
    // position 00, adds note. The comparison depends on the order, so the named columns must be
    // applied before the generic ones.
    EXPECT_EQ(texts(entryOf(settings, "ImageJPEGEncoded"), "sev"),
              (std::vector<std::string>{"fault", "note"}));
    // Without a catalogue the generic columns do nothing.
    const umessage plain = mechSpecSettingsOf({{"J_23001600", "2"}}, nullptr);
    EXPECT_EQ(texts(entryOf(plain, "ImageJPEGEncoded"), "sev"), std::vector<std::string>{"fault"});
}

TEST(MechSpecSettings, TheStoredSpecCarriesItsSettingsAndPrintMarkRule) {
    // The process id in the name keeps test processes running at the same time apart. The folder
    // is removed first because an earlier process may have had the same id.
    const fs::path folder = fs::temp_directory_path() / ("mech-spec-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        SQLiteDB db(UFileSpecCore((folder / "db").c_str()), SQLiteDB::Options());
        tsdb::createTables(db);
        // The query takes no catalogue argument and finds this one through the shared setting, so
        // it must be set before the query is made.
        setMechSpecCheckCatalogue(std::make_shared<TableCheckCatalogue>(catalogue()));
        DBUser user;
        {
            HGDLLInsertMechSpecs query({}, db, user, "mechspec", nullptr, "MECHSPECID");
            setMechSpecCheckCatalogue(nullptr); // the query keeps the one it was made with
            HGDLLRow row = allAllowed();
            row[ustring("MECHSPECID")] = "1";
            // Code 015C, position 00: GrayProfileKind takes parameters, so the value 2 becomes the
            // first string of P.
            row[ustring("PG_GREY_TYPE_23015C00")] = "2";
            // PRINT_MARKS decides whether size and offset count. Both rows carry 5 and 3; with "0"
            // the stored values are 0, with "1" they are 5 and 3.
            row[ustring("PRINT_MARKS")] = "0";
            row[ustring("PRINT_MARKS_SIZE")] = "5";
            row[ustring("PRINT_MARKS_OFFSET")] = "3";
            query.handleReply(row);
            row[ustring("MECHSPECID")] = "2";
            row[ustring("PRINT_MARKS")] = "1";
            query.handleReply(row);
        }
        std::vector<DBMechSpec> specs;
        // The order by id makes specs[0] the row without print marks and specs[1] the one with
        // them.
        db.select(DBMechSpec::fieldDescriptors(), "mechspec",
                  SQLCondition("1=1 ORDER BY mechSpecID", {}), specs);
        ASSERT_EQ(specs.size(), 2u);
        // The grey type is a field of the mech-spec row and a setting of its check.
        EXPECT_EQ(specs[0].grayscaleProfileType, 2);
        const auto settings = tsdb::readSettingsBlob(specs[0].settingsBlob);
        EXPECT_EQ(texts(entryOf(*settings, "GrayProfileKind"), "P"), std::vector<std::string>{"2"});
        EXPECT_EQ(specs[0].printerMarkSize, 0);
        EXPECT_EQ(specs[0].printerMarkOffset, 0);
        EXPECT_EQ(specs[1].printerMarkSize, 5);
        EXPECT_EQ(specs[1].printerMarkOffset, 3);
    }
    // The block above has closed the database by now, so its file is no longer in use when the
    // folder goes.
    fs::remove_all(folder);
}

} // namespace mech_spec_settings_test
