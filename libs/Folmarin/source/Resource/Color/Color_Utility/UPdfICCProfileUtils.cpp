// UICCUtils: profiles as objects, over Little CMS.
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include "Base/UPdfDebugging.h"
#include "Document/Encryption/PdfCryptoPrimitives.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Utility/UICCProfileInternal.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Functions/PdfStreamPrefix.h"
#include "utils/file/FileTree.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes are widened before the shift, because a byte of 128 or more moved up by 24 would overflow
// a signed int. The bytes 00 00 02 30 give 560.
uint32_t Get32(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 |
           inBytes[3];
}
uint16_t Get16(const uint8_t* inBytes) {
    return uint16_t(inBytes[0] << 8 | inBytes[1]);
}
// The shifts run 24, 16, 8, 0, the reverse of Get32, so a value read and written back gives the
// same four bytes.
void Put32(uint32_t inValue, uint8_t* outBytes) {
    for (int i = 0; i < 4; ++i)
        outBytes[i] = uint8_t(inValue >> (24 - 8 * i));
}
void Put16(uint16_t inValue, uint8_t* outBytes) {
    outBytes[0] = uint8_t(inValue >> 8);
    outBytes[1] = uint8_t(inValue);
}

// Header bytes that two copies of one profile may differ in: the profile
// flags and the rendering intent.
constexpr size_t kFlagsOffset = 44;
constexpr size_t kIntentOffset = 64;
// The profile identifier follows the header.
constexpr size_t kIDEnd = SPdfICCHeader::kSize + 16;

// The bytes of a profile file of inMinSize to kMaxProfileBytes bytes. Only a
// regular file is read: the descriptor is opened without blocking and
// checked before any read (tsu::file::open_regular_file), so a FIFO or a
// device named as a profile never stalls the caller, and the size is checked
// before anything is allocated.
bool ReadProfileFile(const std::string& inPath, size_t inMinSize, std::string& outBytes) {
    if (inPath.empty())
        return false;
    // From here on the descriptor belongs to this function, and the single close below serves
    // success and failure alike.
    const int fd = tsu::file::open_regular_file(inPath.c_str());
    if (fd < 0)
        return false;
    struct stat info {};
    // The size is taken from the open descriptor and not from the path, so it belongs to the file
    // that is read even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &info) == 0 && info.st_size >= off_t(inMinSize) &&
              int64_t(info.st_size) <= UICCUtils::kMaxProfileBytes;
    if (ok) {
        outBytes.assign(size_t(info.st_size), '\0');
        size_t done = 0;
        // A read may return less than asked, so the loop goes on from where it stopped: 3000 bytes
        // may arrive as 2048 and then 952.
        while (ok && done < outBytes.size()) {
            const ssize_t got = ::read(fd, outBytes.data() + done, outBytes.size() - done);
            // An interrupted read is repeated and does not count as a failure.
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means that the file ended before the size found above, for instance because it
            // was cut short meanwhile. That fails like an error, so no padded zeros pass as
            // profile data.
            ok = got > 0;
            if (ok)
                done += size_t(got);
        }
    }
    ::close(fd);
    // A failed read gives back no partial bytes.
    if (!ok)
        outBytes.clear();
    return ok;
}

// True for offsets 44 to 47 and 64 to 67, the same two fields that ComputeProfileID sets to zero.
bool InIgnoredField(size_t inOffset) {
    return (inOffset >= kFlagsOffset && inOffset < kFlagsOffset + 4) ||
           (inOffset >= kIntentOffset && inOffset < kIntentOffset + 4);
}

} // namespace

