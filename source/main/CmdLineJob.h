// The -process mode: one command-line job from the paths of the command
// line to the exit code.
#pragma once

#include "tsdb/source/TSDBReader.h"
#include "utils/file/UFileSpecCore.h"

#include <functional>
#include <list>
#include <memory>

struct CmdLineJobPaths {
    UFileSpecCore input;
    UFileSpecCore checkSettings;
    UFileSpecCore report;
    UFileSpecCore ticket;
    UFileSpecCore output;
    bool detailed = false;
};

// Runs the job: the database reader, the document, the check, fix and
// post-processing, the report, the outputs copied to their path. Answers the
// report's exit code, or -1 after writing the failure's text to standard
// error.
int processCommandLineJob(const std::function<std::shared_ptr<TSDBReader>()>& openReader,
                          const CmdLineJobPaths& paths);

// Why the paths cannot serve a job, checked before anything runs (an empty
// text when they can): a report path naming a folder, an output file that
// exists already, a ticket or check-settings file that cannot be read.
std::string refusedJobPaths(const CmdLineJobPaths& paths);

// Copies the finished files, in the engine's order, to the output path: all
// into it when it is a folder, else the first to it (with a line on standard
// error naming the others). An existing file is never overwritten (a line on
// standard error says so). Answers how many files were delivered.
int deliverOutputs(const UFileSpecCore& outputFolder, const std::list<ustring>& names,
                   const UFileSpecCore& outputPath);
