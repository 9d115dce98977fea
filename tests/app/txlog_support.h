// What the transaction-log tests share: a scratch world (data folder,
// roaming folder, optional database file for the lock), jobs described once
// and turned both into a ticket for our code and into the JSON job table of
// tests/data/txlog/make_txlog.py, and the script's runs.
#pragma once

#include "app/JobTransactionLog.h"
#include "app_test_support.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/record/umessage.h"
#include "utils/system/MachineIdentity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace txlogtest {

// Joined by the preprocessor from adjacent string literals, so TS_TEST_DATA_DIR has to be defined
// as a quoted literal.
inline const std::string kScript = TS_TEST_DATA_DIR "/txlog/make_txlog.py";

// destinationRecord writes these fields into the ticket and destJson into the job table. A field
// added here has to go into both, or the code under test and the script describe different jobs.
struct Dest {
    std::vector<std::string> publisher, publication;
    std::string section, style, namedSize, identifier, country;
    // Unset leaves the field out of both forms, which is not the same as a value of 0.
    std::optional<double> width, depth;
    std::optional<int> columns;
};

struct Job {
    DBUser user;
    long long time = 1796000000; // seconds since 1970
    bool discarded = false;
    std::string outputName = "ad.pdf";
    bool hasTicket = true;
    std::string op;                      // ticket "operator"
    std::vector<Dest> destinations;      // none: the ticket has no field
    // Only jobJson reads these two; ticketOf does not store them. A test has to choose values that
    // agree with its destinations, as 210.5 by 297.25 agrees with the defaults of dest.
    double trimWidth = 0, trimDepth = 0; // what the ticket's boxes give
    bool removeLogFirst = false;         // an upload removed the log before
};

inline DBUser user(const std::string& id, bool uploads = true, bool discards = false) {
    DBUser u;
    u.userID = ustring(id.c_str());
    u.countryCode = "DE";
    u.trackUploads = uploads;
    u.trackDiscards = discards;
    u.syncTime = "2026-12-01T08:30:05Z";
    return u;
}

// The code tells destinations apart: "P1" gives the publication values "P1" and "Daily P1" and the
// identifier "ID-P1". The ampersand in the publisher name has to be escaped wherever it is written
// as XML.
inline Dest dest(const std::string& code, double width = 210.5, double depth = 297.25) {
    Dest d;
    d.publisher = {"PUB", "Publisher & Sons"};
    d.publication = {code, "Daily " + code};
    d.section = "S1";
    d.style = "process";
    d.namedSize = "Half page";
    d.identifier = "ID-" + code;
    d.country = "AT";
    d.width = width;
    d.depth = depth;
    d.columns = 3;
    return d;
}

// The result is a complete JSON value; callers put no quotes around it.
inline std::string json(const std::string& text) {
    std::ostringstream out;
    write_json_string(out, ustring(std::string_view(text)));
    return out.str();
}

