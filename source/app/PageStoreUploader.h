// The page-store upload client: one file goes to the online page store as a
// series of segment requests (the first at most 100 bytes, then segments of
// the preference UploadSegSizeMax in KiB, less one KiB) and one notify
// request, all under one upload ID. The first failing request ends the
// upload; its outcome is left in failed, retryPossible and message, never
// thrown. A cancel of the calling thread (the thread library's
// interruption) passes through.
//
// Files the service cannot take are refused before any request: a file
// that cannot be read, and a file of 2 GiB or more (the service's length
// field is a signed 32-bit number).
#pragma once

#include "app/PageStoreRequest.h"
#include "utils/file/UFileSpecCore.h"

#include <cstdint>

namespace VaultmereOnline {

class Uploader {
  public:
    Uploader() = default;
    virtual ~Uploader() = default;

    // Sends the file under the name; sendNow non-zero releases the job at
    // once, zero leaves it on hold. progress may be null.
    void upload(const UFileSpecCore& path, const ustring& name, int sendNow,
                ProgressTarget* progress);

    bool failed = false;
    bool retryPossible = false;
    ustring message;
};

// Texts of the refusals made before any request.
inline constexpr const char* kUnreadableFileMessage = "The file cannot be read.";
inline constexpr const char* kFileTooLargeMessage =
    "The file is too large for the page store (2 GB or more).";

// Bytes per segment for a UploadSegSizeMax value in KiB: the value times
// 1024, less 1024 when that is above 1024. A value below 1 counts as the
// default 900.
std::uint64_t segmentLengthFor(long long segSizeKiB);

// The preference UploadSegSizeMax as a number (read under the preferences'
// read lock); 900 when it is missing or not a number.
long long uploadSegSizeSetting();

// The configuration value TIMEOUT: its leading decimal number, 0 (the
// query's own default) when there is none.
int pageStoreTimeoutSetting();

// A new upload ID: the local time as YYYYMMDDhhmmss and two numbers of
// three digits from the system's random source: 20 digits.
ustring makeUploadId();
// The six random digits alone.
ustring uploadIdRandomDigits();

} // namespace VaultmereOnline
