/*
 * Splits the logger's character stream into lines and sends each one to the log file, the
 * terminal, both or neither, by its level word. Text arrives through overflow and xsputn, gathers
 * in mLine until a newline, and is then handed to route, which picks the streams. One mutex guards
 * the gathered text, the verbosity and the writes. routeProgramLog builds the router once and
 * makes it std::clog's buffer as its last step, so an early return leaves std::clog as it was.
 */
#include "app/ProgramLog.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

constexpr std::uint64_t kLogFileLimit = std::uint64_t(8) << 20;

// The level word of a log line: the second bracketed field.
std::string levelOf(const std::string& line) {
    if (line.empty() || line[0] != '[')
        return std::string();
    // For "[12:00][WARN] text" the "][" is found at 6, the word starts at 8 and the next "]" is at
    // 12, which gives "WARN".
    const std::size_t first = line.find("][");
    if (first == std::string::npos)
        return std::string();
    const std::size_t end = line.find(']', first + 2);
    return end == std::string::npos ? std::string() : line.substr(first + 2, end - first - 2);
}

} // namespace

LogRouter::LogRouter(std::ostream* file, std::ostream* terminal, bool verbose)
    : mFile(file), mTerminal(terminal), mVerbose(verbose) {}

void LogRouter::setVerbose(bool verbose) {
    std::lock_guard<std::mutex> hold(mLock);
    mVerbose = verbose;
}

LogRouter::int_type LogRouter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    // The lock is taken inside xsputn; taking it here as well would deadlock, since std::mutex is
    // not recursive.
    xsputn(&ch, 1);
    return c;
}

std::streamsize LogRouter::xsputn(const char* text, std::streamsize count) {
    std::lock_guard<std::mutex> hold(mLock);
    for (std::streamsize i = 0; i < count; ++i) {
        // A line may come in several pieces, and its level is known only from the whole, so
        // nothing is routed before the newline.
        mLine.push_back(text[i]);
        if (text[i] == '\n') {
            route(mLine);
            mLine.clear();
        }
    }
    return count;
}

int LogRouter::sync() {
    // Flushes the streams only: an unfinished line stays in mLine until its newline comes.
    std::lock_guard<std::mutex> hold(mLock);
    if (mFile)
        mFile->flush();
    if (mTerminal)
        mTerminal->flush();
    return 0;
}

void LogRouter::route(const std::string& line) {
    const std::string level = levelOf(line);
    const bool verboseLevel = level == "DEBUG" || level == "TRACE";
    const bool alert = level == "FAULT" || level == "ERROR" || level == "WARN";
    // Without verbose a DEBUG line reaches neither stream, as it has a level but is no alert.
    if (mFile && (!verboseLevel || mVerbose)) {
        mFile->write(line.data(), std::streamsize(line.size()));
        if (alert)
            mFile->flush(); // kept even when the process ends abruptly
    }
    if (mTerminal && (alert || level.empty())) {
        mTerminal->write(line.data(), std::streamsize(line.size()));
        mTerminal->flush();
    }
}

UFileSpecCore programLogFile() {
    UFileSpecCore file;
    if (!file.set_special_folder(UFileSpecCore::kCommonAppDataFolder) ||
        !file.append(ustring("Corvalen")) || !file.append(ustring("Tessarin.log")))
        return UFileSpecCore();
    return file;
}

void routeProgramLog(bool verbose) {
    // Never deleted: the logger writes into std::clog until the very end of
    // the process, after every other object is gone.
    static LogRouter* router = nullptr;
    if (router != nullptr) {
        router->setVerbose(verbose);
        return;
    }
    const UFileSpecCore path = programLogFile();
    UFileSpecCore folder = path;
    if (!path.is_valid() || !folder.go_up() || !(folder.is_directory() || folder.mkdirs()))
        return;
    // The size is tested only when the router is first built, so a long run can grow the file past
    // the limit. The rename comes before the open, so that new lines start a fresh file.
    if (path.size() > kLogFileLimit) {
        UFileSpecCore previous = folder;
        previous.append(path.name() + ".1");
        std::rename(path.native_path().c_str(), previous.native_path().c_str());
    }
    auto* file = new std::ofstream;
    path.open_ofstream(*file, std::ios::out | std::ios::app | std::ios::binary);
    if (!file->is_open()) {
        delete file;
        return;
    }
    // The terminal gets the standard error's own buffer, which std::clog
    // shares until it is pointed at the router.
    auto* terminal = new std::ostream(std::cerr.rdbuf());
    router = new LogRouter(file, terminal, verbose);
    std::clog.rdbuf(router);
}
