// Test-only stand-ins of the change detection, the batched reload and the
// colour-profile refresh, so that the synchronisation run links and can be
// followed step by step. They go when the real steps arrive.
#pragma once

#include <string>
#include <vector>

namespace tsdbsynctest {

// The steps called, in order ("determineUpdates DE", "insertPublishers", ...).
std::vector<std::string>& standInCalls();

} // namespace tsdbsynctest
