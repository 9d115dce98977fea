// The colour-space checks of one use of a colour space by a page item: the
// families the profile asks about, the job-style conflicts, low ink and
// colour use. Every use also adds to the run's ink-usage summary and list of
// spot names, which the plate checks read once the page items are walked.
#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/BShading.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Settings/BCheckSettingList.h"

#include <array>
#include <optional>

namespace {

// A spot's alternate is followed this many times at most; with the family
// and chain tests below a sound file never needs more than one step.
constexpr int kMaxAlternateSteps = 4;
// The bases walked to find what a space resolves to.
constexpr int kMaxBaseSteps = 16;

using ProcessValues = std::array<InkValue, 4>;

// The four process values of a colour in the space, when they are ink
// values: the space resolves to DeviceCMYK through ICC-based links alone and
// at least four values are given. An Indexed colour holds a palette index
// (the model keeps no palette to judge it by) and a damaged colour may hold
// fewer values than its space has components: neither is classified.
std::optional<ProcessValues> ProcessValuesOf(const BColourSpace& inSpace,
                                             const InkValueVector* inTints) {
    if (inTints == nullptr || inTints->Size() < 4)
        return std::nullopt;
    const BColourSpace* record = &inSpace;
    for (int step = 0; step < kMaxBaseSteps && record != nullptr; ++step) {
        if (record->family == BFamily::DeviceCMYK)
            return ProcessValues{(*inTints)[0], (*inTints)[1], (*inTints)[2], (*inTints)[3]};
        if (record->family != BFamily::ICCBased)
            return std::nullopt;
        record = record->base;
    }
    return std::nullopt;
}

// The tints WhatInksUsed may read: none when the space resolves to
// DeviceCMYK but the values are not its four inks (it then assumes every
// plate, as it does for an image), and none through an Indexed space, whose
// values are palette indices.
const InkValueVector* InkTintsFor(const BColourSpace& inSpace, const InkValueVector* inTints,
                                  bool inProcessValues) {
    if (inTints == nullptr || inTints->Empty() || inProcessValues)
        return inTints;
    const BColourSpace* record = &inSpace;
    for (int step = 0; step < kMaxBaseSteps && record != nullptr; ++step) {
        if (record->family == BFamily::Indexed || record->family == BFamily::DeviceCMYK)
            return nullptr;
        if (record->family != BFamily::ICCBased)
            return inTints;
        record = record->base;
    }
    return nullptr;
}

// Whether a spot's alternate may be checked next: it exists, is a process or
// calibrated space (a Separation, DeviceN or Indexed alternate only occurs in
// damaged files) and is not on the chain already.
bool MayFollowAlternate(const BColourSpace* inAlternate,
                        const std::array<const BColourSpace*, kMaxAlternateSteps + 1>& inChain,
                        int inChainLength) {
    if (inAlternate == nullptr || inAlternate->family == BFamily::Separation ||
        inAlternate->family == BFamily::DeviceN || inAlternate->family == BFamily::Indexed)
        return false;
    for (int i = 0; i < inChainLength; ++i)
        if (inChain[size_t(i)] == inAlternate)
            return false;
    return true;
}

// The family an ICC-based use resolves to: from the space (or the base of an
// Indexed space), the profile's alternate, once more when that is ICC-based
// too; Unknown without one.
uint32_t ICCAlternateFamily(const BColourSpace& inSpace) {
    const BColourSpace* start = &inSpace;
    if (start->family == BFamily::Indexed)
        start = start->base;
    if (start == nullptr)
        return BFamily::Unknown;
    const BColourSpace* alternate = start->base;
    if (alternate != nullptr && alternate->family == BFamily::ICCBased)
        alternate = alternate->base;
    return alternate != nullptr ? alternate->family : BFamily::Unknown;
}

} // namespace

