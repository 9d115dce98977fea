/*
 * Stores profile records as files below a data folder's "Settings" and removes them again. The
 * name-based functions turn a name into a path through userProfilePath, whose empty result means
 * the name was refused. Saving then goes through writeProfile. The list change is announced after
 * the disk operation has succeeded, so listeners that reread the folder find the new state.
 */
#include "preferences/ProfileFiles.h"

#include "ticketHandling/LocalProfileRepository.h"

#include <cstdio>
#include <fstream>

namespace profilefiles {

bool writeProfile(const UFileSpecCore& path, const umessage& record) {
    if (!path.is_valid())
        return false;
    const std::string target = path.native_path();
    // The sibling sits in the target's own folder, so the rename stays within one file system:
    // "a.mvs" is written as "a.mvs.saving".
    const std::string temporary = target + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        record.write(out);
        out << '\n';
        out.flush();
        // Buffered output can fail as late as the flush, so the stream is judged after it and
        // before the old file is replaced.
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

UFileSpecCore userProfilePath(const UFileSpecCore& dataFolder, const ustring& name) {
    if (!LocalProfileRepository::isProfileName(name) || !dataFolder.is_valid())
        return UFileSpecCore();
    UFileSpecCore path = dataFolder;
    path.append("Settings");
    path.append(ustring(name.str() + ".mvs"));
    return path;
}

bool saveUserProfile(const UFileSpecCore& dataFolder, const ustring& name, const umessage& record) {
    if (!dataFolder.is_directory())
        return false;
    const UFileSpecCore path = userProfilePath(dataFolder, name);
    if (!path.is_valid())
        return false;
    UFileSpecCore settings = dataFolder;
    settings.append("Settings");
    // The result of mkdir is not looked at; if the folder is still absent, writeProfile cannot
    // open its temporary file and returns false.
    if (!settings.is_directory())
        settings.mkdir();
    if (!writeProfile(path, record))
        return false;
    LocalProfileRepository::profileListChanged()();
    return true;
}

bool deleteUserProfile(const UFileSpecCore& dataFolder, const ustring& name) {
    const UFileSpecCore path = userProfilePath(dataFolder, name);
    if (!path.is_file() || !path.remove())
        return false;
    LocalProfileRepository::profileListChanged()();
    return true;
}

} // namespace profilefiles