// The caller must supply at least 84 bytes; the length is not checked here. Apart from the date,
// the fields are taken as they stand, so ToBigEndian restores them exactly.
void SPdfICCHeader::FromBigEndian(const uint8_t* inBytes, SPdfICCHeader& outHeader) {
    SPdfICCHeader& h = outHeader;
    h.mSize = Get32(inBytes + 0);
    h.mCMMType = Get32(inBytes + 4);
    h.mVersion = Get32(inBytes + 8);
    h.mDeviceClass = Get32(inBytes + 12);
    h.mColorSpace = Get32(inBytes + 16);
    h.mConnectionSpace = Get32(inBytes + 20);
    h.mYear = Get16(inBytes + 24);
    h.mMonth = Get16(inBytes + 26);
    h.mDay = Get16(inBytes + 28);
    h.mHours = Get16(inBytes + 30);
    h.mMinutes = Get16(inBytes + 32);
    h.mSeconds = Get16(inBytes + 34);
    h.mSignature = Get32(inBytes + 36);
    h.mPlatform = Get32(inBytes + 40);
    h.mFlags = Get32(inBytes + 44);
    h.mManufacturer = Get32(inBytes + 48);
    h.mModel = Get32(inBytes + 52);
    h.mAttributes[0] = Get32(inBytes + 56);
    h.mAttributes[1] = Get32(inBytes + 60);
    h.mRenderingIntent = Get32(inBytes + 64);
    for (int i = 0; i < 3; ++i)
        h.mIlluminant[i] = Get32(inBytes + 68 + 4 * i);
    h.mCreator = Get32(inBytes + 80);

    // Some writers store the date pairwise exchanged (month, year, hours,
    // day, seconds, minutes): recognised by a year in the month field.
    if (h.mMonth >= 1900 && h.mMonth <= 3000 && h.mYear >= 1 && h.mYear <= 12 && h.mHours >= 1 &&
        h.mHours <= 31 && h.mDay <= 23 && h.mSeconds <= 59 && h.mMinutes <= 59) {
        // Stored as 5, 2003, 14, 21, 30, 10, the date becomes 2003, 5, 21, 14, 10, 30. This has to
        // come before the clamping, which would turn a month of 2003 into 12 and lose the year.
        std::swap(h.mYear, h.mMonth);
        std::swap(h.mDay, h.mHours);
        std::swap(h.mMinutes, h.mSeconds);
        // The condition has already checked the ranges of all six fields, so no clamping is
        // needed.
        return;
    }
    // A two-digit year counts from 1900: 98 becomes 1998 and 3 becomes 1903. Years from 100 to
    // 1899 become 1900.
    if (h.mYear < 1900)
        h.mYear = h.mYear < 100 ? uint16_t(h.mYear + 1900) : 1900;
    else if (h.mYear > 3000)
        h.mYear = 3000;
    // The fields are limited one by one, so a day of 31 stays even in a month that is shorter.
    h.mMonth = std::clamp<uint16_t>(h.mMonth, 1, 12);
    h.mDay = std::clamp<uint16_t>(h.mDay, 1, 31);
    h.mHours = std::min<uint16_t>(h.mHours, 23);
    h.mMinutes = std::min<uint16_t>(h.mMinutes, 59);
    h.mSeconds = std::min<uint16_t>(h.mSeconds, 59);
}

// Needs room for 84 bytes and writes each field at the offset FromBigEndian reads it from. The two
// must be changed together.
void SPdfICCHeader::ToBigEndian(const SPdfICCHeader& inHeader, uint8_t* outBytes) {
    const SPdfICCHeader& h = inHeader;
    Put32(h.mSize, outBytes + 0);
    Put32(h.mCMMType, outBytes + 4);
    Put32(h.mVersion, outBytes + 8);
    Put32(h.mDeviceClass, outBytes + 12);
    Put32(h.mColorSpace, outBytes + 16);
    Put32(h.mConnectionSpace, outBytes + 20);
    Put16(h.mYear, outBytes + 24);
    Put16(h.mMonth, outBytes + 26);
    Put16(h.mDay, outBytes + 28);
    Put16(h.mHours, outBytes + 30);
    Put16(h.mMinutes, outBytes + 32);
    Put16(h.mSeconds, outBytes + 34);
    Put32(h.mSignature, outBytes + 36);
    Put32(h.mPlatform, outBytes + 40);
    Put32(h.mFlags, outBytes + 44);
    Put32(h.mManufacturer, outBytes + 48);
    Put32(h.mModel, outBytes + 52);
    Put32(h.mAttributes[0], outBytes + 56);
    Put32(h.mAttributes[1], outBytes + 60);
    Put32(h.mRenderingIntent, outBytes + 64);
    for (int i = 0; i < 3; ++i)
        Put32(h.mIlluminant[i], outBytes + 68 + 4 * i);
    Put32(h.mCreator, outBytes + 80);
}