void AJobChecker::CheckColourSpaces(const ColourCheckSettings& inSettings, BPageItem* inItem,
                                    const BColourSpace& inSpace, const InkValueVector* inTints) {
    const bool mono = mSettings.style() == "mono";
    const bool image = inItem != nullptr && inItem->kind == kItemImage;
    const auto report = [&](const ustring& inKey) { ReportSimpleProblem(inKey, inItem); };

    // The spaces checked so far on this call: a spot's alternate is checked
    // after the spot, as a profile that converts spots would print it.
    std::array<const BColourSpace*, kMaxAlternateSteps + 1> chain{};
    int chainLength = 0;
    const BColourSpace* node = &inSpace;
    const InkValueVector* tints = inTints;
    while (node != nullptr) {
        chain[size_t(chainLength++)] = node;
        // A device space stands for the page's default space when it has one.
        const BColourSpace& use = node->defaultSpace != nullptr ? *node->defaultSpace : *node;
        const std::optional<ProcessValues> process = ProcessValuesOf(use, tints);

        // The space's own spot names are gathered apart and joined to the
        // run's list through its index, so that a call costs what the space
        // names, not what the whole document names.
        InksUsed flags;
        std::vector<ustring> met;
        use.WhatInksUsed(flags, met, InkTintsFor(use, tints, process.has_value()));
        for (const ustring& name : met)
            NoteSpotName(name);

        if (flags.deviceCMYK && process) {
            const CheckSettingValues& each = inSettings.lowInkEachPlate;
            double sum = 0;
            for (InkValue value : *process) {
                sum += double(value);
                const int percent = int(value / 10000);
                if (percent != 0 && !each.empty() &&
                    each.classify(mSettings.descriptions(), percent, mSettings.units(), nullptr) >
                        1)
                    report(checkid::LowInkEachPlate);
            }
            const CheckSettingValues& composite = inSettings.lowInkComposite;
            if (!composite.empty() && composite.classify(mSettings.descriptions(), sum / 1000000.0,
                                                         mSettings.units(), nullptr) > 1)
                report(checkid::LowInkComposite);
        }

        if (flags.registration)
            report(checkid::RegistrationUsed);
        if (flags.lab)
            report(checkid::LabColourSpaceUsed);
        if (flags.indexed)
            report(checkid::IndexedColourSpaceUsed);
        if (flags.deviceN) {
            report(checkid::DeviceNColourSpaceUsed);
            if (use.nChannel)
                report(checkid::NChannelDeviceNColourSpaceUsed);
        }
        if (flags.pattern)
            report(checkid::PatternColourSpaceUsed);

        const bool processColour = flags.cyan || flags.magenta || flags.yellow;
        if (flags.iccBased) {
            switch (ICCAlternateFamily(use)) {
            case BFamily::DeviceGray:
                report(checkid::ICCBasedGrayUsed);
                break;
            case BFamily::DeviceRGB:
                report(checkid::ICCBasedRGBUsed);
                break;
            case BFamily::DeviceCMYK:
                if (inItem != nullptr)
                    report(image ? checkid::ICCBasedCMYKImage : checkid::ICCBasedCMYKVector);
                break;
            default:
                break;
            }
        } else {
            if (flags.deviceGray && !mOutputIntentMatches)
                report(mono ? checkid::DeviceGrayWithNoOutputIntent
                            : checkid::DeviceGrayUsedInCMYKJobs);
            if (flags.calGray)
                report(checkid::CalGrayColourSpaceUsed);
            if (flags.deviceRGB)
                report(checkid::DeviceRGBColourSpaceUsed);
            if (flags.calRGB)
                report(checkid::CalRGBColourSpaceUsed);
            const bool cmyk = flags.deviceCMYK || processColour;
            if (cmyk && inItem != nullptr && !mono) {
                if (!mOutputIntentMatches)
                    report(image ? checkid::DeviceCMYKImageWithNoOutputIntent
                                 : checkid::DeviceCMYKVectorWithNoOutputIntent);
            } else if (cmyk && inItem != nullptr) {
                const CheckSettingValues& blackOnly = inSettings.cmykBlackUsedInGrayscale;
                if (processColour || blackOnly.empty() || blackOnly.severity == 1) {
                    report(checkid::DeviceCMYKUsedInGrayscale);
                } else if (flags.black) {
                    if (image) {
                        const auto* picture = dynamic_cast<const BImageItem*>(inItem);
                        if (picture != nullptr && !picture->path.empty())
                            mBlackCMYKImages.insert(picture->path);
                    }
                    report(checkid::CMYKBlackUsedInGrayscale);
                }
            }
        }
        if (processColour)
            report(checkid::ColourUsed);

        for (int i = 0; i < kInkFlagCount; ++i)
            mInksUsed[size_t(i)] = mInksUsed[size_t(i)] || flags.At(i);

        // A spot the profile converts to process is also checked in the
        // space it converts to.
        const CheckSettingValues& spots = inSettings.maxSpotsUsed;
        node = nullptr;
        tints = nullptr;
        if (flags.spot && !spots.empty() && spots.fix != 0 && chainLength <= kMaxAlternateSteps &&
            MayFollowAlternate(use.alternate, chain, chainLength))
            node = use.alternate;
    }
}

void AJobChecker::CheckColour(const ColourCheckSettings& inSettings, BPageItem* inItem,
                              const BColour& inColour) {
    if (inColour.colourSpace == nullptr)
        return;
    const InkValueVector tints = inColour.components;
    CheckColourSpaces(inSettings, inItem, *inColour.colourSpace, &tints);
}

void AJobChecker::CheckShading(const ColourCheckSettings& inSettings, const BShading& inShading,
                               BPageItem* inItem) {
    ReportSimpleProblem(checkid::ShadingUsed, inItem);
    if (inShading.colourSpace != nullptr)
        CheckColourSpaces(inSettings, inItem, *inShading.colourSpace, nullptr);
    for (auto it = inShading.colours.rbegin(); it != inShading.colours.rend(); ++it)
        if (*it != nullptr)
            CheckColour(inSettings, inItem, **it);
}

void AJobChecker::CheckPatternColour(const ColourCheckSettings& inSettings,
                                     const BColour& inPattern, BPageItem* inItem) {
    // The pattern's own space when the model kept it, else the document's.
    const BColourSpace* space =
        inPattern.colourSpace != nullptr ? inPattern.colourSpace : mState.lastPatternColourSpace;
    if (space != nullptr)
        CheckColourSpaces(inSettings, inItem, *space, nullptr);
    if (inPattern.patternType == 2 && inPattern.patternShading != nullptr)
        CheckShading(inSettings, *inPattern.patternShading, inItem);
}
