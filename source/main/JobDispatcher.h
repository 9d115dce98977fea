// The program's one pool for document jobs. A process-wide pointer names the
// instance while it exists.
#pragma once

#include "utils/thread/JobDispatcher.h"

#include <cstdint>

class JobDispatcher : public worker::JobDispatcher {
  public:
    // A count of -1 (or any count below 1) means automatic.
    explicit JobDispatcher(std::int32_t threadCount);
    ~JobDispatcher() noexcept(false) override;

  protected:
    // The application's periodic pass drains the completions; nothing to do.
    void on_completion_pending() override;
};

// The instance; null before it is made and after it is destroyed.
JobDispatcher* currentJobDispatcher();
