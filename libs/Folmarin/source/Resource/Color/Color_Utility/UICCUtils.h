// UICCUtils: the colour-engine side of the colour layer. Profiles are Little
// CMS profiles held by shared pointers (an empty pointer means there is
// none). Only what the colour spaces need is here: profiles from ICC
// streams, their identity and name, and the XYZ triples of CIE dictionaries.
#pragma once

#include "Element/TPdfElement.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class LPdfDict;

namespace UICCUtils {

// An opened profile; closed when the last pointer goes.
struct Profile;
using ProfilePtr = std::shared_ptr<Profile>;

// ICC profiles larger than this are not opened.
inline constexpr int64_t kMaxProfileBytes = int64_t(16) << 20;

ProfilePtr CreateProfileFromData(const std::string& inBytes);
// The profile of an ICC stream (its decoded data); empty when the data is
// no profile the engine accepts.
ProfilePtr CreateProfileFromStream(const TPdfElement<LPdfDict>& inStream);
// The 16-byte profile ID of the header; when the header holds zeros, the
// MD5 of the profile's bytes with the flags, rendering intent and ID fields
// zeroed, as the ICC profile format defines it (ComputeProfileID).
std::array<uint8_t, 16> GetProfileID(const ProfilePtr& inProfile);
// The profile's description text (English when it has several), as the
// engine gives it in ASCII.
std::string GetICCProfileName(const ProfilePtr& inProfile);
// The same description in UTF-8, every character kept.
std::string GetICCProfileDescription(const ProfilePtr& inProfile);
// The profile's data colour space as a four-character signature.
uint32_t GetProfileColorSpace(const ProfilePtr& inProfile);

// The entry inKey of a CIE dictionary when it is an array of exactly three
// numbers; false otherwise, the outputs untouched.
bool FetchCSDictXYZ(const TPdfElement<LPdfDict>& inDict, const char* inKey, double& outX,
                    double& outY, double& outZ);

} // namespace UICCUtils
