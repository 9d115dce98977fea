// The ink-coverage render of a check run: a thread of its own draws every
// page's separations and measures them (InkWindowMeasure.h) while the run
// analyses the page content; the ink-weight check joins it for the results.
//
// The thread reads nothing of the checker: everything it needs is copied
// into its job when it starts, and its results are read only after the
// join, so nothing is locked. Nothing escapes it: a page whose render fails
// or whose measurement throws gets a result that is not ok, and the next
// page goes on. Destroying the render interrupts the thread (the renderer
// kills its child at once) and waits for it; when the thread ends, by any
// path, the renderer's child and its temporary files are gone.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "Checks/InkWindowMeasure.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/geom/Rect2D.h"
#include "utils/string/ustring.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// The render time limit of each page of a re-check after a fix: a quarter
// of the renderer's own limit, at least 20 s. A fixed file that draws much
// slower than that is reported as not measured instead of holding the run
// for the whole limit.
std::chrono::milliseconds RecheckRenderLimit();

// What the render thread works with, fixed before it starts.
struct InkRenderJob {
    UFileSpecCore file;
    ustring password;
    int32_t pageCount = 0;
    UFileSpecCore rgbProfile;
    UFileSpecCore cmykProfile;
    UFileSpecCore grayProfile;
    InkSampleSize sample;
    bool mono = false;
    // The page group's bleed and trim areas; unset: the page's own.
    Rect2D bleed;
    Rect2D trim;
    // Time limits of the pages' renders, by page; a page without one (or
    // with 0) has the renderer's own limit.
    std::vector<std::chrono::milliseconds> pageTimeLimits;
};

// Where the plates come from: the adapter, or a test's double. Called on
// the render thread only.
class SeparationSource {
  public:
    virtual ~SeparationSource() = default;
    // Draws the page (0-based): drawn with its plates (none: the page has no
    // ink), failed with a reason, or cancelled by an interruption. May throw.
    virtual APDFLAPI::RenderStatus Render(const InkRenderJob& inJob, int32_t inPage,
                                          APDFLAPI::PageBoxRecord& outPage,
                                          APDFLAPI::Separations& outPlates) = 0;
    // The render is over: end whatever the source keeps running for it.
    virtual void Finish() {}
};

// The adapter's separations at 144 dpi; Finish ends its kept renderer.
std::shared_ptr<SeparationSource> AdapterSeparationSource();

class ACheckSettingList;
// Whether the settings ask for the ink render (an ink-weight or empty-bleed
// check above note); if so, sets the job's profiles and mono flag: the
// working profiles, with the job's output profile in place of the CMYK (or,
// mono, grey) one for a re-check.
bool InkRenderProfiles(ACheckSettingList& ioSettings, bool inInitialRun, InkRenderJob& ioJob);
// Starts the adapter's separation renderer for the job's profiles ahead of
// the render (APDFLAPI/StartedRenderers.h); its handle, 0 for none.
uint64_t StartAdapterSeparationsAhead(const InkRenderJob& inJob);
// The two above: the renderer a check run (or re-check) with these settings
// will ask for, started now; 0 when the run renders nothing.
uint64_t StartInkRenderAhead(ACheckSettingList& ioSettings, bool inInitialRun);

class InkCoverageRender {
  public:
    // Starts the thread; the thread library's resource error passes out
    // when it cannot be started.
    InkCoverageRender(InkRenderJob inJob, std::shared_ptr<SeparationSource> inSource);
    // Interrupts the thread and waits for it.
    ~InkCoverageRender();
    InkCoverageRender(const InkCoverageRender&) = delete;
    InkCoverageRender& operator=(const InkCoverageRender&) = delete;

    // Waits for the thread; one result per page rendered, in page order (an
    // interrupted render leaves the later pages without one).
    const std::vector<TACPageResult>& Join();

  private:
    void Run();
    // Renders and measures one page; a result that is not ok on any failure.
    // False when the render was cancelled.
    bool RenderPage(int32_t inPage);

    InkRenderJob mJob;
    std::shared_ptr<SeparationSource> mSource;
    std::vector<TACPageResult> mResults;
    boost::thread mThread;
};
