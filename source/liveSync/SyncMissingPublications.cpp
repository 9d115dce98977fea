/*
 * Finds the destinations of a ticket whose publisher or publication the local database cannot
 * find, completes them from a JSON service, and syncs the matching publications into that
 * database. A call first passes the checks on the preferences, then a run inside a dialog collects
 * the missing destinations and hands them to an updater. Lookups rewrite the destinations in
 * place, so the variant for several tickets works on a merged copy and carries changes back at the
 * end. Replaceable callbacks live in one shared object behind a mutex and are copied out before
 * use.
 */
#include "liveSync/SyncMissingPublications.h"

#include "ticketHandling/LongOperation.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/UserAgent.h"
#include "utils/string/StringTable.h"

#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

using umessage_details::type_message;
using umessage_details::type_string;

// Element index of a text field of a destination; empty when absent.
ustring element(const umessage& destination, const char* field, uint64_t index) {
    ustring out;
    destination.get_string(field, index, out);
    return out;
}

// A member holding one text; anything else counts as the empty text.
ustring textMember(const umessage& object, const char* name) {
    auto found = object.find(name);
    // A missing member, another type, an array and a repeated value all end as the empty text, so
    // callers need only one test.
    if (found == object.end() || found->second->type() != type_string || found->second->is_array ||
        found->second->size() != 1)
        return ustring();
    ustring out;
    object.get_string(name, 0, out);
    return out;
}

// The inner object of a reply that is exactly one object with exactly one
// member whose value is one object; null otherwise.
std::shared_ptr<umessage> singleInnerObject(const std::vector<umessage>& list) {
    // For example [{"Publisher": {"Name": "X"}}] gives the object holding Name, whatever the outer
    // member is called. The empty list of a failed request gives null, and the size test comes
    // first because front() needs an element.
    if (list.size() != 1 || list.front().size() != 1)
        return nullptr;
    const auto& member = *list.front().begin();
    if (member.second->type() != type_message || member.second->is_array ||
        member.second->size() != 1)
        return nullptr;
    std::shared_ptr<umessage> inner;
    if (!list.front().get_message_ptr(member.first, 0, inner) || !inner)
        return nullptr;
    return inner;
}

// Both values are written even when one is empty, so the code stays at index 0 and the name at
// index 1. The caller must erase the field first, or the pair lands behind the old values.
void writePair(umessage& destination, const char* field, const ustring& first,
               const ustring& second) {
    destination.append<ustring>(field, type_string, first, true);
    destination.append<ustring>(field, type_string, second, true);
}

