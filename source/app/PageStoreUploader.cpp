/*
 * Sends one file by cutting it into consecutive ranges, posting each as a request of its own and
 * finishing with a notify request. The file is opened and measured first; that size and one upload
 * ID go into every request, and the same open stream is lent to each segment in turn. The next
 * request starts only after the previous one was accepted. Request failures are turned into the
 * public outcome fields, which the caller reads after upload returns.
 */
#include "app/PageStoreUploader.h"

#include "ticketHandling/TicketSettings.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>

namespace VaultmereOnline {

namespace {

constexpr long long kDefaultSegSizeKiB = 900;
// The first segment is small, so that a refusal (credentials, file name)
// comes before much is sent.
constexpr std::uint64_t kFirstSegmentMax = 100;
// totallength is a signed 32-bit field of the service.
constexpr std::int64_t kLargestFile = INT32_MAX;

// The leading decimal number of a text (blanks and a sign allowed), capped
// to the int range; fallback when there is none.
long long leadingNumber(const ustring& text, long long fallback) {
    int value = 0;
    return parseResultNumber(text.str(), value) ? value : fallback;
}

// The lock is held only while the pointer is fetched; the shared pointer keeps the proxy settings
// alive for the length of the upload.
std::shared_ptr<HTTPProxyInfo> proxySettings() {
    TSPreferences::ReadLock preferences;
    return preferences->httpProxyInfo();
}

// A number below 1000 from the system's random source. Falls back to
// std::random_device when the system call is refused.
unsigned randomBelowThousand() {
    std::uint32_t value = 0;
    // A short result counts as a refusal too, so a partly filled value is never used.
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        std::random_device device;
        value = device();
    }
    return value % 1000u;
}

// Both counts must fit an int; upload ensures this by refusing larger files before its first
// report.
void report(ProgressTarget* progress, std::int64_t done, std::int64_t total) {
    if (progress)
        (*progress)(static_cast<int>(done), static_cast<int>(total));
}

template <class Request>
void prepare(Request& request, const ustring& url, const ustring& operation, const ustring& name,
             const ustring& uploadId, std::int32_t size, bool sendNow) {
    request.url = url;
    request.operation = operation;
    request.filename = name;
    request.uploadId = uploadId;
    request.totalLength = size;
    request.sendNow = sendNow;
}

} // namespace

std::uint64_t segmentLengthFor(long long segSizeKiB) {
    if (segSizeKiB < 1)
        segSizeKiB = kDefaultSegSizeKiB;
    const std::uint64_t bytes = static_cast<std::uint64_t>(segSizeKiB) * 1024u;
    // 900 KiB gives 921600 - 1024 = 920576 bytes. A value of 1 stays at 1024, since subtracting
    // would leave length 0 and the upload loop would never advance.
    return bytes > 1024u ? bytes - 1024u : bytes;
}

long long uploadSegSizeSetting() {
    return leadingNumber(TSPreferences::read("UploadSegSizeMax"), kDefaultSegSizeKiB);
}

int pageStoreTimeoutSetting() {
    return static_cast<int>(leadingNumber(getConfigValue("TIMEOUT"), 0));
}

ustring uploadIdRandomDigits() {
    char digits[8];
    // Zero padding keeps the length fixed: 7 and 42 give "007042", which with its NUL takes seven
    // of the eight bytes.
    std::snprintf(digits, sizeof digits, "%03u%03u", randomBelowThousand(), randomBelowThousand());
    return ustring(digits);
}

ustring makeUploadId() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own structure, so time conversions in other threads cannot disturb it.
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return ustring(stamp) + uploadIdRandomDigits();
}

void Uploader::upload(const UFileSpecCore& path, const ustring& name, int sendNow,
                      ProgressTarget* progress) {
    // Clears the outcome of an earlier call, so one Uploader can be used repeatedly.
    failed = false;
    message.clear();
    retryPossible = false;

    const std::shared_ptr<HTTPProxyInfo> proxy = proxySettings();
    const int timeout = pageStoreTimeoutSetting();
    const ustring uploadId = makeUploadId();

    std::ifstream file;
    if (path.is_file())
        path.open_ifstream(file, std::ios::in | std::ios::binary);
    // Stays -1 when the file was not opened, and tellg also returns -1 on failure, so one test
    // below covers both.
    std::int64_t size = -1;
    if (file) {
        file.seekg(0, std::ios::end);
        size = static_cast<std::int64_t>(file.tellg());
        file.seekg(0, std::ios::beg);
    }
    // Refused before any request: the service would be told of a file that
    // never comes, or of a length its field cannot hold.
    if (!file || size < 0) {
        failed = true;
        message = kUnreadableFileMessage;
        return;
    }
    if (size > kLargestFile) {
        failed = true;
        message = kFileTooLargeMessage;
        return;
    }
    const std::int32_t size32 = static_cast<std::int32_t>(size);

    try {
        const std::uint64_t segmentLength = segmentLengthFor(uploadSegSizeSetting());
        report(progress, 0, size);

        const std::uint64_t total = static_cast<std::uint64_t>(size);
        std::uint64_t offset = 0;
        // An empty file skips the loop, and only the notify request is sent, with total length 0.
        while (offset < total) {
            // With the default setting, a file of 1000000 bytes goes out as 100, 920576 and 79324
            // bytes.
            std::uint64_t length = std::min(segmentLength, total - offset);
            if (offset == 0)
                length = std::min(length, kFirstSegmentMax);
            AUploadSegmentRequest request(proxy, timeout);
            prepare(request, getConfigValue("VMOLUPLOADURL"), "upload", name, uploadId, size32,
                    sendNow != 0);
            request.source = &file;
            request.blockStart = offset;
            request.blockLength = length;
            ADirectUploadQuery::perform(request, progress);
            // Reached only when the segment was accepted, since perform throws otherwise.
            offset += length;
        }
        report(progress, static_cast<std::int64_t>(offset), size);

        AUploadNotifyRequest notify(proxy, timeout);
        prepare(notify, getConfigValue("VMOLNOTIFYURL"), "notify", name, uploadId, size32,
                sendNow != 0);
        ADirectUploadQuery::perform(notify, progress);
    } catch (const vmol_exception& e) {
        failed = true;
        // Code 10, invalidAuthentication, is the only failure marked as not worth retrying. This
        // handler must stand before the one for std::exception, the base class, or the code would
        // be lost.
        retryPossible = e.code() != 10;
        message = e.what();
    } catch (const std::exception& e) {
        failed = true;
        retryPossible = true;
        message = e.what();
    }
}

} // namespace VaultmereOnline
