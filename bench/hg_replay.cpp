// hg-replay REPLY... [--ordinal N] [--icc] [--profiles DIR] [-v]
//
// Replays HG reply bodies, or trace files of the TS_TRACE folder, through the
// reply reader and the query class of their ordinal into a scratch SQLite
// database (a fresh one per file, removed at the end), and prints one line
// per file:
//
//   FILE <TAB> ordinal=N <TAB> STATUS <TAB> columns=C <TAB> rows=R <TAB>
//   inserted=I <TAB> warnings=W <TAB> error=TEXT [<TAB> icc=...]
//
// STATUS is accepted (framed and every row handled), rejected (the reader
// refused the frame), server-error (an error reply: the server's code and
// message), handler-error (the query class threw) or failed (the file could
// not be replayed: unreadable, larger than the HTTP client's 100 MiB body
// limit, no ordinal, or a trace without a reply). rows counts the framed rows,
// inserted the rows the table took (for the date query: 1 when the date was
// read), warnings the rows repaired for a "~" in a value, rows with surplus
// fields and rows the table refused. Numbers the line does not know are "-",
// an empty error is "-".
//
// The ordinal is --ordinal N, else the one a trace file's request carries,
// else the file name's first word (up to "-" or "."): user 1, country 2,
// countryPublications 5, publisherUpdates 6, publisher 8, publication 9,
// section 10, colour 11, mechspec 12, size 13, style 14, date 24,
// colourProfile 25. The insert queries are made without an ID set, so every
// row is offered to the table.
//
// --icc: for a colour-profile reply (ordinal 25), each stored row's file
// (PATH and FILENAME under --profiles DIR, default the "profiles" folder
// beside the reply's folder, as make_hg_sample.py lays it out) is copied into
// the scratch folder with a few damaged variants; each copy is checked as the
// profile refresh checks a fetched file (isUsableICCProfile) and opened with
// Little CMS (cmsOpenProfileFromMem). Little CMS must open every copy that we
// keep. The field reads icc=profiles:P,missing:M,copies:C,kept:K,lcms-refused:L;
// each refused copy is named on standard error.
//
// -v writes the log of every file to standard error.
//
// Exit status: 2 when a file failed or on a usage error, else 1 when a frame
// was rejected, a query class threw or Little CMS refused a kept copy, else 0.
#include "tsdb/source/ColourProfileInstaller.h"
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/sync/HGDLLQueries.h"
#include "tsdb/source/sync/HGReply.h"
#include "tsdb/source/sync/ProfileDownloader.h"
#include "utils/log/Logger.h"

#ifdef TS_HG_REPLAY_ENGINE
#include "PDFPreflight.h"
#include "engineBridge/EngineCheckCatalogue.h"
#endif

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The HTTP client's body limit: no reply the program reads is larger.
constexpr std::uint64_t kMaxReplyBytes = 104857600;
constexpr std::size_t kErrorTextLength = 240;
// What the log lines of a replay name the query with, before their text.
constexpr const char* kReplayContext = " (replay): ";

struct Options {
    std::optional<int> ordinal;
    bool icc = false;
    bool verbose = false;
    std::string profiles;
    std::vector<std::string> files;
};

struct IccTally {
    int profiles = 0;
    int missing = 0;
    int copies = 0;
    int kept = 0;
    int lcmsRefused = 0;
};

struct Outcome {
    std::optional<int> ordinal;
    std::string status = "failed";
    std::string columns = "-", rows = "-", inserted = "-", warnings = "-";
    std::string error;
    std::optional<IccTally> icc;
};

const std::map<std::string, int>& ordinalsByName() {
    static const std::map<std::string, int> names{{"user", 1},
                                                  {"country", 2},
                                                  {"countryPublications", 5},
                                                  {"publisherUpdates", 6},
                                                  {"publisher", 8},
                                                  {"publication", 9},
                                                  {"section", 10},
                                                  {"colour", 11},
                                                  {"mechspec", 12},
                                                  {"size", 13},
                                                  {"style", 14},
                                                  {"date", 24},
                                                  {"colourProfile", 25}};
    return names;
}

