// Colours of the analysis model: equality, description, report entry and
// the ink questions of the checks.
#include "Analyse/BColour.h"

#include "Analyse/BColourSpace.h"
#include "Analyse/BHash.h"
#include "Analyse/BShading.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <cmath>

namespace {

// Component i, or no ink past the end: a colour set with fewer operands
// than its space has components is described, not read beyond its values.
InkValue At(const InkValueVector& inValues, uint32_t inIndex) {
    return inIndex < inValues.Size() ? inValues[inIndex] : kNoInk;
}

ustring FormatNumber(const char* inFormat, float inValue) {
    return ustring::format(inFormat, static_cast<double>(inValue));
}

} // namespace

// The enable_shared_from_this base is built fresh because a copy has no owner yet: it needs its
// own shared_ptr before shared_from_this can be used on it. A field added to the class must be
// added to this list too, or copies lose it.
BColour::BColour(const BColour& inOther)
    : std::enable_shared_from_this<BColour>(), colourSpace(inOther.colourSpace),
      components(inOther.components), name(inOther.name), overprint(inOther.overprint),
      patternType(inOther.patternType), patternPaintType(inOther.patternPaintType),
      patternShading(inOther.patternShading), patternIdentity(inOther.patternIdentity) {}

BColour::~BColour() = default;

InkSign BColour::ComponentSign() const {
    return colourSpace != nullptr ? colourSpace->ComponentSign() : InkSign::Unsigned;
}

// The name takes no part in equality, so two colours that differ only in name are equal. When
// either side has no colour space the spaces are not compared, and the values and overprint alone
// decide.
bool BColour::IsEqual(const BColour& inOther) const {
    if (colourSpace != nullptr && inOther.colourSpace != nullptr) {
        // The pointer test spares the deep comparison when both colours share one space object.
        if (colourSpace != inOther.colourSpace && !colourSpace->IsEqual(*inOther.colourSpace))
            return false;
        // For patterns the identity alone decides; components and overprint are ignored.
        if (colourSpace->family == BFamily::Pattern)
            return patternIdentity == inOther.patternIdentity;
    }
    return components.Equals(inOther.components) && overprint == inOther.overprint;
}

uint64_t BColour::EqualityHash() const {
    // Colours of the model always have a colour space; the hash assumes it.
    uint64_t h = bhash::Mix(bhash::kSeed, colourSpace != nullptr ? colourSpace->EqualityHash() : 0);
    // Returns before the components and overprint are mixed in, because IsEqual ignores them for
    // patterns: mixing them would give equal patterns different hashes. Any change to what IsEqual
    // compares has to be repeated here.
    if (colourSpace != nullptr && colourSpace->family == BFamily::Pattern)
        return bhash::MixBytes(h, patternIdentity);
    h = bhash::Mix(h, components.Size());
    for (InkValue v : components)
        h = bhash::Mix(h, v);
    return bhash::Mix(h, overprint ? 1 : 0);
}

// The base space, not the colour's own space, chooses the format. A missing space or a family
// without a case gives an empty text.
ucomposed_string BColour::Describe() const {
    if (colourSpace == nullptr)
        return {};
    const BColourSpace* space = colourSpace->BaseSpace();
    const InkSign sign = ComponentSign();
    auto percent = [&](uint32_t i) { return InkValuePercent(At(components, i), sign); };
    switch (space->family) {
    case BFamily::DeviceGray:
    case BFamily::CalGray:
        // The stored value is turned round: a stored 30 percent reads as "70%".
        return ucomposed_string(FormatNumber("%.4g%%", 100.0f - percent(0)));
    case BFamily::DeviceRGB:
    case BFamily::CalRGB:
    case BFamily::DeviceCMYK: {
        const bool cmyk = space->family == BFamily::DeviceCMYK;
        // The arguments fill the numbered places in the order they are added, so the loop has to
        // add four for CMYK and three for RGB. A component past the end of a short set is still
        // added, as no ink.
        ucomposed_string result(cmyk ? "%0c %1m %2y %3k" : "%0r %1g %2b");
        for (uint32_t i = 0; i < (cmyk ? 4u : 3u); ++i)
            result.add_argument(FormatNumber("%.4g", percent(i)));
        return result;
    }
    case BFamily::Lab: {
        // Lab is described in its own units (L 0 to 100, a* and b* signed),
        // from the stored fixed-point values.
        const float l = InkValueFraction(At(components, 0), sign);
        const float a = InkValueFraction(At(components, 1), sign);
        const float b = InkValueFraction(At(components, 2), sign);
        return ucomposed_string(ustring::format("%.4g %.4g %.4g", double(l), double(a), double(b)));
    }
    case BFamily::Separation:
        if (components.Empty())
            return {};
        return ucomposed_string(FormatNumber("%.4g%%", percent(0)));
    case BFamily::DeviceN: {
        ustring text;
        // The shorter of the two lists sets the length: three colourants with two values give two
        // percentages. Unlike the process colours, missing values are left out and not shown as no
        // ink.
        const uint32_t count =
            std::min<uint32_t>(static_cast<uint32_t>(space->colourants.size()), components.Size());
        for (uint32_t i = 0; i < count; ++i) {
            if (i > 0)
                text.push_back(' ');
            text += FormatNumber("%.4g%%", percent(i));
        }
        return ucomposed_string(text);
    }
    default:
        return {};
    }
}

