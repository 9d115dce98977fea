// Test-only stand-ins of the change detection and the batched reload, so
// that the synchronisation run links and can be followed step by step. They
// go when the real steps arrive.
#pragma once

#include <string>
#include <vector>

namespace tsdbsynctest {

// The steps called, in order ("determineUpdates DE", "insertPublishers", ...).
std::vector<std::string>& standInCalls();

} // namespace tsdbsynctest
