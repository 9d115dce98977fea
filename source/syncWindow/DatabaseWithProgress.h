// Opening the configured database, a chosen database file and the database
// updater behind the long-operation window, and the one error box that says
// why one of them failed. Failures come back as a code and a text: a
// database error its code and text, another exception code 1 and its text,
// anything else code 1 and "Unknown exception"; code 0 means none.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <memory>

class TSDBAccess;
class TSDBUpdater;

// The database the preferences name, upgraded first when the user agrees
// (asked at most twice); empty (code 0) when none is configured. When the
// file is no database or has vanished the preferences forget it; a lock, a
// read error or a database of a newer version leave them as they are. A
// format update that fails (no updater while the synchronisation holds it:
// code 7) gives the database back with the failure.
std::shared_ptr<TSDBAccess> openDatabaseWithProgress(int& errorCode, ustring& errorText);
// A database file the user chose (kind "prefs_db" from the preferences
// window); empty for a database in the older format.
std::shared_ptr<TSDBAccess> openDatabaseFileWithProgress(const UFileSpecCore& path,
                                                         const ustring& kind, int& errorCode,
                                                         ustring& errorText);
// The updater of the access object, with the metadata definition fetched
// for its user; empty for a database in the older format or while another
// updater exists.
std::unique_ptr<TSDBUpdater> updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access,
                                                        int& errorCode, ustring& errorText);
// Shows the failure in a box; code 0 shows nothing.
void reportDatabaseError(int errorCode, const ustring& errorText);
