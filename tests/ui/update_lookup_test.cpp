// The software-update lookup against a scripted update service on
// loopback: the query it sends, when it asks, and which replies it shows.
#include "updater/SoftwareUpdateLookup.h"

#include "app/JobDispatcher.h"
#include "log_sink_guard.h"
#include "peers/UpdatePeer.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/system/Scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace update_lookup_test {

using peers::UpdatePeer;

// Starting clock of each world, in seconds. The tests step from it by whole intervals, 86400 for a
// day and 604800 for a week, plus one second where a lookup has to be due.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr const char* kNewer = "050800010100"; // 5.8.0a100

// Builds a reply with the four keys of a usable answer. The version decides whether an automatic
// lookup shows it: kNewer is shown, the running version is not.
std::string replyFor(const std::string& version, const std::string& extra = "") {
    return "latest_version=" + version +
           "\nrelease_date=20261201\nupdate_url=https://example.invalid/get\n" +
           "whats_new_url=https://example.invalid/new\n" + extra;
}

// A lookup over a scratch settings store, a dispatcher the test drains and
// a clock it sets; the results shown are collected.
class LookupWorld {
  public:
    // The settings store and the configuration live outside this object, so the constructor points
    // them at the scratch folder and clears old overrides before it sets its own. A test that
    // wants another address or timeout must override it after creating the world.
    LookupWorld() : dispatcher(2) {
        char pattern[] = "/tmp/update-lookup-XXXXXX";
        mFolder = ::mkdtemp(pattern);
        UserSettings::set_store_root(UFileSpecCore(ustring(mFolder)));
        UserSettings::set_identity("corvalen", "tessarinpro");
        clearConfigValues();
        overrideConfigValue("SOFTWAREUPDATE1", ustring(peer.url().c_str()));
        overrideConfigValue("TIMEOUT", "2");
        // These callbacks read the members when they are called, so a test may change now or uid
        // after make(). They hold this, so the world has to stay where it was built.
        services.now = [this] { return now; };
        services.userId = [this] { return uid; };
        services.dispatcher = [this]() -> worker::JobDispatcher* { return &dispatcher; };
        services.show = [this](const UpdateResult& result) { shown.push_back(result); };
    }
    ~LookupWorld() {
        // The lookup goes first, while the dispatcher, the peer and the settings store it may
        // still be using are all in place.
        lookup.reset();
        clearConfigValues();
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    SoftwareUpdateLookup& make() {
        lookup = std::make_unique<SoftwareUpdateLookup>(services);
        return *lookup;
    }
    // Drains completions until the fetch in flight has finished.
    void finish() {
        // The wait is bounded: 4000 rounds of 5 ms come to about 20 seconds, after which the
        // assertion below fails instead of the test hanging.
        for (int round = 0; round < 4000 && lookup && lookup->busy(); ++round) {
            dispatcher.process_completions();
            ::usleep(5000);
        }
        // One more drain, so that a completion queued around the moment the lookup stopped being
        // busy is handled before the test looks at the results.
        dispatcher.process_completions();
        ASSERT_FALSE(lookup->busy()) << "the lookup did not finish";
    }
    static void setSetting(const char* name, const std::string& value) {
        UserSettings settings;
        settings.set_string(name, value.c_str());
    }
    // Gives an empty string when nothing is stored, which the tests read as no check recorded.
    static std::string setting(const char* name) {
        UserSettings settings;
        return settings.get_string(name, "").str();
    }

    // Declaration order matters: the peer exists before the constructor body asks for its url, and
    // members are destroyed in reverse, so the dispatcher goes before the peer.
    UpdatePeer peer;
    JobDispatcher dispatcher;
    SoftwareUpdateLookup::Services services;
    std::unique_ptr<SoftwareUpdateLookup> lookup;
    std::vector<UpdateResult> shown;
    std::int64_t now = kNow;
    ustring uid = "Anna Berg";

  private:
    std::string mFolder;
};

// Returns what the command prints on standard output, or an empty string if the pipe cannot be
// opened. Lines longer than the buffer arrive in pieces and are joined again. The exit status is
// not looked at, so a failing command shows up only through its missing or odd output.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 512> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        out += buffer.data();
    return out;
}

