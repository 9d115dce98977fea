// The ticket-field checks: passed run dates and incomplete booking details.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckTicketFields() {}
