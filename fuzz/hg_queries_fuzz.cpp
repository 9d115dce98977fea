// The HG query classes over any reply: the framed rows go through an insert
// query into a scratch database (bound values only), the date query and the
// user list; nothing crashes, and a garbled reply is a refusal.
// Input: one byte choosing the query, then the reply body.
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/sync/HGDLLQueries.h"
#include "tsdb/source/sync/HGReply.h"
#include "tsdb/source/sync/MechSpecSettings.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// One database serves the whole process: the schema is created on the first call and later inputs
// only empty the tables.
SQLDB& scratch() {
    static std::unique_ptr<SQLiteDB> db = [] {
        const std::string path = "/tmp/hg-queries-fuzz-" + std::to_string(::getpid()) + ".db";
        ::unlink(path.c_str());
        auto store = std::make_unique<SQLiteDB>(UFileSpecCore(path.c_str()), SQLiteDB::Options());
        tsdb::createUserTable(*store);
        tsdb::createTables(*store);
        tsdb::createIndexes(*store);
        // With the journal in memory, SQLite makes no rollback file beside a path that is about to
        // be unlinked; synchronous OFF spares the disk flushes, as nothing here has to survive a
        // crash.
        store->exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;");
        ::unlink(path.c_str()); // the open connection keeps it; nothing is left behind
        // The first table gives a number its name and the second gives that name its kind, so
        // 0x15C leads to "Grey" and then to "parameter". A name added to one needs its entry in
        // the other.
        setMechSpecCheckCatalogue(std::make_shared<TableCheckCatalogue>(
            std::vector<std::pair<int, ustring>>{
                {0x15C, "Grey"}, {0x10, "Bool"}, {0x11, "Low"}, {0x12, "Param"}, {0x13, "Comb"}},
            std::map<ustring, ustring>{{"Grey", "parameter"},
                                       {"Bool", "boolean"},
                                       {"Low", "limitsLow"},
                                       {"Param", "stringParameter"},
                                       {"Comb", "combiningParameterLow"}}));
        return store;
    }();
    return *db;
}

// Rows of one input must not be seen by the next, or a failure could not be repeated from its
// input alone. The tables themselves stay.
void clearTables(SQLDB& db) {
    db.exec("DELETE FROM user; DELETE FROM country; DELETE FROM colour; DELETE FROM publisher; "
            "DELETE FROM publication; DELETE FROM section; DELETE FROM size; DELETE FROM style; "
            "DELETE FROM mechspec; DELETE FROM selectedPublication; DELETE FROM colourProfile;");
}

// The choice wraps at ten, so byte 23 picks case 3, the publication insert. The id set is passed
// by address and the user list by reference, so the caller keeps both alive for as long as the
// query.
std::unique_ptr<HGDLLHTTPQuery> queryFor(int choice, SQLDB& db, const std::set<ustring>& ids,
                                         std::vector<DBUser>& users) {
    const ServerConnectionSettings s;
    const DBUser u;
    switch (choice % 10) {
    case 0:
        return std::make_unique<HGDLLReplace<DBUser>>(s, db, u, "user");
    case 1:
        return std::make_unique<HGDLLGetCountries>(s, db, u, "country");
    case 2:
        return std::make_unique<HGDLLInsert<DBPublisher>>(s, db, u, "publisher", &ids,
                                                          "PUBLISHERID");
    case 3:
        return std::make_unique<HGDLLInsert<DBPublication>>(s, db, u, "publication");
    case 4:
        return std::make_unique<HGDLLInsert<DBColour>>(s, db, u, "colour", &ids, "PUBLISHERID");
    case 5:
        return std::make_unique<HGDLLInsertMechSpecs>(s, db, u, "mechspec", nullptr, "MECHSPECID");
    case 6:
        return std::make_unique<HGDLLInsertSizes>(s, db, u, "size", &ids, "MECHSPECID");
    case 7:
        return std::make_unique<HGDLLGetColourProfiles>(s, db, u, "colourProfile", &ids,
                                                        "PROFILEID");
    case 8:
        return std::make_unique<HGDLLGetDate>(s, u);
    default: {
        // The user list of the database access, as its query service fills it.
        class Users : public HGDLLHTTPQuery {
          public:
            // The base gets empty connection settings; the rows are handled by the inner query,
            // which is given the caller's list to fill.
            explicit Users(std::vector<DBUser>& out)
                : HGDLLHTTPQuery({}, 1, 1, "user"), mQuery({}, DBUser(), "user", out) {}
            void handleReply(const HGDLLRow& row) override { mQuery.handleRecord(row); }

          private:
            HGDLLQuery<DBUser> mQuery;
        };
        return std::make_unique<Users>(users);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    // This must come before the first byte is read and before size - 1, which would wrap round for
    // an empty input. A single byte is enough and gives an empty reply body.
    if (size == 0)
        return 0;
    SQLDB& db = scratch();
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::set<ustring> ids{"1", "12", "3", "-1", ""};
    std::vector<DBUser> users;
    HGReplyFrame frame;
    try {
        // A reply refused here ends the input before a query exists, so the tables are still empty
        // and need no clearing.
        frameHGReply(body, frame, "Ordinal 0 (fuzz)");
    } catch (const HGDLL_exception&) {
        return 0;
    }
    auto query = queryFor(data[0], db, ids, users);
    // The columns are announced before the first row, and the rows below are built from the same
    // columns.
    query->handleColumnNames(frame.columns);
    try {
        // The error flag belongs to the whole reply, so its rows all go to one handler or all to
        // the other. An exception from a handler ends the loop and the remaining rows are skipped.
        frame.eachRow([&](std::string_view text) {
            const HGDLLRow row = buildHGRow(frame.columns, text);
            if (frame.errorReply)
                query->handleError(row);
            else
                query->handleReply(row);
        });
    } catch (const HGDLL_exception&) {
        // the server's error row
    }
    // The query is destroyed before the tables are emptied, so anything it still does to the
    // database on the way out is cleared too.
    query.reset();
    clearTables(db);
    return 0;
}