// A pattern is reported by its type, paint type and shading, any other colour by its values and
// overprint. A space number of -1 stands for no colour space.
void BColour::ToMessage(umessage& outMessage) const {
    using namespace umessage_details;
    outMessage.clear();
    outMessage.append<int>("colourspace", type_int,
                           colourSpace != nullptr ? colourSpace->number : -1);
    if (colourSpace != nullptr && colourSpace->family == BFamily::Pattern) {
        outMessage.append<int>("patternType", type_int, patternType);
        outMessage.append<int>("patternPaintType", type_int, patternPaintType);
        if (patternShading != nullptr)
            outMessage.append<int>("patternShading", type_int, patternShading->number);
    } else {
        const InkSign sign = ComponentSign();
        // Each component is appended under the same key, so a reader can tell them apart only by
        // their order. The values are fractions, not the percentages that Describe prints.
        for (InkValue v : components)
            outMessage.append<double>("v", type_double,
                                      static_cast<double>(InkValueFraction(v, sign)));
        // Written only when set; a missing entry means no overprint.
        if (overprint)
            outMessage.append<bool>("ov", type_bool, true);
    }
    if (!name.empty())
        outMessage.add_string("name", name);
}

bool BColour::IsPattern() const {
    return colourSpace != nullptr && colourSpace->family == BFamily::Pattern;
}

// Only an exact kFullInk counts, and the lowest index wins: with the first and third both full the
// answer is 0. The test is on the number of values, not on the colour space.
int32_t BColour::FullComponentIndex() const {
    if (components.Size() != 4)
        return -1;
    for (uint32_t i = 0; i < 4; ++i)
        if (components[i] == kFullInk)
            return static_cast<int32_t>(i);
    return -1;
}

// The black value counts only when another ink lies with it: 80 percent black alone gives kNoInk,
// the same black with 10 percent cyan gives the 80 percent. kNoInk is also the answer for colours
// that are not CMYK.
InkValue BColour::RichBlackValue() const {
    if (colourSpace == nullptr || colourSpace->BaseSpace()->family != BFamily::DeviceCMYK ||
        components.Size() < 4)
        return kNoInk;
    if (components[0] == kNoInk && components[1] == kNoInk && components[2] == kNoInk)
        return kNoInk;
    return components[3];
}

// Grey spaces are neutral at every value, RGB needs three exactly equal values, and CMYK needs the
// first three free of ink whatever the black is.
bool BColour::IsNeutral() const {
    if (colourSpace == nullptr)
        return false;
    switch (colourSpace->BaseSpace()->family) {
    case BFamily::DeviceGray:
    case BFamily::CalGray:
        return true;
    case BFamily::DeviceRGB:
    case BFamily::CalRGB:
        return components.Size() >= 3 && components[0] == components[1] &&
               components[1] == components[2];
    case BFamily::DeviceCMYK:
        return At(components, 0) == kNoInk && At(components, 1) == kNoInk &&
               At(components, 2) == kNoInk;
    default:
        return false;
    }
}