TEST(UpdateLookup, TheQueryDecodesToThePlainValues) {
    LookupWorld world;
    world.peer.script({UpdatePeer::text(replyFor(kNewer))});
    world.make().start(true);
    world.finish();
    const auto lookups = world.peer.lookups();
    ASSERT_EQ(lookups.size(), 1u);
    const std::string target = lookups[0].target;
    // The script gets the key and the request target in single quotes, because the shell would
    // otherwise act on characters such as ? and & in the target.
    const std::string decoded =
        run("/usr/bin/python3 " TS_TEST_DATA_DIR "/update/decode_query.py '" +
            update_lookup_key().str() + "' '" + target + "'");
    std::istringstream lines(decoded);
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may contain more of them. The vector keeps
        // the order in which the keys were sent, which the sorted map would lose.
        const auto equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << decoded;
        keys.push_back(line.substr(0, equals));
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"productID", "curVer", "uid", "os", "osver", "arch",
                                              "locale"}));
    // The keys osver and locale are checked by name and position only, in the list above; their
    // values are not compared.
    EXPECT_EQ(values["productID"], "TS5X");
    EXPECT_EQ(values["curVer"], update::runningVersionKey().str());
    EXPECT_EQ(values["uid"], "Anna Berg");
    EXPECT_EQ(values["os"], "WINOS");
    EXPECT_EQ(values["arch"], "x86");
    // Base64 goes out as it is: no percent escapes.
    EXPECT_EQ(target.find('%'), std::string::npos);
}

TEST(UpdateLookup, AutomaticLookupsWaitForTheirInterval) {
    LookupWorld world;
    world.peer.script({UpdatePeer::text(replyFor(kNewer))});
    LookupWorld::setSetting("FreqUpdate", "1");
    // Puts the last check exactly 604800 seconds back. The interval must be exceeded, not just
    // reached: 604800 is not due, while 604801, one second later, is.
    LookupWorld::setSetting("LastUpdateCheck", std::to_string(kNow - 604800));
    world.make().start(false);
    EXPECT_FALSE(world.lookup->busy()); // exactly a week: not yet
    world.now = kNow + 1;
    world.lookup->start(false);
    world.finish();
    EXPECT_EQ(world.peer.lookups().size(), 1u);
    ASSERT_EQ(world.shown.size(), 1u);
    EXPECT_EQ(LookupWorld::setting("LastUpdateCheck"), std::to_string(kNow + 1));
}

