// The profile checks: the job's process profile (missing or unreadable), the
// working-space profiles, whether the destinations name their own profile
// and whether that profile suits proofing. Everything comes from the
// settings list; nothing is read from the document.
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ProblemRecord.h"
#include "Settings/BCheckSettingList.h"

#include <algorithm>

namespace {

bool ProfileLoaded(const ICCProfileRecord& inRecord) {
    return std::any_of(inRecord.profileID.begin(), inRecord.profileID.end(),
                       [](uint8_t inByte) { return inByte != 0; });
}

bool IsMissing(const ICCProfileRecord& inRecord) {
    return inRecord.description == "<missing>";
}

bool IsExistingFile(const ustring& inPath) {
    if (inPath.empty())
        return false;
    const UFileSpecCore file(inPath);
    return file.is_valid() && file.is_file();
}

} // namespace

void AJobChecker::CheckProfiles() {
    bool requested = false;
    const ICCProfileRecord& process = mSettings.getProcessProfile(requested);
    const WTicketT* ticket = mSettings.profile();
    const bool hasDestinations = ticket != nullptr && ticket->destinationCount() > 0;
    bool overrideOn = false;
    mSettings.isSwitchOn(checkid::Setting_OverrideDestinationProfiles, overrideOn);

    if (!ProfileLoaded(process)) {
        const bool missing = IsMissing(process);
        const ustring* key = nullptr;
        if (requested)
            key = missing ? &checkid::DestinationProfileNotFound
                          : &checkid::DestinationProfileCorrupt;
        else if (hasDestinations && !overrideOn)
            key = missing ? &checkid::SilentProfileNotFound : &checkid::SilentProfileCorrupt;
        else
            key = missing ? &checkid::LocalOutputProfileNotFound
                          : &checkid::LocalOutputProfileCorrupt;
        const ustring fileName = UFileSpecCore(process.path).name(true);
        mProblems.AddProblem(*key, ProblemDetails(FormatQuotedItem(fileName, process.path)));
    }

    ustring names[3], paths[3];
    mSettings.getWorkingSpaceProfiles(names[0], paths[0], names[1], paths[1], names[2], paths[2]);
    for (int i = 0; i < 3; ++i) {
        // A profile the settings do not name has neither name nor path.
        if (names[i].empty() && paths[i].empty())
            continue;
        if (IsExistingFile(paths[i]))
            continue;
        // A name that may not be looked up has no path; the name stands in.
        const ustring& path = paths[i].empty() ? names[i] : paths[i];
        mProblems.AddProblem(checkid::WorkingSpaceProfileNotFound,
                             ProblemDetails(FormatQuotedItem(names[i], path)));
    }

    if (!hasDestinations)
        return;
    ProblemDetails named(FormatQuotedItem(process.description, process.path));
    if (requested) {
        mProblems.AddProblem(checkid::CustomProfileSpecified, named);
    } else {
        if (overrideOn)
            named.alternateText = 1;
        mProblems.AddProblem(checkid::ProfileNotSpecified, named);
    }
    if (mSettings.style() == "mono")
        return;
    bool cmykRequested = false, processSwitch = false;
    mSettings.getCMYKProcessProfile(cmykRequested, processSwitch);
    mProblems.AddKey(processSwitch ? checkid::ProfileSuitableForProofing
                                   : checkid::ProfileNotSuitableForProofing);
}
