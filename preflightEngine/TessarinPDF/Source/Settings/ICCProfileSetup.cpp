// The job's ICC profiles: where a profile named by the settings is found,
// and the records kept of the CMYK and Gray process profiles.
//
// Names come from settings, tickets and server data. A name is a plain file
// name; an absolute path is taken only when it is a regular file inside one
// of the folders searched. Only regular files are opened (a FIFO would block
// the run), and the walk of the custom folder tree remembers the folders it
// has seen, so a symbolic link back to a parent ends the walk.
#include "Settings/BCheckSettingList.h"

#include "Resource/Color/Color_Utility/UICCUtils.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Settings/StandardsHandler.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <climits>
#include <cstdlib>

namespace {

// Folders the custom walk looks into at most; the tree is the user's own,
// the bound keeps a huge or hostile tree from stalling every run.
constexpr size_t kMaxCustomFolders = 4096;

// stat follows symbolic links, so a link to a regular file counts as one, while a folder, a FIFO
// or a dangling link does not.
bool isRegularFile(const UFileSpecCore& path) {
    struct stat info;
    std::string native = path.native_path();
    return !native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Resolves links and ".." parts. An empty result means the path could not be resolved. realpath
// allocates the buffer when given null, so it is copied and then freed here.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The file lies inside the folder once both are resolved.
bool isInside(const std::string& fileReal, const UFileSpecCore& folder) {
    if (!folder.is_valid())
        return false;
    std::string folderReal = realPath(folder.native_path());
    // The file's path must be longer than the folder's, which also keeps the index of the
    // separator test below within the string.
    if (folderReal.empty() || fileReal.size() <= folderReal.size())
        return false;
    // The separator test stops a sibling folder with the same beginning from matching: for the
    // folder "/a/prof" the file "/a/profiles/x.icc" agrees in the first 7 characters, but the next
    // one is 'i' and not '/'.
    return fileReal.compare(0, folderReal.size(), folderReal) == 0 &&
           fileReal[folderReal.size()] == '/';
}

// Works on a copy because append changes the path it is called on.
UFileSpecCore child(const UFileSpecCore& folder, const ustring& name) {
    UFileSpecCore out = folder;
    out.append(name);
    return out;
}

// Depth-first walk with its own stack in place of recursion. A folder is tested for the name
// before its subfolders are pushed, so a match in the root wins over deeper ones. Between
// subfolders the last one pushed is looked into first, so the winner among equal names there
// depends on the order of children().
UFileSpecCore searchCustomTree(const UFileSpecCore& root, const ustring& name) {
    std::vector<UFileSpecCore> stack{root};
    // Device and inode together identify a folder whatever path led to it, which is how a link
    // back to a parent is recognised.
    std::set<std::pair<dev_t, ino_t>> visited;
    while (!stack.empty() && visited.size() < kMaxCustomFolders) {
        UFileSpecCore folder = stack.back();
        stack.pop_back();
        struct stat info;
        std::string native = folder.native_path();
        // The insert stands last in the condition, so only existing folders enter the set and
        // count towards the limit. It reports false for a folder already seen, which is then
        // skipped without listing its children again.
        if (native.empty() || ::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            !visited.insert({info.st_dev, info.st_ino}).second)
            continue;
        UFileSpecCore candidate = child(folder, name);
        if (isRegularFile(candidate))
            return candidate;
        for (const UFileSpecCore& entry : folder.children())
            if (entry.is_directory())
                stack.push_back(entry);
    }
    // Folders are left on the stack only when the limit ended the loop. A walk that simply found
    // nothing empties the stack and gives no warning here.
    if (!stack.empty())
        TS_LOG_WARN("ACheckSettingList::findICCProfile")
            << "the search for profile " << name << " in " << root.path() << " stopped after "
            << kMaxCustomFolders << " folders; profiles in further folders are not found";
    return UFileSpecCore();
}

} // namespace

// Looks for a plain name in the custom tree, then the resource folder for folderWord, then the
// system folder; the first regular file wins. A valid result is not proof that the file exists,
// since two of the failure paths return a place in the system folder, so a caller that opens the
// file must test it first.
UFileSpecCore ACheckSettingList::findICCProfile(const ustring& name,
                                                const ustring& folderWord) const {
    // mLocate, when set, takes the place of the default resource lookup for both the folder and
    // the file.
    auto locate = mLocate ? mLocate : [](const ustring& relative) {
        return find_localised_resource(relative);
    };
    UFileSpecCore resourceFolder = locate("Required/Profiles/" + folderWord);
    UFileSpecCore systemFolder = UFileSpecCore::from_folder_id(UFileSpecCore::kColorProfileFolder);
    bool customIsFolder = mCustomFolder.is_valid() && mCustomFolder.is_directory();
    auto found = [&](const UFileSpecCore& file) {
        TS_LOG_INFO("ACheckSettingList::findICCProfile")
            << "Found profile " << name << " at " << file.path();
        return file;
    };

    if (UFileSpecCore::is_absolute_path(name)) {
        UFileSpecCore file(name);
        // The path is resolved before the folder test, so "/profiles/../other/x.icc" is judged as
        // "/other/x.icc" and does not pass as a file of "/profiles".
        std::string real = isRegularFile(file) ? realPath(file.native_path()) : std::string();
        if (!real.empty() && ((customIsFolder && isInside(real, mCustomFolder)) ||
                              isInside(real, resourceFolder) || isInside(real, systemFolder)))
            return found(file);
        TS_LOG_WARN("ACheckSettingList::findICCProfile")
            << "profile path " << name << " is not a file of the profile folders";
        // Only the name part of the rejected path is kept and placed in the system folder. Whether
        // such a file exists is not tested here.
        return child(systemFolder, UFileSpecCore(name).name());
    }
    // The name is joined to folder paths in every step below, so anything but a plain file name
    // has to be turned away before them.
    if (!IsPlainProfileName(name)) {
        TS_LOG_WARN("ACheckSettingList::findICCProfile")
            << "profile name " << name << " is not a plain file name";
        return UFileSpecCore();
    }
    if (customIsFolder) {
        UFileSpecCore file = searchCustomTree(mCustomFolder, name);
        if (file.is_valid())
            return found(file);
    }
    // The locator is asked for the file itself and not for a child of resourceFolder, which serves
    // only the test of absolute paths above.
    UFileSpecCore resource = locate("Required/Profiles/" + folderWord + "/" + name);
    if (resource.is_valid() && isRegularFile(resource))
        return found(resource);
    UFileSpecCore system = child(systemFolder, name);
    if (systemFolder.is_valid() && isRegularFile(system))
        return found(system);
    TS_LOG_WARN("ACheckSettingList::findICCProfile") << "profile " << name << " was not found";
    if (customIsFolder)
        TS_LOG_INFO("ACheckSettingList::findICCProfile")
            << "  paths searched: " << mCustomFolder.path();
    TS_LOG_INFO("ACheckSettingList::findICCProfile")
        << "  paths searched: Required/Profiles/" << folderWord;
    if (systemFolder.is_directory())
        TS_LOG_INFO("ACheckSettingList::findICCProfile")
            << "  paths searched: " << systemFolder.path();
    // Not a regular file at this point, but still returned as the place where the profile was
    // expected. setUpICCProfiles tests it again and records the profile as missing.
    return system;
}

// Fills the two process profile records, index 0 for CMYK and 1 for Gray, with their requested
// flags. The getters at the end of the file only read what is stored here, so they answer for the
// profile set up last.
void ACheckSettingList::setUpICCProfiles() {
    bool overrideOn = false;
    isSwitchOn("Setting_OverrideDestinationProfiles", overrideOn);
    // Fallback names in the same order, CMYK then Gray. Each is replaced only by a parameter that
    // is present and not empty.
    ustring local[2] = {"USWebCoatedSWOP.icc", "20 Dot Gain.icc"};
    CheckSettingValues locals = getSetting("Setting_LocalOutputProfiles");
    for (int i = 0; i < 2; ++i)
        if (!locals.empty() && locals.hasParameter(i) && !locals.parameters[i].empty())
            local[i] = locals.parameters[i];
    // Reset first because the loop sets it only when a CMYK profile is requested; otherwise the
    // value of an earlier set-up would remain.
    mProcessProfileSwitch = false;
    static const char* const kKeys[] = {"Setting_ProcessProfile", "Setting_GrayscaleProfile"};
    static const char* const kFolders[] = {"CMYK", "Gray"};
    bool* requested[] = {&mCMYKRequested, &mGrayRequested};
    for (int i = 0; i < 2; ++i) {
        CheckSettingValues setting = getSetting(kKeys[i]);
        ustring name = !setting.empty() && setting.hasParameter(0) ? setting.parameters[0] : "";
        ustring mode = !setting.empty() && setting.hasParameter(1) ? setting.parameters[1] : "";
        *requested[i] = !name.empty() && mode != "silent";
        // With the name "A.icc" and the mode "silent", the local profile is used when the override
        // is on, and "A.icc" is still looked up when it is off; in both cases the profile does not
        // count as requested. An empty name takes the local profile whatever the mode.
        if ((overrideOn && mode == "silent") || name.empty())
            name = local[i];
        // A new record for each pass, so a profile that is missing or unreadable carries no
        // description or ID over from another one.
        ICCProfileRecord record;
        UFileSpecCore file = findICCProfile(name, kFolders[i]);
        if (file.is_valid() && isRegularFile(file)) {
            record.path = file.path();
            UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromFile(file.native_path());
            if (profile) {
                record.description = ustring(UICCUtils::GetICCProfileName(profile));
                record.profileID = UICCUtils::GetProfileID(profile);
            } else {
                // The file exists but gives no profile: the record keeps its path, takes the file
                // name as description and has no ID set.
                TS_LOG_ERROR("ACheckSettingList::setUpICCProfiles")
                    << "profile " << name << " is unreadable";
                record.description = file.name(true);
            }
        } else {
            // For a missing file the path field holds the bare name looked for and not a location.
            record.path = name;
            record.description = "<missing>";
        }
        mProcessProfiles[i] = record;
        // The switch belongs to the CMYK profile alone and is read only when that profile was
        // requested; otherwise it stays false.
        if (i == 0 && *requested[0]) {
            bool on = false;
            isSwitchOn(kKeys[0], on);
            mProcessProfileSwitch = on;
        }
    }
}

void ACheckSettingList::getWorkingSpaceProfiles(ustring& rgbName, ustring& rgbPath,
                                                ustring& cmykName, ustring& cmykPath,
                                                ustring& grayName, ustring& grayPath) {
    // Only the paths are cleared. The names keep the caller's values wherever the setting gives no
    // parameter, so they can be passed in with defaults.
    rgbPath.clear();
    cmykPath.clear();
    grayPath.clear();
    CheckSettingValues r = getSetting("Setting_WorkingSpaceProfiles");
    if (r.empty())
        return;
    ustring* names[] = {&rgbName, &cmykName, &grayName};
    ustring* paths[] = {&rgbPath, &cmykPath, &grayPath};
    static const char* const kFolders[] = {"RGB", "CMYK", "Gray"};
    // Parameters 0, 1 and 2 are the RGB, CMYK and Gray names, matching the order of the three
    // arrays. A missing one leaves its path empty and does not stop the others.
    for (int i = 0; i < 3; ++i) {
        if (!r.hasParameter(i))
            continue;
        *names[i] = r.parameters[i];
        *paths[i] = findICCProfile(r.parameters[i], kFolders[i]).path();
    }
}

// The "mono" style selects the Gray record and any other style the CMYK one. The reference is to a
// member that the next setUpICCProfiles overwrites, so copy the record if it must outlast that.
const ICCProfileRecord& ACheckSettingList::getProcessProfile(bool& requested) const {
    if (mStyle == "mono") {
        requested = mGrayRequested;
        return mProcessProfiles[1];
    }
    requested = mCMYKRequested;
    return mProcessProfiles[0];
}

const ICCProfileRecord& ACheckSettingList::getCMYKProcessProfile(bool& requested,
                                                                 bool& processSwitch) const {
    requested = mCMYKRequested;
    processSwitch = mProcessProfileSwitch;
    return mProcessProfiles[0];
}

const ICCProfileRecord& ACheckSettingList::getGrayProcessProfile(bool& requested) const {
    requested = mGrayRequested;
    return mProcessProfiles[1];
}
