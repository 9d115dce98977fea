// The colour profiles the stored mech specs name: their rows are fetched
// from the server into "colourProfile", and each profile file is made
// present in the data folder's "Profiles" (copied when the program ships
// it, downloaded from the image server otherwise).
#include "tsdb/source/sync/TSDBUpdater.h"

#include "tsdb/source/ColourProfileInstaller.h"
#include "tsdb/source/sync/HGDLLInsert.h"
#include "tsdb/source/sync/ProfileDownloader.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <map>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The SQL texts in syncColourProfiles and downloadColourProfiles spell this name out, so a rename
// must change them too.
constexpr const char* kTempTable = "temp_colourProfile";

UFileSpecCore child(const UFileSpecCore& folder, const ustring& name) {
    UFileSpecCore path = folder;
    path.append(name);
    return path;
}

// The kind of the entry itself (a link is not followed); 0 when missing.
mode_t entryKind(const UFileSpecCore& path) {
    struct stat info;
    const std::string native = path.native_path();
    if (native.empty() || ::lstat(native.c_str(), &info) != 0)
        return 0;
    // Only the type bits are kept, so callers can compare with S_IFDIR directly: mode 040755
    // becomes 040000.
    return info.st_mode & S_IFMT;
}

// Unlike entryKind, this follows links: a link to a regular file counts, while a dangling link or
// a folder does not.
bool isRegularFileFollowed(const UFileSpecCore& path) {
    struct stat info;
    const std::string native = path.native_path();
    return !native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file still to be made present: url names either a shipped copy or the image server's file,
// target its place in "Profiles".
struct PlannedFetch {
    std::string url;
    UFileSpecCore target;
};

} // namespace

// A non-empty m_shippedProfileFolders replaces the lookup altogether. Otherwise the order is CMYK,
// then Gray, which is also the order in which downloadColourProfiles searches for a file.
std::vector<UFileSpecCore> TSDBUpdater::shippedProfileFolders() const {
    if (!m_shippedProfileFolders.empty())
        return m_shippedProfileFolders;
    std::vector<UFileSpecCore> folders;
    for (const char* kind : {"Required/Profiles/CMYK", "Required/Profiles/Gray"}) {
        UFileSpecCore found = find_localised_resource(ustring(kind));
        // A folder that was not found stays in the list under its relative name, so that the
        // caller's check can report it.
        folders.push_back(found.is_valid() ? found : UFileSpecCore(kind));
    }
    return folders;
}

// Needs the mech specs to be stored already, since they decide which profiles are requested. The
// replies are cleaned and given an owner in a temporary table before downloadColourProfiles copies
// them into the lasting one.
void TSDBUpdater::syncColourProfiles(SQLDB& db, const UFileSpecCore& dataFolder) {
    std::set<ustring> ids;
    // UNION and the set both merge repeats: mech specs with the profile pairs (5, 7) and (5, 9)
    // request 5, 7 and 9.
    db.singleColumnQuery("SELECT DISTINCT(processProfileID) FROM mechspec UNION SELECT "
                         "DISTINCT(grayscaleProfileID) FROM mechspec;",
                         ids);
    // Without IDs the stored colourProfile rows stay as they are and m_state is not touched.
    if (ids.empty())
        return;

    db.createTempTable<DBColourProfile>(kTempTable);
    boost::this_thread::interruption_point();
    {
        HGDLLGetColourProfiles query(m_settings, db, _user, kTempTable, &ids, "PROFILEID");
        query.perform();
    }
    boost::this_thread::interruption_point();

    db.exec("DELETE FROM temp_colourProfile WHERE filename = '';");
    // The owner is the publisher of one mech spec that names the profile with type 1. If there is
    // none, the subquery has no row and ownerID becomes NULL.
    db.exec("UPDATE temp_colourProfile SET ownerID = ( SELECT publisherID FROM mechspec WHERE "
            "(processProfileType = 1 AND processProfileID = profileID) OR (grayscaleProfileType "
            "= 1 AND grayscaleProfileID = profileID) LIMIT 1);");
    // Has to run before the DROP, because it copies its rows from the temporary table.
    downloadColourProfiles(db, dataFolder);
    db.exec("DROP TABLE temp_colourProfile;");
    // Reached even when single files could not be fetched, since those failures are only logged; a
    // failed replacement of the rows throws past it.
    m_state = kUpdated;
}

