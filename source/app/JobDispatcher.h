// The program's one pool for document jobs. A process-wide pointer names the
// instance while it exists.
#pragma once

#include "utils/thread/JobDispatcher.h"

#include <cstdint>
#include <functional>
#include <string>

class JobDispatcher : public worker::JobDispatcher {
  public:
    // A count of -1 (or any count below 1) means automatic.
    explicit JobDispatcher(std::int32_t threadCount);
    ~JobDispatcher() noexcept(false) override;

    // Shown a completion's failure (the desktop program's error box); the
    // failure is logged whether or not one is set. Answers the previous one.
    using FailureDisplay = std::function<void(const std::string& what)>;
    FailureDisplay setFailureDisplay(FailureDisplay display);

  protected:
    // The application's periodic pass drains the completions; nothing to do.
    void on_completion_pending() override;
    // Logs the failure at ERROR and shows it through the failure display.
    void on_completion_failed(const std::string& what) override;

  private:
    FailureDisplay mFailureDisplay;
};

// The instance; null before it is made and after it is destroyed.
JobDispatcher* currentJobDispatcher();
