// Reading the plug-in report file into a record.
#include "Analyse/PlacedGraphicsReport.h"

#include "utils/file/FileTree.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(const ustring& inPath, const char* inWhat, umessage& outReport, ustring& outError) {
    outReport.clear();
    outError = ustring("plug-in report ");
    outError += inPath;
    outError += ": ";
    outError += inWhat;
    return false;
}

// Reads the whole regular file behind inDescriptor, at most inSize bytes (its
// size when opened); false on a read error.
bool ReadAll(int inDescriptor, uint64_t inSize, std::string& outBytes) {
    outBytes.assign(size_t(inSize), '\0');
    size_t done = 0;
    while (done < outBytes.size()) {
        const ssize_t got = ::read(inDescriptor, outBytes.data() + done, outBytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; // the file shrank since it was measured
        done += size_t(got);
    }
    outBytes.resize(done);
    return true;
}

// Parses the text; on failure answers why.
bool ParseText(std::string_view inText, umessage& outReport, ustring& outWhy) {
    std::istringstream input{std::string(inText)};
    ustring error;
    if (outReport.read(input, error))
        return true;
    outReport.clear();
    outWhy = ustring("not a JSON record (");
    outWhy += error.empty() ? ustring("no data") : error;
    outWhy += ")";
    return false;
}

} // namespace

bool ParsePlacedGraphicsReport(std::string_view inText, umessage& outReport, ustring& outError) {
    outError.clear();
    ustring why;
    if (ParseText(inText, outReport, why))
        return true;
    outError = ustring("plug-in report: ");
    outError += why;
    return false;
}

bool ReadPlacedGraphicsReportFile(const ustring& inPath, umessage& outReport, ustring& outError) {
    const UFileSpecCore spec = UFileSpecCore::from_absolute(inPath);
    const std::string native = spec.native_path();
    if (native.empty())
        return Fail(inPath, "not an absolute path", outReport, outError);
    // Judged on what was opened, never waiting: a FIFO opened for reading
    // would wait for a writer.
    const int fd = tsu::file::open_regular_file(native.c_str());
    if (fd < 0)
        return Fail(inPath, errno == EINVAL ? "not a regular file" : std::strerror(errno),
                    outReport, outError);
    struct stat info {};
    std::string bytes;
    const char* problem = nullptr;
    if (::fstat(fd, &info) != 0)
        problem = "cannot be read";
    else if (uint64_t(info.st_size) > kMaxPlacedGraphicsReportBytes)
        problem = "larger than a report can be";
    else if (!ReadAll(fd, uint64_t(info.st_size), bytes))
        problem = "cannot be read";
    ::close(fd);
    if (problem)
        return Fail(inPath, problem, outReport, outError);

    outError.clear();
    ustring why;
    if (!ParseText(bytes, outReport, why))
        return Fail(inPath, why.c_str(), outReport, outError);
    return true;
}
