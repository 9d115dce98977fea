// Renders drawn for display (a preview's page, its plates, its soft proof)
// give way to the renders a document's own run needs (a check's ink
// coverage, a re-check, a thumbnail). Renders still run one at a time under
// the working-profile lock; what changes is who gets it: a display render
// waits while a document render is asked for, and one under way when such
// a render comes is stopped (its renderer killed) and reported as having
// given way, so that its caller draws it again later. A document run is
// never held up by a picture the user only looks at.
#pragma once

#include <mutex>
#include <optional>

namespace APDFLAPI {

// Marks the calling thread, for the scope's life, as one that draws for
// display. Scopes nest.
class DisplayRenderThread {
  public:
    DisplayRenderThread();
    ~DisplayRenderThread();
    DisplayRenderThread(const DisplayRenderThread&) = delete;
    DisplayRenderThread& operator=(const DisplayRenderThread&) = delete;

  private:
    bool mOuter;
};

// While one exists anywhere in the process, display renders wait and one
// under way is stopped. Every render of a thread that is not a display
// thread holds one from the moment it asks for the working-profile lock
// until it lets it go; a run that draws page after page holds one across
// them, so that no display render starts between two pages only to be
// stopped at the next.
class DocumentRenderDemand {
  public:
    DocumentRenderDemand();
    ~DocumentRenderDemand();
    DocumentRenderDemand(const DocumentRenderDemand&) = delete;
    DocumentRenderDemand& operator=(const DocumentRenderDemand&) = delete;
};

// How many demands exist now, and how many display threads wait for them
// to go (tests).
int DocumentRenderDemands();
int DisplayRendersWaiting();

// True when the calling thread draws for display and a document render is
// asked for: its render must end now. Noted for TakeRenderGaveWay.
bool DisplayRenderMustGiveWay();

// Whether a render of the calling thread ended because it gave way since
// the last call (its caller draws it again); the call clears it.
bool TakeRenderGaveWay();

// The working-profile lock held for the object's life. A display thread
// first waits until no document render is asked for (it stops waiting
// when the thread is interrupted; the render then ends as cancelled); any
// other thread holds a demand while it waits and while it holds the lock.
// A thread that already holds the lock takes it again without waiting.
class WorkingProfileHold {
  public:
    WorkingProfileHold();
    ~WorkingProfileHold();
    WorkingProfileHold(const WorkingProfileHold&) = delete;
    WorkingProfileHold& operator=(const WorkingProfileHold&) = delete;

  private:
    // Declared before the lock: let go after it.
    std::optional<DocumentRenderDemand> mDemand;
    std::unique_lock<std::recursive_mutex> mLock;
};

} // namespace APDFLAPI
