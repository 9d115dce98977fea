// ICC profile utilities: header date repair, the profile identifier,
// comparison of profile bytes, profiles from files and CIE dictionaries,
// and the profile's colour family.
#include "../document_fixture.h"
#include "Resource/Color/Color_Utility/UICCProfileInternal.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "convert_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

using colourtest::ColourDoc;
using colourtest::FailureOf;
using namespace converttest;

namespace {

std::string Bytes(const UICCUtils::ProfilePtr& inProfile) {
    return UICCUtils::GetProfileData(inProfile);
}

// Overwrites the twelve date bytes at offset 24 of the header: year, month, day, hours, minutes
// and seconds, each a big-endian 16-bit number. The year 2007, 0x07D7, is stored as 07 D7. The
// string must hold at least 36 bytes.
void PutDate(std::string& ioBytes, std::array<uint16_t, 6> inDate) {
    for (size_t i = 0; i < 6; ++i) {
        ioBytes[24 + 2 * i] = char(inDate[i] >> 8);
        ioBytes[25 + 2 * i] = char(inDate[i] & 0xFF);
    }
}

} // namespace

TEST(ICCProfileHeader, DatesAreRepaired) {
    // Both arrays run from year to seconds. Besides exchanged pairs and clamped fields, the cases
    // cover the year: 96 is read as 1996 and 0 as 1900, while 3500 is cut to 3000.
    struct Case {
        std::array<uint16_t, 6> stored;
        std::array<uint16_t, 6> read;
    } cases[] = {
        {{5, 2007, 14, 9, 30, 12}, {2007, 5, 9, 14, 12, 30}}, // pairs exchanged
        {{96, 13, 0, 25, 60, 61}, {1996, 12, 1, 23, 59, 59}}, // clamped
        {{0, 1, 1, 0, 0, 0}, {1900, 1, 1, 0, 0, 0}},
        {{3500, 6, 6, 6, 6, 6}, {3000, 6, 6, 6, 6, 6}},
    };
    std::string bytes = Bytes(LoadProfile(kRGBProfile));
    for (const Case& c : cases) {
        // The same bytes serve all cases; this works because the whole date is replaced each time.
        PutDate(bytes, c.stored);
        SPdfICCHeader header;
        SPdfICCHeader::FromBigEndian(reinterpret_cast<const uint8_t*>(bytes.data()), header);
        EXPECT_EQ((std::array<uint16_t, 6>{header.mYear, header.mMonth, header.mDay, header.mHours,
                                           header.mMinutes, header.mSeconds}),
                  c.read);
        // Written back, every other field keeps its bytes.
        std::string back(84, '\0');
        SPdfICCHeader::ToBigEndian(header, reinterpret_cast<uint8_t*>(back.data()));
        // The date in bytes 24 to 35 is left out, since the repaired values are written there. The
        // buffer ends at 84, where the profile identifier starts.
        EXPECT_EQ(back.substr(0, 24), bytes.substr(0, 24));
        EXPECT_EQ(back.substr(36), bytes.substr(36, 48));
    }
}

TEST(ICCProfileID, StoredOrComputedWithoutFlagsAndIntent) {
    std::string bytes = Bytes(LoadProfile(kCMYKProfile));
    // Clears the identifier field, bytes 84 to 99, so that the identifier has to be computed even
    // if the profile stores one.
    std::fill(bytes.begin() + 84, bytes.begin() + 100, '\0');
    const auto computed = UICCUtils::ComputeProfileID(bytes);
    EXPECT_NE(computed, (std::array<uint8_t, 16>{}));
    std::string flagged = bytes;
    // Flags take bytes 44 to 47 and the intent 64 to 67, both big-endian, so these are their
    // lowest bytes.
    flagged[47] = 1; // profile flags
    flagged[67] = 2; // rendering intent
    EXPECT_EQ(UICCUtils::ComputeProfileID(flagged), computed);
    // The flags and intent set above remain, so a different result can only come from byte 120,
    // which lies outside both fields.
    flagged[120] ^= 1;
    EXPECT_NE(UICCUtils::ComputeProfileID(flagged), computed);

    std::string stored = bytes;
    // One byte other than zero is enough for the field to count as stored. Byte 90 is 90 - 84 = 6
    // within the identifier.
    stored[90] = 7;
    auto id = UICCUtils::ComputeProfileID(stored);
    EXPECT_EQ(id[6], 7);
    // Data too short to hold a header gives an identifier of zeros, not a failure.
    EXPECT_EQ(UICCUtils::ComputeProfileID("short"), (std::array<uint8_t, 16>{}));
}