// Spaces, "[", "\", "]", "{" and "}" percent-encoded.
std::string escapeURLText(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // "%" is left alone, so a segment that encodeLiveSyncPathSegment has already encoded is
        // not encoded twice: "%2F" stays "%2F".
        if (c == ' ' || c == '[' || c == '\\' || c == ']' || c == '{' || c == '}') {
            out += '%';
            // The high four bits give the first digit and the low four the second: "{" is 0x7B and
            // becomes "%7B". The cast keeps the index from going negative where char is signed.
            out += kHex[(unsigned char)c >> 4];
            out += kHex[(unsigned char)c & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Built on first use, which the language makes thread-safe, so it is ready even for a call made
// while other static objects are still being set up.
std::mutex& hostLock() {
    static std::mutex lock;
    return lock;
}
// Hands out a reference to the shared object, so hostLock() must be held for as long as the
// reference is used.
LiveSyncHost& host() {
    static LiveSyncHost instance;
    return instance;
}

ServerConnectionSettings settingsFromConfiguration() {
    ServerConnectionSettings settings;
    settings.syncURL = getConfigValue("SYNCURL");
    settings.imageURL = getConfigValue("IMAGEURL");
    // std::from_chars leaves the 0 in place when the text is empty, not a number or out of range,
    // so tracing stays off then. "2" switches it on, "-1" does not.
    int trace = 0;
    const ustring text = getConfigValue("TRACE");
    std::from_chars(text.c_str(), text.c_str() + text.size(), trace);
    settings.trace = trace > 0;
    return settings;
}

// Adapts the database's updater to the interface that syncMissingDestinations works with, by plain
// forwarding. It owns the updater and calls it unchecked, so it must be built with a non-null one,
// as makeDatabaseLiveSyncUpdater does.
class DatabaseLiveSyncUpdater final : public LiveSyncUpdater {
  public:
    explicit DatabaseLiveSyncUpdater(std::unique_ptr<TSDBUpdater> updater)
        : mUpdater(std::move(updater)) {}
    void synchroniseCountryList() override { mUpdater->synchroniseCountryList(nullptr); }
    void getCountries(std::vector<DBCountry>& countries) override {
        mUpdater->getCountries(countries);
    }
    void getCountryPublications(const ustring& countryCode,
                                std::vector<DBPublisherPublication>& publications) override {
        mUpdater->getCountryPublications(countryCode, publications);
    }
    ustring setPublicationSelection(const ustring& countryCode,
                                    std::vector<DBPublisherPublication>& publications) override {
        return mUpdater->setPublicationSelection(countryCode, publications);
    }
    bool syncPublications(const UFileSpecCore& dataFolder,
                          const std::vector<DBPublisherPublication>& publications) override {
        return mUpdater->syncPublications(dataFolder, publications);
    }
    bool commit() override { return mUpdater->commit(); }

  private:
    std::unique_ptr<TSDBUpdater> mUpdater;
};

} // namespace

std::unique_ptr<LiveSyncUpdater>
makeDatabaseLiveSyncUpdater(const std::shared_ptr<TSDBAccess>& access,
                            const ServerConnectionSettings& settings) {
    // Null is passed on instead of being wrapped: an adapter around a null updater would look
    // usable to the caller and crash on its first call.
    if (!access)
        return nullptr;
    std::unique_ptr<TSDBUpdater> updater = access->createUpdater(settings);
    if (!updater)
        return nullptr;
    return std::make_unique<DatabaseLiveSyncUpdater>(std::move(updater));
}

SyncMissingPublications::SyncMissingPublications(std::shared_ptr<TSDBAccess> access,
                                                 const ServerConnectionSettings& settings,
                                                 const WTicketT& ticket,
                                                 LiveSyncUpdaterFactory updaters)
    : WTicketT(ticket.message()), m_access(std::move(access)), m_settings(settings),
      m_updaters(std::move(updaters)) {
    {
        // The block ends the read lock at once; the proxy data is fetched here a single time, so
        // the later requests need no lock on the preferences.
        TSPreferences::ReadLock preferences;
        m_proxy = preferences->httpProxyInfo();
    }
    m_serviceURL = getConfigValue("YKJSONSERVICEURL");
    // Request paths are appended directly, so a base ending in "api" would otherwise give
    // "apipublishers/...". Testing for empty first keeps size() - 1 from wrapping around.
    if (!m_serviceURL.empty() && m_serviceURL.c_str()[m_serviceURL.size() - 1] != '/')
        m_serviceURL += "/";
    // Upper-casing makes "all" and "All" count as well. Any other value, or none, restricts the
    // sync to the publications named in the destinations.
    m_syncAll = getConfigValue("LIVESYNCMODE").upper() == ustring("ALL");
}

void SyncMissingPublications::run() {
    // Set before the early return, so that a run without database access reports failure.
    m_result = false;
    if (!m_access)
        return;
    syncMissingDestinations(collectMissingDestinations());
}

std::vector<std::shared_ptr<umessage>> SyncMissingPublications::collectMissingDestinations() {
    std::vector<std::shared_ptr<umessage>> missing;
    std::shared_ptr<TSDBReader> reader = m_access ? m_access->getReader() : nullptr;
    if (!reader)
        return missing;
    // The credentials are passed on to the requests, never kept.
    const DBUser user = reader->getUser();
    ustring userName;
    // Without this test two empty parts would give " ", which getJSONList would take for a real
    // user name. Parts "7" and "12" give "7 12".
    if (!user.part1.empty() || !user.part2.empty())
        userName = user.part1 + " " + user.part2;
    const uint64_t count = destinationCount();
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination = this->destination(i);
        if (!destination)
            continue;
        // A publication is searched under the ID of its publisher, so an unknown publisher already
        // makes the destination missing, and the && keeps the null pointer from being used.
        const auto publisher = reader->getPublisherByCode(element(*destination, "publisher", 0));
        if (publisher && reader->getPublicationByCode(publisher->publisherID,
                                                      element(*destination, "publication", 0)))
            continue;
        // A destination that cannot be completed is left out of the list and stays unchanged. The
        // others are the ticket's own objects, now holding the names that the sync matches on.
        if (lookupDestination(userName, user.password, *destination))
            missing.push_back(destination);
    }
    return missing;
}

// Index 0 of country, publisher and publication holds the code and index 1 the name. A destination
// that already has its country code and both names needs no request; otherwise the service is
// asked for the publisher and the publication, and the three fields are rebuilt.
bool SyncMissingPublications::lookupDestination(const ustring& userName, const ustring& password,
                                                umessage& destination) {
    if (!element(destination, "country", 0).empty() &&
        !element(destination, "publisher", 1).empty() &&
        !element(destination, "publication", 1).empty())
        return true;
    // These are copies, needed because the fields are erased further down and then written again
    // with the same codes.
    const ustring publisherCode = element(destination, "publisher", 0);
    const ustring publicationCode = element(destination, "publication", 0);
    if (publisherCode.empty() || publicationCode.empty())
        return false;
    // Each code is one path segment, whatever characters it holds.
    const std::string publisherPath = "publishers/Code_" + encodeLiveSyncPathSegment(publisherCode);
    const std::vector<umessage> publisherReply =
        getJSONList(userName, password, ustring(publisherPath.c_str()));
    // The publication is addressed below its publisher. Codes "A/B" and "C D" give
    // "publishers/Code_A%2FB/publications/Code_C%20D", so the slash inside the code does not split
    // the path.
    const std::string publicationPath =
        publisherPath + "/publications/Code_" + encodeLiveSyncPathSegment(publicationCode);
    const std::vector<umessage> publicationReply =
        getJSONList(userName, password, ustring(publicationPath.c_str()));
    const std::shared_ptr<umessage> publisherObject = singleInnerObject(publisherReply);
    const std::shared_ptr<umessage> publicationObject = singleInnerObject(publicationReply);
    // Both replies must be usable before the first erase below; a half-answered lookup thus leaves
    // the destination as it was.
    if (!publisherObject || !publicationObject)
        return false;

    // The country name comes from the destination itself and must be read before the erase; only
    // the code is taken from the reply.
    const ustring countryName = element(destination, "country", 1);
    destination.erase("country");
    const ustring countryCode = textMember(*publisherObject, "CountryCode");
    // With neither code nor name the field stays absent instead of holding two empty texts.
    if (!countryCode.empty() || !countryName.empty())
        writePair(destination, "country", countryCode, countryName);

    destination.erase("publisher");
    // The service's name replaces the one the destination had, even by an empty text when the
    // reply holds no usable Name.
    const ustring publisherName = textMember(*publisherObject, "Name");
    if (!publisherCode.empty() || !publisherName.empty())
        writePair(destination, "publisher", publisherCode, publisherName);

    destination.erase("publication");
    const ustring publicationName = textMember(*publicationObject, "Name");
    if (!publicationCode.empty() || !publicationName.empty())
        writePair(destination, "publication", publicationCode, publicationName);
    return true;
}

// Sends one request and returns the objects of the reply. An empty path, withheld credentials, an
// error status and an unreadable body all give the same empty list, which singleInnerObject then
// turns into null.
std::vector<umessage> SyncMissingPublications::getJSONList(const ustring& userName,
                                                           const ustring& password,
                                                           const ustring& path) {
    if (path.empty())
        return {};
    HttpClientSettings client;
    client.agent = httpUserAgent().str();
    // The proxy has to be filled in before the credentials are considered, because its address is
    // part of the decision whether they may be sent.
    if (m_proxy && !m_proxy->address.empty()) {
        client.proxy_address = m_proxy->address.str();
        client.proxy_port = m_proxy->port;
        if (!m_proxy->user.empty()) {
            client.proxy_user = m_proxy->user.str();
            client.proxy_password = m_proxy->password.str();
        }
    }
    const std::string url = m_serviceURL.str() + escapeURLText(path.str());
    // With either part empty the request goes out without credentials. With both present but not
    // allowed on this route, no request is made at all.
    if (!userName.empty() && !password.empty()) {
        // Basic authentication shows the password to anyone on the way:
        // only over https or on this machine.
        if (!maySendCredentials(url, client.proxy_address)) {
            TS_LOG_WARN("SyncMissingPublications::getJSONList")
                << "the live-sync service is not an https address, or a plain-http one reached "
                   "through a proxy elsewhere; no request is sent with the service credentials";
            return {};
        }
        client.user = userName.str();
        client.password = password.str();
    }
    client.timeout = 120;
    // The same limit that readLiveSyncBody checks, 1024 * 1024 bytes, given to the client as well.
    client.body_limit = kLiveSyncBodyLimit;
    client.ca_file = extraTrustedCertificates();
    const HttpResponse response = http_exchange(false, url, {}, std::string(), client);
    // An error page is no answer, whatever it holds.
    if (response.status < 200 || response.status > 299)
        return {};
    return readLiveSyncBody(response.body);
}

// Turns the completed destinations into entries of the server's publication lists, stores the new
// selection for each country, then syncs the chosen entries and commits. Each early return leaves
// m_result at the value set just before it.
void SyncMissingPublications::syncMissingDestinations(
    const std::vector<std::shared_ptr<umessage>>& missing) {
    m_result = false;
    // Nothing missing counts as success, and no updater is created for it.
    if (missing.empty()) {
        m_result = true;
        return;
    }
    std::unique_ptr<LiveSyncUpdater> updater =
        m_updaters ? m_updaters(m_access, m_settings) : nullptr;
    if (!updater)
        return;
    // Must come before getCountries, whose list decides below which destinations can be handled.
    updater->synchroniseCountryList();
    std::vector<DBCountry> countries;
    updater->getCountries(countries);
    // The pointers refer into countries, which must therefore not change while this map is in use.
    // For a repeated code emplace keeps the first country.
    std::map<std::string, const DBCountry*> countryByCode;
    for (const DBCountry& country : countries)
        countryByCode.emplace(country.code.str(), &country);

    // The server's publications of a country, marked with the local
    // selection, and their positions by trimmed publisher name.
    struct CountryPublications {
        // Tells a country not yet asked from one whose list came back empty, which would otherwise
        // be requested again for each of its destinations.
        bool asked = false;
        std::vector<DBPublisherPublication> entries;
        // Holds positions in entries, so entries must not be reordered or shortened once this is
        // filled.
        std::unordered_map<std::string, std::vector<std::size_t>> byPublisher;
    };
    std::map<std::string, CountryPublications> byCountry; // ascending code
    std::vector<DBPublisherPublication> toSync;
    // Country code and publication ID of what is already in toSync, so that two destinations
    // naming the same publication sync it once.
    std::set<std::pair<std::string, DBID>> chosen;

    for (const std::shared_ptr<umessage>& destination : missing) {
        const ustring countryCode = element(*destination, "country", 0);
        const auto country = countryByCode.find(countryCode.str());
        if (country == countryByCode.end())
            continue;
        // Creates the record at the first destination of a country; later ones find the same list
        // together with the marks set so far.
        CountryPublications& publications = byCountry[country->first];
        if (!publications.asked) {
            publications.asked = true;
            updater->getCountryPublications(countryCode, publications.entries);
            // For a country chosen as a whole, each entry counts as selected, whatever its own
            // mark says.
            const bool all = country->second->choice == ustring("ALL");
            for (std::size_t i = 0; i < publications.entries.size(); ++i) {
                DBPublisherPublication& entry = publications.entries[i];
                if (all)
                    entry.include = true;
                publications.byPublisher[entry.publisherName.trimmed().str()].push_back(i);
            }
        }
        if (publications.entries.empty())
            continue;
        const std::string publisherName = element(*destination, "publisher", 1).trimmed().str();
        const ustring publicationName = element(*destination, "publication", 1).trimmed();
        const auto sameName = publications.byPublisher.find(publisherName);
        if (sameName == publications.byPublisher.end())
            continue;
        for (const std::size_t index : sameName->second) {
            DBPublisherPublication& entry = publications.entries[index];
            // Say the publisher has "A", already included, and "B", not included, and the
            // destination names "B". With m_syncAll both match, A by its mark and B by its name;
            // without it only B does.
            const bool matches =
                (m_syncAll && entry.include) || entry.publicationName.trimmed() == publicationName;
            if (!matches)
                continue;
            // Both fields are set before push_back, since toSync gets a copy. The mark in entries
            // itself is what setPublicationSelection stores later.
            entry.countryCode = countryCode;
            entry.include = true;
            if (chosen.emplace(country->first, entry.publicationID).second)
                toSync.push_back(entry);
        }
    }

    // A country whose list came back empty keeps its choice and selection.
    for (auto& [code, publications] : byCountry)
        if (!publications.entries.empty())
            updater->setPublicationSelection(ustring(code.c_str()), publications.entries);

    ustring dataFolder;
    {
        // The folder is copied out under the lock, which is released before the possibly long sync
        // starts.
        TSPreferences::ReadLock preferences;
        dataFolder = preferences->dataFolder();
    }
    // The commit happens only after a successful sync, and its answer becomes the result. When no
    // destination matched an entry, nothing is committed and the result stays false.
    if (!toSync.empty() && updater->syncPublications(UFileSpecCore(dataFolder), toSync))
        m_result = updater->commit();

    // One line per destination, but the outcome shown is that of the whole run.
    for (const std::shared_ptr<umessage>& destination : missing)
        TS_LOG_INFO("SyncMissingPublications::syncMissingDestinations")
            << "LIVESYNC for [" << element(*destination, "publisher", 1).view() << " - "
            << element(*destination, "publication", 1).view() << "] "
            << (m_result ? "succeeded" : "failed");
}

// Replaces all callbacks together. A run that has already taken its copy goes on with the old
// ones; a callback left empty means the default built into syncMissingPublicationsForTicket.
void setLiveSyncHost(LiveSyncHost newHost) {
    std::lock_guard<std::mutex> hold(hostLock());
    host() = std::move(newHost);
}

bool syncMissingPublicationsForTicket(const WTicketT& ticket) {
    {
        TSPreferences::ReadLock preferences;
        if ((preferences->privilegeBits() & privileges::kCanSyncDB) == 0)
            return false;
        // An unset value counts as switched on; a text other than "true" switches the sync off.
        const ustring liveSync = preferences->value("LiveSync");
        if (!liveSync.empty() && liveSync != ustring("true"))
            return false;
        if (!preferences->isDatabaseConfigured())
            return false;
    }
    // The callbacks are copied under the lock and called after its release, so one that itself
    // calls setLiveSyncHost does not block on a mutex this thread already holds.
    LiveSyncHost current;
    {
        std::lock_guard<std::mutex> hold(hostLock());
        current = host();
    }
    const ServerConnectionSettings settings =
        current.connectionSettings ? current.connectionSettings() : settingsFromConfiguration();
    std::shared_ptr<TSDBAccess> access =
        current.databaseAccess ? current.databaseAccess() : nullptr;
    SyncMissingPublications work(
        std::move(access), settings, ticket,
        current.updaters ? current.updaters : LiveSyncUpdaterFactory(makeDatabaseLiveSyncUpdater));
    // The lambda refers to work in this stack frame, so the run must be over before this function
    // returns. The result counts only if the dialog reports completion.
    const bool completed = LOOMTDialog::run(
        [&work] { work.run(); }, [] {}, ustring_load("Syncing missing publications", "lookup"), 1);
    return completed && work.result();
}

bool syncMissingPublicationsForTickets(const std::vector<WTicketT>& tickets) {
    // The run works on a copy; each destination of the copy remembers the
    // ticket's own destination it came from.
    WTicketT combined;
    // Pairs the ticket's own destination with its index in the combined ticket; the loop at the
    // end uses this to find the way back.
    std::vector<std::pair<std::shared_ptr<umessage>, uint64_t>> origins;
    for (const WTicketT& ticket : tickets) {
        if (!ticket.message() || ticket->empty())
            continue;
        if (combined.isNull()) {
            // The first ticket with content is copied whole, so its destinations keep their
            // indexes. From later tickets only the destinations are added.
            combined.setMessage(std::make_shared<umessage>(*ticket));
            for (uint64_t i = 0; i < ticket.destinationCount(); ++i)
                origins.emplace_back(ticket.destination(i), i);
            continue;
        }
        for (uint64_t i = 0; i < ticket.destinationCount(); ++i) {
            std::shared_ptr<umessage> destination = ticket.destination(i);
            if (!destination)
                continue;
            // Read before the append, so it is the index the new copy gets: behind two existing
            // destinations the next one is number 2.
            const uint64_t at = combined.destinationCount();
            combined->append_message_copy("destinations", *destination);
            origins.emplace_back(destination, at);
        }
    }
    // Gives the ticket an empty message when no ticket had content, so that the usual checks and
    // run still decide the result.
    if (combined.isNull())
        combined.setMessage(std::make_shared<umessage>());
    const bool result = syncMissingPublicationsForTicket(combined);
    // Runs even when the result is false, so names and codes found by the lookup reach the tickets
    // although the sync failed. Destinations that did not change are not written.
    for (const auto& [original, index] : origins) {
        std::shared_ptr<umessage> updated = combined.destination(index);
        if (original && updated && *original != *updated)
            *original = *updated;
    }
    return result;
}
