// BColour: one distinct colour the document paints with: its interned
// colour space, its components as ink values, its overprint flag and, for a
// pattern colour, what identifies the pattern. Colours of the model are
// owned by the document structure's colour list; the check settings also
// build stand-alone spot-from-process colours.
#pragma once

#include "Analyse/InkValueVector.h"
#include "utils/string/ucomposed_string.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <string>

class BColourSpace;
class BShading;
class umessage;

// Names of colours that stand for a process plate used as a spot colour,
// by plate index. The spellings are matched by other parts of the program.
inline constexpr const char* kSpotFromProcessNames[] = {"Spot from Cyan", "Sport from Magenta",
                                                        "Sport from Yellow"};

class BColour : public std::enable_shared_from_this<BColour> {
  public:
    int32_t number = -1;
    BColourSpace* colourSpace = nullptr;
    InkValueVector components;
    ustring name;
    int32_t useCount = 0;
    bool overprint = false;
    int32_t patternType = 0;
    int32_t patternPaintType = 0;
    BShading* patternShading = nullptr;
    std::string patternIdentity;

    BColour() = default;
    // Copies everything but the number (-1) and the use count (0).
    BColour(const BColour& inOther);
    BColour& operator=(const BColour&) = delete;
    virtual ~BColour();

    bool IsEqual(const BColour& inOther) const;
    // A hash over exactly what IsEqual compares: equal colours hash equal.
    uint64_t EqualityHash() const;
    ucomposed_string Describe() const;
    void ToMessage(umessage& outMessage) const;
    bool IsPattern() const;
    int32_t FullComponentIndex() const;
    InkValue RichBlackValue() const;
    bool IsNeutral() const;
    bool IsWhite() const;
    bool isDominantComponent(uint32_t inIndex) const;
    bool IsTintOf(const InkValueVector& inInks) const;
    static bool IsSpotFromProcess(const BColour& inColour);
    // The plate a spot-from-process colour stands for: its component at
    // 100 %, else the plate its name gives; -1 for any other colour.
    static int32_t SpotFromProcessPlate(const BColour& inColour);

    // Makes the components four long and names the colour after plate 0, 1
    // or 2; other indexes only resize.
    void MakeSpotFromProcess(int32_t inPlateIndex);

  private:
    InkSign ComponentSign() const;
};
