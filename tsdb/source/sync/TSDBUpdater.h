// The one writer of the local reference database. The access object creates
// it while its update permission is free; the updater fills and refreshes the
// database from the server's HG queries (creation and user record, country
// list, change detection and batched reload, colour profiles, selection,
// schema upgrade) and reports only through three optional callbacks. Every
// step commits its own transaction; commit publishes the working copy.
//
// The operations live in files of their own:
//   TSDBUpdater.cpp            object, callbacks, commit, failure handling
//   TSDBUpdaterCreate.cpp      create, user record, country list
//   TSDBUpdaterSync.cpp        sync, syncPublications, syncCountries, applySelection
//   TSDBUpdaterReload.cpp      determineUpdates and the insert steps
//   TSDBUpdaterProfiles.cpp    syncColourProfiles, downloadColourProfiles
//   TSDBUpdaterSelection.cpp   countries and publication selection
//   TSDBUpdaterUpgrade.cpp     upgrade, upgradeSchema
#pragma once

#include "tsdb/source/DBRecords.h"
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/HGDLLQuery.h"
#include "tsdb/source/SQLDB.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ucomposed_string.h"

#include <functional>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

class TSDBAccess;
class HGDLLHTTPQuery;

// A localisable text with arguments; the receiver translates and expands it.
using ParamString = ucomposed_string;

class TSDBUpdater {
  public:
    enum State { kUnchanged = 0, kUpdated = 1, kFailed = 2 };
    // The schema version this program writes; a stored higher one is refused.
    static constexpr int32_t kDatabaseVersion = tsdb::kDatabaseVersion;

    using CommentaryCallback = std::function<void(const ParamString&)>;
    using ExceptionCallback =
        std::function<void(const ParamString& title, const ParamString& message)>;
    using ProgressCallback = std::function<void(int percent)>;

    // Made only by TSDBAccess::createUpdater, which holds the update
    // permission for it.
    TSDBUpdater(const std::shared_ptr<TSDBAccess>& access,
                const ServerConnectionSettings& settings);
    ~TSDBUpdater();
    TSDBUpdater(const TSDBUpdater&) = delete;
    TSDBUpdater& operator=(const TSDBUpdater&) = delete;

    // Reads the stored user row; TSDBException 10 for a newer database.
    void readUser();

    void setCommentaryCallback(CommentaryCallback callback);
    void setExceptionCallback(ExceptionCallback callback);
    void setProgressCallback(ProgressCallback callback);

    // Creation, user record and country list.
    bool create(const ServiceCredentials& credentials);
    bool getAndUpdateUserRecord(SQLDB& db, bool setSyncDate);
    // Without a connection, the access object's store.
    void synchroniseCountryList(SQLDB* db = nullptr);

    // The two synchronisation entry points: true unless the run failed or
    // was cancelled (state kFailed).
    bool sync(const UFileSpecCore& dataFolder, bool forceAll);
    bool syncPublications(const UFileSpecCore& dataFolder,
                          const std::vector<DBPublisherPublication>& publications);

    // Countries and the publications kept of them.
    void getCountries(std::vector<DBCountry>& countries);
    void getCountryPublications(const ustring& countryCode,
                                std::vector<DBPublisherPublication>& publications);
    void setCountryChoices(const std::vector<DBCountry>& countries);
    ustring setPublicationSelection(const ustring& countryCode,
                                    std::vector<DBPublisherPublication>& publications);

    // Brings a database of an earlier version up to the current schema.
    void upgrade();

    // Publishes the work when the state is kUpdated.
    bool commit();

    DBUser user() const { return _user; }
    ustring syncTime() const { return _user.syncTime; }
    State state() const { return m_state; }

  protected:
    // The synchronisation run and its steps.
    void syncCountries(SQLDB& db, const UFileSpecCore& dataFolder, bool toSyncOnly, bool forceAll);
    void applySelection(SQLDB& db);

    // Change detection and the batched reload of what changed.
    bool determineUpdates(SQLDB& db, const ustring& countryCode, const ustring& countryName,
                          bool selectedOnly, bool toSyncOnly, bool forceAll);
    void insertPublishers(SQLDB& db);
    void insertColours(SQLDB& db);
    void insertPublications(SQLDB& db);
    void insertSections(SQLDB& db);
    void insertMechSpecs(SQLDB& db);
    void insertSizes(SQLDB& db);
    void insertStyles(SQLDB& db);

