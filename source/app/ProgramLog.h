// Where the program's log goes in the command-line modes. The whole log is
// appended to the log file; the standard error shows only warnings, errors
// and faults, so that a job's failure line is not buried. Verbose logging
// (the DEBUG and TRACE lines) is asked for with -trace or a TRACE value above
// 0 in the configuration.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// "Tessarin.log" in the folder "Corvalen" of the common application-data
// folder (TS_COMMON_DATA_DIR, else $XDG_DATA_HOME, else ~/.local/share).
UFileSpecCore programLogFile();

// The buffer behind the logger's stream: each line goes by the level word
// it starts with ("[time][WARN]...") to the file (every level up to INFO,
// every level when verbose) and, for FAULT, ERROR and WARN, to the
// terminal. Lines without a level word go to both. Safe from several
// threads.
class LogRouter : public std::streambuf {
  public:
    // Either stream may be null (then nothing goes there).
    LogRouter(std::ostream* file, std::ostream* terminal, bool verbose);
    void setVerbose(bool verbose);

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    void route(const std::string& line);

    std::mutex mLock;
    std::string mLine;
    std::ostream* mFile;
    std::ostream* mTerminal;
    bool mVerbose;
};

// Routes the process logger (which writes to std::clog) through a LogRouter
// into the log file (created with its folder when missing; one above 8 MiB
// is first moved to "Tessarin.log.1") and the standard error. When the file
// cannot be opened, the log keeps going to the standard error alone. Main
// thread, before the logger's writer starts; calling it again only changes
// the verbosity. Lives until the process ends.
void routeProgramLog(bool verbose);
