// The anchor of the database synchronisation benchmarks (sync_bench and
// gui_sync_bench): the large HG sample served by the test peer, and what a
// plain client would take for the same work, curl replaying the requests the
// peer recorded (same bodies, same order, one curl process) plus the sqlite3
// shell importing the rows the synchronisation stored.
#pragma once

#include "peers/HGPeer.h"
#include "run_program.h"
#include "tsdb/source/SQLDB.h"
#include "tsdb/source/TSDBAccess.h"
#include "utils/file/FileTree.h"
#include "utils/file/ResourceFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace syncanchor {

namespace fs = std::filesystem;

// The sample's approved user (U-4711, country GB).
inline const ServiceCredentials kSampleUser{"sample", "GB", "s3cret pass"};

struct Folder {
    std::string path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sync-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder() {
        if (!path.empty())
            tsu::file::remove_tree(path.c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

// The sample's shipped profiles as the program's resources (the creation
// installs them).
inline void useShippedProfiles(const std::string& sample, const std::string& folder) {
    const fs::path program = fs::path(folder) / "program";
    fs::create_directories(program / "Resources/Required/Profiles");
    for (const char* kind : {"CMYK", "Gray"})
        fs::create_directory_symlink(fs::path(sample) / "shipped" / kind,
                                     program / "Resources/Required/Profiles" / kind);
    ::setenv("TS_PROGRAM_FILE", (program / "tessarin").c_str(), 1);
    clear_localised_folder_cache();
}

inline ServerConnectionSettings settingsFor(const peers::HGPeer& peer) {
    ServerConnectionSettings settings;
    settings.syncURL = ustring(peer.syncURL());
    settings.imageURL = ustring(peer.imageURL());
    settings.retryWaitSeconds = 0.05;
    return settings;
}

// The recorded requests as a curl configuration: one transfer each, in
// order, with the recorded method, content type, agent and body.
inline std::string writeCurlConfig(const std::vector<peers::HttpRequestRecord>& requests, int port,
                                   const Folder& folder, const std::string& name) {
    std::ostringstream config;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const peers::HttpRequestRecord& r = requests[i];
        if (i > 0)
            config << "next\n";
        config << "url = \"" << base << r.target << "\"\n";
        config << "output = \"/dev/null\"\n";
        config << "header = \"Expect:\"\n";
        for (const char* field : {"Content-Type", "User-Agent", "Authorization"})
            if (r.hasHeader(field))
                config << "header = \"" << field << ": " << r.header(field) << "\"\n";
        if (r.method == "POST") {
            const std::string body = folder.file(name + "-body" + std::to_string(i));
            std::ofstream(body, std::ios::binary)
                .write(r.body.data(), std::streamsize(r.body.size()));
            config << "data-binary = \"@" << body << "\"\n";
        }
    }
    const std::string path = folder.file(name + ".curl");
    std::ofstream(path) << config.str();
    return path;
}

// Times curl replaying the requests to a new peer; false when curl fails or
// the peer refuses a request.
inline bool curlReplay(const std::string& sample,
                       const std::vector<peers::HttpRequestRecord>& requests, const Folder& folder,
                       const std::string& name, double& seconds, int revision = 1) {
    peers::HGPeer peer(sample, false, true);
    peer.setRevision(revision);
    const std::string config = writeCurlConfig(requests, peer.port(), folder, name);
    const double start = now();
    const auto result = pdfroundtrip::RunProgram({"curl", "-s", "-S", "-f", "-K", config});
    seconds = now() - start;
    if (result.exitCode != 0 || peer.httpRequests().size() != requests.size() ||
        !peer.refusals().empty()) {
        std::printf("curl replay failed (%d, %zu of %zu requests): %s\n", result.exitCode,
                    peer.httpRequests().size(), requests.size(), result.output.c_str());
        return false;
    }
    return true;
}

inline std::string csvField(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The stored rows of every table as CSV files and an sqlite3 script that
// makes the schema and imports them in one transaction. Returns the script
// and counts the rows.
inline std::string writeImportScript(SQLDB& db, const Folder& folder, std::size_t& rowCount) {
    std::set<ustring> tables, schema;
    db.singleColumnQuery("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                         "'sqlite_%';",
                         tables);
    db.singleColumnQuery("SELECT sql FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                         "'sqlite_%';",
                         schema);
    std::set<ustring> indexes;
    db.singleColumnQuery("SELECT sql FROM sqlite_master WHERE type='index';", indexes);
    std::ostringstream script;
    for (const ustring& s : schema)
        script << s.str() << ";\n";
    for (const ustring& s : indexes)
        script << s.str() << ";\n";
    script << "BEGIN;\n";
    rowCount = 0;
    for (const ustring& table : tables) {
        const std::string csv = folder.file("rows-" + table.str() + ".csv");
        std::ofstream out(csv, std::ios::binary);
        std::unique_ptr<SQLDB::select_statement> statement = db.selectStatement(table, "");
        std::size_t rows = 0;
        while (statement->step()) {
            for (int32_t i = 0; i < statement->columnCount(); ++i)
                out << (i ? "," : "") << csvField(statement->columnText(i).str());
            out << "\n";
            ++rows;
        }
        rowCount += rows;
        if (rows > 0)
            script << ".import --csv " << csv << " " << table.str() << "\n";
    }
    script << "COMMIT;\n";
    const std::string path = folder.file("import.sql");
    std::ofstream(path) << script.str();
    return path;
}

// Writes the large sample (tests/data/hg/make_hg_sample.py --large) into
// folder; false with the script's output printed when it fails.
inline bool writeLargeSample(const std::string& folder) {
    std::printf("writing the large sample ...\n");
    std::fflush(stdout);
    const auto made = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, std::string(TS_SOURCE_DIR) + "/tests/data/hg/make_hg_sample.py", folder,
         "--large"},
        {std::nullopt, true});
    if (made.exitCode != 0) {
        std::printf("make_hg_sample.py failed: %s\n", made.output.c_str());
        return false;
    }
    return true;
}

} // namespace syncanchor