TEST(UpdateLookup, RepliesAndWhatShows) {
    const std::string running = update::runningVersionKey().str();
    // Failures come in two kinds. A fetch that brings no usable response (status 500, oversized,
    // stalled, reset) reports timeout; a response that arrives but lacks a key or has a malformed
    // version reports kNetworkErrorOccured. Automatic lookups show only a newer version, forced
    // ones show every outcome. The check time is stored only after a valid reply, even if nothing
    // is shown.
    const struct Case {
        const char* name;
        std::vector<UpdatePeer::Reply> primary;
        bool force;
        bool shows;
        const char* error;
        bool recordsCheck;
    } cases[] = {
        {"newer, automatic", {UpdatePeer::text(replyFor(kNewer))}, false, true, "", true},
        {"current, automatic", {UpdatePeer::text(replyFor(running))}, false, false, "", true},
        {"current, forced", {UpdatePeer::text(replyFor(running))}, true, true, "", true},
        {"server error", {UpdatePeer::status(500)}, true, true, "timeout", false},
        {"server error, automatic", {UpdatePeer::status(500)}, false, false, "timeout", false},
        {"one mebibyte", {UpdatePeer::huge()}, true, true, "timeout", false},
        {"empty body", {UpdatePeer::empty()}, true, true, "kNetworkErrorOccured", false},
        {"a key missing",
         {UpdatePeer::text("latest_version=" + std::string(kNewer))},
         true,
         true,
         "kNetworkErrorOccured",
         false},
        {"version not 12 digits",
         {UpdatePeer::text(replyFor("5080001"))},
         true,
         true,
         "kNetworkErrorOccured",
         false},
        {"stalled reply", {UpdatePeer::stall()}, true, true, "timeout", false},
        {"connection reset", {UpdatePeer::refuse()}, true, true, "timeout", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case starts with no stored check time, so the automatic cases are
        // due at once and cannot be held back by an earlier case.
        LookupWorld world;
        overrideConfigValue("TIMEOUT", "1");
        world.peer.script(c.primary);
        world.make().start(c.force);
        world.finish();
        ASSERT_EQ(world.shown.size(), c.shows ? 1u : 0u);
        // Where nothing is shown there is no result to compare, so the error text in such a row
        // goes unused.
        if (c.shows) {
            EXPECT_EQ(world.shown[0].error.str(), c.error);
        }
        EXPECT_EQ(!LookupWorld::setting("LastUpdateCheck").empty(), c.recordsCheck);
    }
}

TEST(UpdateLookup, TheFallbackAnswersWhenThePrimaryFails) {
    LookupWorld world;
    UpdatePeer fallback;
    // The primary's failure must leave no trace: a single result with an empty error, taken from
    // the second address.
    world.peer.script({UpdatePeer::status(500)});
    fallback.script({UpdatePeer::text(replyFor(kNewer))});
    overrideConfigValue("SOFTWAREUPDATE2", ustring(fallback.url().c_str()));
    world.make().start(false);
    world.finish();
    ASSERT_EQ(world.shown.size(), 1u);
    EXPECT_EQ(world.shown[0].error.str(), "");
    EXPECT_EQ(world.shown[0].table["latest_version"].str(), kNewer);
    EXPECT_EQ(fallback.lookups().size(), 1u);
}

TEST(UpdateLookup, AForcedStartWhileAFetchRunsShowsItsResult) {
    LookupWorld world;
    // The running version is the key to this test: an automatic lookup would not show it, so the
    // one result proves that the second start turned the running fetch into a forced one. The
    // single request proves it did not begin another.
    world.peer.script({UpdatePeer::text(replyFor(update::runningVersionKey().str()))});
    world.make().start(false);
    world.lookup->start(true); // in flight: only marks it forced
    world.finish();
    EXPECT_EQ(world.peer.lookups().size(), 1u);
    EXPECT_EQ(world.shown.size(), 1u);
}

TEST(UpdateLookup, AForcedLookupThatCannotAskSaysWhy) {
    const struct {
        const char* name;
        const char* address;
        const char* uid;
        const char* reason;
    } cases[] = {
        {"no address", "", "Anna Berg", update::kNoUpdateAddress},
        {"plain http elsewhere", "http://updates.example.invalid/check", "Anna Berg",
         update::kInsecureUpdateAddress},
        {"a file address", "file:///etc/passwd", "Anna Berg", update::kInsecureUpdateAddress},
        {"no service user", nullptr, "", update::kNoServiceUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookupWorld world;
        // A null address keeps the peer's own one from the constructor, so in that row the empty
        // user is the only obstacle.
        if (c.address != nullptr)
            overrideConfigValue("SOFTWAREUPDATE1", c.address);
        world.uid = c.uid;
        world.make().start(false);
        EXPECT_TRUE(world.shown.empty()); // an automatic lookup stays silent
        world.lookup->start(true);
        // The reason is shown from within start() itself; no fetch begins, so there is nothing to
        // wait for.
        ASSERT_EQ(world.shown.size(), 1u);
        EXPECT_EQ(world.shown[0].error.str(), c.reason);
        EXPECT_TRUE(world.peer.lookups().empty());
    }
}

TEST(UpdateLookup, TheUserNeverReachesTheLog) {
    LookupWorld world;
    world.peer.script({UpdatePeer::text(replyFor(kNewer))});
    std::ostringstream log;
    {
        testsupport::LogSinkGuard guard(&log);
        world.make().start(true);
        world.finish();
    }
    const std::string text = log.str();
    // Shows that the log was really captured; without it, the two absence checks below would also
    // pass on an empty log.
    EXPECT_NE(text.find("productID= TS5X"), std::string::npos) << text;
    EXPECT_EQ(text.find("Anna"), std::string::npos) << text;
    // The scrambled form of the user must stay out of the log as well as the plain one.
    EXPECT_EQ(text.find(rc4_fixed_key_text("Anna Berg").str()), std::string::npos) << text;
}

TEST(UpdateLookup, DestroyingTheLookupCancelsAStalledFetch) {
    LookupWorld world;
    // Far longer than the test should take, so it is the cancelling and not the timeout that ends
    // the fetch.
    overrideConfigValue("TIMEOUT", "600");
    world.peer.script({UpdatePeer::stall()});
    world.make().start(true);
    // Waits until the request has reached the peer, so that the reset hits a fetch under way and
    // not one yet to begin.
    ASSERT_TRUE(world.peer.waitForLookups(1));
    world.lookup.reset(); // returns once the fetch gave up
    // Runs whatever the cancelled fetch left queued; none of it may show a result for the lookup
    // that is gone.
    world.dispatcher.process_completions();
    EXPECT_TRUE(world.shown.empty());
}

// The daily lookup: armed for 24 hours, it asks when the clock says a day
// has passed and arms itself again; a lookup armed anew drops the earlier
// chain, and a lookup that is gone leaves its armed calls empty.
TEST(UpdateLookup, TheDailyLookupReArmsItselfWhileTheLookupLives) {
    LookupWorld world;
    world.peer.script({UpdatePeer::text(replyFor(kNewer)), UpdatePeer::text(replyFor(kNewer))});
    std::vector<std::pair<int, std::function<void()>>> armed;
    // Collects the calls instead of waiting a day for them. It is set before make(), which hands
    // the services to the lookup.
    world.services.later = [&armed](int milliseconds, std::function<void()> call) {
        armed.emplace_back(milliseconds, std::move(call));
    };
    // Firing the oldest armed call, as the event loop would a day later.
    const auto fireNext = [&armed] {
        // The call is moved out and its entry erased before it runs, because it may arm itself
        // again and so append to this very vector.
        auto call = std::move(armed.front().second);
        armed.erase(armed.begin());
        call();
    };
    LookupWorld::setSetting("LastUpdateCheck", std::to_string(kNow)); // asked at start-up
    world.make().armDailyUpdateCheck();
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].first, 86400000);
    EXPECT_FALSE(world.lookup->busy()); // the start-up lookup was the day's

    world.now = kNow + 86400 + 1;
    fireNext();
    world.finish();
    EXPECT_EQ(world.peer.lookups().size(), 1u);
    EXPECT_EQ(world.shown.size(), 1u); // a newer version
    // The fired entry was removed, so this one is the call the lookup armed anew.
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].first, 86400000);

    // Fired when the clock says less than a day has passed since the last
    // reply: not due, nothing asked, armed again all the same.
    world.now += 3600;
    fireNext();
    EXPECT_FALSE(world.lookup->busy());
    EXPECT_EQ(world.peer.lookups().size(), 1u);
    ASSERT_EQ(armed.size(), 1u);

    // Armed anew: the earlier chain ends, the new one goes on.
    world.lookup->armDailyUpdateCheck();
    ASSERT_EQ(armed.size(), 2u);
    // The front entry belongs to the earlier chain. It runs without arming a successor, which
    // leaves just the new chain's call.
    fireNext();
    EXPECT_EQ(armed.size(), 1u);
    // The last reply was stored at kNow + 86401 and 3600 seconds have passed since, so this step
    // makes 90001, more than a day.
    world.now += 86400 + 1;
    fireNext();
    world.finish();
    EXPECT_EQ(world.peer.lookups().size(), 2u);
    ASSERT_EQ(armed.size(), 1u);

    // The lookup gone, its armed call does nothing.
    world.lookup.reset();
    fireNext();
    EXPECT_TRUE(armed.empty());
    EXPECT_EQ(world.peer.lookups().size(), 2u);
}