namespace UICCUtils {

ProfilePtr CreateProfileFromFile(const std::string& inPath) {
    std::string bytes;
    if (!ReadProfileFile(inPath, SPdfICCHeader::kSize, bytes))
        return nullptr;
    // The minimum size passed above makes these four bytes readable. A file cut short or with
    // extra bytes at its end is turned away before the engine sees it.
    if (Get32(reinterpret_cast<const uint8_t*>(bytes.data())) != uint64_t(bytes.size()))
        return nullptr;
    return CreateProfileFromData(bytes);
}

bool IsValidProfileStream(const TPdfElement<LPdfDict>& inStream) {
    // The check builds the whole profile and drops it, so a caller that needs the profile anyway
    // does better to create it and test for empty.
    return CreateProfileFromStream(inStream) != nullptr;
}

ProfilePtr CreateNewLabProfile() {
    // Without a white point Little CMS takes D50.
    ProfilePtr profile = AdoptProfileHandle(cmsCreateLab4ProfileTHR(EngineContext(), nullptr));
    PDF_ASSERT(profile != nullptr, "theProfileRef.get() == nullptr");
    return profile;
}

namespace {

// The conversion divides by X + Y + Z, so the sum must not be zero; UsableWhite and the row check
// in CreateCalRGBProfile see to that. D50, 0.9642, 1, 0.8249, gives x 0.3457 and y 0.3585.
cmsCIExyY ToxyY(const double inXYZ[3]) {
    cmsCIEXYZ xyz = {inXYZ[0], inXYZ[1], inXYZ[2]};
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, &xyz);
    return xyY;
}

// A white point whose components add up to nothing falls back to D50.
void UsableWhite(const double inXYZ[3], double outXYZ[3]) {
    // Testing the sum is enough to find an infinite or NaN component, since either carries over
    // into it.
    const double sum = inXYZ[0] + inXYZ[1] + inXYZ[2];
    const bool usable = sum > 0 && std::isfinite(sum);
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    // The three components are replaced together, so a white point is never a mix of the given one
    // and D50.
    outXYZ[0] = usable ? inXYZ[0] : d50->X;
    outXYZ[1] = usable ? inXYZ[1] : d50->Y;
    outXYZ[2] = usable ? inXYZ[2] : d50->Z;
}

ProfilePtr CalGrayProfile(const TPdfElement<LPdfDict>& inDict, const double inWhite[3]) {
    double gamma = 1;
    inDict->FetchNumberWithKey("Gamma", gamma);
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1, the PDF
    // default.
    if (!(gamma > 0) || !std::isfinite(gamma))
        gamma = 1;
    double white[3];
    UsableWhite(inWhite, white);
    return CreateCalGrayProfile(white, gamma);
}

ProfilePtr CalRGBProfile(const TPdfElement<LPdfDict>& inDict, const double inWhite[3]) {
    double gamma[3] = {1, 1, 1};
    TPdfElement<LPdfArray> array;
    // A bad gamma affects its own channel alone: 2.2, 0, 1.8 becomes 2.2, 1, 1.8.
    if (inDict->FetchArrayWithKey("Gamma", array))
        for (int i = 0; i < 3; ++i)
            if (!array->FetchNumberAt(i, gamma[i]) || !(gamma[i] > 0) || !std::isfinite(gamma[i]))
                gamma[i] = 1;
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (inDict->FetchArrayWithKey("Matrix", array)) {
        // A row with a missing item keeps the identity's row as a whole.
        for (int row = 0; row < 3; ++row) {
            // The row is collected apart, so a partly read one never reaches the matrix. With
            // eight items the first two rows are taken and the third stays 0 0 1.
            double values[3];
            bool whole = true;
            for (int i = 0; i < 3; ++i)
                whole = whole && array->FetchNumberAt(3 * row + i, values[i]);
            if (whole)
                std::copy(values, values + 3, matrix + 3 * row);
        }
    }
    double white[3];
    UsableWhite(inWhite, white);
    return CreateCalRGBProfile(white, gamma, matrix);
}

} // namespace

ProfilePtr CreateCalGrayProfile(const double inWhite[3], double inGamma) {
    cmsToneCurve* curve = cmsBuildGamma(EngineContext(), inGamma);
    if (curve == nullptr)
        return nullptr;
    const cmsCIExyY white = ToxyY(inWhite);
    cmsHPROFILE handle = cmsCreateGrayProfileTHR(EngineContext(), &white, curve);
    // The profile holds its own copy of the curve, so the curve is freed here whether or not the
    // profile was made.
    cmsFreeToneCurve(curve);
    return AdoptProfileHandle(handle);
}

