// Colour-space records: equality, ink questions, names and report entries.
#include "Analyse/BColourSpace.h"

#include "Analyse/BHash.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <algorithm>

namespace {

// Links form a graph without cycles whose depth the PDF library bounds; the
// hash still stops descending here so a damaged graph cannot make it deep.
constexpr int kMaxHashDepth = 16;

// Two absent links are equal, and an absent link never equals a present one. The pointer
// comparison comes before IsEqual, so records sharing the same linked record skip the recursive
// walk.
bool EqualLinks(const BColourSpace* inA, const BColourSpace* inB) {
    if ((inA == nullptr) != (inB == nullptr))
        return false;
    return inA == nullptr || inA == inB || inA->IsEqual(*inB);
}

uint64_t HashRecord(const BColourSpace& inRecord, int inDepth);

// Mixes a constant where there is nothing to descend into: 0 for an absent link, 1 for a link at
// the depth limit. Equal graphs reach the limit at the same places, so the cut cannot make their
// hashes differ; it only lets very deep graphs that differ below it collide.
uint64_t HashLink(uint64_t inHash, const BColourSpace* inLink, int inDepth) {
    if (inLink == nullptr)
        return bhash::Mix(inHash, 0);
    return bhash::Mix(inHash, inDepth >= kMaxHashDepth ? 1 : HashRecord(*inLink, inDepth + 1));
}

// Must stay in step with BColourSpace::IsEqual. Mixing in a field that IsEqual ignores, such as
// the number or the use count, would give equal records different hashes; leaving one out only
// adds collisions.
uint64_t HashRecord(const BColourSpace& inRecord, int inDepth) {
    uint64_t h = bhash::Mix(bhash::kSeed, inRecord.family);
    h = HashLink(h, inRecord.defaultSpace, inDepth);
    h = HashLink(h, inRecord.base, inDepth);
    h = HashLink(h, inRecord.alternate, inDepth);
    h = bhash::Mix(h, inRecord.alternateInkValues.Size());
    for (InkValue v : inRecord.alternateInkValues)
        h = bhash::Mix(h, v);
    // The length goes in ahead of the entries, as for the alternate ink values, so that where one
    // list ends and the next field begins is part of the hash.
    h = bhash::Mix(h, inRecord.colourants.size());
    for (const ustring& name : inRecord.colourants)
        h = bhash::MixBytes(h, name.view());
    // The name and the profile ID count only for their own family, just as in IsEqual; a colourant
    // name left on a record of another family must not change its hash.
    if (inRecord.family == BFamily::Separation)
        h = bhash::MixBytes(h, inRecord.colourantName.view());
    else if (inRecord.family == BFamily::ICCBased)
        h = bhash::MixBytes(
            h, std::string_view(reinterpret_cast<const char*>(inRecord.iccProfile.id.data()),
                                inRecord.iccProfile.id.size()));
    return h;
}

// Looks at the first component alone, so it suits one-component spaces. An empty vector counts as
// full, which makes InkClass answer 1 (solid) for a gray or Separation space without components.
bool IsFullOrNone(const InkValueVector& inComponents) {
    return inComponents.Empty() || inComponents[0] == kNoInk || inComponents[0] == kFullInk;
}

// Sorts one colourant name into the flags: a process name sets its plate, "All" sets registration,
// "None" leaves no trace, and any other name is a spot colour. The name is compared byte for byte,
// so "cyan" is a spot.
void NoteColourant(const ustring& inName, InksUsed& ioFlags, std::vector<ustring>& ioSpotNames) {
    int32_t plate = -1;
    ProcessPlateIndex(inName, plate);
    switch (plate) {
    case 0:
        ioFlags.cyan = true;
        return;
    case 1:
        ioFlags.magenta = true;
        return;
    case 2:
        ioFlags.yellow = true;
        return;
    case 3:
        ioFlags.black = true;
        return;
    case kPlateAll:
        ioFlags.registration = true;
        return;
    case kPlateNone:
        return;
    default:
        break;
    }
    ioFlags.spot = true;
    // The list may already hold names from earlier calls with the same vector, so a spot name is
    // added only once.
    const bool known = std::any_of(ioSpotNames.begin(), ioSpotNames.end(),
                                   [&](const ustring& n) { return n.view() == inName.view(); });
    if (!known)
        ioSpotNames.push_back(inName);
}

} // namespace

bool IsNoneName(const ustring& inName) {
    return inName.view() == "None";
}

// Writes outIndex in both cases, so NoteColourant can ignore the result and switch on the index.
// "Black" gives 3 and "All" gives 4. The loop bound must equal the length of kProcessPlateNames.
bool ProcessPlateIndex(const ustring& inName, int32_t& outIndex) {
    for (int32_t i = 0; i < 6; ++i) {
        if (inName.view() == kProcessPlateNames[i]) {
            outIndex = i;
            return true;
        }
    }
    outIndex = -1;
    return false;
}

