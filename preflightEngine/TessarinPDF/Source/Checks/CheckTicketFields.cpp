// The ticket-field checks: passed run dates and incomplete booking details.
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/DestinationReaders.h"
#include "Settings/BCheckSettingList.h"
#include "utils/time/UDateTime.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The first value of a bool field of the engine context; absent or of
// another type counts as false.
bool TicketContextFlag(const umessage& inContext, const char* inName) {
    bool flag = false;
    return inContext.get_bool(inName, 0, flag) && flag;
}

// A run date has passed once a whole day has gone by since it. A value that
// is no ISO 8601 date reads as the null date, which lies before any moment,
// so a date nobody can read counts as passed.
bool RunDatePassed(const ustring& inRunDate, const UDateTime& inNow) {
    UDateTime runDate;
    runDate.parse_iso8601(inRunDate);
    runDate.add_seconds(double(kSecondsPerDay));
    return runDate.seconds_between(inNow) < 0;
}

// Names the destination in a message when the ticket has more than one.
ucomposed_string DestinationLabel(const umessage& inDestination, size_t inDestinationCount) {
    if (inDestinationCount <= 1)
        return ucomposed_string();
    ucomposed_string label(ustring("'%0': "));
    label.add_argument(DestinationNameOr(inDestination, ustring("Unspecified")));
    return label;
}

ProblemDetails IncompleteDetails(const ucomposed_string& inLabel, const char* inWhat,
                                 int32_t inSeverity) {
    ProblemDetails details(inLabel, ucomposed_string(ustring(inWhat)));
    details.severity = inSeverity;
    details.alwaysGroup = true;
    return details;
}

} // namespace

void AJobChecker::CheckTicketFields() {
    const std::vector<std::shared_ptr<const umessage>> destinations =
        TicketDestinations(mSettings.boundProfile());

    UDateTime now;
    now.set_now();
    for (const auto& destination : destinations) {
        const ustring runDate = DestinationUserField(*destination, "RnDt");
        if (!runDate.empty() && RunDatePassed(runDate, now))
            mProblems.AddOrRaiseProblem(checkid::RunDatePassed, ProblemDetails());
    }

    mForceOnHold = false;
    if (!TicketContextFlag(mContext, "UserCanSend"))
        return;
    const int32_t sendSeverity = TicketContextFlag(mContext, "UserCanAccept") ? 3 : 4;
    if (destinations.empty()) {
        mProblems.AddProblem(checkid::CanSendNoDestination, ProblemDetails(sendSeverity));
        return;
    }

    // A missing publisher blocks the send; the other gaps put the job on
    // hold until the booking is complete.
    struct Requirement {
        const char* userField;
        const char* what;
    };
    static constexpr Requirement kHoldRequirements[] = {
        {"RnDt", "No Publication Date has been specified."},
        {"BkNo", "No Booking Number has been specified."},
        {"ACNm", "No Advertiser has been specified."},
    };
    for (const auto& destination : destinations) {
        const ucomposed_string label = DestinationLabel(*destination, destinations.size());
        if (DestinationText(*destination, "publisher", 0).empty())
            mProblems.AddProblem(
                checkid::CanSendIncompleteDetails,
                IncompleteDetails(label, "No Publisher has been specified.", sendSeverity));
        for (const Requirement& requirement : kHoldRequirements) {
            if (!DestinationUserField(*destination, requirement.userField).empty())
                continue;
            mProblems.AddProblem(checkid::CanSendIncompleteDetails,
                                 IncompleteDetails(label, requirement.what, 3));
            mForceOnHold = true;
        }
    }
}
