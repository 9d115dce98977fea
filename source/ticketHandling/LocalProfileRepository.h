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
// True when name can name a profile (see above).
bool isProfileName(const ustring& name);
// Reads a profile file (JSON, else binary); a profile without "what" takes
// the file's base name. False, out unchanged, when it cannot be read.
bool getProfile(const UFileSpecCore& path, WMVS& out);
bool getProfileByName(const UFileSpecCore& dataFolder, const ustring& name, WMVS& out);
// The built-in file of the name when it exists, else the user's file (which
// need not exist); the empty path for a name that is no profile name.
UFileSpecCore profilePath(const UFileSpecCore& dataFolder, const ustring& name);

// The names (file names without ".mvs", the extension compared in lower
// case) of the built-in profiles, and of the user's profiles in the data
// folder's "Settings"; sorted by name.
std::vector<ustring> listDefaultSet();
std::vector<ustring> listUserProfiles(const UFileSpecCore& dataFolder);
// The name stored in the built-in profile of that file name (read once per
// process), else the given name itself.
ustring defaultSetProfileName(const ustring& fileName);
// Emitted by whoever saves or deletes a user profile; any thread may emit
// it, so a window's handler only posts to its own thread.
boost::signals2::signal<void()>& profileListChanged();
} // namespace LocalProfileRepository
