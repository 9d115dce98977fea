/*
 * Turns profile names into files, reads and writes those files, and lists what the built-in and
 * user folders hold. Names handed in for loading, saving or deleting pass isProfileName before a
 * path is built from them, and an empty path carries the refusal back to the caller. Loading ends
 * in getProfile, whether it starts from a name or a path. Saving and deleting work on the user's
 * folder alone and emit the change signal last, once the disk holds the new state. The state kept
 * in the process is that signal and a map of built-in display names.
 */
#include "ticketHandling/LocalProfileRepository.h"

#include "utils/file/FileTree.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The ".mvs" files of a folder as profile names, sorted; none when the
// folder cannot be listed.
std::vector<ustring> profileNamesIn(const UFileSpecCore& folder) {
    std::vector<ustring> names;
    if (folder.path().empty())
        return names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.native_path(), error), end;
    // The error_code overloads keep an unreadable folder from throwing: a failed open or increment
    // sets error and ends the loop, and the names found until then are kept.
    for (; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError))
            continue;
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which a plain char of a non-ASCII file name can be.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".mvs")
            names.emplace_back(path.stem().string().c_str());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Folders below "Settings" deeper than this are not listed.
constexpr int kMaxProfileDepth = 8;

// Adds the ".mvs" files of the folder and its sub-folders as prefix + name.
// Folders named "(...)" are skipped; symbolic links to folders are not
// followed, so a link cannot make the walk loop.
void listUserFolder(const std::filesystem::path& folder, const std::string& prefix, int depth,
                    std::vector<ustring>& names) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        // This test has to come before is_directory below, which follows links and would let the
        // walk descend into a linked folder. A dangling link is skipped here too.
        if (it->is_symlink(kindError)) {
            if (std::filesystem::is_regular_file(path, kindError))
                ; // a link to a file is listed like the file
            else
                continue;
        }
        if (it->is_directory(kindError)) {
            if (name.size() >= 2 && name.front() == '(' && name.back() == ')')
                continue;
            // Depth 0 is "Settings" itself, so a folder on level 8 is still listed and one on
            // level 9 is passed over. The prefix grows with each level: "Name.mvs" in "Group" is
            // listed as "Group/Name".
            if (depth + 1 <= kMaxProfileDepth)
                listUserFolder(path, prefix + name + "/", depth + 1, names);
            continue;
        }
        if (!it->is_regular_file(kindError))
            continue;
        std::string extension = path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".mvs")
            names.emplace_back((prefix + path.stem().string()).c_str());
    }
}

UFileSpecCore defaultSetFolder() {
    return find_localised_resource("Required/Settings/DefaultSet");
}

} // namespace

bool LocalProfileRepository::isProfileName(const ustring& name) {
    // A NUL would cut the name short where the path is handed on as a C string, so the file opened
    // would not be the one named.
    if (name.empty() || name.starts_with("/") || name.find_char('\\') != ustring::npos ||
        name.find_char('\0') != ustring::npos)
        return false;
    // Whole parts are compared, so "a..b" is accepted while "a/../b" is refused.
    for (const ustring& part : ustring::split(name, '/'))
        if (part == ".." || part == ".")
            return false;
    return true;
}

bool LocalProfileRepository::getProfile(const UFileSpecCore& path, WMVS& out) {
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - trying to load: " << path.path();
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - file exists: " << path.exists();
    auto profile = std::make_shared<umessage>();
    std::string bytes;
    if (tsu::file::read_regular_file(path.native_path().c_str(), kMaxProfileFileBytes, bytes) !=
        0) {
        TS_LOG_DEBUG("LocalProfileRepository::getProfile")
            << "LocalProfileRepository::getProfile - not a readable regular file within "
            << (kMaxProfileFileBytes >> 20) << " MiB";
        return false;
    }
    std::istringstream input(std::move(bytes));
    if (!profile->read_any(input)) {
        TS_LOG_DEBUG("LocalProfileRepository::getProfile")
            << "LocalProfileRepository::getProfile - umessage_magic_read failed";
        return false;
    }
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - umessage_magic_read succeeded";
    // defaultSetProfileName relies on this fallback, since what() is the text it shows for a
    // built-in profile.
    if (profile->what().empty())
        profile->set_what(path.name(false));
    // The output is written only from here on, past the last failing return. The checks are
    // cleared first because the result of the lookup is ignored: a profile without "checks" must
    // not keep those of the profile loaded before.
    out.profile = profile;
    out.checks.reset();
    profile->get_message_ptr("checks", 0, out.checks);
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - WMVS created successfully";
    return true;
}

UFileSpecCore LocalProfileRepository::profilePath(const UFileSpecCore& dataFolder,
                                                  const ustring& name) {
    if (!isProfileName(name))
        return UFileSpecCore();
    const ustring file = name + ".mvs";
    UFileSpecCore builtIn = find_localised_resource("Required/Settings/DefaultSet");
    // A built-in profile hides a user's profile of the same name. The user path further down is
    // returned without a test for the file, so a missing one shows only when getProfile fails on
    // it.
    if (!builtIn.path().empty() && builtIn.append(file) && builtIn.is_file())
        return builtIn;
    UFileSpecCore user = dataFolder;
    if (user.path().empty() || !user.append("Settings") || !user.append(file))
        return UFileSpecCore();
    return user;
}