// The identifier of an opened profile is that of its own bytes (Debian's
// icc-profiles-free profiles store none, so it is computed), not of a copy
// the engine saves anew; the opened profile is left untouched. A stored
// identifier is handed out as it is.
TEST(ICCProfileID, OfTheProfilesOwnBytes) {
    for (const char* path : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/Gray.icc",
                             "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // Ensures that the identifier field, which ends at byte 100, is complete before it is cut
        // out.
        ASSERT_GT(file.size(), 100u);
        // A precondition of the test: with an identifier in the file, the comparison below would
        // not show that one was computed.
        ASSERT_EQ(file.substr(84, 16), std::string(16, '\0'));
        UICCUtils::ProfilePtr profile = LoadProfile(path);
        ASSERT_TRUE(profile);
        EXPECT_EQ(UICCUtils::GetProfileID(profile), UICCUtils::ComputeProfileID(file));
        // Asks Little CMS for the header field of the open handle. It must still be zero, as
        // working out the identifier may not write it into the profile.
        std::array<uint8_t, 16> inHeader{};
        cmsGetHeaderProfileID(profile->handle, inHeader.data());
        EXPECT_EQ(inHeader, (std::array<uint8_t, 16>{}));
        EXPECT_EQ(Bytes(profile), file);
    }
    // Each identifier byte is set to its own offset, 84 to 99, so a shifted or reordered copy
    // would show.
    std::string stored = Bytes(LoadProfile(kCMYKProfile));
    for (size_t i = 84; i < 100; ++i)
        stored[i] = char(i);
    const auto id = UICCUtils::GetProfileID(UICCUtils::CreateProfileFromData(stored));
    EXPECT_EQ(std::string(id.begin(), id.end()), stored.substr(84, 16));
}

TEST(ICCProfileCompare, IgnoresOnlyFlagsAndIntent) {
    const std::string bytes = Bytes(LoadProfile(kGrayProfile));
    // The offsets sit on the edges of the ignored fields, 44 to 47 and 64 to 67, and just outside
    // the first at 43 and 48. The identifier, at 84 and 99, does count, as does data behind the
    // 128-byte header.
    struct Case {
        size_t offset;
        bool equal;
    } cases[] = {{44, true},  {47, true},  {64, true},  {67, true},  {43, false},
                 {48, false}, {84, false}, {99, false}, {200, false}};
    for (const Case& c : cases) {
        std::string changed = bytes;
        // Flipping a bit changes the byte whatever it held; assigning a fixed value might not.
        changed[c.offset] ^= 0x10;
        EXPECT_EQ(UICCUtils::CompareProfileStreams(bytes, changed), c.equal) << c.offset;
    }
    // Data too short for a header is not equal even to itself.
    EXPECT_FALSE(UICCUtils::CompareProfileStreams(bytes.substr(0, 80), bytes.substr(0, 80)));
    EXPECT_FALSE(UICCUtils::CompareProfileStreams(bytes, bytes + "x"));
}

TEST(ICCProfileFile, SizeMustMatchTheHeader) {
    doctest::TempFolder folder;
    const std::string bytes = Bytes(LoadProfile(kRGBProfile));
    EXPECT_TRUE(UICCUtils::CreateProfileFromFile(folder.Write("good.icc", bytes)));
    EXPECT_FALSE(UICCUtils::CreateProfileFromFile(folder.Write("tail.icc", bytes + "x")));
    // A header that claims more than the file holds.
    std::string claims = bytes;
    // The header starts with the profile size as a big-endian 32-bit number. With 0x7F as its top
    // byte it claims at least 2130706432 bytes.
    claims[0] = 0x7F;
    EXPECT_FALSE(UICCUtils::CreateProfileFromFile(folder.Write("claims.icc", claims)));
    EXPECT_FALSE(UICCUtils::CreateProfileFromFile(folder.Write("empty.icc", "")));
    EXPECT_FALSE(UICCUtils::CreateProfileFromFile(folder.Path("missing.icc")));
}

