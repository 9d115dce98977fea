// UICCUtils, profiles as objects: profiles from files, from the CIE
// dictionaries of CalGray, CalRGB and Lab spaces and from calibrated
// parameters, the built-in Lab, XYZ and sRGB profiles,
// the fixed profile header with its date repair, the profile identifier,
// comparisons of profile bytes and the profile's colour family.
#pragma once

#include "Element/TPdfElement.h"
#include "Resource/Color/Color_Space/PdfColorFamily.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <array>
#include <cstdint>
#include <string>

class LPdfDict;

// The first 84 bytes of a profile (everything before the identifier), every
// number in host byte order.
struct SPdfICCHeader {
    static constexpr size_t kSize = 84;

    uint32_t mSize = 0;
    uint32_t mCMMType = 0;
    uint32_t mVersion = 0;
    uint32_t mDeviceClass = 0;
    uint32_t mColorSpace = 0;
    uint32_t mConnectionSpace = 0;
    uint16_t mYear = 0, mMonth = 0, mDay = 0, mHours = 0, mMinutes = 0, mSeconds = 0;
    uint32_t mSignature = 0;
    uint32_t mPlatform = 0;
    uint32_t mFlags = 0;
    uint32_t mManufacturer = 0;
    uint32_t mModel = 0;
    uint32_t mAttributes[2] = {};
    uint32_t mRenderingIntent = 0;
    uint32_t mIlluminant[3] = {};
    uint32_t mCreator = 0;

    // Reads 84 big-endian bytes and repairs the creation date: fields
    // stored pairwise exchanged are swapped back, others are clamped.
    static void FromBigEndian(const uint8_t* inBytes, SPdfICCHeader& outHeader);
    static void ToBigEndian(const SPdfICCHeader& inHeader, uint8_t* outBytes);
};

namespace UICCUtils {

// A profile file: a regular file (never a FIFO or device, which are not
// even opened for blocking reads) whose size is at most kMaxProfileBytes and
// equals the size the header states; anything else gives no profile.
ProfilePtr CreateProfileFromFile(const std::string& inPath);
bool IsValidProfileStream(const TPdfElement<LPdfDict>& inStream);
// The profile of a CalGray, CalRGB or Lab colour-space array; empty for any
// other family.
ProfilePtr CreateDeviceIndependentProfile(const StPdfElement& inColorSpace);
// The engine's built-in Lab profile (D50).
ProfilePtr CreateNewLabProfile();
// Profiles the engine computes from calibrated parameters: the CIE XYZ of
// the white point (Y = 1) and gammas taken as given (the callers check
// them); the rows of inMatrix are the XYZ of full red, green and blue, and a
// row that adds up to nothing gives no profile. Empty when the engine
// refuses the parameters.
ProfilePtr CreateCalGrayProfile(const double inWhite[3], double inGamma);
ProfilePtr CreateCalRGBProfile(const double inWhite[3], const double inGamma[3],
                               const double inMatrix[9]);
ProfilePtr CreateLabProfile(const double inWhite[3]);
// The engine's built-in XYZ and sRGB profiles.
ProfilePtr CreateXYZProfile();
ProfilePtr CreateSRGBProfile();
// The profile's colour family: DeviceGray, DeviceRGB, DeviceCMYK, Lab or
// Unknown.
PdfColorFamily GetICCColorSpaceType(const ProfilePtr& inProfile);
const std::string& GetProfileData(const ProfilePtr& inProfile);
void GetProfileHeader(const ProfilePtr& inProfile, SPdfICCHeader& outHeader);
// The stored identifier when it is not all zeros, else the MD5 of the
// bytes with flags, rendering intent and identifier zeroed. Bytes shorter
// than the identifier's end give sixteen zeros.
std::array<uint8_t, 16> ComputeProfileID(const std::string& inBytes);
// The ComputeProfileID of a profile file, read as CreateProfileFromFile
// reads it (regular files of at most kMaxProfileBytes only); false otherwise.
bool GetProfileFileID(const std::string& inPath, std::array<uint8_t, 16>& outID);
// Equal profile bytes, leaving out the header's flags and rendering intent.
bool CompareProfileStreams(const std::string& inA, const std::string& inB);
bool IsProfileEqualToStream(const ProfilePtr& inProfile, const TPdfElement<LPdfDict>& inStream);

} // namespace UICCUtils
