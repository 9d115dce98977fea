// Colour-profile files of the effective profile: setting lookups, then the
// file of each name among the required profiles or under the data folder.
#include "app/ColourProfileFiles.h"

#include "PreflightEngine.h"
#include "Settings/ProblemDescriptionTable.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <cstring>
#include <sys/stat.h>

namespace {

const char* const kWorkingModels[3] = {"RGB", "CMYK", "Gray"};
const char* const kOutputModels[2] = {"CMYK", "Gray"};

// Text "P" value i of a setting entry.
bool parameterOf(const WCheckSetting& setting, uint64_t index, ustring& out) {
    return !setting.empty() && setting.entry()->get_string("P", index, out);
}

// Text "P" value i of the key's default in the pdf engine's descriptions.
bool defaultParameter(const char* key, uint64_t index, ustring& out) {
    const ProblemDescriptionTable* table = GetEngineProblemDescriptions("pdf");
    if (table == nullptr)
        return false;
    const std::shared_ptr<const umessage> defaults = table->find(key).defaults();
    return defaults && defaults->get_string("P", index, out);
}

bool statPath(const UFileSpecCore& path, struct stat& st) {
    return path.is_valid() && ::stat(path.native_path().c_str(), &st) == 0;
}

bool isRegularFile(const UFileSpecCore& path) {
    struct stat st;
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isMissing(const UFileSpecCore& path) {
    struct stat st;
    return !statPath(path, st) && !path.exists();
}

// The required profile of the name: the resources' file where one exists,
// else the path the missing file would have in the resources folder.
UFileSpecCore requiredProfile(const char* model, const ustring& name) {
    ustring relative("Required/Profiles/");
    relative += model;
    relative += "/";
    relative += name;
    UFileSpecCore found = find_localised_resource(relative);
    if (found.is_valid())
        return found;
    UFileSpecCore missing = resources_folder();
    if (missing.is_valid())
        missing.append(relative);
    return missing;
}

// Looks for the named profile of the colour model: the required profile
// when it is a regular file, else the entry in the data folder's subfolder
// when that folder exists (also a missing entry, which then names where it
// belongs), else the required profile's path. An empty or refused name
// leaves path as it was.
void findProfile(const UFileSpecCore& dataFolder, const char* subfolder, const char* model,
                 const ustring& name, UFileSpecCore& path, int* flag) {
    if (flag != nullptr)
        *flag = kProfileFromResources;
    if (name.empty())
        return;
    if (!isPlainProfileName(name)) {
        TS_LOG_WARN("findProfile") << "colour profile name refused: " << name;
        return;
    }
    const UFileSpecCore required = requiredProfile(model, name);
    if (isRegularFile(required)) {
        path = required;
        return;
    }
    if (dataFolder.is_valid()) {
        UFileSpecCore folder = dataFolder;
        if (folder.append(subfolder) && folder.is_directory()) {
            UFileSpecCore candidate = folder;
            if (candidate.append(name) && (isRegularFile(candidate) || isMissing(candidate))) {
                path = candidate;
                if (flag != nullptr)
                    *flag = kProfileFromDataFolder;
                return;
            }
        }
    }
    path = required;
}

bool hasCheckSettings(const WEffectiveProfileT& profile) {
    return profile.hasRecord() && !profile->empty() && !effectiveCheckProfile(profile).empty();
}

} // namespace

bool isPlainProfileName(const ustring& name) {
    if (name.empty() || name == ustring(".") || name == ustring(".."))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name.c_str()[i];
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

WCheckProfile effectiveCheckProfile(const WEffectiveProfileT& profile) {
    return CheckProfileOf(profile);
}

bool listWorkingSpaceProfiles(const UFileSpecCore& dataFolder, const WEffectiveProfileT& profile,
                              std::array<UFileSpecCore, 3>& paths, std::array<int, 3>* flags) {
    if (!hasCheckSettings(profile))
        return false;
    const WCheckSetting setting =
        effectiveCheckProfile(profile).getSetting("Setting_WorkingSpaceProfiles");
    for (uint64_t i = 0; i < 3; ++i) {
        ustring name;
        if (!parameterOf(setting, i, name))
            defaultParameter("Setting_WorkingSpaceProfiles", i, name);
        findProfile(dataFolder, "Profiles/CustomProfiles", kWorkingModels[i], name, paths[i],
                    flags != nullptr ? &(*flags)[i] : nullptr);
    }
    return true;
}

bool listOutputProfiles(const UFileSpecCore& dataFolder, const WEffectiveProfileT& profile,
                        std::array<UFileSpecCore, 2>& paths, std::array<int, 2>* flags) {
    if (!hasCheckSettings(profile))
        return false;
    ustring names[2];
    std::shared_ptr<umessage> destinationMvs;
    const std::shared_ptr<umessage> first = profile.destination(0);
    if (first && first->get_message_ptr("mvs", 0, destinationMvs)) {
        const WCheckProfile own(destinationMvs);
        parameterOf(own.getSetting("Setting_ProcessProfile"), 0, names[0]);
        parameterOf(own.getSetting("Setting_GrayscaleProfile"), 0, names[1]);
    }
    const WCheckSetting local =
        effectiveCheckProfile(profile).getSetting("Setting_LocalOutputProfiles");
    for (uint64_t i = 0; i < 2; ++i)
        if (names[i].empty())
            parameterOf(local, i, names[i]);
    for (uint64_t i = 0; i < 2; ++i)
        if (names[i].empty())
            defaultParameter("Setting_LocalOutputProfiles", i, names[i]);
    for (uint64_t i = 0; i < 2; ++i)
        findProfile(dataFolder, "Profiles", kOutputModels[i], names[i], paths[i],
                    flags != nullptr ? &(*flags)[i] : nullptr);
    return true;
}