bool LocalProfileRepository::getProfileByName(const UFileSpecCore& dataFolder, const ustring& name,
                                              WMVS& out) {
    const UFileSpecCore path = profilePath(dataFolder, name);
    if (path.path().empty())
        return false;
    return getProfile(path, out);
}

std::vector<ustring> LocalProfileRepository::listDefaultSet() {
    return profileNamesIn(defaultSetFolder());
}

std::vector<ustring> LocalProfileRepository::listUserProfiles(const UFileSpecCore& dataFolder) {
    UFileSpecCore folder = dataFolder;
    if (folder.path().empty() || !folder.append("Settings"))
        return {};
    std::vector<ustring> names;
    listUserFolder(std::filesystem::path(folder.native_path()), std::string(), 0, names);
    // Sorted once over the full names with their prefixes, because directory iteration has no
    // defined order.
    std::sort(names.begin(), names.end());
    return names;
}

// Leaves the built-in set out of account, unlike profilePath, which is why saving and deleting go
// through this one.
UFileSpecCore LocalProfileRepository::userProfilePath(const UFileSpecCore& dataFolder,
                                                      const ustring& name) {
    if (!isProfileName(name))
        return UFileSpecCore();
    UFileSpecCore user = dataFolder;
    if (user.path().empty() || !user.append("Settings") || !user.append(name + ".mvs"))
        return UFileSpecCore();
    return user;
}

// Costs as much as a real load, since the file is read and parsed in full into a scratch value.
// The answer holds only for the moment of the call.
bool LocalProfileRepository::canLoadProfile(const UFileSpecCore& path) {
    WMVS scratch;
    return getProfile(path, scratch);
}

bool LocalProfileRepository::writeProfileFile(const UFileSpecCore& path, const umessage& record) {
    if (!path.is_valid())
        return false;
    const std::string target = path.native_path();
    // A sibling lies in the same folder as the target, which keeps the rename within one file
    // system, where it can replace the file in one step.
    const std::string temporary = target + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        record.write(out);
        out << '\n';
        // Flushing before the test brings out a write error, such as a full disk, while the old
        // file is still in place.
        out.flush();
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

bool LocalProfileRepository::saveUserProfile(const UFileSpecCore& dataFolder, const ustring& name,
                                             const WMVS& profile) {
    if (!profile.profile || dataFolder.path().empty() || !dataFolder.is_directory())
        return false;
    const UFileSpecCore target = userProfilePath(dataFolder, name);
    if (target.path().empty())
        return false;
    UFileSpecCore folder = dataFolder;
    if (!folder.append("Settings"))
        return false;
    std::error_code error;
    const std::filesystem::path settings(folder.native_path());
    // Only "Settings" itself is created, by a call that makes a single level. The data folder was
    // required to exist above.
    if (!std::filesystem::is_directory(settings, error)) {
        std::filesystem::create_directory(settings, error);
        if (error)
            return false;
    }
    // A name with "/" goes into a sub-folder that must exist already.
    const std::filesystem::path file(target.native_path());
    // For a plain name the parent is "Settings"; for "Group/Name" it is "Settings/Group".
    if (!std::filesystem::is_directory(file.parent_path(), error))
        return false;
    if (!writeProfileFile(target, *profile.profile))
        return false;
    // Handlers run on this thread, before the function returns.
    profileListChanged()();
    return true;
}

bool LocalProfileRepository::deleteUserProfile(const UFileSpecCore& dataFolder,
                                               const ustring& name) {
    const UFileSpecCore target = userProfilePath(dataFolder, name);
    if (target.path().empty())
        return false;
    // Only a file: a folder of that name is no profile.
    std::error_code error;
    const std::filesystem::path file(target.native_path());
    // A link to a file passes the first test like its target, but remove takes away the link and
    // leaves the target. When the file vanishes between the two calls, remove returns false and
    // nothing is emitted.
    if (!std::filesystem::is_regular_file(file, error) || !std::filesystem::remove(file, error) ||
        error)
        return false;
    profileListChanged()();
    return true;
}

ustring LocalProfileRepository::defaultSetProfileName(const ustring& fileName) {
    // Filled at the first call and not refreshed afterwards; threads that arrive meanwhile wait
    // for that one build. A profile that fails to load stays out of the map, so its file name is
    // returned as it is.
    static const std::map<ustring, ustring> names = [] {
        std::map<ustring, ustring> built;
        const UFileSpecCore folder = defaultSetFolder();
        for (const ustring& name : profileNamesIn(folder)) {
            UFileSpecCore file = folder;
            WMVS profile;
            if (file.append(name + ".mvs") && getProfile(file, profile))
                built.emplace(name, profile.profile->what());
        }
        return built;
    }();
    const auto found = names.find(fileName);
    return found != names.end() ? found->second : fileName;
}

boost::signals2::signal<void()>& LocalProfileRepository::profileListChanged() {
    static boost::signals2::signal<void()> signal;
    return signal;
}