ProfilePtr CreateCalRGBProfile(const double inWhite[3], const double inGamma[3],
                               const double inMatrix[9]) {
    // Row r of the matrix is the XYZ of primary r: its xy chromaticity.
    cmsCIExyYTRIPLE primaries;
    // The slots let the loop fill red, green and blue in row order. Just the chromaticity of a row
    // is kept, not its scale: 0.4124, 0.2126, 0.0193 gives x 0.640 and y 0.330.
    cmsCIExyY* slots[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
    for (int r = 0; r < 3; ++r) {
        // The negated test also catches NaN. It stands before the curves are built, so this return
        // has nothing to free.
        if (!(inMatrix[3 * r] + inMatrix[3 * r + 1] + inMatrix[3 * r + 2] > 0))
            return nullptr;
        *slots[r] = ToxyY(inMatrix + 3 * r);
    }
    cmsToneCurve* curves[3];
    for (int i = 0; i < 3; ++i)
        curves[i] = cmsBuildGamma(EngineContext(), inGamma[i]);
    cmsHPROFILE handle = nullptr;
    // All three curves are tried before the test, and the loop below frees those that exist, so
    // one failed curve does not leak the others.
    if (curves[0] != nullptr && curves[1] != nullptr && curves[2] != nullptr) {
        const cmsCIExyY white = ToxyY(inWhite);
        handle = cmsCreateRGBProfileTHR(EngineContext(), &white, &primaries, curves);
    }
    for (auto* curve : curves)
        if (curve != nullptr)
            cmsFreeToneCurve(curve);
    return AdoptProfileHandle(handle);
}

// The white point is converted as given, so its sum must be positive;
// CreateDeviceIndependentProfile passes it through UsableWhite first.
ProfilePtr CreateLabProfile(const double inWhite[3]) {
    const cmsCIExyY white = ToxyY(inWhite);
    return AdoptProfileHandle(cmsCreateLab4ProfileTHR(EngineContext(), &white));
}

ProfilePtr CreateXYZProfile() {
    return AdoptProfileHandle(cmsCreateXYZProfileTHR(EngineContext()));
}

ProfilePtr CreateSRGBProfile() {
    return AdoptProfileHandle(cmsCreate_sRGBProfileTHR(EngineContext()));
}

ProfilePtr CreateDeviceIndependentProfile(const StPdfElement& inColorSpace) {
    TPdfElement<LPdfDict> attributes;
    // Something other than an array becomes an empty handle, which the assertion below reports
    // before item 1 is fetched.
    TPdfElement<LPdfArray> array = inColorSpace.isArray() ? inColorSpace.getArray() : nullptr;
    if (!PDF_ASSERT(!array.IsEmpty() && array->FetchDictAt(1, attributes),
                    "!( ( inColorSpace != nullptr ) && inColorSpace->IsArray() && "
                    "inColorSpace->getArray()->FetchDictAt( 1, theAttributeDict ) )"))
        return nullptr;
    double white[3] = {};
    // The white point is read before the family is looked at, so its absence is reported for any
    // family.
    if (!PDF_ASSERT(FetchCSDictXYZ(attributes, "WhitePoint", white[0], white[1], white[2]),
                    "!( FetchCSDictXYZ( theAttributeDict, \"WhitePoint\", theWhitePoint_X, "
                    "theWhitePoint_Y, theWhitePoint_Z ) )"))
        return nullptr;
    // The black point does not enter the profiles the engine builds; it is
    // only checked for its form.
    std::string family;
    array->FetchNameAt(0, family);
    ProfilePtr profile;
    if (family == "CalGray")
        profile = CalGrayProfile(attributes, white);
    else if (family == "CalRGB")
        profile = CalRGBProfile(attributes, white);
    else if (family == "Lab") {
        double usable[3];
        // CalGrayProfile and CalRGBProfile do this for themselves; CreateLabProfile does not.
        UsableWhite(white, usable);
        profile = CreateLabProfile(usable);
    } else
        return nullptr;
    // Reached for the three supported families alone, so another family gives an empty result
    // without an assertion, while a refusal by the engine is reported.
    PDF_ASSERT(profile != nullptr, "theProfileRef.get() == nullptr");
    return profile;
}

PdfColorFamily GetICCColorSpaceType(const ProfilePtr& inProfile) {
    const uint32_t signature = GetProfileColorSpace(inProfile);
    // A signature of 0 is reported. A valid one without a case here, such as that of the XYZ
    // profile, quietly gives Unknown.
    if (!PDF_ASSERT(signature != 0, "theACColorSpace == APDFLAPI::Space_Invalid"))
        return kColorSpace_Unknown;
    switch (signature) {
    case cmsSigGrayData:
        return kColorSpace_DeviceGray;
    case cmsSigRgbData:
        return kColorSpace_DeviceRGB;
    case cmsSigCmykData:
        return kColorSpace_DeviceCMYK;
    case cmsSigLabData:
        return kColorSpace_Lab;
    default:
        return kColorSpace_Unknown;
    }
}

const std::string& GetProfileData(const ProfilePtr& inProfile) {
    // The static string gives callers a valid reference even without a profile. Otherwise the
    // reference points into the profile and lasts no longer than it does.
    static const std::string sNone;
    return inProfile ? inProfile->data : sNone;
}

void GetProfileHeader(const ProfilePtr& inProfile, SPdfICCHeader& outHeader) {
    const std::string& data = GetProfileData(inProfile);
    // With too little data the caller's header keeps its values.
    if (!PDF_ASSERT(data.size() >= SPdfICCHeader::kSize,
                    "theProfileSize < sizeof( SPdfICCHeader )"))
        return;
    SPdfICCHeader::FromBigEndian(reinterpret_cast<const uint8_t*>(data.data()), outHeader);
}

std::array<uint8_t, 16> ComputeProfileID(const std::string& inBytes) {
    std::array<uint8_t, 16> id{};
    // The identifier fills bytes 84 to 99, so at least 100 bytes are needed.
    if (inBytes.size() < kIDEnd)
        return id;
    std::memcpy(id.data(), inBytes.data() + SPdfICCHeader::kSize, 16);
    // One non-zero byte is enough for the stored identifier to be returned as it is, without
    // computing the digest.
    for (const uint8_t b : id)
        if (b != 0)
            return id;
    // The zeroing is done on a copy of the header, so the caller's bytes stay unchanged.
    std::string header = inBytes.substr(0, SPdfICCHeader::kSize);
    std::memset(header.data() + kFlagsOffset, 0, 4);
    std::memset(header.data() + kIntentOffset, 0, 4);
    fm::PdfMD5 md5;
    md5.Update(header);
    // Sixteen zeros take the identifier's place, so the digest covers the full length: 84 + 16 +
    // 460 for a profile of 560 bytes.
    md5.Update(std::string(16, '\0'));
    md5.Update(std::string_view(inBytes).substr(kIDEnd));
    return md5.Final();
}

bool GetProfileFileID(const std::string& inPath, std::array<uint8_t, 16>& outID) {
    std::string bytes;
    // The minimum of 100 bytes means that the all-zero answer for short input cannot arise here.
    // Unlike CreateProfileFromFile, this does not compare the size stated in the header. On
    // failure outID is left alone.
    if (!ReadProfileFile(inPath, kIDEnd, bytes))
        return false;
    outID = ComputeProfileID(bytes);
    return true;
}

bool CompareProfileStreams(const std::string& inA, const std::string& inB) {
    // Bytes too short for a header count as different, even from themselves.
    if (inA.size() < SPdfICCHeader::kSize || inA.size() != inB.size())
        return false;
    // The identifier is compared too, so profiles that differ just there are not equal.
    for (size_t i = 0; i < inA.size(); ++i)
        if (inA[i] != inB[i] && !InIgnoredField(i))
            return false;
    return true;
}

bool IsProfileEqualToStream(const ProfilePtr& inProfile, const TPdfElement<LPdfDict>& inStream) {
    // A missing or empty profile equals no stream, and neither does a profile whose stream cannot
    // be read.
    const std::string& data = GetProfileData(inProfile);
    std::string stored;
    // One byte more than the profile tells a longer stream apart.
    if (data.empty() || !PdfReadStreamPrefix(inStream, int64_t(data.size()) + 1, stored))
        return false;
    return CompareProfileStreams(data, stored);
}

} // namespace UICCUtils
