// tessarin-normalise: the PostScript normaliser program the normaliser
// driver runs. It reads one "normalise" request (a JSON record) from its
// standard input, converts the files of "InputFile" in order into the PDF
// "PDFOutputFilePath" with Ghostscript's PDF writer under the job options
// of "JobOptionsFilePath", and answers on its standard output, one JSON
// record a line: a "progress" record (the fraction of the pages done) after
// each page and a last "complete" record whose "result" is 0 for a PDF
// written. It then closes its output and ends without waiting for the end
// of its input.
//
// Ghostscript runs from an argument vector, never through a shell: -dSAFER,
// a "-f" before every file (so that a name beginning with "-" is never an
// option) and "%" doubled in the output name (Ghostscript's page-number
// template). The job options and the input files are opened here, once
// each and as regular files only (a named pipe in a file's place is refused,
// never waited on), and Ghostscript reads the opened files through /dev/fd.
// A DOS EPS file is cut to its PostScript section first, into a file
// without a name in "TempFolderPath", so that no copy is left behind however
// the program ends (killed with its Ghostscript at the driver's time limit
// included). The program
// takes its Ghostscript with it however it ends, SIGKILL included, so that
// no conversion that nobody waits for goes on and writes the output
// afterwards; it also runs under a processor-time limit
// (kGhostscriptProcessorTime, or the lower one this program was started
// with), so that a conversion that never ends cannot go on without end.
// What Ghostscript says goes to "LogFilePath"; when the
// conversion fails, the "complete" record also carries Ghostscript's reason
// as "reason" (see normaliser/ConverterReason.h).
#include "normaliser/ConverterReason.h"
#include "utils/file/FileTree.h"
#include "utils/process/SpawnChild.h"
#include "utils/record/umessage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The line Ghostscript prints at the end of each page (see pageMarker).
const char kPageLine[] = "%%[tessarin-normalise page]%%";

// The running Ghostscript, for the stop handler.
volatile sig_atomic_t gGhostscript = 0;