BColourSpace::~BColourSpace() = default;

// The number and use count are copied too, and the links are copied as pointers: both records then
// refer to the same linked records and own none of them. A field added to the class has to be
// added here as well.
void BColourSpace::Assign(const BColourSpace& inOther) {
    number = inOther.number;
    family = inOther.family;
    alternate = inOther.alternate;
    alternateInkValues = inOther.alternateInkValues;
    defaultSpace = inOther.defaultSpace;
    base = inOther.base;
    colourantName = inOther.colourantName;
    colourants = inOther.colourants;
    nChannel = inOther.nChannel;
    componentCount = inOther.componentCount;
    useCount = inOther.useCount;
    iccProfile = inOther.iccProfile;
    signedComponents = inOther.signedComponents;
}

// For ICCBased, Indexed, DeviceN and Pattern the component count keeps its previous value and has
// to be set separately. The sign flag is overwritten on every call, so a caller that marks another
// space as signed must do so afterwards.
void BColourSpace::SetFamily(uint32_t inFamily) {
    family = inFamily;
    if (const int32_t count = BFamily::FixedComponentCount(inFamily); count > 0)
        componentCount = count;
    // Lab's a* and b* run below zero: its colours keep their signs.
    signedComponents = inFamily == BFamily::Lab;
}

void BColourSpace::SetFamilyFromName(const ustring& inPdfName) {
    SetFamily(BFamily::FromPdfName(inPdfName.view()));
}

// Cheap tests come first and the recursive link comparison follows the family check. The recursion
// ends because the links have no cycles. Any change to what is compared needs the same change in
// HashRecord.
bool BColourSpace::IsEqual(const BColourSpace& inOther) const {
    if (this == &inOther)
        return true;
    if (family != inOther.family)
        return false;
    if (!EqualLinks(defaultSpace, inOther.defaultSpace) || !EqualLinks(base, inOther.base) ||
        !EqualLinks(alternate, inOther.alternate))
        return false;
    if (!alternateInkValues.Equals(inOther.alternateInkValues))
        return false;
    if (colourants.size() != inOther.colourants.size())
        return false;
    // Order counts: (Cyan, Black) and (Black, Cyan) are different spaces. The size check above
    // keeps the index valid for both lists.
    for (size_t i = 0; i < colourants.size(); ++i)
        if (colourants[i].view() != inOther.colourants[i].view())
            return false;
    if (family == BFamily::Separation)
        return colourantName.view() == inOther.colourantName.view();
    if (family == BFamily::ICCBased)
        return iccProfile.id == inOther.iccProfile.id;
    return true;
}

uint64_t BColourSpace::EqualityHash() const {
    return HashRecord(*this, 0);
}

// Never returns null: a record without a base, or of another family, is its own base space.
// Indexed over ICCBased over DeviceCMYK yields the DeviceCMYK record.
const BColourSpace* BColourSpace::BaseSpace() const {
    const BColourSpace* record = this;
    // Bounded like the links themselves: the graph has no cycles.
    for (int depth = 0; depth < kMaxHashDepth; ++depth) {
        // A Pattern record also has a base link, but it is not followed, so a Pattern space over
        // DeviceCMYK is not treated as CMYK by the callers of this method.
        if ((record->family != BFamily::ICCBased && record->family != BFamily::Indexed) ||
            record->base == nullptr)
            break;
        record = record->base;
    }
    return record;
}

bool BColourSpace::IsGrayBased() const {
    const uint32_t f = BaseSpace()->family;
    return f == BFamily::DeviceGray || f == BFamily::CalGray;
}

// Counts the components that differ from kNoInk, whatever their strength: full cyan with a light
// black gives 2. Every space that does not lead to DeviceCMYK gives 0, even a DeviceN space with
// process colourants.
int32_t BColourSpace::CountCMYKInks(const InkValueVector& inComponents) const {
    if (BaseSpace()->family != BFamily::DeviceCMYK)
        return 0;
    return static_cast<int32_t>(std::count_if(inComponents.begin(), inComponents.end(),
                                              [](InkValue v) { return v != kNoInk; }));
}

// The base is asked too, so an Indexed space over Lab is signed although its own flag is off.
// ToMessage relies on this to turn stored values back into fractions.
InkSign BColourSpace::ComponentSign() const {
    return signedComponents || BaseSpace()->signedComponents ? InkSign::Signed : InkSign::Unsigned;
}