inline std::string json(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

inline std::string jsonList(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + json(values[i]);
    return out + "]";
}

// Names that can carry several values are appended once per value with a final true; single fields
// leave that argument out.
inline std::shared_ptr<umessage> destinationRecord(const Dest& d) {
    auto m = std::make_shared<umessage>();
    auto texts = [&](const char* name, const std::vector<std::string>& values) {
        for (const std::string& v : values)
            m->append<ustring>(name, umessage_details::type_string, ustring(v.c_str()), true);
    };
    // An empty text becomes an absent field in the ticket, whereas destJson still writes it as an
    // empty string.
    auto text = [&](const char* name, const std::string& v) {
        if (!v.empty())
            m->append<ustring>(name, umessage_details::type_string, ustring(v.c_str()));
    };
    texts("publisher", d.publisher);
    texts("publication", d.publication);
    text("section", d.section);
    text("style", d.style);
    text("namedSize", d.namedSize);
    text("identifier", d.identifier);
    text("country", d.country);
    if (d.width)
        m->append<double>("width", umessage_details::type_double, *d.width);
    if (d.depth)
        m->append<double>("depth", umessage_details::type_double, *d.depth);
    if (d.columns)
        m->append<int>("columns", umessage_details::type_int, *d.columns);
    return m;
}

// A job without a ticket gives a default-constructed WTicketT, distinct from a ticket that exists
// but has no fields. Destinations keep their order, which matters because jobJson takes firstStyle
// from the first one.
inline WTicketT ticketOf(const Job& job) {
    if (!job.hasTicket)
        return WTicketT();
    auto ticket = std::make_shared<umessage>();
    if (!job.op.empty())
        ticket->append<ustring>("operator", umessage_details::type_string, ustring(job.op.c_str()));
    for (const Dest& d : job.destinations)
        ticket->append<umessage>("destinations", umessage_details::type_message,
                                 destinationRecord(d), true);
    return WTicketT(ticket);
}

inline std::string destJson(const Dest& d) {
    std::string out =
        "{\"publisher\":" + jsonList(d.publisher) + ",\"publication\":" + jsonList(d.publication);
    // The pairs point into d instead of copying its strings, which is fine because d outlives the
    // array.
    const std::pair<const char*, const std::string*> texts[] = {{"section", &d.section},
                                                                {"style", &d.style},
                                                                {"namedSize", &d.namedSize},
                                                                {"identifier", &d.identifier},
                                                                {"country", &d.country}};
    for (const auto& [name, value] : texts)
        out += std::string(",\"") + name + "\":" + json(*value);
    if (d.width)
        out += ",\"width\":" + json(*d.width);
    if (d.depth)
        out += ",\"depth\":" + json(*d.depth);
    if (d.columns)
        out += ",\"columns\":" + std::to_string(*d.columns);
    return out + "}";
}

inline std::string jobJson(const Job& job) {
    const DBUser& u = job.user;
    std::string out = "{\"user\":{\"userID\":" + json(u.userID.str()) +
                      ",\"countryCode\":" + json(u.countryCode.str()) +
                      ",\"trackUploads\":" + (u.trackUploads ? "true" : "false") +
                      ",\"trackDiscards\":" + (u.trackDiscards ? "true" : "false") +
                      ",\"syncTime\":" + json(u.syncTime.str()) + "}";
    out += ",\"time\":" + std::to_string(job.time);
    out += std::string(",\"discarded\":") + (job.discarded ? "true" : "false");
    out += ",\"outputName\":" + json(job.outputName);
    // Read from the running machine, so the table is not the same everywhere and cannot be stored
    // as a fixed file.
    out += ",\"cnme\":" + json(user_name().str());
    if (!job.hasTicket) {
        out += ",\"ticket\":null";
    } else {
        // One size serves as both trim and bleed in the table.
        const std::string trim = "[" + json(job.trimWidth) + "," + json(job.trimDepth) + "]";
        // No destinations give an empty style, a first destination without a style gives
        // "process", and otherwise its own style is used. Only the first counts: the styles "" and
        // "spot" give "process".
        std::string style = job.destinations.empty()            ? ""
                            : job.destinations[0].style.empty() ? "process"
                                                                : job.destinations[0].style;
        out += ",\"ticket\":{\"operator\":" + json(job.op) + ",\"trim\":" + trim +
               ",\"bleed\":" + trim + ",\"firstStyle\":" + json(style) + ",\"destinations\":[";
        for (std::size_t i = 0; i < job.destinations.size(); ++i)
            out += (i ? "," : "") + destJson(job.destinations[i]);
        out += "]}";
    }
    return out + "}";
}

// A job with removeLogFirst puts a removeLog action before its own entry, matching the removal
// World::record does. Since that action may be the first element, both places share the comma
// flag: a plain job followed by such a job yields job, removeLog, job.
inline std::string tableJson(const std::vector<Job>& jobs) {
    std::string out = "{\"key\":" + json(std::string(kDefaultTransactionLogKey)) + ",\"jobs\":[";
    bool first = true;
    for (const Job& job : jobs) {
        if (job.removeLogFirst) {
            out += std::string(first ? "" : ",") + "{\"action\":\"removeLog\"}";
            first = false;
        }
        out += (first ? "" : ",") + jobJson(job);
        first = false;
    }
    return out + "]}";
}

// The scratch world of one test: data and roaming folders; with a database
// file the lock file lies beside it and the data folder is its folder.
class World {
  public:
    explicit World(bool withDatabase = false) { open(withDatabase); }
    // The world of a test in another process, in that test's folder (the
    // view of a child process the test started).
    World(bool withDatabase, const std::string& root) : scratch(root) { open(withDatabase); }
    // TSPreferences and the configuration values are shared by the whole process, so they are
    // reset here for the next test. This body runs before the members are destroyed, so the
    // scratch object still exists while the settings let go of its paths.
    ~World() {
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setValue("DatabaseSpec", "");
        preferences.setApplicationDataFolder(ustring());
        clearConfigValues();
    }
    // A copy's destructor would clear the shared settings while the other world still relies on
    // them.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::string root() const { return scratch.path(); }
    std::string data(const std::string& name) const { return dataFolder + "/" + name; }
    std::string counters() const { return roaming + "/VAV Preferences"; }
    std::string lockPath() const { return scratch.file("db/ts.L"); }

    // Closes one document as the document controller does; answers the
    // exception text, empty when none.
    std::string record(const Job& job) const {
        // The result is ignored, so a log that is already missing is no error.
        if (job.removeLogFirst)
            std::remove(data(".TransactionLog").c_str());
        JobTransactionLog log(&job.user, ticketOf(job), ustring(job.outputName.c_str()),
                              job.discarded);
        UDateTime time(UDateTime::kLocal);
        // The time comes from the job and not from the clock, so the script can be given the same
        // second.
        time.set_time(job.time);
        log.setJobTime(time);
        try {
            // Only exceptions derived from std::exception thrown by this call become text; others,
            // and those from building the log above, reach the test.
            log.recordDocument();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // Declared first and so destroyed last, after env and the paths that refer to it.
    apptest::Scratch scratch;
    apptest::EnvGuard env;
    std::string dataFolder;
    std::string roaming;

  private:
    // The variable is set before TSPreferences::instance() is called, so even the first call in a
    // process runs with it in place. DatabaseSpec is written in both branches, so no earlier value
    // survives.
    void open(bool withDatabase) {
        env.set("TS_APPDATA_DIR", scratch.folder("roaming"));
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setApplicationDataFolder(ustring(scratch.folder("data").c_str()));
        preferences.setValue("UseProxy", "false");
        if (withDatabase) {
            scratch.folder("db");
            // Plain text stands in for the database, so a test in this world cannot read it as a
            // real one.
            scratch.write("db/ts.db", "database");
            preferences.setValue("DatabaseSpec", ustring(scratch.file("db/ts.db").c_str()));
            dataFolder = scratch.file("db");
        } else {
            preferences.setValue("DatabaseSpec", "");
            dataFolder = scratch.file("data");
        }
        roaming = scratch.file("roaming");
        // Runs within the base constructor, so a derived world such as UploadWorld has to set its
        // configuration values afterwards, in its own constructor body.
        clearConfigValues();
    }
};

// Runs make_txlog.py; fails the test when it does not end with 0.
inline std::string script(std::vector<std::string> args) {
    // The interpreter and script path go in front: {"packet", file} runs as python, script,
    // packet, file. The vector is a copy, so the caller's stays as it was.
    args.insert(args.begin(), {pdfroundtrip::kPython3, kScript});
    const pdfroundtrip::ProgramResult result = apptest::tool(args);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failure the caller still receives the output.
    EXPECT_TRUE(result.started && result.exitCode == 0) << result.output;
    return result.output;
}

// The script's files for the jobs, in folders of their own.
struct Golden {
    // Must stay above data and roaming: members are initialized in declaration order, and both are
    // made from it.
    apptest::Scratch scratch;
    std::string data, roaming;
    Golden() : data(scratch.folder("data")), roaming(scratch.folder("roaming")) {}
    std::string file(const std::string& name) const { return data + "/" + name; }
};

// The table lies beside the data and roaming folders, not inside them, so it does not mix with the
// files to compare.
inline void writeGolden(const Golden& golden, const std::vector<Job>& jobs) {
    const std::string table = golden.scratch.write("table.json", tableJson(jobs));
    script({"write", table, golden.data, golden.roaming});
}

inline std::string bytes(const std::string& path) {
    return tsdbtest::readFile(path);
}

// lstat does not follow links, so a dangling symbolic link counts as existing. Every failure
// counts as absent, including a folder that may not be searched.
inline bool exists(const std::string& path) {
    struct stat s;
    return ::lstat(path.c_str(), &s) == 0;
}

} // namespace txlogtest