    // Colour profiles named by the mech specs, in the database and on disk.
    void syncColourProfiles(SQLDB& db, const UFileSpecCore& dataFolder);
    void downloadColourProfiles(SQLDB& db, const UFileSpecCore& dataFolder);

    void upgradeSchema(SQLDB& db, int32_t storedVersion);

    // The two entry points run their work through runGuarded, which
    // reports a cancellation or an error through the callbacks, rolls back
    // what is open, marks the updater failed and frees its update
    // permission; false then.
    bool runGuarded(const std::function<void()>& work);
    void failRun();
    // The access object and its store, or nulls when the store is closed.
    std::shared_ptr<TSDBAccess> lockAccess(SQLDB*& store) const;

    // Callback helpers: an empty callback is not called.
    void comment(const ParamString& text) const;
    void progress(int percent) const;
    void reportException(const ParamString& title, const ParamString& message) const;

    // ---- TSDBUpdaterCreate.cpp ----
    // Runs one server query with an interruption point before and after it.
    static void performQuery(HGDLLHTTPQuery& query);
    // Reads the single user row into _user (a default record unless the
    // table holds exactly one row).
    void readUserRow(SQLDB& db);
    // The server's answer when it last refused the credentials (code 0: it
    // did not); a synchronisation run reports it as its failure.
    int32_t m_rejectionCode = 0;
    ustring m_rejectionMessage;

    // ---- TSDBUpdaterSync.cpp ----
    // The end of a run: the credentials' refusal raised as its failure, else
    // "Database is up to date".
    void finishRun();
    // The publications as the selection step left them, read in its one
    // pass over the table, so that the change detection of the countries
    // after it need not read the table again; kept while only the change
    // detection's own deletions change the table (they are taken out), and
    // dropped before a country's reload and at the end of the run. Only
    // rows with an integer publisher ID are kept (no other can belong to a
    // publisher of a country); empty when not known.
    struct PublicationRow {
        int64_t rowID = 0;
        int64_t publisherID = 0;
        int64_t publicationID = 0;
        enum Kind : uint8_t { integer, null, other } kind = integer; // of the publication ID
    };
    std::shared_ptr<std::vector<PublicationRow>> m_publicationRows;
    // Likewise the publishers' IDs, change stamps and country codes (every
    // publisher ID an integer), kept until a reload changes the table.
    struct PublisherRow {
        int64_t publisherID = 0;
        int64_t lastModified = 0;
        ustring countryCode;
        bool codeIsText = false; // else NULL or a blob: equal to no code
    };
    std::shared_ptr<std::vector<PublisherRow>> m_publisherRows;
    // True while syncCountries runs: only then does the selection step keep
    // the publications for the change detection.
    bool m_inRun = false;
    // Runs head (a statement ending in "rowid IN (") for the row IDs, some
    // hundred to a statement.
    static void execForRowIDs(SQLDB& db, const char* head, const std::vector<int64_t>& rowIDs);

    // ---- TSDBUpdaterReload.cpp ----
    // Deletes the publications of the country's publishers whose ID is not
    // in the listed set, as "publicationID NOT IN (the list)" decides.
    void deleteUnlisted(SQLDB& db, const ustring& countryCode,
                        const std::unordered_set<int64_t>& listed);

    // True while the update permission taken for this updater is still held
    // by it (so a later updater's permission is never released).
    bool m_ownsLock = true;

    // The updater keeps its access alive: an owner that lets go of the
    // access first (or a run that held the last other reference) leaves the
    // access to end with the updater, after the permission is freed.
    std::shared_ptr<TSDBAccess> m_access;
    DBUser _user;
    ServerConnectionSettings m_settings;
    State m_state = kUnchanged;
    // Decimal ID texts, ordered as strings.
    std::set<ustring> m_updatedPublisherIDs;
    std::set<ustring> m_updatedPublicationIDs;
    std::set<ustring> m_updatedMechSpecIDs;
    CommentaryCallback m_commentary;
    ExceptionCallback m_exception;
    ProgressCallback m_progress;

    // TSDBUpdaterProfiles.cpp: the folders of the profiles shipped with the
    // program, CMYK then Gray; when empty, "Required/Profiles/CMYK" and
    // "Required/Profiles/Gray" are looked up among the resources.
    std::vector<UFileSpecCore> m_shippedProfileFolders;
    std::vector<UFileSpecCore> shippedProfileFolders() const;
};