// Walks the base links until a family decides the class, always judging the same components. A
// missing base ends the loop with class 0, the answer also given for Pattern and unknown families.
int32_t BColourSpace::InkClass(const InkValueVector& inComponents) const {
    const BColourSpace* record = this;
    for (int depth = 0; record != nullptr && depth < kMaxHashDepth; ++depth) {
        switch (record->family) {
        case BFamily::DeviceGray:
        case BFamily::CalGray:
            return IsFullOrNone(inComponents) ? 1 : 2;
        case BFamily::DeviceRGB:
        case BFamily::CalRGB:
        case BFamily::Lab:
            return 3;
        case BFamily::DeviceCMYK:
        case BFamily::DeviceN: {
            int32_t inked = 0;
            InkValue value = kNoInk;
            for (InkValue v : inComponents) {
                if (v > kNoInk) {
                    // A second inked component settles the answer, so the loop stops there; value
                    // therefore holds the only inked component when the loop runs to its end.
                    if (++inked == 2)
                        return 3;
                    value = v;
                }
            }
            // Black alone at 40 % is screened (2), and black alone at 100 % is solid (1). No ink
            // at all also gives 1.
            return inked == 1 && value < kFullInk ? 2 : 1;
        }
        case BFamily::ICCBased:
        case BFamily::Indexed:
            record = record->base;
            continue;
        case BFamily::Separation:
            // The registration colour gets class 0 at any tint, before its components are looked
            // at.
            if (record->colourantName.view() == kProcessPlateNames[kPlateAll])
                return 0;
            return IsFullOrNone(inComponents) ? 1 : 2;
        default:
            return 0;
        }
    }
    return 0;
}

// Follows default and base links and notes each family on the way, so one call can set several
// family flags: DeviceCMYK with an ICCBased default sets both deviceCMYK and iccBased. Without
// components, gray and CMYK spaces count as using all their plates.
void BColourSpace::WhatInksUsed(InksUsed& ioFlags, std::vector<ustring>& ioSpotNames,
                                const InkValueVector* inComponents) const {
    const bool given = inComponents != nullptr && !inComponents->Empty();
    // Tolerates vectors shorter than four components: a missing one counts as no ink. It
    // dereferences the pointer, so it may be called only when given is true.
    auto above = [&](uint32_t i) {
        return i < inComponents->Size() && (*inComponents)[i] > kNoInk;
    };
    const BColourSpace* record = this;
    for (int depth = 0; record != nullptr && depth < kMaxHashDepth; ++depth) {
        switch (record->family) {
        case BFamily::DeviceGray:
            ioFlags.deviceGray = true;
            // Gray runs the other way from ink: a full component is white and needs no black,
            // while anything below it does.
            ioFlags.black = !given || (*inComponents)[0] < kFullInk;
            record = record->defaultSpace;
            continue;
        case BFamily::DeviceRGB:
            ioFlags.deviceRGB = true;
            record = record->defaultSpace;
            continue;
        case BFamily::DeviceCMYK:
            ioFlags.deviceCMYK = true;
            ioFlags.cyan = !given || above(0);
            ioFlags.magenta = !given || above(1);
            ioFlags.yellow = !given || above(2);
            ioFlags.black = !given || above(3);
            record = record->defaultSpace;
            continue;
        case BFamily::CalGray:
            ioFlags.calGray = true;
            ioFlags.black = !given || (*inComponents)[0] < kFullInk;
            return;
        case BFamily::CalRGB:
            ioFlags.calRGB = true;
            return;
        case BFamily::Lab:
            ioFlags.lab = true;
            return;
        case BFamily::ICCBased:
            ioFlags.iccBased = true;
            record = record->base;
            continue;
        case BFamily::Indexed:
            ioFlags.indexed = true;
            record = record->base;
            continue;
        case BFamily::Separation:
            ioFlags.separation = true;
            // The tint is not consulted for Separation or DeviceN: their colourants are noted even
            // when a component is zero.
            NoteColourant(record->colourantName, ioFlags, ioSpotNames);
            return;
        case BFamily::DeviceN:
            ioFlags.deviceN = true;
            // Walks backwards, so new spot names are appended last colourant first: a space with
            // spots A and B adds B, then A.
            for (auto it = record->colourants.rbegin(); it != record->colourants.rend(); ++it)
                NoteColourant(*it, ioFlags, ioSpotNames);
            return;
        case BFamily::Pattern:
            ioFlags.pattern = true;
            return;
        default:
            TS_LOG_WARN("BColourSpace::WhatInksUsed")
                << "TRB: Unknown colourspace family in WhatInksUsed()";
            return;
        }
    }
}

