// The store of check-settings profiles (".mvs" files) as the ticket code
// reads it: the built-in set among the resources
// ("Required/Settings/DefaultSet") and the user's folder "Settings" in the
// data folder, where a name with "/" names a file in a sub-folder.
//
// A profile name comes from tickets, which come from outside: it is a name,
// never a path. An absolute name, a ".." part, a backslash or a NUL byte
// names no profile, so a ticket cannot make the program read a file outside
// the two profile folders.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// A check-settings profile and its "checks" member, both shared; empty when
// no profile is loaded.
struct WMVS {
    std::shared_ptr<umessage> profile;
    std::shared_ptr<umessage> checks;
    bool empty() const { return !profile; }
};

namespace LocalProfileRepository {
// The largest profile file read. The shipped profiles are a few kilobytes.
inline constexpr std::uint64_t kMaxProfileFileBytes = 16ull * 1024 * 1024;
// True when name can name a profile (see above).
bool isProfileName(const ustring& name);
// Reads a profile file (JSON, else binary); a profile without "what" takes
// the file's base name. The file is opened once and read only when the
// opened file is a regular file (a named pipe, a device or a folder is
// refused at once, also behind a symbolic link) of at most
// kMaxProfileFileBytes. False, out unchanged, when it cannot be read.
bool getProfile(const UFileSpecCore& path, WMVS& out);
bool getProfileByName(const UFileSpecCore& dataFolder, const ustring& name, WMVS& out);
// Whether getProfile succeeds on the file.
bool canLoadProfile(const UFileSpecCore& path);
// The built-in file of the name when it exists, else the user's file (which
// need not exist); the empty path for a name that is no profile name.
UFileSpecCore profilePath(const UFileSpecCore& dataFolder, const ustring& name);
// The user's file of the name ("Settings/<name>.mvs" in the data folder);
// the empty path for a name that is no profile name.
UFileSpecCore userProfilePath(const UFileSpecCore& dataFolder, const ustring& name);

// The names (file names without ".mvs", the extension compared in lower
// case) of the built-in profiles, and of the user's profiles in the data
// folder's "Settings" with their sub-folder prefixes ("Group/Name"); sorted
// by name. Sub-folders named "(...)" are skipped, symbolic links to folders
// are not followed, and folders deeper than eight levels are not listed.
std::vector<ustring> listDefaultSet();
std::vector<ustring> listUserProfiles(const UFileSpecCore& dataFolder);
// The name stored in the built-in profile of that file name (read once per
// process), else the given name itself.
ustring defaultSetProfileName(const ustring& fileName);

// Writes the record as one JSON line and a line feed to a temporary
// sibling of the path and renames it over the file, so that a failed write
// leaves the old file whole; false (and the file as it was) on failure.
bool writeProfileFile(const UFileSpecCore& path, const umessage& record);
// Writes the profile as one JSON line into the user's file of the name,
// through a temporary file renamed over it, creating "Settings" when
// missing; a name with "/" needs its sub-folder to exist. True when the
// file was written; then profileListChanged is emitted. False, nothing
// changed and nothing emitted, when the data folder is no folder, the name
// is no profile name or the file cannot be written.
bool saveUserProfile(const UFileSpecCore& dataFolder, const ustring& name, const WMVS& profile);
// Removes the user's file of the name; true, and profileListChanged
// emitted, when a file was removed. Built-in profiles and folders are never
// removed.
bool deleteUserProfile(const UFileSpecCore& dataFolder, const ustring& name);

// Emitted after a user profile was saved or deleted; any thread may emit
// it, so a window's handler only posts to its own thread.
boost::signals2::signal<void()>& profileListChanged();
// The same signal under the name the windows know it by.
inline boost::signals2::signal<void()>& localProfilesChanged() {
    return profileListChanged();
}
} // namespace LocalProfileRepository
