// The updater's use of the server's replies: any reply body, served on
// loopback, answers the user query, the date query, the country list and the
// publications of a country. The user row is refreshed or refused, the
// country list replaced or kept; never a crash, a transaction left open or a
// user table with more than one row.
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"

#include "fuzz_private_folder.h"
#include "peers/LoopbackServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Every request gets the current reply body.
std::mutex gBodyMutex;
std::string gBody;

std::string currentReply() {
    std::lock_guard<std::mutex> lock(gBodyMutex);
    return peers::httpReply(200, "OK", gBody, "HTTP/1.1");
}

// The loopback server, made anew before it runs out of connections (one
// input makes at most nine: three queries of up to three attempts).
peers::LoopbackServer& server() {
    static std::unique_ptr<peers::LoopbackServer> made;
    if (!made || made->connectionCount() > peers::LoopbackServer::kMaxConnections - 9) {
        made.reset();
        made = std::make_unique<peers::LoopbackServer>([](peers::PeerConnection& c) {
            peers::HttpRequestRecord request;
            if (c.readRequest(request))
                c.send(currentReply());
            c.close();
        });
    }
    return *made;
}

SQLDB& database() {
    static SQLiteDB* db = [] {
        const std::string path = FuzzPrivateFolder("hg-updater-rows") + "/db";
        SQLiteDB::Options options; // plain: no page pad
        auto* made = new SQLiteDB(UFileSpecCore(path.c_str()), options);
        tsdb::createUserTable(*made);
        tsdb::createTables(*made);
        return made;
    }();
    return *db;
}

// The updater's own user row is read from the database.
class FuzzUpdater : public TSDBUpdater {
  public:
    using TSDBUpdater::TSDBUpdater;
    void useStoredUser(SQLDB& db) { readUserRow(db); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    {
        std::lock_guard<std::mutex> lock(gBodyMutex);
        gBody.assign(reinterpret_cast<const char*>(data), size);
    }
    ServerConnectionSettings settings;
    settings.syncURL = ustring(server().url("/hg"));
    settings.retryWaitSeconds = 0; // a damaged reply is tried again at once

    SQLDB& db = database();
    db.exec("DELETE FROM user;");
    db.exec("INSERT INTO user(userID, part1, part2, password, version) "
            "VALUES ('u-1', 'a', 'b', 'c', 4);");
    FuzzUpdater updater(nullptr, settings);
    updater.useStoredUser(db);
    try {
        updater.getAndUpdateUserRecord(db, true);
    } catch (const TSDBException&) {
    }
    updater.useStoredUser(db);
    try {
        updater.synchroniseCountryList(&db);
    } catch (const TSDBException&) {
    }
    std::set<ustring> users;
    db.singleColumnQuery("SELECT count(*) FROM user;", users);
    if (db.inTransaction() || users.size() != 1 || !(*users.begin() == ustring("1")))
        std::abort();
    return 0;
}
