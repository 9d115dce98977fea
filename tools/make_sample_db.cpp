// make-sample-db: writes a reference database from a JSON description, as
// the file the program opens (the shared file's encoded form, with the
// page-codec keys of DBKeySettings::load).
//
// The description holds one array of rows per table (user, country,
// colourProfile, publisher, colour, mechspec, size, publication, section);
// each row names its columns. A mech spec row may add "styles" (style words,
// rows of the table style) and "settings" (its check settings, stored as
// the settings blob).
//
//   make-sample-db [--plain] DESCRIPTION.json OUT.db
//
// With --plain, OUT.db is the plain SQLite file (no page pad, not encoded),
// as the sqlite3 shell reads it.
#include "tsdb/source/DBKeySettings.h"
#include "tsdb/source/DBRecords.h"
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_int64;
using umessage_details::type_string;

// The text form of a single JSON value as the record columns read it.
ustring columnText(const umessage& row, const ustring& name) {
    uint64_t count = 0;
    if (!row.value_count(name, count) || count != 1)
        throw std::runtime_error(std::string("column ") + name.c_str() + " is not a single value");
    if (row.contains(name, type_string, 0))
        return row.string_value(name);
    if (row.contains(name, type_bool, 0)) {
        bool flag = false;
        row.get_bool(name, 0, flag);
        return ustring(flag ? "1" : "0");
    }
    if (row.contains(name, type_double, 0))
        return tsdb::doubleText(row.double_value(name));
    if (row.contains(name, type_int, 0) || row.contains(name, type_int64, 0)) {
        int64_t number = 0;
        row.get_int64(name, 0, number);
        return tsdb::integerText(number);
    }
    throw std::runtime_error(std::string("column ") + name.c_str() + " is not a single value");
}

// A record of type R from a row; a column the record does not have is an
// error, so that a misspelt column never goes unnoticed.
template <class R> R recordOf(const umessage& row, std::initializer_list<const char*> extra = {}) {
    R record;
    for (const auto& field : row) {
        bool skip = false;
        for (const char* name : extra)
            skip = skip || field.first == ustring(name);
        if (skip)
            continue;
        bool known = false;
        for (const DBFieldDescriptor& d : R::fieldDescriptors())
            known = known || d.localColumn == field.first;
        if (!known)
            throw std::runtime_error(std::string(R::kTable) + " has no column " +
                                     field.first.c_str());
        record.setColumn(field.first, columnText(row, field.first));
    }
    return record;
}

uint64_t rowCount(const umessage& description, const char* table) {
    uint64_t count = 0;
    description.value_count(table, count);
    return count;
}

template <class R> void insertRows(SQLDB& db, const umessage& description) {
    for (uint64_t i = 0; i < rowCount(description, R::kTable); ++i)
        db.insert(R::kTable, recordOf<R>(description.message_at(R::kTable, i)));
}

void insertMechSpecs(SQLDB& db, const umessage& description) {
    for (uint64_t i = 0; i < rowCount(description, DBMechSpec::kTable); ++i) {
        const umessage row = description.message_at(DBMechSpec::kTable, i);
        DBMechSpec spec = recordOf<DBMechSpec>(row, {"styles", "settings"});
        umessage settings;
        row.get_message_at("settings", 0, settings);
        spec.setSettings(settings);
        db.insert(DBMechSpec::kTable, spec);
        ustring word;
        for (uint64_t k = 0; row.get_string("styles", k, word); ++k) {
            DBStyle style;
            style.mechSpecID = spec.mechSpecID;
            for (int32_t code = 1; code <= 6 && style.style == 0; ++code)
                if (DBStyle::styleName(code) == word)
                    style.style = code;
            if (style.style == 0)
                throw std::runtime_error(std::string("unknown style ") + word.c_str());
            db.insert(DBStyle::kTable, style);
        }
    }
}

void writeDatabase(const umessage& description, const std::string& plainPath,
                   const DBKeySettings* keys) {
    SQLiteDB::Options options;
    if (keys)
        options.pad = keys->pagePad();
    SQLiteDB db(UFileSpecCore(plainPath.c_str()), options);
    tsdb::createUserTable(db);
    tsdb::createTables(db);
    db.exec("BEGIN;");
    insertRows<DBUser>(db, description);
    insertRows<DBCountry>(db, description);
    insertRows<DBColourProfile>(db, description);
    insertRows<DBPublisher>(db, description);
    insertRows<DBColour>(db, description);
    insertMechSpecs(db, description);
    insertRows<DBSize>(db, description);
    insertRows<DBPublication>(db, description);
    insertRows<DBSection>(db, description);
    db.exec("COMMIT;");
    tsdb::createIndexes(db);
}

} // namespace

int main(int argc, char** argv) {
    const bool plainOnly = argc == 4 && std::string(argv[1]) == "--plain";
    if (argc != 3 && !plainOnly) {
        std::fprintf(stderr, "usage: make-sample-db [--plain] DESCRIPTION.json OUT.db\n");
        return 2;
    }
    if (plainOnly)
        ++argv;
    const std::string out = argv[2];
    const std::string plain = plainOnly ? out : out + ".plain";
    try {
        umessage description;
        std::ifstream input(argv[1], std::ios::binary);
        ustring error;
        if (!input || !description.read(input, error))
            throw std::runtime_error(std::string("cannot read ") + argv[1] + ": " + error.c_str());
        const DBKeySettings keys = DBKeySettings::load();
        ::unlink(plain.c_str());
        writeDatabase(description, plain, plainOnly ? nullptr : &keys);
        if (plainOnly)
            return 0;
        tsdb::writeEncodedCopy(UFileSpecCore(plain.c_str()), UFileSpecCore(out.c_str()), keys);
        ::unlink(plain.c_str());
    } catch (const std::exception& e) {
        ::unlink(plain.c_str());
        std::fprintf(stderr, "make-sample-db: %s\n", e.what());
        return 1;
    }
    return 0;
}
