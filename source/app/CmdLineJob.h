// The -process mode: one command-line job from the paths of the command
// line to the exit code.
#pragma once

#include "tsdb/source/TSDBReader.h"
#include "utils/file/UFileSpecCore.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

struct CmdLineJobPaths {
    UFileSpecCore input;
    UFileSpecCore checkSettings;
    UFileSpecCore report;
    UFileSpecCore ticket;
    UFileSpecCore output;
    // The output path was given as a folder (its text ends in '/'): it must
    // exist as one.
    bool outputIsFolder = false;
    bool detailed = false;
};

// Runs the job: the database reader, the document, the check, fix and
// post-processing, the outputs copied to their path, the report. Answers
// the report's exit code (-1 also when an output was not delivered), or -1
// after writing the failure's text to standard error.
int processCommandLineJob(const std::function<std::shared_ptr<TSDBReader>()>& openReader,
                          const CmdLineJobPaths& paths);

// Why the paths cannot serve a job, checked before anything runs (an empty
// text when they can): a report path naming a folder, an output file that
// exists already, an output folder that does not exist, a ticket or
// check-settings file that is not a regular file, cannot be read or is
// larger than its reader takes (16 MiB).
std::string refusedJobPaths(const CmdLineJobPaths& paths);

// Copies the finished files, in the engine's order, to the output path: all
// into it when it is a folder, else the first to it (with a line on standard
// error naming the others). Each is written beside its target and renamed to
// it when complete; an existing file is never overwritten. Every file that
// should arrive and does not is a line on standard error; answers why the
// first of them did not (empty when all arrived).
std::string deliverOutputs(const UFileSpecCore& outputFolder, const std::list<ustring>& names,
                           const UFileSpecCore& outputPath);