// Control characters become blanks and the text is cut, so that the error
// stays one field of one line.
std::string oneField(std::string text) {
    if (text.size() > kErrorTextLength)
        text.resize(kErrorTextLength);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text.empty() ? "-" : text;
}

std::optional<int> parseOrdinal(std::string_view text) {
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The whole file, or an error text.
std::optional<std::string> readFile(const std::string& path, std::string& error) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a readable file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxReplyBytes) {
        error = "larger than the 100 MiB reply limit";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        in.peek() != std::char_traits<char>::eof()) {
        error = "cannot read the file";
        return std::nullopt;
    }
    return bytes;
}

// A trace file: "\n\noutput\n", 42 "-", "\n", the request, "\n", then
// "\n\ninput\n", 42 "-", "\n", the reply, "\n". The ordinal is the request's
// fourth field ("POST=" part1, part2, password, ordinal, version, ...).
struct Trace {
    std::optional<int> ordinal;
    std::optional<std::string> reply;
};

std::optional<Trace> readTrace(const std::string& text) {
    const std::string rule(42, '-');
    const std::string output = "\n\noutput\n" + rule + "\n";
    const std::string input = "\n\ninput\n" + rule + "\n";
    if (text.compare(0, output.size(), output) != 0)
        return std::nullopt;
    Trace trace;
    const std::size_t replyAt = text.find(input, output.size());
    std::string_view request(text);
    request = request.substr(output.size(), replyAt == std::string::npos ? std::string_view::npos
                                                                         : replyAt - output.size());
    if (request.starts_with("POST=")) {
        std::size_t start = 5;
        for (int field = 0; field < 3 && start != std::string_view::npos; ++field) {
            start = request.find('\t', start);
            if (start != std::string_view::npos)
                ++start;
        }
        if (start != std::string_view::npos) {
            const std::size_t end = request.find('\t', start);
            if (end != std::string_view::npos)
                trace.ordinal = parseOrdinal(request.substr(start, end - start));
        }
    }
    if (replyAt != std::string::npos) {
        std::string reply = text.substr(replyAt + input.size());
        if (!reply.empty() && reply.back() == '\n')
            reply.pop_back();
        trace.reply = std::move(reply);
    }
    return trace;
}

std::optional<int> ordinalFromName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const std::string word = name.substr(0, name.find_first_of("-."));
    const auto found = ordinalsByName().find(word);
    if (found == ordinalsByName().end())
        return std::nullopt;
    return found->second;
}

// The error text of the last error-level line of a captured log.
std::string lastLoggedError(const std::string& log) {
    std::string last;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t level = line.find("[ERROR]");
        if (level == std::string::npos)
            continue;
        const std::size_t text = line.find("] ", level);
        if (text != std::string::npos)
            last = line.substr(text + 2);
    }
    return last;
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "hg-replay.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        mPath = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    const fs::path& path() const { return mPath; }

  private:
    fs::path mPath;
};

std::unique_ptr<SQLiteDB> freshDatabase(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    auto db = std::make_unique<SQLiteDB>(UFileSpecCore(path.c_str()), SQLiteDB::Options());
    db->exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;");
    tsdb::createUserTable(*db);
    tsdb::createTables(*db);
    db->createTempTable<DBCountry>("temp_country");
    db->createTempTable<DBPublisherPublication>("temp_countryPublications");
    db->createTempTable<DBPublisherUpdate>("temp_this_country_publication_updates");
    db->createTempTable<DBColourProfile>("temp_colourProfile");
    return db;
}

void registerCatalogueOnce() {
#ifdef TS_HG_REPLAY_ENGINE
    static const bool registered = [] {
        InitPDFPreflight();
        registerEngineCheckCatalogue();
        return true;
    }();
    (void)registered;
#endif
}

