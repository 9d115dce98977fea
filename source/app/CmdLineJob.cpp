#include "app/CmdLineJob.h"

#include "Base/UPdfDebugging.h"
#include "app/PendingFile.h"
#include "app/TSDocumentCmdLine.h"

#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketFiles.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file that opens for reading and holds at most maxBytes. It is
// opened without waiting and what was opened is checked, so a named pipe or
// a device (which would block a reader) is refused, also behind a link. The
// reader opens the file again the same way, so a file swapped meanwhile is
// refused there too.
bool readable(const UFileSpecCore& file, std::uint64_t maxBytes) {
    const int fd = tsu::file::open_regular_file(file.native_path().c_str());
    if (fd < 0)
        return false;
    struct stat st;
    const bool within = ::fstat(fd, &st) == 0 && st.st_size >= 0 &&
                        static_cast<std::uint64_t>(st.st_size) <= maxBytes;
    ::close(fd);
    return within;
}

// The folder the output goes into: the output path itself when it names a
// folder, else the folder that holds it.
UFileSpecCore deliveryFolder(const CmdLineJobPaths& paths) {
    if (paths.outputIsFolder || paths.output.is_directory())
        return paths.output;
    UFileSpecCore folder = paths.output;
    folder.go_up();
    return folder;
}

// The job's output folder: removed with its content when the job ends.
class OutputFolder {
  public:
    OutputFolder() {
        if (!UFileSpecCore::temporary_folder(mFolder) ||
            !mFolder.make_unique_child(ustring("t"), ustring()) || !mFolder.mkdir())
            throw CmdLineJobError("cannot create the output folder");
    }
    ~OutputFolder() { tsu::file::remove_tree(mFolder.native_path().c_str()); }
    const UFileSpecCore& path() const { return mFolder; }

  private:
    UFileSpecCore mFolder;
};

} // namespace

std::string refusedJobPaths(const CmdLineJobPaths& paths) {
    if (paths.report.path_text().size() > 2 && paths.report.is_directory())
        return "the report path names a folder: " + paths.report.path_text().str();
    if (paths.output.exists() && !paths.output.is_directory())
        return "the output file exists already: " + paths.output.path_text().str();
    if (const UFileSpecCore folder = deliveryFolder(paths); !folder.is_directory())
        return "the output folder does not exist: " + folder.path_text().str();
    if (!paths.ticket.path_text().empty() && !readable(paths.ticket, kMaxTicketBytes))
        return "cannot read the ticket file " + paths.ticket.path_text().str();
    if (!paths.checkSettings.path_text().empty() &&
        !readable(paths.checkSettings, LocalProfileRepository::kMaxProfileFileBytes))
        return "cannot read the check-settings file " + paths.checkSettings.path_text().str();
    return std::string();
}

std::string deliverOutputs(const UFileSpecCore& outputFolder, const std::list<ustring>& names,
                           const UFileSpecCore& outputPath) {
    const bool intoFolder = outputPath.is_directory();
    std::string undelivered;
    const auto fail = [&](const std::string& text) {
        std::cerr << "not delivered: " << text << '\n';
        if (undelivered.empty())
            undelivered = text;
    };
    bool first = true;
    for (const ustring& name : names) {
        UFileSpecCore source = outputFolder;
        source.append(name);
        UFileSpecCore target = outputPath;
        if (intoFolder) {
            target.append(name);
        } else if (!first) {
            // A file path takes the first file only; the others are named.
            std::cerr << "not delivered (the output path is a file): " << name.str() << '\n';
            continue;
        }
        first = false;
        // Copied beside the target and renamed to it once complete: a stop
        // or a full disk never leaves half a file under the output's name.
        PendingFile pending(target);
        std::string error;
        if (!pending.valid()) {
            error = "its folder does not exist";
        } else if (!tsu::file::copy_regular_file(source.native_path().c_str(),
                                                 pending.path().native_path().c_str())) {
            error = std::strerror(errno);
        } else if (pending.moveToFreeTarget(error)) {
            continue;
        }
        TS_LOG_WARN("processCommandLineJob")
            << "cannot copy " << name.str() << " to " << target.path_text().str() << ": " << error;
        fail(target.path_text().str() + ": " + error);
    }
    return undelivered;
}

int processCommandLineJob(const std::function<std::shared_ptr<TSDBReader>()>& openReader,
                          const CmdLineJobPaths& paths) {
    try {
        const std::string refused = refusedJobPaths(paths);
        if (!refused.empty())
            throw CmdLineJobError(refused);
        std::shared_ptr<TSDBReader> reader = openReader ? openReader() : nullptr;
        if (!reader)
            throw CmdLineJobError("cannot open database, make sure a database is selected");
        TSDocumentCmdLineWithAppPrefs document(reader);
        OutputFolder folder;
        return document.processJob(reader, paths.input, paths.checkSettings, paths.report,
                                   paths.ticket, folder.path(), paths.detailed,
                                   [&](const std::list<ustring>& names) {
                                       return deliverOutputs(folder.path(), names, paths.output);
                                   });
    } catch (const std::exception& e) {
        TS_LOG_ERROR("processCommandLineJob") << e.what();
        std::cerr << UPdfDebugging::UserFailureText(e) << '\n';
        return -1;
    }
}
