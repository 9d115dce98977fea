// The test-case archive: its entries in order over the ustar writer.
#include "app/TestCaseArchive.h"

#include "app/ColourProfileFiles.h"
#include "app/TarWriter.h"
#include "utils/log/Logger.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

// Erases the field at this level, then descends into every value that is a message;
// get_message_ptr answering false ends the loop for fields of other types. The depth limit bounds
// the recursion.
void removePasswords(umessage& message, int depth) {
    message.erase("password");
    if (depth >= umessage::max_nesting_depth)
        return;
    for (const ustring& name : message.names()) {
        uint64_t count = 0;
        message.value_count(name, count);
        std::shared_ptr<umessage> nested;
        for (uint64_t i = 0; i < count && message.get_message_ptr(name, i, nested); ++i)
            removePasswords(*nested, depth + 1);
    }
}

// The user's own profiles among the found ones: each added once, by path
// and by entry name.
class ProfileEntries {
  public:
    ProfileEntries(std::ostream& out, std::string prefix) : mOut(out), mPrefix(std::move(prefix)) {}
    void add(const UFileSpecCore& path, int flag) {
        // Flags the lookups leave untouched keep their initial kProfileFromResources, so such
        // slots are dropped here too.
        if (flag != kProfileFromDataFolder || !path.is_valid())
            return;
        const ustring name = path.name();
        // Two profiles from different folders with one file name would collide in the archive, so
        // the first wins. Both sets are filled before writing, so a profile that could not be read
        // still blocks a later namesake.
        if (!mPaths.insert(path.path()).second || !mNames.insert(name).second)
            return;
        writeTarEntry(mOut, mPrefix, path);
    }

  private:
    std::ostream& mOut;
    std::string mPrefix;
    std::set<ustring> mPaths;
    std::set<ustring> mNames;
};

// The answers of the single writers are ignored on purpose of the format: a refused entry is just
// absent, while a broken stream stays failed and is noticed by writeTestCase.
void writeEntries(std::ostream& out, const std::string& folder, const TestCaseJob& job,
                  const umessage& report) {
    const std::string prefix = folder + "/";
    writeTarHeader(out, prefix, kTarFolderMode, 0, kTarFolderType);
    writeTarEntry(out, prefix, job.mediaFile);
    writeTarText(out, prefix, "context.json", testCaseOptions(job.options));
    writeTarText(out, prefix, "effectiveProfile.json",
                 job.profile.hasRecord() ? *job.profile.record() : umessage());

    // One object serves both lookups, so a profile used as working space and as output is stored
    // once.
    ProfileEntries profiles(out, prefix);
    std::array<UFileSpecCore, 3> working;
    std::array<int, 3> workingFlags{kProfileFromResources, kProfileFromResources,
                                    kProfileFromResources};
    if (listWorkingSpaceProfiles(job.dataFolder, job.profile, working, &workingFlags))
        for (std::size_t i = 0; i < working.size(); ++i)
            profiles.add(working[i], workingFlags[i]);
    std::array<UFileSpecCore, 2> output;
    std::array<int, 2> outputFlags{kProfileFromResources, kProfileFromResources};
    if (listOutputProfiles(job.dataFolder, job.profile, output, &outputFlags))
        for (std::size_t i = 0; i < output.size(); ++i)
            profiles.add(output[i], outputFlags[i]);

    writeTarText(out, prefix, "result.json", report);
    writeTarEnd(out);
}

} // namespace

umessage testCaseOptions(const umessage& options) {
    umessage copy(options);
    removePasswords(copy, 0);
    return copy;
}

bool writeTestCase(const UFileSpecCore& archivePath, const TestCaseJob& job,
                   const umessage& report) {
    const ustring folder = archivePath.name(false);
    // The folder name prefixes each entry; an empty one would make them start with "/". Nothing
    // has been created yet at this point.
    if (folder.empty())
        return false;
    const std::string target = archivePath.native_path();
    // The process ID keeps two processes writing the same target apart, and staying beside the
    // target lets the rename work within one file system.
    const std::string partial = target + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        writeEntries(out, std::string(folder.c_str(), folder.size()), job, report);
        // Buffered bytes must reach the file before the test, or a full disk could go unnoticed
        // there. The enclosing block closes the stream before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::remove(partial.c_str());
            TS_LOG_WARN("writeTestCase") << "cannot write the test case " << archivePath.path();
            return false;
        }
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
