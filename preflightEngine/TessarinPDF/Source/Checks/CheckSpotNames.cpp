// The spot-name checks: spot colours whose alternate space cannot be printed
// directly, spot names whose colour-book suffix makes them ambiguous, and the
// colourant "None".
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"

#include <string_view>

namespace {

// A spot colour prints directly only through a gray or CMYK alternate.
bool HasDeviceAlternate(const BColourSpace& inSpace) {
    return inSpace.alternate != nullptr && (inSpace.alternate->family == BFamily::DeviceGray ||
                                            inSpace.alternate->family == BFamily::DeviceCMYK);
}

// The colour-book suffixes (coated, uncoated, matte and the process
// simulations) that, after a space, leave it open which book the name means.
bool HasAmbiguousSuffix(std::string_view inName) {
    const size_t space = inName.rfind(' ');
    if (space == std::string_view::npos)
        return false;
    const std::string_view suffix = inName.substr(space + 1);
    for (std::string_view word : {"C", "CVU", "CVC", "CVS", "CVP", "M"})
        if (suffix == word)
            return true;
    return false;
}

} // namespace

void AJobChecker::CheckSpotNames() {
    for (const std::shared_ptr<BColourSpace>& entry : mState.colourSpaces) {
        if (!entry)
            continue;
        BColourSpace& space = *entry;
        if (space.family != BFamily::Separation && space.family != BFamily::DeviceN)
            continue;
        const any_ptr::PtrHolder<BColourSpace> holder(&space);
        auto report = [&](const ustring& inKey, bool inAlwaysGroup) {
            ProblemDetails details(space.Name());
            details.alwaysGroup = inAlwaysGroup;
            if (ProblemRecord* record = mProblems.AddProblem(inKey, details))
                record->AddObject(holder);
        };
        if (!HasDeviceAlternate(space))
            report(checkid::SpotAlternateNotDevice, true);
        if (space.family != BFamily::Separation)
            continue;
        if (HasAmbiguousSuffix(space.colourantName.view()))
            report(checkid::AmbiguousSpotName, false);
        if (space.colourantName == "None")
            report(checkid::SpotNoneUsed, false);
    }
}
