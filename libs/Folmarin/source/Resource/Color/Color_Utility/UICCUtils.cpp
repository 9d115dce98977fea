// UICCUtils over Little CMS 2.
#include "Resource/Color/Color_Utility/UICCUtils.h"

#include "Resource/Color/Color_Utility/UICCProfileInternal.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include "Base/LPdfException.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Functions/PdfStreamPrefix.h"
#include "utils/string/TextHelpers.h"

#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

namespace UICCUtils {

namespace {
// The fixed header and the tag count that follows it.
constexpr uint64_t kHeaderAndTagCount = 132;
} // namespace

// Little CMS reports errors through a global handler; its default prints
// nothing, and a failed open answers null, which is all that is needed.
cmsContext EngineContext() {
    static cmsContext sContext = cmsCreateContext(nullptr, nullptr);
    return sContext;
}

ProfilePtr AdoptProfileHandle(cmsHPROFILE inHandle) {
    if (inHandle == nullptr)
        return nullptr;
    auto profile = std::make_shared<Profile>();
    profile->handle = inHandle;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(inHandle, nullptr, &size) || size == 0)
        return nullptr;
    profile->data.resize(size);
    if (!cmsSaveProfileToMem(inHandle, profile->data.data(), &size))
        return nullptr;
    profile->data.resize(size);
    return profile;
}

ProfilePtr CreateProfileFromData(const std::string& inBytes) {
    if (inBytes.size() < kHeaderAndTagCount || int64_t(inBytes.size()) > kMaxProfileBytes)
        return nullptr;
    // The size the header states must be present: a cut profile is refused
    // before the engine reads tags from beyond its end. Bytes after the
    // stated size (padding of a stream) are not part of the profile.
    const auto* head = reinterpret_cast<const uint8_t*>(inBytes.data());
    const uint64_t stated = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 |
                            uint64_t(head[2]) << 8 | uint64_t(head[3]);
    if (stated < kHeaderAndTagCount || stated > inBytes.size())
        return nullptr;
    auto profile = std::make_shared<Profile>();
    profile->data = inBytes.substr(0, size_t(stated));
    profile->handle = cmsOpenProfileFromMemTHR(EngineContext(), profile->data.data(),
                                               cmsUInt32Number(profile->data.size()));
    if (profile->handle == nullptr)
        return nullptr;
    return profile;
}

ProfilePtr CreateProfileFromStream(const TPdfElement<LPdfDict>& inStream) {
    if (!inStream.isStream())
        return nullptr;
    StPdfThrowRefused refuse; // a stream that cannot be decoded has no profile
    std::string bytes;
    try {
        if (!PdfReadStreamPrefix(inStream, kMaxProfileBytes + 1, bytes))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return CreateProfileFromData(bytes);
}

std::array<uint8_t, 16> GetProfileID(const ProfilePtr& inProfile) {
    // From the profile's own bytes, not from a copy the engine saves anew
    // (its tags may be laid out differently); the open profile is not
    // touched.
    if (!inProfile)
        return {};
    return ComputeProfileID(inProfile->data);
}

std::string GetICCProfileName(const ProfilePtr& inProfile) {
    if (!inProfile)
        return std::string();
    const cmsUInt32Number length =
        cmsGetProfileInfoASCII(inProfile->handle, cmsInfoDescription, "en", "US", nullptr, 0);
    if (length == 0)
        return std::string();
    std::string name(length, '\0');
    cmsGetProfileInfoASCII(inProfile->handle, cmsInfoDescription, "en", "US", name.data(), length);
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

std::string GetICCProfileDescription(const ProfilePtr& inProfile) {
    if (!inProfile)
        return std::string();
    const cmsUInt32Number bytes =
        cmsGetProfileInfo(inProfile->handle, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes < sizeof(wchar_t))
        return std::string();
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, 0);
    cmsGetProfileInfo(inProfile->handle, cmsInfoDescription, "en", "US", text.data(), bytes);
    text.back() = 0;
    std::u32string units;
    for (const wchar_t* p = text.data(); *p != 0; ++p)
        units.push_back(char32_t(*p));
    const ustring utf8 = utf32_to_utf8(units);
    return std::string(utf8.view());
}

uint32_t GetProfileColorSpace(const ProfilePtr& inProfile) {
    return inProfile ? uint32_t(cmsGetColorSpace(inProfile->handle)) : 0;
}

bool FetchCSDictXYZ(const TPdfElement<LPdfDict>& inDict, const char* inKey, double& outX,
                    double& outY, double& outZ) {
    TPdfElement<LPdfArray> array;
    if (inDict.IsEmpty() || !inDict->FetchArrayWithKey(inKey, array) || array->GetCount() != 3)
        return false;
    double xyz[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!array->FetchNumberAt(i, xyz[i]))
            return false;
    outX = xyz[0];
    outY = xyz[1];
    outZ = xyz[2];
    return true;
}

} // namespace UICCUtils