// Builds the name as a composed string, with the base's name in front when there is one: Indexed
// over DeviceCMYK becomes "CMYK Indexed". An unknown family without a base gives an empty result.
ucomposed_string BColourSpace::Name() const {
    ucomposed_string result;
    switch (family) {
    case BFamily::DeviceGray:
        result = ucomposed_string("Gray");
        break;
    case BFamily::DeviceRGB:
        result = ucomposed_string("RGB");
        break;
    case BFamily::DeviceCMYK:
        result = ucomposed_string("CMYK");
        break;
    case BFamily::CalGray:
        result = ucomposed_string("Gray-Calibrated");
        break;
    case BFamily::CalRGB:
        result = ucomposed_string("RGB-Calibrated");
        break;
    case BFamily::Lab:
        result = ucomposed_string("Lab");
        break;
    case BFamily::ICCBased:
        result = ucomposed_string("%0 \"%1\"");
        result.add_argument("ICC");
        result.add_argument(iccProfile.name);
        break;
    case BFamily::Indexed:
        result = ucomposed_string("Indexed");
        break;
    case BFamily::Separation:
        if (colourantName.view() == kProcessPlateNames[kPlateAll]) {
            result = ucomposed_string("Registration");
        } else {
            result = ucomposed_string("Spot \"%0\"");
            result.add_argument(colourantName);
        }
        break;
    case BFamily::DeviceN:
        result = DeviceNName();
        break;
    case BFamily::Pattern:
        result = ucomposed_string("Pattern");
        break;
    default:
        break;
    }
    // Applies to every family with a base, and recursion lets a chain of bases read from the
    // innermost space outwards.
    if (base != nullptr) {
        ucomposed_string named("%0 %1");
        named.add_composed_argument(base->Name());
        named.add_composed_argument(result);
        return named;
    }
    return result;
}

ucomposed_string BColourSpace::DeviceNName() const {
    static constexpr const char* kTones[] = {"Monotone", "Duotone", "Tritone", "Quadtone"};
    const size_t count = colourants.size();
    // The count test guards the table index: two colourants read entry 1, "Duotone", while none or
    // more than four fall back to "DeviceN". "None" colourants are already left out of the list
    // and do not count.
    ucomposed_string tone(count >= 1 && count <= 4 ? kTones[count - 1] : "DeviceN");
    const ucomposed_string list =
        ucomposed_string::list(ustring("("), colourants, ustring(","), ustring(")"));
    ucomposed_string result("%0 %1");
    result.add_composed_argument(tone);
    result.add_composed_argument(list);
    return result;
}

void BColourSpace::ToMessage(umessage& outMessage) const {
    using namespace umessage_details;
    outMessage.add_string("family", ustring(BFamily::PdfName(family)));
    if (useCount > 0)
        outMessage.append<bool>("used", type_bool, true);
    // A linked record in use is written as its number, and one without uses is nested in full. The
    // same key can therefore hold an integer or a message, and readers must accept both. Nesting
    // repeats for the links of the nested record and ends because there are no cycles.
    auto writeLink = [&](const char* inKey, const BColourSpace* inLink) {
        if (inLink == nullptr)
            return;
        if (inLink->useCount < 1) {
            auto nested = std::make_shared<umessage>();
            inLink->ToMessage(*nested);
            outMessage.append<umessage>(inKey, type_message, nested);
        } else {
            outMessage.append<int>(inKey, type_int, inLink->number);
        }
    };
    writeLink("base", base);
    writeLink("alt", alternate);
    writeLink("default", defaultSpace);
    if (!colourantName.empty())
        outMessage.add_string("spot", colourantName);
    outMessage.append<int>("numComponents", type_int, componentCount);
    // The stored values belong to the alternate space, so its sign decides how they are decoded,
    // not this record's. With a Lab alternate, reading them as unsigned would lose negative a* and
    // b* values.
    const InkSign altSign = alternate != nullptr ? alternate->ComponentSign() : InkSign::Unsigned;
    for (InkValue v : alternateInkValues)
        outMessage.append<double>("altInkValues", type_double,
                                  static_cast<double>(InkValueFraction(v, altSign)), true);
    for (const ustring& name : colourants)
        outMessage.append<ustring>("colourants", type_string, name, true);
    if (nChannel)
        outMessage.append<bool>("deviceN", type_bool, true);
    // The profile name is written only together with an ID; a profile without an ID leaves both
    // entries out.
    if (iccProfile.HasID()) {
        outMessage.add_string("iccmd5", iccProfile.IDText());
        outMessage.add_string("iccName", iccProfile.name);
    }
}

std::shared_ptr<BColourSpace> NewColourSpaceRecord() {
    // make_shared ties the record to its owner, so shared_from_this works.
    return std::make_shared<BColourSpace>();
}
