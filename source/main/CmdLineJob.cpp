/*
 * Takes one job from path checks to delivered files. The document writes its results into a
 * private temporary folder, deliverOutputs copies them to the requested path, and the folder goes
 * when the job's scope ends, also after an exception. Failures before or during the job arrive as
 * exceptions and become exit code -1.
 */
#include "main/CmdLineJob.h"

#include "main/TSDocumentCmdLine.h"

#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <fstream>
#include <iostream>

namespace {

bool readable(const UFileSpecCore& file) {
    std::ifstream stream;
    file.open_ifstream(stream, std::ios::in | std::ios::binary);
    // Opening alone is not enough, because some platforms let a stream open a folder.
    return file.is_file() && stream.good();
}

// The job's output folder: removed with its content when the job ends.
class OutputFolder {
  public:
    OutputFolder() {
        // The steps run in order and the first failure throws. A constructor that throws gets no
        // destructor call, so remove_tree cannot run on the shared temporary folder that mFolder
        // may still name at that point.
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

// Reports only the first obstacle found. An empty ticket or check-settings path means none was
// given and passes.
std::string refusedJobPaths(const CmdLineJobPaths& paths) {
    if (paths.report.path_text().size() > 2 && paths.report.is_directory())
        return "the report path names a folder: " + paths.report.path_text().str();
    if (paths.output.exists() && !paths.output.is_directory())
        return "the output file exists already: " + paths.output.path_text().str();
    if (!paths.ticket.path_text().empty() && !readable(paths.ticket))
        return "cannot read the ticket file " + paths.ticket.path_text().str();
    if (!paths.checkSettings.path_text().empty() && !readable(paths.checkSettings))
        return "cannot read the check-settings file " + paths.checkSettings.path_text().str();
    return std::string();
}

int deliverOutputs(const UFileSpecCore& outputFolder, const std::list<ustring>& names,
                   const UFileSpecCore& outputPath) {
    const bool intoFolder = outputPath.is_directory();
    int delivered = 0;
    for (const ustring& name : names) {
        UFileSpecCore source = outputFolder;
        source.append(name);
        UFileSpecCore target = outputPath;
        if (intoFolder) {
            // Only the first name may use a file path. The address test matters when that first
            // copy failed: delivered is still 0, yet the second file must not take its place. With
            // a.pdf, b.pdf and the path out.pdf, a.pdf is copied to out.pdf and b.pdf is only
            // reported.
            target.append(name);
        } else if (delivered > 0 || &name != &names.front()) {
            std::cerr << "not delivered (the output path is a file): " << name.str() << '\n';
            continue;
        }
        if (tsu::file::copy_regular_file(source.native_path().c_str(),
                                         target.native_path().c_str())) {
            ++delivered;
        } else {
            TS_LOG_WARN("processCommandLineJob")
                << "cannot copy " << name.str() << " to " << target.path_text().str();
            std::cerr << "not delivered (" << target.path_text().str()
                      << " exists or cannot be written): " << name.str() << '\n';
        }
    }
    return delivered;
}

int processCommandLineJob(const std::function<std::shared_ptr<TSDBReader>()>& openReader,
                          const CmdLineJobPaths& paths) {
    try {
        const std::string refused = refusedJobPaths(paths);
        if (!refused.empty())
            throw CmdLineJobError(refused);
        // Calling an empty std::function would throw; this way it ends in the same message as a
        // null reader.
        std::shared_ptr<TSDBReader> reader = openReader ? openReader() : nullptr;
        if (!reader)
            throw CmdLineJobError("cannot open database, make sure a database is selected");
        TSDocumentCmdLineWithAppPrefs document(reader);
        // Must live until deliverOutputs has copied the files, as its destructor deletes them.
        OutputFolder folder;
        const int code = document.processJob(reader, paths.input, paths.checkSettings, paths.report,
                                             paths.ticket, folder.path(), paths.detailed);
        // The number delivered does not affect the exit code, which stays the one from processJob.
        deliverOutputs(folder.path(), document.outputNames, paths.output);
        return code;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return -1;
    }
}