// The query of an ordinal over the scratch database, as the updater makes it
// (without an ID set); nullptr for an ordinal without one.
std::unique_ptr<HGDLLHTTPQuery> queryFor(int ordinal, SQLDB& db) {
    const ServerConnectionSettings s;
    DBUser u;
    u.userID = "U-replay";
    switch (ordinal) {
    case 1:
        return std::make_unique<HGDLLReplace<DBUser>>(s, db, u, "user");
    case 2:
        return std::make_unique<HGDLLGetCountries>(s, db, u, "temp_country");
    case 5:
        return std::make_unique<HGDLLInsert<DBPublisherPublication>>(s, db, u,
                                                                     "temp_countryPublications");
    case 6:
        return std::make_unique<HGDLLGetAllPublishersForUpdate>(
            s, db, u, "temp_this_country_publication_updates", "GB");
    case 8:
        return std::make_unique<HGDLLInsert<DBPublisher>>(s, db, u, "publisher");
    case 9:
        return std::make_unique<HGDLLInsert<DBPublication>>(s, db, u, "publication");
    case 10:
        return std::make_unique<HGDLLInsert<DBSection>>(s, db, u, "section");
    case 11:
        return std::make_unique<HGDLLInsert<DBColour>>(s, db, u, "colour");
    case 12:
        registerCatalogueOnce();
        return std::make_unique<HGDLLInsertMechSpecs>(s, db, u, "mechspec", nullptr, ustring());
    case 13:
        return std::make_unique<HGDLLInsertSizes>(s, db, u, "size");
    case 14:
        return std::make_unique<HGDLLInsert<DBStyle>>(s, db, u, "style");
    case 24:
        return std::make_unique<HGDLLGetDate>(s, u);
    case 25:
        return std::make_unique<HGDLLGetColourProfiles>(s, db, u, "temp_colourProfile");
    default:
        return nullptr;
    }
}

// ---- the profile check ---------------------------------------------------------

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// The copies of one profile: the file itself and variants damaged where a
// header check can look (sizes, signature, tag table) or cannot (what the
// fields mean).
std::vector<std::pair<std::string, std::string>> profileCopies(const std::string& original) {
    std::vector<std::pair<std::string, std::string>> copies{{"copy", original}};
    copies.emplace_back("padded", original + std::string(4096, '\0'));
    if (original.size() < 132)
        return copies;
    const std::uint32_t declared = bigEndian(original, 0);
    const auto variant = [&](const char* name, auto change) {
        std::string bytes = original;
        change(bytes);
        copies.emplace_back(name, std::move(bytes));
    };
    variant("truncated", [&](std::string& b) {
        b.resize(std::min<std::size_t>(b.size(), std::max<std::uint32_t>(declared, 133) - 1));
    });
    variant("bad-signature", [](std::string& b) { b[39] = 'q'; });
    variant("declared-huge", [](std::string& b) { putBigEndian(b, 0, 0xffffffffu); });
    variant("header-only", [](std::string& b) {
        b.resize(132);
        putBigEndian(b, 0, 132);
        putBigEndian(b, 128, 0);
    });
    variant("many-tags", [](std::string& b) {
        // 101 entries, the first ones the profile's own, the rest empty.
        const std::size_t need = 132 + 101 * 12;
        const std::size_t own = std::min<std::size_t>(bigEndian(b, 128), 101);
        if (b.size() < need)
            b.resize(need, '\0');
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(132 + own * 12),
                  b.begin() + static_cast<std::ptrdiff_t>(need), '\0');
        putBigEndian(b, 0, static_cast<std::uint32_t>(b.size()));
        putBigEndian(b, 128, 101);
    });
    variant("tag-outside", [&](std::string& b) {
        if (bigEndian(b, 128) > 0 && b.size() >= 144)
            putBigEndian(b, 136, declared + 1000);
    });
    variant("tag-overlong", [&](std::string& b) {
        if (bigEndian(b, 128) > 0 && b.size() >= 144)
            putBigEndian(b, 140, 0xfffffff0u);
    });
    variant("bad-colour-space", [](std::string& b) { std::memcpy(&b[16], "XYZW", 4); });
    variant("bad-class", [](std::string& b) { std::memcpy(&b[12], "zzzz", 4); });
    variant("version-255", [](std::string& b) { b[8] = static_cast<char>(0xff); });
    return copies;
}

std::string gLcmsError;

void lcmsError(cmsContext, cmsUInt32Number, const char* text) {
    gLcmsError = text ? text : "";
}