TEST(UpdateReply, LinesVersionsAndAddresses) {
    // Spaces, tabs and carriage returns around a pair are dropped, the first of two equal keys
    // wins, and lines without an equals sign or without a key are skipped. From x-y=1 only the y
    // next to the sign counts as the key, which leaves three entries.
    const auto table = update::parseReply(
        "  latest_version=050800010100\r\n\nlatest_version=1\n no pair here\nx-y=1\n=bad\n"
        "release_date=20261201 \t\n");
    EXPECT_EQ(table.at("latest_version").str(), "050800010100");
    EXPECT_EQ(table.at("release_date").str(), "20261201");
    EXPECT_EQ(table.at("y").str(), "1");
    EXPECT_EQ(table.size(), 3u);

    // Two digits each for the three version parts, two for the stage and four for the build,
    // leading zeros dropped. Thus 05 07 00 03 0770 reads 5.7.0r770, while stage 04 has no letter,
    // so 01 02 03 04 0005 reads 1.2.35. A wrong length or a non-digit gives an empty text.
    const struct {
        const char* key;
        const char* text;
    } versions[] = {{"050700030770", "5.7.0r770"},
                    {"050800010100", "5.8.0a100"},
                    {"100000000001", "10.0.0d1"},
                    {"010203040005", "1.2.35"},
                    {"0507000307", ""},
                    {"05070003077x", ""}};
    for (const auto& v : versions)
        EXPECT_EQ(update::versionText(v.key).str(), v.text) << v.key;
    EXPECT_EQ(update::runningVersionKey().size(), 12u);

    // Plain http is accepted for loopback hosts only, and the case of the scheme does not matter.
    for (const char* allowed : {"https://updates.example/check", "http://127.0.0.1:8080/x",
                                "http://[::1]:8080/x", "HTTP://localhost/x"})
        EXPECT_TRUE(update::isAllowedAddress(allowed)) << allowed;
    for (const char* refused : {"http://updates.example/check", "ftp://x/", "file:///x", "https://",
                                "http://127.0.0.1.example/", "http://127.0.0.1:80@updates.example/",
                                "http://localhost@updates.example/x", "http://localhost./x",
                                "https://user@updates.example/check"})
        EXPECT_FALSE(update::isAllowedAddress(refused)) << refused;
}

} // namespace update_lookup_test
