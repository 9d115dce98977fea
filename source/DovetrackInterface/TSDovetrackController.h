// The job-list controller as the desktop program uses it. Until the job
// list is built this is a stand-in with no jobs and no window; tests see
// its calls and set its job count through setDovetrackHooks.
#pragma once

#include <functional>

class TSDovetrackController {
  public:
    // Starts its own polling.
    TSDovetrackController();
    ~TSDovetrackController();
    // Marks the stored change stamp invalid and refreshes the list.
    void forceRefresh();
    // Creates the job-list window on first use and shows it.
    void showWindow();
    // Listed jobs that wait for the user.
    int availableTicketCount() const;
};

struct DovetrackHooks {
    std::function<void()> created;
    std::function<void()> destroyed;
    std::function<void()> forceRefresh;
    std::function<void()> showWindow;
    std::function<int()> availableTicketCount;
};
DovetrackHooks setDovetrackHooks(DovetrackHooks hooks);
