/*
 * Turns the reply rows of server queries into rows of local tables. The constructor prepares the
 * insert statement, appends the ID list to the request and works out from the descriptors which
 * columns to bind and how. For each row handleReply then asks acceptRecord, binds the listed
 * columns, lets completeRecord add or replace computed values, and finally runs and clears the
 * statement. Subclasses change the request in their constructors and the stored row in
 * completeRecord, while the counts they share are logged on destruction.
 */
#include "tsdb/source/sync/HGDLLInsert.h"

#include "tsdb/source/sync/HGDLLQueries.h"
#include "tsdb/source/sync/MechSpecSettings.h"

#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <boost/thread/exceptions.hpp>

#include <climits>
#include <sstream>
#include <string>

namespace {

// Every program that runs an insert query reaches the server through the
// same transport for the database's own queries.
const bool gServiceRegistered = (registerHGDLLQueryService(), true);

// Names are compared exactly as the descriptors spell them. A type not listed here and not
// "double" is bound as text, and its empty values then stay empty instead of becoming "0".
bool isIntegerType(const ustring& type) {
    return type.compare_cstr("int") == 0 || type.compare_cstr("bool") == 0 ||
           type.compare_cstr("DBID") == 0 || type.compare_cstr("int64_t") == 0;
}

ustring valueOf(const HGDLLRow& row, const ustring& column) {
    const auto found = row.find(column);
    return found == row.end() ? ustring() : found->second;
}

} // namespace

// The ID set and the descriptors are not copied: mIdLookup views the bytes of the set's texts and
// mBinds points at the descriptors' names. Both must stay alive and unchanged as long as the query
// exists.
HGDLLInsertBase::HGDLLInsertBase(const ServerConnectionSettings& settings, SQLDB& db,
                                 const DBUser& user, int ordinal, int version, const ustring& name,
                                 Names names, const DBFieldDescriptorList& descriptors,
                                 const std::set<ustring>* ids, const ustring& idColumn)
    : HGDLLHTTPQuery(settings, ordinal, version, name), database(db),
      statement(db.insertStatement(name)), ids(ids), idColumn(idColumn), descriptors(descriptors),
      mNames(names) {
    (void)gServiceRegistered;
    part1 = user.part1;
    part2 = user.part2;
    password = user.password;
    if (ids != nullptr) {
        // The server takes the IDs as one text, each followed by "~", in the
        // set's (text) order.
        std::string list;
        for (const ustring& id : *ids) {
            list.append(id.c_str(), id.size());
            list += '~';
        }
        // For the IDs "7" and "12" the two parameters are "2" and "12~7~", as "12" sorts before
        // "7" as text. An empty set sends "0" and an empty list.
        parameters.push_back(ustring(std::to_string(ids->size()).c_str()));
        parameters.push_back(ustring(std::string_view(list)));
        mIdLookup.reserve(ids->size());
        for (const ustring& id : *ids)
            mIdLookup.insert(std::string_view(id.c_str(), id.size()));
    }
    for (const DBFieldDescriptor& d : descriptors) {
        if (d.serverColumn.compare_cstr("NA") == 0)
            continue; // filled locally
        // The kind decides what an unusable value becomes, so it is settled here once instead of
        // comparing type names for each row.
        const BindKind kind = d.typeName.compare_cstr("double") == 0 ? BindKind::number
                              : isIntegerType(d.typeName)            ? BindKind::integer
                                                                     : BindKind::text;
        mBinds.push_back({&d.serverColumn, &d.localColumn, kind});
    }
}

HGDLLInsertBase::~HGDLLInsertBase() {
    // The set's size is read here again, so the caller's set has to outlive the query's
    // destruction, not just its run.
    if (ids != nullptr)
        TS_LOG_INFO(mNames.destructor)
            << "HGDLLInsert: Inserted " << mInserted << " rows into " << name << " (from "
            << static_cast<unsigned long long>(ids->size()) << " IDs)";
    else
        TS_LOG_INFO(mNames.destructor)
            << "HGDLLInsert: Inserted " << mInserted << " rows into " << name;
    if (mFailed > 0)
        TS_LOG_WARN(mNames.destructor)
            << "HGDLLInsert: " << mFailed << " rows could not be inserted into " << name;
}

bool HGDLLInsertBase::acceptRecord(const HGDLLRow& row) {
    if (ids == nullptr)
        return true;
    const auto found = row.find(idColumn);
    // A row that lacks the ID column is refused, and so is "07" when the set holds "7". Refused
    // rows count neither as inserted nor as failed.
    return found != row.end() &&
           mIdLookup.count(std::string_view(found->second.c_str(), found->second.size())) != 0;
}

void HGDLLInsertBase::completeRecord(const HGDLLRow&) {}

// Lets completeRecord check that the record type has a column before binding to it.
bool HGDLLInsertBase::hasDescriptor(const char* localColumn) const {
    for (const DBFieldDescriptor& d : descriptors)
        if (d.localColumn.compare_cstr(localColumn) == 0)
            return true;
    return false;
}