bool lcmsOpens(const std::string& bytes) {
    gLcmsError.clear();
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr)
        return false;
    cmsCloseProfile(profile);
    return true;
}

// The profile file of a row under folder: the remote path's segments (split
// at "/" and "\\") and the file name must each be one plain name.
std::optional<fs::path> profileFile(const fs::path& folder, const DBColourProfile& row) {
    if (!isPlainFileName(row.fileName))
        return std::nullopt;
    fs::path path = folder;
    std::string segment;
    const std::string remote = row.remotePath.str() + "/";
    for (char c : remote) {
        if (c != '/' && c != '\\') {
            segment += c;
            continue;
        }
        if (!segment.empty()) {
            if (!isPlainFileName(ustring(std::string_view(segment))))
                return std::nullopt;
            path /= segment;
        }
        segment.clear();
    }
    return path / row.fileName.str();
}

IccTally checkProfiles(SQLDB& db, const fs::path& folder, const fs::path& scratch,
                       const std::string& reply) {
    IccTally tally;
    std::vector<DBColourProfile> rows;
    db.select(DBColourProfile::fieldDescriptors(), "temp_colourProfile", SQLCondition(), rows);
    int serial = 0;
    for (const DBColourProfile& row : rows) {
        ++tally.profiles;
        const std::optional<fs::path> path = profileFile(folder, row);
        struct stat info;
        if (!path || ::lstat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uint64_t>(info.st_size) > ProfileDownloader::kMaxProfileBytes) {
            ++tally.missing;
            continue;
        }
        std::string error;
        const std::optional<std::string> bytes = readFile(path->string(), error);
        if (!bytes) {
            ++tally.missing;
            continue;
        }
        for (const auto& [variant, copy] : profileCopies(*bytes)) {
            ++tally.copies;
            const fs::path file = scratch / ("profile-" + std::to_string(serial++) + ".icc");
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out.write(copy.data(), static_cast<std::streamsize>(copy.size()));
            }
            const bool kept = isUsableICCProfile(UFileSpecCore(file.c_str()));
            std::error_code ignored;
            fs::remove(file, ignored);
            if (!kept)
                continue;
            ++tally.kept;
            if (!lcmsOpens(copy)) {
                ++tally.lcmsRefused;
                std::cerr << "hg-replay: " << reply << ": profile " << row.profileID << " ("
                          << path->string() << ") " << variant
                          << ": kept by us, refused by Little CMS: " << gLcmsError << "\n";
            }
        }
    }
    return tally;
}

// ---- one file ----------------------------------------------------------------

Outcome replay(const std::string& file, const Options& options, const fs::path& scratch) {
    Outcome outcome;
    std::string error;
    std::optional<std::string> content = readFile(file, error);
    if (!content) {
        outcome.error = error;
        return outcome;
    }
    std::optional<int> ordinal = options.ordinal;
    std::string body;
    if (std::optional<Trace> trace = readTrace(*content)) {
        if (!ordinal)
            ordinal = trace->ordinal;
        if (!trace->reply) {
            outcome.ordinal = ordinal;
            outcome.error = "a trace without a reply (the exchange failed)";
            return outcome;
        }
        body = std::move(*trace->reply);
    } else {
        body = std::move(*content);
    }
    content.reset();
    if (!ordinal)
        ordinal = ordinalFromName(file);
    outcome.ordinal = ordinal;
    if (!ordinal) {
        outcome.error = "no ordinal: give --ordinal N or name the file after its reply";
        return outcome;
    }

    std::unique_ptr<SQLiteDB> db = freshDatabase(scratch / "replay.db");
    std::unique_ptr<HGDLLHTTPQuery> query = queryFor(*ordinal, *db);
    if (!query) {
        outcome.error = "no query has the ordinal " + std::to_string(*ordinal);
        return outcome;
    }
    const std::string context = "Ordinal " + std::to_string(*ordinal) + " (replay)";
    static_assert(std::string_view(kReplayContext).starts_with(" (replay)"));
    HGReplyFrame frame;
    try {
        frameHGReply(body, frame, context);
    } catch (const HGDLL_exception& e) {
        outcome.status = "rejected";
        outcome.error = e.what();
        return outcome;
    }
    outcome.columns = std::to_string(frame.columns.size());
    outcome.rows = std::to_string(frame.rowCount);
    std::size_t warnings = frame.rowsMissingColumns + frame.rowsWithExtraColumns;
    try {
        deliverHGReply(*query, frame, context);
        outcome.status = "accepted";
    } catch (const HGDLL_exception& e) {
        outcome.status = "server-error";
        outcome.error = "server error " + std::to_string(e.code()) + ": " + e.what();
    } catch (const std::exception& e) {
        outcome.status = "handler-error";
        outcome.error = e.what();
    }
    if (auto* insert = dynamic_cast<HGDLLInsertBase*>(query.get())) {
        outcome.inserted = std::to_string(insert->insertedCount());
        warnings += static_cast<std::size_t>(insert->failedCount());
    } else if (auto* date = dynamic_cast<HGDLLGetDate*>(query.get())) {
        outcome.inserted = date->date().is_null() ? "0" : "1";
    }
    outcome.warnings = std::to_string(warnings);
    if (options.icc && *ordinal == 25 && outcome.status == "accepted") {
        const fs::path folder = options.profiles.empty()
                                    ? fs::absolute(file).parent_path().parent_path() / "profiles"
                                    : fs::path(options.profiles);
        outcome.icc = checkProfiles(*db, folder, scratch, file);
    }
    query.reset(); // its closing log line belongs to this file
    return outcome;
}

