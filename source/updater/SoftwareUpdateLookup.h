// The lookup of a newer program version. Until the updater is built this
// is a stand-in that looks nothing up; tests see its calls through
// setSoftwareUpdateHook.
#pragma once

#include <functional>

class SoftwareUpdateLookup {
  public:
    SoftwareUpdateLookup();
    ~SoftwareUpdateLookup();
    // force false: the daily lookup; true: a lookup now.
    void start(bool force);
};

// Called with the force flag of every start; answers the previous hook.
std::function<void(bool)> setSoftwareUpdateHook(std::function<void(bool)> hook);
