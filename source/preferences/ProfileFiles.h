// Writing and removing check-settings profiles for the windows: the
// compact JSON form and one line feed, written to a temporary sibling and
// renamed over the file, so a failed write leaves the old file whole.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

namespace profilefiles {
// Writes the record to the path; false (and the file as it was) on failure.
bool writeProfile(const UFileSpecCore& path, const umessage& record);
// Saves a user profile of that name in the data folder's "Settings" (made
// when missing; a name with "/" needs its sub-folder to exist); false for a
// missing data folder, a name that names no profile, or a failed write.
// Announces the change of the profile list on success only.
bool saveUserProfile(const UFileSpecCore& dataFolder, const ustring& name, const umessage& record);
// Removes the user profile of that name; true (and the list announced) when
// a file was removed.
bool deleteUserProfile(const UFileSpecCore& dataFolder, const ustring& name);
// The user's file of that name (which need not exist); empty for a name
// that names no profile.
UFileSpecCore userProfilePath(const UFileSpecCore& dataFolder, const ustring& name);
} // namespace profilefiles
