// Installation of colour profiles into the per-user colour folder (the
// stand-in of the system's colour directory): the database's profiles from
// the data folder's "Profiles", the program's required profiles and the
// user's custom profiles. Existing files are never overwritten.
//
// The profile list file "- Tessarin Profile List" names files to remove;
// only files directly inside the colour folder that this program installed
// (names recorded in "- Tessarin Installed Profiles" there) are deleted.
// No profile is installed under a name beginning "- Tessarin " (in any
// case), the names of these record files.
#pragma once

#include "utils/file/RunFolder.h"
#include "utils/file/UFileSpecCore.h"

#include <vector>

class SQLDB;

struct ProfileInstallResult {
    bool ok = true;
    // The required profile folder that is missing (an installation fault
    // for the caller to report), when ok is false.
    UFileSpecCore missingFolder;
    int32_t installed = 0;
    int32_t removed = 0;
};

struct ProfileFolders {
    UFileSpecCore colourFolder;
    // "Required/Profiles/CMYK", ".../Gray", ".../RGB" among the resources.
    std::vector<UFileSpecCore> requiredFolders;

    // The colour folder (special folder 6) and the required folders found
    // through the localised-resource lookup (empty paths when missing).
    static ProfileFolders standard();
};

// A file name from data: a plain name (no '/', '\\', NUL, not "." or "..",
// not empty).
bool isPlainFileName(const ustring& name);

// A file whose header is that of an ICC profile: at least the 128-byte
// header and the tag count, the signature "acsp" at offset 36, a declared
// size that the file holds, and a tag table inside the declared size.
bool isICCProfileFile(const UFileSpecCore& path);

// The start of the names of the staging folders beside profiles.
inline constexpr char kProfileStagingPrefix[] = ".profile-download-";

// A staging file of its own beside target, in a folder
// ".profile-download-<pid>-XXXXXX" of this process (invalid when the folder
// of target is missing). A profile is written there and takes its name only
// once whole (commit), so that a check reading the folder meanwhile never
// meets part of a file; another process's staging is never touched, and
// what killed copies left there goes by the lock rule of run folders.
tsu::file::StagingFile profileStagingFile(const UFileSpecCore& target);

// Copies a regular file to target, which must not exist, through
// profileStagingFile: the target's name stands only for the whole copy.
// False when it could not; nothing of this copy is left behind then.
bool copyProfileWhole(const UFileSpecCore& source, const UFileSpecCore& target);

// Installs one profile file into the colour folder under its own name:
// refused (false) when it is no ICC profile or a file of that name is
// there already. An installed file is recorded like the database's.
bool installProfileFile(const UFileSpecCore& source, const UFileSpecCore& colourFolder);

ProfileInstallResult installColourProfiles(const UFileSpecCore& dataFolder, SQLDB& store);
ProfileInstallResult installColourProfiles(const UFileSpecCore& dataFolder, SQLDB& store,
                                           const ProfileFolders& folders);