int usage() {
    std::cerr << "usage: hg-replay REPLY... [--ordinal N] [--icc] [--profiles DIR] [-v]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ordinal" && i + 1 < argc) {
            options.ordinal = parseOrdinal(argv[++i]);
            if (!options.ordinal)
                return usage();
        } else if (arg == "--icc") {
            options.icc = true;
        } else if (arg == "--profiles" && i + 1 < argc) {
            options.profiles = argv[++i];
        } else if (arg == "-v") {
            options.verbose = true;
        } else if (arg.starts_with("-") && arg != "-") {
            return usage();
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty())
        return usage();
    cmsSetLogErrorHandler(lcmsError);

    int status = 0;
    try {
        const ScratchFolder scratch;
        for (const std::string& file : options.files) {
            std::ostringstream log;
            std::ostream* previous = tsu::g_logger.redirect_sink_for_testing(&log);
            Outcome outcome;
            try {
                outcome = replay(file, options, scratch.path());
            } catch (const std::exception& e) {
                outcome.status = "failed";
                outcome.error = e.what();
            }
            tsu::g_logger.redirect_sink_for_testing(previous);
            if (outcome.status == "rejected") {
                // The reader's log line says what was wrong; the exception
                // carries only the text shown to the user.
                std::string detail = lastLoggedError(log.str());
                const std::size_t context = detail.find(kReplayContext);
                if (context != std::string::npos)
                    detail.erase(0, context + std::strlen(kReplayContext));
                if (!detail.empty())
                    outcome.error = detail;
            }
            if (options.verbose)
                std::cerr << log.str();
            std::cout << file
                      << "\tordinal=" << (outcome.ordinal ? std::to_string(*outcome.ordinal) : "-")
                      << '\t' << outcome.status << "\tcolumns=" << outcome.columns
                      << "\trows=" << outcome.rows << "\tinserted=" << outcome.inserted
                      << "\twarnings=" << outcome.warnings << "\terror=" << oneField(outcome.error);
            if (outcome.icc)
                std::cout << "\ticc=profiles:" << outcome.icc->profiles
                          << ",missing:" << outcome.icc->missing
                          << ",copies:" << outcome.icc->copies << ",kept:" << outcome.icc->kept
                          << ",lcms-refused:" << outcome.icc->lcmsRefused;
            std::cout << '\n' << std::flush;
            if (outcome.status == "failed")
                status = 2;
            else if (status == 0 &&
                     (outcome.status == "rejected" || outcome.status == "handler-error" ||
                      (outcome.icc && outcome.icc->lcmsRefused > 0)))
                status = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "hg-replay: " << e.what() << "\n";
        return 2;
    }
    return status;
}