// A normaliser stopped by a signal takes its Ghostscript with it, then ends
// as the signal asks.
void stopWithGhostscript(int signal) {
    if (gGhostscript > 0)
        ::kill(pid_t(gGhostscript), SIGKILL);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The processor time Ghostscript may use on one conversion. A real job's
// pages take seconds each and the driver gives a whole conversion 10
// minutes; this is longer, so that it never ends a conversion the driver
// still waits for, and bounds one that nobody waits for any more (a
// PostScript loop that never ends). A lower limit this program was started
// with (the driver starts it with its conversion's time limit) stays, as
// spawn_child keeps it.
constexpr std::chrono::seconds kGhostscriptProcessorTime{15 * 60};

// Results besides 0.
constexpr int kBadRequest = 2;
constexpr int kInputRefused = 3;
constexpr int kNotStarted = 4;

void reply(const umessage& record) {
    record.write(std::cout);
    std::cout << '\n';
    std::cout.flush();
}

void complete(int result, const std::string& reason = std::string()) {
    umessage record;
    record.set_what("complete");
    record.append<int>("result", umessage_details::type_int, result);
    if (result != 0 && !reason.empty())
        record.add_string("reason", ustring(reason));
    reply(record);
}

std::vector<std::string> strings(const umessage& request, const char* name) {
    std::vector<std::string> out;
    std::uint64_t count = 0;
    if (!request.value_count(name, count))
        return out;
    for (std::uint64_t i = 0; i < count; ++i) {
        ustring text;
        if (request.get_string(name, i, text))
            out.push_back(text.str());
    }
    return out;
}

std::uint32_t littleEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// A file without a name in folder, open for reading and writing and passed
// on to Ghostscript (no close-on-exec); -1 when none can be made.
int unnamedFile(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string pattern = folder + "/dos-eps-XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

// A descriptor above standard error of the same open file as fd, closed on
// exec unless handed on (ChildSetup::kept_descriptors); -1 on failure.
int keptCopy(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// What Ghostscript reads for the input file at path, given as "/dev/fd/N"
// (the descriptor, added to handedOn, stays open until the program ends):
// the file itself, opened here once as a regular file only
// (tsu::file::open_regular_file), so that a named pipe or a device in its
// place is refused at the opening instead of waited on, and neither this
// program nor Ghostscript opens the path again; for a DOS EPS file, its
// PostScript section copied to a file without a name in folder. opened is
// false when the path cannot be opened as a regular file; the answer is
// empty then, and when the section does not lie inside the file or cannot
// be copied.
std::string postScriptOf(const std::string& path, const std::string& folder,
                         std::vector<int>& handedOn, bool& opened) {
    const int fd = tsu::file::open_regular_file(path.c_str());
    opened = fd >= 0;
    if (fd < 0)
        return std::string();
    std::FILE* in = ::fdopen(fd, "rb");
    if (!in) {
        ::close(fd);
        return std::string();
    }
    unsigned char header[30];
    const std::size_t got = std::fread(header, 1, sizeof header, in);
    static const unsigned char kMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    if (got < 4 || std::memcmp(header, kMagic, 4) != 0) {
        const int whole = keptCopy(::fileno(in));
        std::fclose(in);
        if (whole < 0)
            return std::string();
        handedOn.push_back(whole);
        return "/dev/fd/" + std::to_string(whole);
    }
    struct stat info {};
    const std::uint64_t offset = got == sizeof header ? littleEndian(header + 4) : 0;
    const std::uint64_t length = got == sizeof header ? littleEndian(header + 8) : 0;
    if (got != sizeof header || ::fstat(::fileno(in), &info) != 0 || length == 0 ||
        offset + length > std::uint64_t(info.st_size) ||
        std::fseek(in, long(offset), SEEK_SET) != 0) {
        std::fclose(in);
        return std::string();
    }
    const int out = unnamedFile(folder);
    bool ok = out >= 0;
    char buffer[65536];
    for (std::uint64_t left = length; ok && left > 0;) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(left, sizeof buffer));
        const std::size_t n = std::fread(buffer, 1, want, in);
        ok = n == want;
        for (std::size_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += ok ? std::size_t(w) : 0;
        }
        left -= n;
    }
    std::fclose(in);
    if (!ok) {
        if (out >= 0)
            ::close(out);
        return std::string();
    }
    handedOn.push_back(out);
    return "/dev/fd/" + std::to_string(out);
}

// The last "/CompatibilityLevel" of the job options (read from the start
// of their open descriptor), when it is a plain version number: the PDF
// writer takes it only from its command line.
std::string compatibilityLevel(int options) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(options, buffer, sizeof buffer, off_t(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    static const std::string kKey = "/CompatibilityLevel";
    std::string level;
    for (std::size_t at = text.find(kKey); at != std::string::npos;
         at = text.find(kKey, at + kKey.size())) {
        std::size_t i = at + kKey.size();
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t end = i;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
            ++end;
        const std::string candidate = text.substr(i, end - i);
        if (candidate.size() == 3 && candidate[0] == '1' && candidate[1] == '.' &&
            std::isdigit(static_cast<unsigned char>(candidate[2])))
            level = candidate;
    }
    return level;
}

std::string outputFileArgument(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        escaped.push_back(c);
        if (c == '%')
            escaped.push_back('%');
    }
    return "-sOutputFile=" + escaped;
}

std::string ghostscript() {
    const char* program = std::getenv("TS_NORMALISE_GS");
    return program && *program ? program : "/usr/bin/gs";
}

// The conversion; reason gets Ghostscript's reason when it gave one.
int run(const umessage& request, std::string& reason) {
    const std::vector<std::string> inputs = strings(request, "InputFile");
    const std::string output = request.string_value("PDFOutputFilePath").str();
    const std::string options = request.string_value("JobOptionsFilePath").str();
    const std::string logPath = request.string_value("LogFilePath").str();
    std::string folder = request.string_value("TempFolderPath").str();
    if (inputs.empty() || output.empty())
        return kBadRequest;
    if (folder.empty() || ::access(folder.c_str(), W_OK) != 0)
        folder = "/tmp";

    const int log = logPath.empty()
                        ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                        : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto say = [log](const std::string& text) {
        if (log >= 0)
            (void)!::write(log, text.data(), text.size());
    };

    std::vector<std::string> argv = {ghostscript(),       "-q",
                                     "-dSAFER",           "-dBATCH",
                                     "-dNOPAUSE",         "-dNOINTERPOLATE",
                                     "-sDEVICE=pdfwrite", outputFileArgument(output)};
    std::string fontPath;
    for (const std::string& path : strings(request, "FontPaths"))
        if (!path.empty() && path.find(':') == std::string::npos)
            fontPath += (fontPath.empty() ? "" : ":") + path;
    if (!fontPath.empty())
        argv.push_back("-sFONTPATH=" + fontPath);
    // The job options and the inputs are opened here, each once, and handed
    // to Ghostscript as open files (see postScriptOf).
    std::vector<int> handedOn;
    std::string optionsFile;
    if (!options.empty()) {
        const int fd = tsu::file::open_regular_file(options.c_str());
        const int kept = fd < 0 ? -1 : keptCopy(fd);
        if (fd >= 0)
            ::close(fd);
        if (kept < 0) {
            say("job options not readable: " + options + "\n");
            return kInputRefused;
        }
        handedOn.push_back(kept);
        optionsFile = "/dev/fd/" + std::to_string(kept);
        const std::string level = compatibilityLevel(kept);
        if (!level.empty())
            argv.push_back("-dCompatibilityLevel=" + level);
    }
    // Each page's end prints a line that counts the pages done.
    argv.push_back("-c");
    argv.push_back(std::string("<< /EndPage { exch pop 2 ne dup { (") + kPageLine +
                   ") = flush } if } bind >> setpagedevice");
    if (!optionsFile.empty()) {
        argv.push_back("-f");
        argv.push_back(optionsFile);
    }
    for (const std::string& input : inputs) {
        bool opened = false;
        const std::string postScript = postScriptOf(input, folder, handedOn, opened);
        if (!opened) {
            say("input not a readable file: " + input + "\n");
            return kInputRefused;
        }
        if (postScript.empty()) {
            say("DOS EPS section outside the file: " + input + "\n");
            return kInputRefused;
        }
        argv.push_back("-f");
        argv.push_back(postScript);
    }
    // Pages: the inputs between the document's header and trailer come in
    // threes (page header, page, page trailer).
    const double pages = inputs.size() >= 5 ? double((inputs.size() - 2) / 3) : 1.0;

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return kNotStarted;
    // Ghostscript reads nothing from its input, prints to our pipe and its
    // messages go to the log. It is killed when this program dies, whatever
    // kills it: a SIGKILL leaves no chance to stop it here. Past its
    // processor time it ends (SIGXCPU) without leaving a core file.
    tsu::process::ChildSetup setup;
    setup.output = out[1];
    setup.error = log;
    setup.parent_death_signal = SIGKILL;
    setup.processor_time = kGhostscriptProcessorTime;
    setup.no_core_file = true;
    setup.kept_descriptors = handedOn;
    const pid_t child = tsu::process::spawn_child(argv, setup);
    const int spawnError = errno;
    ::close(out[1]);
    if (child < 0) {
        say("cannot start " + argv[0] + ": " + std::strerror(spawnError) + "\n");
        ::close(out[0]);
        if (log >= 0)
            ::close(log);
        return kNotStarted;
    }
    gGhostscript = child;
    std::string pending;
    char buffer[4096];
    int done = 0;
    LineAfterPrefixFinder reasonFinder = normaliser::reasonFinder();
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reasonFinder.feed(std::string_view(buffer, std::size_t(n)));
        pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == kPageLine) {
                umessage record;
                record.set_what("progress");
                record.append<double>("progress", umessage_details::type_double,
                                      std::min(1.0, ++done / pages));
                reply(record);
            } else {
                say(line + "\n");
            }
        }
        // A line without end is bounded: what Ghostscript prints goes on to
        // the log in pieces.
        if (pending.size() > 65536) {
            say(pending);
            pending.clear();
        }
    }
    say(pending);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    gGhostscript = 0;
    if (log >= 0)
        ::close(log);
    reason = reasonFinder.text();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, stopWithGhostscript);
    // Every DOS EPS page holds a descriptor until Ghostscript has read it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    umessage request;
    ustring error;
    if (!request.read(std::cin, error) || request.what() != "normalise") {
        complete(kBadRequest);
        return 1;
    }
    std::string reason;
    const int result = run(request, reason);
    complete(result, reason);
    // The output closes at once: the caller reads to its end.
    std::fclose(stdout);
    return 0;
}