// Works in three stages: check and tidy the folders, replace the table's rows, then plan and start
// the fetches. Errors in the first two reach the caller if thrown; in the last one only a cancel
// does.
void TSDBUpdater::downloadColourProfiles(SQLDB& db, const UFileSpecCore& dataFolder) {
    const char* f = "TSDBUpdater::downloadColourProfiles";
    TS_LOG_INFO(f) << "downloading profiles for db at " << dataFolder.path();

    // A broken installation is the caller's error, found before anything
    // is changed.
    const std::vector<UFileSpecCore> shipped = shippedProfileFolders();
    for (const UFileSpecCore& folder : shipped) {
        if (!folder.is_valid() || !folder.is_directory()) {
            TS_LOG_ERROR(f) << "required profile folder missing: " << folder.path();
            throw std::runtime_error("Please re-install Tessarin");
        }
    }

    const UFileSpecCore profiles = child(dataFolder, "Profiles");
    const UFileSpecCore custom = child(profiles, "CustomProfiles");
    // No other call here makes "Profiles", so this one has to provide both levels. A failure is
    // logged and the rows are still stored.
    if (!custom.mkdirs())
        TS_LOG_ERROR(f) << "cannot create the profile folder " << custom.path();
    // Folders left by earlier versions go; the user's own profiles and the
    // profile files stay.
    for (const UFileSpecCore& entry : profiles.children()) {
        // entryKind does not follow links, so a link to a folder is not taken for a folder and
        // stays.
        if (entryKind(entry) == S_IFDIR && entry.name() != ustring("CustomProfiles") &&
            !entry.remove())
            TS_LOG_WARN(f) << "cannot remove the folder " << entry.path();
    }

    // The table takes the fetched rows as a whole or not at all.
    const bool ownTransaction = !db.inTransaction();
    // SQLite refuses a BEGIN inside an open transaction. When the caller has one, committing or
    // rolling back is left to the caller as well.
    if (ownTransaction)
        db.exec("BEGIN;");
    try {
        db.exec("DELETE FROM colourProfile;");
        db.exec("INSERT INTO colourProfile (profileID, ownerID, dateModified, fileName, "
                "remotePath, md5) SELECT profileID, ownerID, dateModified, fileName, remotePath, "
                "md5 FROM temp_colourProfile ORDER BY rowid;");
        if (ownTransaction)
            db.commitTransaction();
    } catch (...) {
        // The catch-all also covers a cancel, so the old rows come back whatever interrupted the
        // replacement.
        if (ownTransaction)
            db.rollbackIfOpen();
        throw;
    }

    // A failed copy or download does not fail the run: the next refresh
    // tries again for every file still missing or damaged.
    try {
        std::vector<DBColourProfile> rows;
        db.select(DBColourProfile::fieldDescriptors(), "colourProfile", "", rows);
        // Keyed by file name, so the fetches start in name order, not in row order.
        std::map<ustring, PlannedFetch> plan;
        std::set<ustring> seen;
        for (const DBColourProfile& row : rows) {
            boost::this_thread::interruption_point();
            const ustring& name = row.fileName;
            // A name counts as seen before the checks below. If its first row is then refused, a
            // second row with the same name is not tried instead.
            if (name.empty() || !seen.insert(name).second)
                continue; // the first row of a file name wins
            // The name comes from a fetched row and is about to be appended to a folder path, so
            // it is checked first.
            if (!isPlainFileName(name)) {
                TS_LOG_WARN(f) << "profile file name refused: " << name;
                continue;
            }
            const UFileSpecCore target = child(profiles, name);
            if (isUsableICCProfile(target))
                continue;
            if (entryKind(target) != 0) {
                TS_LOG_WARN(f) << "profile file name taken by another entry: " << target.path();
                continue;
            }
            PlannedFetch fetch{std::string(), target};
            // A shipped copy is preferred to a download, and the first folder that has the file
            // ends the search.
            for (const UFileSpecCore& folder : shipped) {
                const UFileSpecCore source = child(folder, name);
                if (isRegularFileFollowed(source)) {
                    fetch.url = localProfileURL(source);
                    break;
                }
            }
            if (fetch.url.empty()) {
                try {
                    // An address that cannot be built costs only this profile; the loop goes on
                    // with the next row.
                    fetch.url = profileDownloadURL(m_settings.imageURL.str(), row.remotePath.str(),
                                                   name.str());
                } catch (const std::invalid_argument& e) {
                    TS_LOG_WARN(f) << "profile not fetched: " << e.what();
                    continue;
                }
            }
            plan.emplace(name, std::move(fetch));
        }
        if (plan.empty())
            return;

        // One counter and one total are shared by the downloaders of this run; with three planned
        // files each gets the same counter and a total of 3.
        auto started = std::make_shared<int>(0);
        const int total = static_cast<int>(plan.size());
        for (const auto& entry : plan) {
            boost::this_thread::interruption_point();
            auto downloader = std::make_shared<ProfileDownloader>(started, total);
            downloader->setCommentaryCallback(m_commentary);
            downloader->setLocalSourceFolders(shipped);
            downloader->setConnectionSettings(m_settings);
            downloader->start(entry.second.url, entry.second.target);
        }
    } catch (const boost::thread_interrupted&) {
        // boost::thread_interrupted does not derive from std::exception, so without this clause
        // the catch-all below would swallow the cancel.
        throw; // a cancel ends the run, as everywhere else
    } catch (const std::exception& e) {
        TS_LOG_ERROR(f) << e.what();
    } catch (...) {
    }
}
