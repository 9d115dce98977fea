// ICC profile identities.
#include "Analyse/ICCProfileIdentity.h"

#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "utils/file/UFileSpecCore.h"

#include <sys/stat.h>

bool ICCProfileIdentity::HasID() const {
    for (uint8_t b : id)
        if (b != 0)
            return true;
    return false;
}

bool ICCProfileIdentity::IsEmpty() const {
    return !HasID() && name.empty() && path.empty();
}

ustring ICCProfileIdentity::IDText() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    ustring text;
    for (uint8_t b : id) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

ICCProfileIdentity ICCProfileIdentity::FromFile(const UFileSpecCore& inFile) {
    // The path comes from outside (a plug-in's report) and may name a FIFO or
    // a device, which would block or never end when read: only a regular
    // file counts. The library's reader checks that again on the open
    // descriptor (opened without blocking) and reads within the profile size
    // cap; a regular file it cannot take keeps its name with a zero id.
    const std::string native = inFile.native_path();
    struct stat info {};
    if (native.empty() || ::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    ProfileID fileID{};
    if (!UICCUtils::GetProfileFileID(native, fileID))
        fileID = ProfileID{};
    return ICCProfileIdentity(fileID, inFile.name(true), inFile.path());
}
