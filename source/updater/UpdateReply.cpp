/*
 * Holds the text rules of the update lookup, without network access or stored state. It makes the
 * running version's key, writes the query once for sending and once for the log, and turns the
 * reply into a table that is judged against the running key. Version keys have a fixed width of 12
 * digits, and the comparison of two versions as plain strings depends on that.
 */
#include "updater/UpdateReply.h"

#include "utils/net/ServiceTrust.h"
#include "utils/system/BuildInfo.h"
#include "utils/system/Scrambler.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace update {

namespace {

// The release stage of this build: 3 is a release.
constexpr unsigned kStage = 3;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isWordChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Expects the caller to have checked that the range exists and holds digits, as versionText()
// does. With at most four digits the value cannot overflow.
unsigned number(const std::string& text, std::size_t from, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

void appendPair(std::string& query, const char* key, const ustring& value, bool hide) {
    if (!query.empty())
        query += '&';
    query += key;
    query += '=';
    // The hidden value is replaced before scrambling, so neither form of it gets into the text.
    query += hide ? std::string("(not logged)") : rc4_fixed_key_text(value).str();
}

// Both URL functions go through here, so the logged query has the same pairs in the same order as
// the one sent.
std::string buildQuery(const Query& q, bool hideUid) {
    std::string query;
    appendPair(query, "productID", q.productID, false);
    appendPair(query, "curVer", q.curVer, false);
    appendPair(query, "uid", q.uid, hideUid);
    appendPair(query, "os", q.os, false);
    appendPair(query, "osver", q.osver, false);
    appendPair(query, "arch", q.arch, false);
    appendPair(query, "locale", q.locale, false);
    return query;
}

} // namespace

// Version 5.7.0 build 770 at stage 3 gives 05 07 00 03 0770, so "050700030770". The remainders
// keep each number within its width, as a longer field would shift the digits after it.
ustring runningVersionKey() {
    const tsu::VersionNumbers v = tsu::buildVersionNumbers();
    char key[32];
    std::snprintf(key, sizeof key, "%02u%02u%02u%02u%04u", v.major % 100, v.minor % 100,
                  v.revision % 100, kStage, v.build % 10000);
    return ustring(key);
}

bool isVersionKey(const ustring& key) {
    const std::string& text = key.str();
    if (text.size() != 12)
        return false;
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Reads the first 12 characters and ignores what follows, unlike isVersionKey(), which wants
// exactly 12. Leading zeros go, and a stage above 3 gets no letter.
ustring versionText(const ustring& key) {
    const std::string& text = key.str();
    if (text.size() < 12)
        return ustring();
    for (std::size_t i = 0; i < 12; ++i)
        if (!isDigit(text[i]))
            return ustring();
    static const char* const kStageLetters[] = {"d", "a", "b", "r"};
    const unsigned stage = number(text, 6, 2);
    char out[64];
    std::snprintf(out, sizeof out, "%u.%u.%u%s%u", number(text, 0, 2), number(text, 2, 2),
                  number(text, 4, 2), stage < 4 ? kStageLetters[stage] : "", number(text, 8, 4));
    return ustring(out);
}

ustring queryURL(const ustring& base, const Query& query) {
    return base + "?" + ustring(buildQuery(query, false).c_str());
}

ustring loggableURL(const ustring& base, const Query& query) {
    return base + "?" + ustring(buildQuery(query, true).c_str());
}

bool isAllowedAddress(const ustring& url) {
    return urlTrust(url.str()) != UrlTrust::refused;
}

std::map<ustring, ustring> parseReply(const std::string& reply) {
    std::map<ustring, ustring> table;
    std::size_t start = 0;
    // Each pass moves start past the line's end, so the skips below cannot loop forever. A last
    // line without a newline ends at the size of the reply.
    while (start <= reply.size()) {
        std::size_t end = reply.find('\n', start);
        if (end == std::string::npos)
            end = reply.size();
        std::string_view line(reply.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && isTrimmed(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isTrimmed(line.back()))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // The first '=' preceded by a run of word characters and followed by
        // at least one character.
        std::size_t equals = line.find('=');
        // Walks back from each '=' over word characters to find the key. "new ver=2=3" gives the
        // key "ver" with the value "2=3". In "=x=1" the first '=' has no key before it, so the
        // second one is used. "key=" has no value and is skipped, which makes the key count as
        // missing.
        std::size_t keyStart = 0;
        while (equals != std::string_view::npos) {
            keyStart = equals;
            while (keyStart > 0 && isWordChar(line[keyStart - 1]))
                --keyStart;
            if (keyStart < equals && equals + 1 < line.size())
                break;
            equals = line.find('=', equals + 1);
        }
        if (equals == std::string_view::npos)
            continue;
        const ustring key(std::string(line.substr(keyStart, equals - keyStart)).c_str());
        const std::string value(line.substr(equals + 1));
        table.emplace(key, ustring(std::string_view(value)));
        if (end == reply.size())
            break;
    }
    return table;
}

std::int64_t frequencySeconds(int frequency) {
    switch (frequency) {
    case 1:
        return 604800;
    case 2:
        return 2592000;
    default:
        return 86400;
    }
}

// The comparison is strict: with frequency 0 and a last check at 1000000, a lookup is not due at
// 1086400 but is at 1086401.
bool lookupDue(int frequency, std::int64_t lastCheck, std::int64_t now) {
    return now > lastCheck + frequencySeconds(frequency);
}

Outcome evaluate(const ustring& fetchError, const std::string& reply, const ustring& runningKey) {
    Outcome outcome;
    outcome.error = fetchError;
    if (!outcome.error.empty())
        return outcome;
    outcome.table = parseReply(reply);
    const auto has = [&](const char* key) { return outcome.table.count(key) != 0; };
    // The presence tests must come first, because operator[] would add an empty entry for a
    // missing version.
    if (!has("latest_version") || !has("release_date") || !has("update_url") ||
        !isVersionKey(outcome.table["latest_version"])) {
        // The table is kept beside the error, so a display still receives the keys that did
        // arrive.
        outcome.error = "kNetworkErrorOccured";
        return outcome;
    }
    outcome.complete = true;
    // String order equals version order here because both keys have 12 digits with the major
    // number first. Equal keys are not newer.
    outcome.newer = runningKey.str() < outcome.table["latest_version"].str();
    return outcome;
}

// A forced lookup shows errors and "nothing newer" as well, while an automatic one keeps both to
// itself.
bool shouldShow(bool force, const Outcome& outcome) {
    if (force)
        return true;
    return outcome.error.empty() && outcome.newer;
}

} // namespace update
