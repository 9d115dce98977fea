// Colour-space family codes of the PDF library. Each code is a bit set: the
// two low bits give the kind (1 device, 2 CIE-based, 3 special, 0 unknown)
// and one higher bit the model, so code & 3 tests the kind and code & ~3
// the model (DeviceGray and CalGray both give 4).
#pragma once

#include <cstdint>

using PdfColorFamily = int32_t;

enum : PdfColorFamily {
    kColorSpace_Unknown = 0,
    kColorSpace_DeviceGray = 5,
    kColorSpace_CalGray = 6,
    kColorSpace_DeviceRGB = 9,
    kColorSpace_CalRGB = 10,
    kColorSpace_DeviceCMYK = 17,
    kColorSpace_Lab = 34,
    kColorSpace_ICCBased = 66,
    kColorSpace_Separation = 131,
    kColorSpace_DeviceN = 259,
    kColorSpace_Indexed = 515,
    kColorSpace_Pattern = 1027,
};

enum : PdfColorFamily {
    kColorKindMask = 3,
    kColorKindDevice = 1,
    kColorKindCIE = 2,
    kColorKindSpecial = 3,
    kColorModelGray = 4,
    kColorModelRGB = 8,
    kColorModelCMYK = 16,
    kColorModelLab = 32,
};

inline constexpr PdfColorFamily PdfColorModel(PdfColorFamily inFamily) {
    return inFamily & ~kColorKindMask;
}

inline constexpr bool PdfIsDeviceFamily(PdfColorFamily inFamily) {
    return (inFamily & kColorKindMask) == kColorKindDevice;
}

// "DeviceGray" ... "Pattern" for the twelve codes, "Unknown" for any other.
const char* PdfColorFamilyName(PdfColorFamily inFamily);
