// Live synchronisation of the publications a ticket names but the local
// database lacks. For each destination whose publisher or publication is not
// found locally, the live-sync JSON service (configuration YKJSONSERVICEURL)
// gives the publisher's country and the display names; the matching
// publications are added to the user's selection and synchronised into the
// database by the database updater, behind the long-operation dialog.
//
// The ticket's destinations are changed in place: country codes and names
// found by the service stay in the ticket also when the synchronisation
// afterwards fails.
#pragma once

#include "datastruct/TicketRecord.h"
#include "liveSync/LiveSyncBody.h"
#include "tsdb/source/DBRecords.h"
#include "tsdb/source/HGDLLQuery.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/net/HTTPProxyInfo.h"
#include "utils/record/umessage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSDBAccess;

// What the live synchronisation asks of the database updater. The default
// is the access object's one updater; tests put a recorder in its place.
// Destroying it releases the database's update lock.
class LiveSyncUpdater {
  public:
    virtual ~LiveSyncUpdater() = default;
    virtual void synchroniseCountryList() = 0;
    virtual void getCountries(std::vector<DBCountry>& countries) = 0;
    virtual void getCountryPublications(const ustring& countryCode,
                                        std::vector<DBPublisherPublication>& publications) = 0;
    virtual ustring setPublicationSelection(const ustring& countryCode,
                                            std::vector<DBPublisherPublication>& publications) = 0;
    virtual bool syncPublications(const UFileSpecCore& dataFolder,
                                  const std::vector<DBPublisherPublication>& publications) = 0;
    virtual bool commit() = 0;
};

// Makes the updater for one run; null when another update holds the
// database.
using LiveSyncUpdaterFactory = std::function<std::unique_ptr<LiveSyncUpdater>(
    const std::shared_ptr<TSDBAccess>& access, const ServerConnectionSettings& settings)>;
// The access object's own updater (TSDBAccess::createUpdater).
std::unique_ptr<LiveSyncUpdater>
makeDatabaseLiveSyncUpdater(const std::shared_ptr<TSDBAccess>& access,
                            const ServerConnectionSettings& settings);

class SyncMissingPublications : public WTicketT {
  public:
    // Reads the proxy record under the preferences' read lock, and the
    // configuration values YKJSONSERVICEURL and LIVESYNCMODE.
    SyncMissingPublications(std::shared_ptr<TSDBAccess> access,
                            const ServerConnectionSettings& settings, const WTicketT& ticket,
                            LiveSyncUpdaterFactory updaters = makeDatabaseLiveSyncUpdater);

    // Looks up the missing destinations and synchronises them; sets result.
    void run();
    // The destinations of the ticket that the database lacks and that the
    // service (or the destination itself) gives a country and names for;
    // shared with the ticket.
    std::vector<std::shared_ptr<umessage>> collectMissingDestinations();
    // Fills the destination's country and names from the service; false
    // when the service does not know it.
    bool lookupDestination(const ustring& userName, const ustring& password, umessage& destination);
    // The objects of the service's 2xx reply for the path below the service
    // URL; empty for another status or a body that cannot be read.
    std::vector<umessage> getJSONList(const ustring& userName, const ustring& password,
                                      const ustring& path);
    // Adds the missing destinations' publications to the selection and
    // synchronises them; sets result.
    void syncMissingDestinations(const std::vector<std::shared_ptr<umessage>>& missing);

    bool result() const { return m_result; }
    const ustring& serviceURL() const { return m_serviceURL; }
    bool syncAll() const { return m_syncAll; }

  private:
    std::shared_ptr<TSDBAccess> m_access;
    ServerConnectionSettings m_settings;
    std::shared_ptr<HTTPProxyInfo> m_proxy;
    ustring m_serviceURL;
    bool m_syncAll = false;
    bool m_result = false;
    LiveSyncUpdaterFactory m_updaters;
};

// Where the free functions find the application's database access and its
// server connection settings. The application sets them at start-up;
// without an access provider nothing is synchronised. Without a settings
// provider the settings come from the configuration values SYNCURL,
// IMAGEURL and TRACE.
struct LiveSyncHost {
    std::function<std::shared_ptr<TSDBAccess>()> databaseAccess;
    std::function<ServerConnectionSettings()> connectionSettings;
    // Tests only: a replacement for the access object's updater.
    LiveSyncUpdaterFactory updaters;
};
void setLiveSyncHost(LiveSyncHost host);

// Runs the live synchronisation for the ticket behind the long-operation
// dialog. Does nothing (false) unless the user has the database
// synchronisation right (bit 16 of private1), the preference LiveSync is on
// and a database is configured. False too when the user cancels.
bool syncMissingPublicationsForTicket(const WTicketT& ticket);
// One run, behind one dialog, for the destinations of all the tickets. The
// run works on a combined copy; the country codes and names it finds are
// written back into each ticket's own destinations.
bool syncMissingPublicationsForTickets(const std::vector<WTicketT>& tickets);
