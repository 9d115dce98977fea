// Renderers started ahead of the draw that uses them. Ghostscript takes a
// good part of a second to start (loading, colour set-up); started while the
// caller still walks or fixes the document, that start overlaps the
// caller's own work instead of following it.
//
// A renderer is started with the options of the draw to come, in folders of
// its own, and waits for its commands. A draw whose options (program,
// device, resolution, profiles, output) are exactly those of a waiting
// renderer takes it over with its folders; every other draw starts its own
// as before, so what is drawn never depends on whether one was waiting.
// A waiting renderer that nobody takes is ended by its handle
// (StartedRendererHandle), when a new one would make more than
// kMaxStartedRenderers wait, when it has waited kStartedRendererWait, by
// EndStartedRenderers, or with the process (it is a child like any other
// render's: a stop signal ends it too).
#pragma once

#include "APDFLAPI/RenderProcess.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace APDFLAPI {

inline constexpr int kMaxStartedRenderers = 2;
inline constexpr std::chrono::seconds kStartedRendererWait{120};

// Where a renderer writes: one file in its own folder (a page image), or
// numbered plate files in a folder on the memory file system.
enum class RendererOutput { PageFile, MemoryPlates };

struct StartedRenderer {
    // Its TMPDIR, which it may read: the document's copy goes here.
    std::unique_ptr<TemporaryFolder> folder;
    // Where its output file is (the folder itself for a page file).
    std::unique_ptr<TemporaryFolder> plates;
    std::unique_ptr<ChildProcess> child;
    // The file or pattern its -sOutputFile names.
    UFileSpecCore output;
};

// Starts the renderer: inOptions as the draw builds them (program first),
// inOutputName the output file's name in its folder ("page.png",
// "p%d.psd"). No folder when a folder cannot be made; the child says
// whether it started.
StartedRenderer StartRenderer(const std::vector<std::string>& inOptions,
                              const std::string& inOutputName, RendererOutput inOutput);

// Starts a renderer that waits for a draw with these options, unless one
// already waits; its handle (0: none started). inDocumentRender: the draw
// is one of a document's run, and display renders wait from now on
// (RenderPriority.h) until the renderer is taken or ended.
uint64_t StartRendererAhead(const std::vector<std::string>& inOptions,
                            const std::string& inOutputName, RendererOutput inOutput,
                            bool inDocumentRender = false);

// The waiting renderer started with exactly these options, still running;
// nothing when there is none.
std::optional<StartedRenderer> TakeStartedRenderer(const std::vector<std::string>& inOptions,
                                                   const std::string& inOutputName,
                                                   RendererOutput inOutput);

// Ends the renderer of the handle if it still waits.
void EndStartedRenderer(uint64_t inHandle);
// Ends every waiting renderer.
void EndStartedRenderers();
// How many renderers wait (tests).
int StartedRendererCount();

// Ends the renderer of the handle, if still waiting, when it goes: a run
// that started one for itself leaves nothing behind, whatever way it ends.
class StartedRendererHandle {
  public:
    StartedRendererHandle() = default;
    explicit StartedRendererHandle(uint64_t inHandle) : mHandle(inHandle) {}
    ~StartedRendererHandle() { EndStartedRenderer(mHandle); }
    StartedRendererHandle(const StartedRendererHandle&) = delete;
    StartedRendererHandle& operator=(const StartedRendererHandle&) = delete;
    void reset(uint64_t inHandle) {
        EndStartedRenderer(mHandle);
        mHandle = inHandle;
    }

  private:
    uint64_t mHandle = 0;
};

} // namespace APDFLAPI
