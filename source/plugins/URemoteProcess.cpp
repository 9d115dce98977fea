#include "plugins/URemoteProcess.h"

#include "utils/log/Logger.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>

const char* const InDesign::ApplicationID = "InDesign.Application";

namespace {

std::string hexText(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        text.push_back(kDigits[(std::uint8_t(byte) >> 4) & 0xF]);
        text.push_back(kDigits[std::uint8_t(byte) & 0xF]);
    }
    return text;
}

// The first line of a small file, at most limit bytes.
std::string readHead(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::string text(limit, '\0');
    file.read(text.data(), std::streamsize(limit));
    text.resize(std::size_t(file.gcount()));
    return text;
}

} // namespace

URemoteProcess::~URemoteProcess() = default;

void URemoteProcess::setRemoteApplication(const std::string& application) {
    target_.application = application;
}

void URemoteProcess::setRemoteWindow(std::int64_t window) {
    target_.window = window;
}

bool URemoteProcess::hasNoRemoteTarget() const {
    return target_.application.empty() && target_.window == 0;
}

void URemoteProcess::releaseRemoteApplication() {
    waitUntilDelivered();
    target_ = RemoteTarget();
}

void URemoteProcess::queueActivate() {
    enqueue({remote::kActivate, std::string(), target_});
}

bool URemoteProcess::sendRemoteCommand(std::uint32_t code, const std::string& payload) {
    int queueCode = 0;
    switch (code) {
    case remote::kStartExport:
        queueCode = remote::kExport;
        break;
    case remote::kCreateLayout:
        queueCode = remote::kCreate;
        break;
    case remote::kSaveDetails:
        queueCode = remote::kSave;
        break;
    default:
        return false;
    }
    return enqueue({queueCode, hexText(payload), target_});
}

std::vector<std::string> processNamesUnder(const std::string& procFolder) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(procFolder.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(),
                                        [](char c) { return std::isdigit(std::uint8_t(c)); }))
            continue;
        const std::string base = procFolder + "/" + pid;
        std::string comm = readHead(base + "/comm", 256);
        if (const auto end = comm.find('\n'); end != std::string::npos)
            comm.resize(end);
        if (!comm.empty())
            names.push_back(comm);
        // argv[0] up to its NUL; its last part after '/' or '\'.
        std::string first = readHead(base + "/cmdline", 4096);
        first.resize(std::min(first.find('\0'), first.size()));
        const auto slash = first.find_last_of("/\\");
        if (slash != std::string::npos)
            first.erase(0, slash + 1);
        if (!first.empty() && first != comm)
            names.push_back(first);
    }
    ::closedir(folder);
    return names;
}

std::vector<std::string> ProcessRemoteChannel::runningExecutables() {
    return processNamesUnder("/proc");
}

std::int64_t ProcessRemoteChannel::findWindow(const std::string& className,
                                              const std::string& title) {
    TS_LOG_INFO("ProcessRemoteChannel::findWindow")
        << "no plug-in window \"" << className << "\" / \"" << title << "\" on this system";
    return 0;
}

bool ProcessRemoteChannel::enqueue(const RemoteCommand& command) {
    TS_LOG_INFO("ProcessRemoteChannel::enqueue")
        << "command " << command.queueCode << " (" << command.hexPayload.size() / 2
        << " bytes) for application \"" << command.target.application << "\", window "
        << command.target.window << ": no layout application on this system, not delivered";
    return true;
}
