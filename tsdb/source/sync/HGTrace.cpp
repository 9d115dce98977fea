/*
 * Names a trace file after a moment in time, masks the password in a body and appends titled
 * sections to the file that the constructor claimed. Any failure to open it leaves mFile null,
 * which writeSection and the destructor check, so the caller goes on without a trace. writeSection
 * stores its text as given, so a body has to pass through maskedHGBody first.
 */
#include "tsdb/source/sync/HGTrace.h"

#include "utils/file/UFileSpecCore.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

std::string hgTraceBaseName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d_%02d_%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string name = text;
    const long offset = local.tm_gmtoff;
    if (offset == 0)
        return name + "Z";
    // The sign is written apart from the digits: an offset of -12600 seconds gives 210 minutes and
    // "-03_30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "%c%02ld_%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return name + text;
}

std::string maskedHGBody(std::string body, const std::string& password) {
    // An empty password would match at every position.
    if (password.empty())
        return body;
    // The search resumes behind the eight asterisks, so a password made of asterisks is not found
    // again in its own mask.
    for (std::size_t at = body.find(password); at != std::string::npos;
         at = body.find(password, at + 8))
        body.replace(at, password.size(), "********");
    return body;
}

HGTraceFile::HGTraceFile(bool on) {
    if (!on)
        return;
    UFileSpecCore folder;
    if (!folder.set_special_folder(UFileSpecCore::kDesktopFolder) ||
        !folder.append(ustring("TS_TRACE")))
        return;
    folder.mkdirs();
    const std::string base = hgTraceBaseName(std::time(nullptr));
    for (int counter = 0; counter < 1000; ++counter) {
        UFileSpecCore file = folder;
        file.append(ustring(counter == 0 ? base : base + "-" + std::to_string(counter)));
        const int fd = ::open(file.native_path().c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // A taken name moves on to "-1", "-2" and so on up to "-999"; any other error gives up.
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        mFile = ::fdopen(fd, "wb");
        if (!mFile)
            ::close(fd);
        else
            mPath = file.native_path();
        return;
    }
}

HGTraceFile::~HGTraceFile() {
    if (mFile)
        std::fclose(mFile);
}

void HGTraceFile::writeSection(const char* title, const std::string& text) {
    if (!mFile)
        return;
    std::fprintf(mFile, "\n\n%s\n%s\n", title, std::string(42, '-').c_str());
    std::fwrite(text.data(), 1, text.size(), mFile);
    std::fputc('\n', mFile);
}
