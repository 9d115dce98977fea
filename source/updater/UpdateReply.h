// The update service's question and answer, as plain text work: the
// version key and its text, the scrambled query, the reply's key=value
// lines and the rules for when a lookup is due and when its result shows.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <map>
#include <string>

namespace update {

// The plain values of the query, in the order they are sent.
struct Query {
    ustring productID = "TS5X";
    ustring curVer;
    ustring uid;
    ustring os = "WINOS";
    ustring osver;
    ustring arch = "x86";
    ustring locale;
};

// The running program's version key: major, minor, revision and stage in
// two digits, the build in four.
ustring runningVersionKey();
// A key of 12 decimal digits.
bool isVersionKey(const ustring& key);
// "5.7.0r770" for the key 050700030770; empty for a text that is no key.
ustring versionText(const ustring& key);

// base + "?" + key=value pairs joined with "&", each value scrambled
// (RC4 under the update key, then Base64) and sent as it is.
ustring queryURL(const ustring& base, const Query& query);
// The same URL with the uid value left out, for the log.
ustring loggableURL(const ustring& base, const Query& query);

// Whether an address may be asked: https, or plain http to this machine's
// loopback addresses, as urlTrust judges them.
bool isAllowedAddress(const ustring& url);

// The reply's lines: each trimmed of blanks, tabs, CR and LF; "key=value"
// where the key is letters, digits and '_' (blanks before it allowed);
// other lines are skipped; the first value of a key counts.
std::map<ustring, ustring> parseReply(const std::string& reply);

// Seconds between automatic lookups for the frequency setting: 0 a day,
// 1 a week, 2 thirty days, anything else a day.
std::int64_t frequencySeconds(int frequency);
// An automatic lookup is due when now is past the last complete reply plus
// the interval.
bool lookupDue(int frequency, std::int64_t lastCheck, std::int64_t now);

// What a finished lookup found.
struct Outcome {
    // Empty, or the string-table key of what went wrong ("timeout",
    // "kNetworkErrorOccured", or one of the reasons below).
    ustring error;
    std::map<ustring, ustring> table;
    // The reply held every required key with a well-formed version.
    bool complete = false;
    // The reply's version is newer than the running one.
    bool newer = false;
};
// Reads a fetched reply (error empty) or keeps the fetch's error.
Outcome evaluate(const ustring& fetchError, const std::string& reply, const ustring& runningKey);
// A forced lookup always shows; an automatic one only a newer version.
bool shouldShow(bool force, const Outcome& outcome);

// Why a lookup could not ask, shown for a forced lookup.
inline constexpr const char* kNoUpdateAddress = "kNoUpdateAddress";
inline constexpr const char* kInsecureUpdateAddress = "kInsecureUpdateAddress";
inline constexpr const char* kNoServiceUser = "kNoServiceUser";

} // namespace update