void HGDLLInsertBase::handleReply(const HGDLLRow& row) {
    if (!acceptRecord(row))
        return;
    static const ustring kNoValue;
    static const ustring kZero("0");
    for (const ColumnBind& bind : mBinds) {
        // A column missing from the reply is treated like an empty one, so an integer becomes "0"
        // and a text is bound empty.
        const auto found = row.find(*bind.serverColumn);
        const ustring& value = found == row.end() ? kNoValue : found->second;
        if (bind.kind == BindKind::number)
            // A number the server cannot have meant ("nan", "1e999") is 0.
            statement->bindDouble(*bind.localColumn, hgNumber(value));
        else if (value.empty() && bind.kind == BindKind::integer)
            statement->bindText(*bind.localColumn, kZero);
        else
            statement->bindText(*bind.localColumn, value);
    }
    // Has to come after the loop, so that computed values replace those bound from the reply, and
    // before the step that stores them.
    completeRecord(row);
    try {
        statement->step();
        ++mInserted;
    } catch (const boost::thread_interrupted&) {
        // An interruption is not a std::exception; without its own handler the last one would
        // swallow it and count a failed row, and the thread would carry on. The clear at the end
        // is skipped by the rethrow, so it is done here.
        statement->clear();
        throw;
    } catch (const std::exception& e) {
        ++mFailed;
        TS_LOG_ERROR(mNames.handleReply) << "Failed to insert record: " << e.what();
    } catch (...) {
        ++mFailed;
        TS_LOG_ERROR(mNames.handleReply) << "Failed to insert record: unknown exception";
    }
    // Runs after success and failure alike, so a column the next row does not bind cannot keep
    // this row's value.
    statement->clear();
}

void HGDLLReplace<DBUser>::handleReply(const HGDLLRow& row) {
    if (!mCleared) {
        // The query's name is the table; only a plain identifier may be one.
        SQLDB::checkIdentifier(name);
        database.exec(ustring("DELETE FROM ") + name + ";");
        // Set only after the delete has succeeded: if that throws, the next row tries again, and
        // later rows do not wipe those already stored.
        mCleared = true;
    }
    HGDLLInsert<DBUser>::handleReply(row);
}

HGDLLGetCountries::HGDLLGetCountries(const ServerConnectionSettings& settings, SQLDB& db,
                                     const DBUser& user, const ustring& name)
    : HGDLLInsert<DBCountry>(settings, db, user, name) {
    parameters.push_back(user.userID);
}

HGDLLGetAllPublishersForUpdate::HGDLLGetAllPublishersForUpdate(
    const ServerConnectionSettings& settings, SQLDB& db, const DBUser& user, const ustring& name,
    const ustring& countryCode)
    : HGDLLInsert<DBPublisherUpdate>(settings, db, user, name) {
    // The parameters carry no names, so the country code has to stay ahead of the user's ID.
    parameters.push_back(countryCode);
    parameters.push_back(user.userID);
}

void HGDLLInsertSizes::completeRecord(const HGDLLRow& row) {
    const auto number = [&row](const char* column) { return hgNumber(valueOf(row, column)); };
    const double width = number("WIDTH");
    const double depth = number("DEPTH");
    const double bleedWidth = number("BLD_WIDTH");
    const double bleedHeight = number("BLD_HEIGHT");
    const double typeWidth = number("TYP_WIDTH");
    const double typeHeight = number("TYP_HEIGHT");
    // The bleed box lies outside the size and the type area inside it, hence the opposite
    // subtractions. A width of 210 with a bleed width of 216 gives 3 on each side, and with a type
    // width of 190 it gives 10. Without the test for a positive measure, an absent bleed width of
    // 0 would give -105.
    const double bleedX = bleedWidth > 0 ? (bleedWidth - width) / 2 : 0;
    const double bleedY = bleedHeight > 0 ? (bleedHeight - depth) / 2 : 0;
    const double typeX = typeWidth > 0 ? (width - typeWidth) / 2 : 0;
    const double typeY = typeHeight > 0 ? (depth - typeHeight) / 2 : 0;
    const std::pair<const char*, double> margins[] = {
        {"bleedLeft", bleedX},   {"bleedRight", bleedX}, {"bleedTop", bleedY},
        {"bleedBottom", bleedY}, {"typeLeft", typeX},    {"typeRight", typeX},
        {"typeTop", typeY},      {"typeBottom", typeY},
    };
    for (const auto& [column, value] : margins)
        if (hasDescriptor(column))
            statement->bindDouble(ustring(column), value);
}

HGDLLInsertMechSpecs::HGDLLInsertMechSpecs(const ServerConnectionSettings& settings, SQLDB& db,
                                           const DBUser& user, const ustring& name,
                                           const std::set<ustring>* ids, const ustring& idColumn)
    : HGDLLInsert<DBMechSpec>(settings, db, user, name, ids, idColumn),
      mCatalogue(mechSpecCheckCatalogue()) {
    // Fetched once, so one query treats all its rows by the same catalogue. A null one is not
    // fatal: it is passed on as a null pointer for each row.
    if (!mCatalogue)
        TS_LOG_WARN("HGDLLInsertMechSpecs::HGDLLInsertMechSpecs")
            << "no check descriptions registered: the mech specs' generic check columns are "
               "ignored";
}

void HGDLLInsertMechSpecs::completeRecord(const HGDLLRow& row) {
    const umessage settings = mechSpecSettingsOf(row, mCatalogue.get());
    if (hasDescriptor("settingsBlob")) {
        std::ostringstream out(std::ios::binary);
        settings.write_binary(out);
        const std::string bytes = out.str();
        // bindBlob takes a 32-bit length, so longer data are not bound here; the row itself is
        // still inserted.
        if (bytes.size() <= static_cast<std::size_t>(INT32_MAX))
            statement->bindBlob(ustring("settingsBlob"), bytes.data(),
                                static_cast<int32_t>(bytes.size()));
    }
    // The base class has already bound what the server sent for these columns, and binding again
    // replaces it with 0.
    if (!mechSpecKeepsPrintMarks(row)) {
        statement->bindDouble(ustring("printerMarkSize"), 0.0);
        statement->bindDouble(ustring("printerMarkOffset"), 0.0);
    }
}
