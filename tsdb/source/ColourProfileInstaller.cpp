/*
 * Installs colour profiles into a colour folder and keeps a record of the names it copied there,
 * so that a later run deletes only profiles from that record. A full run removes the listed files
 * first, then copies the downloaded profiles named in the store, the required folders and the
 * custom folder. A name already present is never overwritten, so the earlier source wins. The set
 * of installed names is read when the folder is opened, changed by the helpers and written back at
 * the end.
 */
#include "tsdb/source/ColourProfileInstaller.h"

#include "tsdb/source/SQLDB.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <lcms2.h>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

// The largest profile read whole for the colour engine's check; press
// profiles are a few megabytes, and downloads stop at 32 MiB.
constexpr std::uint64_t kLargestProfile = 64ull << 20;
// Holds full paths to delete, one a line; removeListed uses it up.
constexpr const char* kListName = "- Tessarin Profile List";
// Holds bare file names, one a line. Like the list's name, it matches kRecordPrefix once
// lower-cased.
constexpr const char* kInstalledName = "- Tessarin Installed Profiles";

// The names of this program's record files in the colour folder (and their
// temporary files) all begin so; no profile is ever installed under one.
constexpr const char* kRecordPrefix = "- tessarin ";

// Only the name is lower-cased, so the prefix must be lower case itself. Ignoring case matters
// where the file system does too: another spelling would reach the same record file.
bool isRecordName(const ustring& name) {
    const std::string_view text = name.view();
    const std::string_view prefix(kRecordPrefix);
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

UFileSpecCore child(const UFileSpecCore& folder, const ustring& name) {
    UFileSpecCore path = folder;
    path.append(name);
    return path;
}

// A file that cannot be opened gives an empty set, as the first getline fails. Carriage returns
// and blank lines are dropped, and duplicates merge.
std::set<ustring> readNames(const UFileSpecCore& file) {
    std::set<ustring> names;
    std::ifstream in;
    file.open_ifstream(in, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.insert(ustring(line.c_str()));
    }
    return names;
}

// Writes beside the record and renames over it, so a failed write leaves the old record whole.
void writeNames(const UFileSpecCore& file, const std::set<ustring>& names) {
    const UFileSpecCore temporary(file.path() + ".new");
    {
        std::ofstream out;
        temporary.open_ofstream(out, std::ios::binary | std::ios::trunc);
        for (const ustring& name : names)
            out << name.c_str() << '\n';
        // Closing flushes the buffer, so a write error such as a full disk shows in the test
        // below.
        out.close();
        if (!out) {
            temporary.remove();
            return;
        }
    }
    std::rename(temporary.native_path().c_str(), file.native_path().c_str());
}

bool isRegularFile(const UFileSpecCore& path) {
    struct stat info;
    const std::string native = path.native_path();
    // lstat does not follow links, so a symbolic link is not regular even when its target is.
    return !native.empty() && ::lstat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Makes the colour folder when missing (the per-user folder need not exist
// yet on this platform) and reads the names this program installed there.
bool openColourFolder(const UFileSpecCore& colourFolder, std::set<ustring>& installed) {
    if (!colourFolder.is_valid())
        return false;
    if (!colourFolder.is_directory() && !colourFolder.mkdirs())
        return false;
    installed = readNames(child(colourFolder, kInstalledName));
    // A record name that got into the file is dropped here, so removeListed cannot delete a record
    // on its account.
    std::erase_if(installed, isRecordName);
    return true;
}

// Copies a file into the colour folder under its name unless a file of
// that name is there; records the name when it was copied.
bool installOne(const UFileSpecCore& source, const ustring& name, const UFileSpecCore& colourFolder,
                std::set<ustring>& installed) {
    if (isRecordName(name)) {
        TS_LOG_WARN("installColourProfiles") << "profile name of a record file refused: " << name;
        return false;
    }
    const UFileSpecCore target = child(colourFolder, name);
    // A file already there is not added to the set, so one the user placed is not later taken for
    // this program's own.
    if (target.exists() || !source.is_file())
        return false;
    if (!copyProfileWhole(source, target)) // never over an existing file
        return false;
    installed.insert(name);
    return true;
}

// Copies every regular file of a folder; false when the folder is missing.
bool installFolder(const UFileSpecCore& folder, const UFileSpecCore& colourFolder,
                   std::set<ustring>& installed, int32_t& count) {
    // False speaks of the folder alone; entries skipped or not copied just leave the count as it
    // was.
    if (!folder.is_valid() || !folder.is_directory())
        return false;
    for (const UFileSpecCore& entry : folder.children())
        if (isRegularFile(entry) && installOne(entry, entry.name(), colourFolder, installed))
            ++count;
    return true;
}

// Deletes the files of the list that this program installed directly into
// the colour folder; other entries are refused.
int32_t removeListed(const UFileSpecCore& colourFolder, std::set<ustring>& installed) {
    const UFileSpecCore list = child(colourFolder, kListName);
    int32_t removed = 0;
    for (const ustring& line : readNames(list)) {
        UFileSpecCore path(line);
        const ustring name = path.name();
        UFileSpecCore parent = path;
        // The path must be absolute, its parent must equal the colour folder's path and its name
        // must be in the record. With the folder /c, the entry /c/sub/a.icc has the parent /c/sub
        // and is refused. go_up changes its object, hence the copy.
        const bool inside = UFileSpecCore::is_absolute_path(line) && parent.go_up() &&
                            parent.path() == colourFolder.path() && isPlainFileName(name) &&
                            installed.count(name) != 0;
        if (!inside || !isRegularFile(path)) {
            TS_LOG_WARN("installColourProfiles") << "profile list entry not removed: " << line;
            continue;
        }
        if (path.remove()) {
            installed.erase(name);
            ++removed;
        }
    }
    // The list goes even when entries were refused, so they are not tried again.
    list.remove();
    return removed;
}

} // namespace

// Keeps a name joined to a folder inside that folder: no separator of either kind, no step up, and
// no NUL, which would cut the path short in C calls.
bool isPlainFileName(const ustring& name) {
    if (name.empty() || name == ustring(".") || name == ustring(".."))
        return false;
    for (char c : name.view())
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

bool isICCProfileFile(const UFileSpecCore& path) {
    if (!isRegularFile(path))
        return false;
    struct stat info;
    if (::stat(path.native_path().c_str(), &info) != 0)
        return false;
    std::ifstream in;
    path.open_ifstream(in, std::ios::binary);
    // The 128-byte ICC header and the 4-byte tag count that follows it.
    unsigned char header[132];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    // Reads four bytes, highest first: 00 00 02 0C gives 524.
    auto bigEndian = [&](std::size_t at) {
        return (std::uint64_t(header[at]) << 24) | (std::uint64_t(header[at + 1]) << 16) |
               (std::uint64_t(header[at + 2]) << 8) | std::uint64_t(header[at + 3]);
    };
    const std::uint64_t declared = bigEndian(0);
    const std::uint64_t tags = bigEndian(128);
    // The size is checked against the header first, so the subtraction cannot wrap. Each tag table
    // entry takes 12 bytes: a declared size of 524 leaves 392, room for at most 32 tags. A file
    // longer than its declared size passes.
    if (std::memcmp(header + 36, "acsp", 4) != 0 || declared < sizeof header ||
        declared > static_cast<std::uint64_t>(info.st_size) || declared > kLargestProfile ||
        tags > (declared - sizeof header) / 12)
        return false;
    // The colour engine has the last word: a profile it cannot open (too
    // many tags, an unknown class or version) would pass for usable here
    // and never be fetched again, while every conversion with it fails.
    std::string bytes(static_cast<std::size_t>(declared), '\0');
    std::memcpy(bytes.data(), header, sizeof header);
    // The stream already stands after the header, so only the rest is read; a file that ends early
    // fails here.
    if (!in.read(bytes.data() + sizeof header,
                 static_cast<std::streamsize>(declared - sizeof header)))
        return false;
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context == nullptr)
        return false;
    // The handler belongs to this context alone and drops the messages; the null profile tells the
    // outcome.
    cmsSetLogErrorHandlerTHR(context, [](cmsContext, cmsUInt32Number, const char*) {});
    cmsHPROFILE profile =
        cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(declared));
    const bool opened = profile != nullptr;
    if (opened)
        cmsCloseProfile(profile);
    // The profile is closed first because it was opened in this context.
    cmsDeleteContext(context);
    return opened;
}

tsu::file::StagingFile profileStagingFile(const UFileSpecCore& target) {
    return tsu::file::StagingFile(target, kProfileStagingPrefix);
}

bool copyProfileWhole(const UFileSpecCore& source, const UFileSpecCore& target) {
    // The commit never replaces a file that took the name meanwhile.
    return tsu::file::copy_file_whole(source, target, kProfileStagingPrefix);
}

// The source is checked before the folder is opened, so a refused file does not create it. False
// also means that the name was already taken, and the record is then left unwritten.
bool installProfileFile(const UFileSpecCore& source, const UFileSpecCore& colourFolder) {
    if (!isICCProfileFile(source)) {
        TS_LOG_WARN("installProfileFile") << "not an ICC profile: " << source.path();
        return false;
    }
    std::set<ustring> installed;
    if (!openColourFolder(colourFolder, installed))
        return false;
    const UFileSpecCore record = child(colourFolder, kInstalledName);
    if (!installOne(source, source.name(), colourFolder, installed))
        return false;
    writeNames(record, installed);
    return true;
}

ProfileFolders ProfileFolders::standard() {
    ProfileFolders folders;
    folders.colourFolder = UFileSpecCore::from_folder_id(UFileSpecCore::kColorProfileFolder);
    for (const char* kind :
         {"Required/Profiles/CMYK", "Required/Profiles/Gray", "Required/Profiles/RGB"}) {
        UFileSpecCore found = find_localised_resource(kind);
        // A folder not found keeps its plain name, so that installFolder can fail on it and the
        // result can say which is missing.
        folders.requiredFolders.push_back(found.is_valid() ? found : UFileSpecCore(kind));
    }
    return folders;
}

ProfileInstallResult installColourProfiles(const UFileSpecCore& dataFolder, SQLDB& store) {
    return installColourProfiles(dataFolder, store, ProfileFolders::standard());
}

ProfileInstallResult installColourProfiles(const UFileSpecCore& dataFolder, SQLDB& store,
                                           const ProfileFolders& folders) {
    ProfileInstallResult result;
    const UFileSpecCore& colourFolder = folders.colourFolder;
    std::set<ustring> installed;
    if (!openColourFolder(colourFolder, installed))
        return result;
    const UFileSpecCore record = child(colourFolder, kInstalledName);

    // Removal comes first, so a name it frees can be installed again in this same run.
    result.removed = removeListed(colourFolder, installed);

    std::vector<DBColourProfile> profiles;
    store.select(DBColourProfile::fieldDescriptors(), "colourProfile", "", profiles);
    UFileSpecCore downloaded = dataFolder;
    downloaded.append("Profiles");
    for (const DBColourProfile& profile : profiles) {
        // The name comes from the store and is about to be joined to two folders, so it is checked
        // before either path is built.
        if (!isPlainFileName(profile.fileName)) {
            TS_LOG_WARN("installColourProfiles")
                << "profile file name refused: " << profile.fileName;
            continue;
        }
        if (installOne(child(downloaded, profile.fileName), profile.fileName, colourFolder,
                       installed))
            ++result.installed;
    }

    for (const UFileSpecCore& folder : folders.requiredFolders) {
        // installFolder stands first in the condition so that it runs for each folder, even after
        // one was missing. Only the first missing folder is logged and kept.
        if (!installFolder(folder, colourFolder, installed, result.installed) && result.ok) {
            TS_LOG_ERROR("installColourProfiles")
                << "required profile folder missing: " << folder.path();
            result.ok = false;
            result.missingFolder = folder;
        }
    }

    UFileSpecCore custom = downloaded;
    custom.append("CustomProfiles");
    // The custom folder is optional, so the answer is ignored.
    installFolder(custom, colourFolder, installed, result.installed);

    // Saves removals and additions together, even when a required folder was missing, since the
    // files already copied must be on record.
    writeNames(record, installed);
    return result;
}
