// A walk of one content with the graphics-state tracker that leaves the
// tracker as it found it: the state is saved when the walk begins and every
// record the content left open is popped when it ends, also when the walk
// ends by an exception, so that the next fix starts from the same state.
#pragma once

#include "Gfx/FMGraphicState.h"

#include <cstddef>

class TrackerWalk {
  public:
    explicit TrackerWalk(FM::GraphicState& ioTracker)
        : mTracker(ioTracker), mStates(ioTracker.GetStateCount()) {
        mTracker.SaveState();
    }
    ~TrackerWalk() {
        // Each call pops a record or forgets a save the tracker did not
        // push; both are bounded by the q operators the content holds.
        while (mTracker.GetStateCount() > mStates)
            mTracker.RestoreState();
        mTracker.currentPath.Clear();
    }
    TrackerWalk(const TrackerWalk&) = delete;
    TrackerWalk& operator=(const TrackerWalk&) = delete;

  private:
    FM::GraphicState& mTracker;
    size_t mStates;
};