TEST(ICCProfileFamily, FromTheSignature) {
    EXPECT_EQ(UICCUtils::GetICCColorSpaceType(LoadProfile(kGrayProfile)), kColorSpace_DeviceGray);
    EXPECT_EQ(UICCUtils::GetICCColorSpaceType(LoadProfile(kRGBProfile)), kColorSpace_DeviceRGB);
    EXPECT_EQ(UICCUtils::GetICCColorSpaceType(LoadProfile(kCMYKProfile)), kColorSpace_DeviceCMYK);
    EXPECT_EQ(UICCUtils::GetICCColorSpaceType(UICCUtils::CreateNewLabProfile()), kColorSpace_Lab);
    // A valid profile whose colour space has no counterpart among the families gives Unknown and
    // doesn't fail.
    EXPECT_EQ(UICCUtils::GetICCColorSpaceType(LoadProfile(kXYZProfile)), kColorSpace_Unknown);
}

TEST(ICCProfileCIE, ProfilesOfCalibratedSpaces) {
    ColourDoc doc({
        /*3*/ "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]",
        /*4*/
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] "
        "/Matrix [0.4497 0.2446 0.0252 0.3163 0.672 0.1412 0.1845 0.0833 0.9227] >>]",
        /*5*/ "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127.9 -128 127] >>]",
        /*6*/ "[/CalGray << /Gamma 2.2 >>]",
        /*7*/ "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [2 0 0 0 3] >>]",
    });
    EXPECT_EQ(
        UICCUtils::GetICCColorSpaceType(UICCUtils::CreateDeviceIndependentProfile(doc.Obj(3))),
        kColorSpace_DeviceGray);
    EXPECT_EQ(
        UICCUtils::GetICCColorSpaceType(UICCUtils::CreateDeviceIndependentProfile(doc.Obj(4))),
        kColorSpace_DeviceRGB);
    EXPECT_EQ(
        UICCUtils::GetICCColorSpaceType(UICCUtils::CreateDeviceIndependentProfile(doc.Obj(5))),
        kColorSpace_Lab);
    // The short matrix keeps the identity's rows but its first.
    EXPECT_TRUE(UICCUtils::CreateDeviceIndependentProfile(doc.Obj(7)));
    // Object 6 has no WhitePoint, which calibrated spaces require. This is reported by an
    // exception, not by an empty profile.
    EXPECT_EQ(FailureOf([&] { UICCUtils::CreateDeviceIndependentProfile(doc.Obj(6)); }).code,
              kPdfErrAssert);
}

TEST(ICCProfileStream, ProfileOfAStreamAndEquality) {
    const std::string bytes = Bytes(LoadProfile(kGrayProfile));
    std::string flagged = bytes;
    flagged[47] = 1;
    // Three versions of one profile: unchanged, with a flag bit set, and cut off after 200 bytes.
    // The last has a complete header, but its size field still states the full length.
    ColourDoc doc({
        /*3*/ colourtest::Stream("/N 1", bytes),
        /*4*/ colourtest::Stream("/N 1", flagged),
        /*5*/ colourtest::Stream("/N 1", bytes.substr(0, 200)),
    });
    auto gray = LoadProfile(kGrayProfile);
    EXPECT_TRUE(UICCUtils::IsValidProfileStream(doc.Obj(3).getStream()));
    EXPECT_TRUE(UICCUtils::IsProfileEqualToStream(gray, doc.Obj(3).getStream()));
    // A differing flag doesn't matter here, as in the comparison of plain bytes.
    EXPECT_TRUE(UICCUtils::IsProfileEqualToStream(gray, doc.Obj(4).getStream()));
    EXPECT_FALSE(UICCUtils::IsValidProfileStream(doc.Obj(5).getStream()));
    // A stream that holds no valid profile is reported as unequal, without an exception.
    EXPECT_FALSE(UICCUtils::IsProfileEqualToStream(gray, doc.Obj(5).getStream()));
}
