// BColourSpace: the analysis model's record of one distinct colour space.
// Records live in a ColourSpaceList owned by the document structure and are
// shared from there; the links (default, base, alternate) are non-owning
// pointers to records of the same structure and form a graph without
// cycles. A record is filled once when it is built; afterwards only its use
// count and its number change.
#pragma once

#include "Analyse/BColourFamily.h"
#include "Analyse/ICCProfileIdentity.h"
#include "Analyse/InkValueVector.h"
#include "utils/string/ucomposed_string.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <vector>

class umessage;

// Process plate names in plate-index order.
inline constexpr const char* kProcessPlateNames[] = {"Cyan",  "Magenta", "Yellow",
                                                     "Black", "All",     "None"};
inline constexpr int32_t kPlateAll = 4;
inline constexpr int32_t kPlateNone = 5;

bool IsNoneName(const ustring& inName);
// The plate index (0 to 5) of a process plate name; -1 and false otherwise.
bool ProcessPlateIndex(const ustring& inName, int32_t& outIndex);

// What a colour in a space uses; WhatInksUsed only ever sets these.
struct InksUsed {
    bool cyan = false, magenta = false, yellow = false, black = false;
    bool deviceGray = false, deviceRGB = false, deviceCMYK = false;
    bool calGray = false, calRGB = false, lab = false;
    bool iccBased = false, indexed = false, separation = false, deviceN = false;
    bool pattern = false;
    bool spot = false;
    bool registration = false;

    static constexpr int kCount = 17;
    // The flag at its position: cyan, magenta, yellow, black, then the
    // families in the order above, spot and registration; false outside 0
    // to 16.
    bool At(int inIndex) const {
        const bool flags[kCount] = {cyan,       magenta, yellow,  black, deviceGray,  deviceRGB,
                                    deviceCMYK, calGray, calRGB,  lab,   iccBased,    indexed,
                                    separation, deviceN, pattern, spot,  registration};
        return inIndex >= 0 && inIndex < kCount && flags[inIndex];
    }
};

class BColourSpace : public std::enable_shared_from_this<BColourSpace> {
  public:
    int32_t number = -1;
    uint32_t family = BFamily::Unknown;
    BColourSpace* alternate = nullptr;    // Separation, DeviceN
    InkValueVector alternateInkValues;    // Separation: alternate's values at full tint
    BColourSpace* defaultSpace = nullptr; // device families: the Default space
    BColourSpace* base = nullptr;         // ICCBased, Indexed, Pattern
    ustring colourantName;                // Separation
    std::vector<ustring> colourants;      // DeviceN, "None" left out
    bool nChannel = false;
    int32_t componentCount = 0;
    int32_t useCount = 0;
    ICCProfileIdentity iccProfile;
    // Components of this space may be negative (Lab, or a range below
    // zero): colours in it store signed ink values. Set with the family for
    // Lab, by the registry for other spaces; not part of equality.
    bool signedComponents = false;

    BColourSpace() = default;
    virtual ~BColourSpace();
    BColourSpace(const BColourSpace&) = delete;
    BColourSpace& operator=(const BColourSpace&) = delete;

    // Copies every field above.
    void Assign(const BColourSpace& inOther);

    void SetFamily(uint32_t inFamily);
    void SetFamilyFromName(const ustring& inPdfName);

    // Same family, equal links (recursively), alternate ink values,
    // colourants, and the colourant name (Separation) or the profile ID
    // (ICCBased). Numbers, use counts, NChannel, component counts, profile
    // names and paths are not compared.
    bool IsEqual(const BColourSpace& inOther) const;
    // A hash over exactly what IsEqual compares: equal records hash equal.
    uint64_t EqualityHash() const;

    // Follows the base link through ICCBased and Indexed records.
    const BColourSpace* BaseSpace() const;
    bool IsGrayBased() const;
    int32_t CountCMYKInks(const InkValueVector& inComponents) const;
    // How components of the space are stored (see signedComponents).
    InkSign ComponentSign() const;

    // 0 none or unknown, 1 solid, 2 screened, 3 separated.
    int32_t InkClass(const InkValueVector& inComponents) const;
    void WhatInksUsed(InksUsed& ioFlags, std::vector<ustring>& ioSpotNames,
                      const InkValueVector* inComponents = nullptr) const;

    ucomposed_string Name() const;
    ucomposed_string DeviceNName() const;
    void ToMessage(umessage& outMessage) const;
};

// A new, empty record owned by a shared pointer.
std::shared_ptr<BColourSpace> NewColourSpaceRecord();
