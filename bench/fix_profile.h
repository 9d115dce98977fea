// What the fix programs of the benches share: a check profile as the ticket
// of a run (a built-in profile's name or a .mvs file), and the check keys the
// fixer knows to fix, which "every fix" runs force into the plan.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <memory>
#include <string>
#include <vector>

namespace benchfix {

// The ticket holding the profile under "mvs"; throws std::runtime_error
// when the profile is not found or cannot be read. An empty name is the
// built-in "Default".
std::shared_ptr<umessage> LoadProfileTicket(const std::string& inNameOrFile);

// The keys the problem descriptions mark as fixable; throws
// std::runtime_error when the descriptions cannot be read.
std::vector<ustring> FixableKeys();

} // namespace benchfix