bool BColour::IsWhite() const {
    if (colourSpace == nullptr)
        return false;
    const BColourSpace* space = colourSpace->BaseSpace();
    // The registration colour marks every plate: never white.
    if (space->colourantName.view() == kProcessPlateNames[kPlateAll])
        return false;
    switch (space->family) {
    case BFamily::DeviceGray:
    case BFamily::CalGray:
        return components.Equals(InkValueVector::WhiteGray());
    case BFamily::DeviceRGB:
    case BFamily::CalRGB:
        return components.Equals(InkValueVector::WhiteRGB());
    case BFamily::DeviceCMYK:
        return components.Equals(InkValueVector::NoCMYKInk());
    case BFamily::Separation:
        return components.Equals(InkValueVector::NoTint());
    default:
        return false;
    }
}

// Compares with the first three components at most, and ties pass: for 20, 50, 50, 10 both index 1
// and index 2 are dominant. Index 3 may be asked for, but is itself never compared against.
bool BColour::isDominantComponent(uint32_t inIndex) const {
    if (inIndex >= components.Size())
        return false;
    for (uint32_t j = 0; j < std::min<uint32_t>(3, components.Size()); ++j)
        if (components[inIndex] < components[j])
            return false;
    return true;
}

bool BColour::IsTintOf(const InkValueVector& inInks) const {
    if (components.Size() != 4 || inInks.Size() != 4)
        return false;
    // A colour without ink is a tint of every four-value set, even one that has no ink itself.
    if (std::all_of(components.begin(), components.end(), [](InkValue v) { return v == kNoInk; }))
        return true;
    int32_t above = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        if (inInks[i] > kNoInk)
            ++above;
        // Strictly greater, so the first of equal inks stays the reference.
        if (inInks[i] > inInks[k])
            k = i;
    }
    if (above == 0)
        return false;
    // With a single ink among the first three there is no proportion to compare: that ink must be
    // present and the other two exactly absent, without tolerance.
    if (above == 1) {
        if (components[k] == kNoInk)
            return false;
        for (uint32_t i = 0; i < 3; ++i)
            if (i != k && components[i] != kNoInk)
                return false;
        return true;
    }
    // Single precision throughout, as the checks' one-percent tolerance was
    // set against.
    const float ratio =
        (static_cast<float>(components[k]) / 10000.0f) / (static_cast<float>(inInks[k]) / 10000.0f);
    // The strongest ink gives the ratio and the first three must follow it. For inks 50, 25, 0 and
    // components 25, 12.5, 0 the ratio is 0.5 and the scaled set matches; a second component of 14
    // is 1.5 off and fails. The fourth value is not compared.
    InkValueVector scaled = inInks;
    scaled.Scale(ratio);
    for (uint32_t i = 0; i < 3; ++i) {
        const float difference =
            static_cast<float>(components[i]) / 10000.0f - static_cast<float>(scaled[i]) / 10000.0f;
        if (std::fabs(difference) > 1.0f)
            return false;
    }
    return true;
}

bool BColour::IsSpotFromProcess(const BColour& inColour) {
    for (const char* spotName : kSpotFromProcessNames)
        if (inColour.name.view() == spotName)
            return true;
    return false;
}

int32_t BColour::SpotFromProcessPlate(const BColour& inColour) {
    if (!IsSpotFromProcess(inColour))
        return -1;
    // A full component takes precedence over the name, so the two may disagree and the component
    // wins. The name decides only when no component is full, and then only the first three names
    // give a plate.
    const int32_t full = inColour.FullComponentIndex();
    if (full >= 0)
        return full;
    for (int32_t plate = 0; plate < 3; ++plate)
        if (inColour.name.view() == kSpotFromProcessNames[plate])
            return plate;
    return -1;
}

// An index outside 0 to 2 still resizes the components to four but leaves the name as it was. The
// colour space is not touched here.
void BColour::MakeSpotFromProcess(int32_t inPlateIndex) {
    components.ResizeZero(4);
    if (inPlateIndex >= 0 && inPlateIndex < 3)
        name = kSpotFromProcessNames[inPlateIndex];
}
