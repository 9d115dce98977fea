// The job-list window's tests: a job-list peer that DOVETRACKURL points at,
// a controller whose services are doubles (a client for the peer, recorded
// documents and layouts, a ticket check by ticket name), per-user settings
// in a temporary folder, and tickets with the fields the table shows.
#pragma once

#include "gui_test.h"
#include "jobListClient/JobListClient.h"
#include "jobListWindow/TSDovetrackController.h"
#include "jobListWindow/TSDovetrackWindow.h"
#include "peers/JobListPeer.h"
#include "ticketHandling/TicketSettings.h"
#include "ui_settings_fixture.h"
#include "utils/time/UDateTime.h"

#include <QTest>

#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dovetracktest {

// Fields of one test ticket; empty ones are left out.
struct TicketFields {
    // Doubles as the "not set" mark: job() replaces exactly "T" with "T-" plus the job key, so a
    // test that wants its own ticket name must choose another one.
    std::string name = "T";
    std::string publication = "P1";
    std::string pubDate;    // ISO 8601 ("RnDt")
    std::string agencyKey;  // "PdKy"
    std::string advertiser; // "ACNm"
    double width = 200.0;
    double depth = 100.0;
    std::string style = "process";
};

// A number as JSON writes it, whatever the process locale.
inline std::string jsonNumber(double value) {
    // to_chars writes the shortest text that reads back as the same double, with a point for the
    // decimal sign and no closing zero byte, so the string is built from the range up to end.
    // 200.0 becomes "200".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Builds the ticket's JSON by joining strings. The values go in unescaped, so a field must hold no
// quote or backslash. With all three user fields empty the "userFields" object is left out
// altogether.
inline std::string ticketText(const TicketFields& f) {
    std::string user;
    const auto add = [&](const char* code, const std::string& value) {
        if (value.empty())
            return;
        // The comma goes in front of the second and later entries, so skipped fields leave no
        // stray commas whichever of them are empty.
        user +=
            std::string(user.empty() ? "" : ",") + "\"" + code + "\":{\"value\":\"" + value + "\"}";
    };
    add("RnDt", f.pubDate);
    add("PdKy", f.agencyKey);
    add("ACNm", f.advertiser);
    return "{\"identifier\":\"" + f.name + "\",\"destinations\":[{\"publication\":[\"" +
           f.publication + "\"],\"section\":[\"S1\"],\"style\":\"" + f.style +
           "\",\"namedSize\":" + "\"Half page\",\"width\":" + jsonNumber(f.width) +
           ",\"depth\":" + jsonNumber(f.depth) +
           (user.empty() ? std::string() : ",\"userFields\":{" + user + "}") + "}]}\n";
}

inline peers::JobListJob job(const std::string& key, const std::string& status,
                             TicketFields fields = {}) {
    // Gives jobs distinct tickets by default: key "K1" gets "T-K1", the name the tests later look
    // for in drag data and in recorded calls.
    if (fields.name == "T")
        fields.name = "T-" + key;
    return {key, status, "Booking " + key, "Orvik News", "Sports", ticketText(fields)};
}

// A date `seconds` from now as ISO 8601 with time.
inline std::string isoFromNow(double seconds, const UDateTime& now) {
    UDateTime date = now;
    date.add_seconds(seconds);
    return date.iso8601(true).str();
}

class DovetrackFixture : public UiSettingsTest {
  protected:
    // The peer's address and the service doubles must be in place before make() builds a
    // controller. The doubles capture this and read the flags when they are called, so a test may
    // change withDatabase, layoutRunning or badTicket at any later point.
    void SetUp() override {
        UiSettingsTest::SetUp();
        setConfigValue("DOVETRACKURL", ustring(peer.url()));
        DovetrackServices services;
        services.makeClient = [this]() -> std::unique_ptr<JobListClient> {
            if (!withDatabase)
                return nullptr;
            return std::make_unique<JobListClient>("user 1", "secret", "install-7");
        };
        services.openReader = [] { return std::shared_ptr<TSDBReader>(); };
        // One bad ticket refuses the whole list. The default "(none)" matches no name that job()
        // makes from a key, so tickets pass until a test sets badTicket.
        services.validateTickets = [this](const std::vector<WTicketT>& tickets) {
            for (const WTicketT& t : tickets)
                if (t->string_value("identifier").str() == badTicket)
                    return false;
            return true;
        };
        const auto layout = [this](const char* kind) {
            return [this, kind](const std::vector<WTicketT>& tickets) {
                // A missing layout process is reported by an exception, not by returning false,
                // and it is thrown before the call is recorded, so layouts stays empty in that
                // case.
                if (!layoutRunning)
                    throw std::runtime_error("no layout process");
                std::string call = kind;
                for (const WTicketT& t : tickets)
                    call += " " + t->string_value("identifier").str();
                layouts.push_back(call);
                return true;
            };
        };
        services.createLayout = layout("create");
        services.updateLayout = layout("update");
        services.openDocuments = [this](const std::vector<WTicketT>& tickets,
                                        const UFileSpecCore& path, bool check) {
            // Records a call as path, mode and ticket names, for example "/tmp/ad.pdf plain T-K1".
            // An empty path leaves the entry starting with a space.
            std::string call = path.path_text().str() + (check ? " check" : " plain");
            for (const WTicketT& t : tickets)
                call += " " + t->string_value("identifier").str();
            documents.push_back(call);
        };
        // Fetches run when a test asks for them.
        services.startDelay = 3600000;
        services.pollInterval = 3600000;
        services.rebuildDelay = 10;
        previous = setDovetrackServices(services);
        previousAnnouncer = TSPreferences::setAnnouncer({});
    }
    void TearDown() override {
        // The controller goes first, while the doubles and settings it was built with are still in
        // place; the previous ones are put back after that.
        controller.reset();
        setDovetrackServices(previous);
        TSPreferences::setAnnouncer(previousAnnouncer);
        setConfigValue("DOVETRACKURL", ustring());
        setConfigValue("TIMEOUT", ustring());
        UiSettingsTest::TearDown();
    }

    // Called by the test rather than by SetUp, so that jobs, saved settings or another address can
    // be prepared first.
    TSDovetrackController& make() {
        controller = std::make_unique<TSDovetrackController>();
        return *controller;
    }
    // Forces a fetch and waits until `count` fetches have ended (a hang
    // guard, not a speed check).
    bool fetch(int count = 1) {
        // Read before the refresh is forced, so a fetch that ends at once is still counted.
        const int before = controller->completedFetches();
        controller->forceRefresh();
        return waitFetches(before + count);
    }
    // The total counts from the controller's creation, not from this call: after one fetch(),
    // waitFetches(2) waits for one more.
    bool waitFetches(int total) {
        return testsupport::waitUntil([&] { return controller->completedFetches() >= total; });
    }
    size_t callCount(const char* operation) const { return peer.calls(operation).size(); }

    peers::JobListPeer peer;
    std::unique_ptr<TSDovetrackController> controller;
    bool withDatabase = true;
    bool layoutRunning = true;
    std::string badTicket = "(none)";
    std::vector<std::string> layouts;
    std::vector<std::string> documents;
    DovetrackServices previous;
    TSPreferences::Announcer previousAnnouncer;
};

} // namespace dovetracktest
