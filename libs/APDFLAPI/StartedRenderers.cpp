#include "APDFLAPI/StartedRenderers.h"

#include "APDFLAPI/RenderPriority.h"
#include "APDFLAPI/RendererScript.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace APDFLAPI {

namespace {

struct Waiting {
    uint64_t handle = 0;
    std::string key;
    std::chrono::steady_clock::time_point since;
    StartedRenderer renderer;
    // Held until the renderer is taken or ended.
    std::unique_ptr<DocumentRenderDemand> demand;
};

struct Registry {
    std::mutex lock;
    std::list<Waiting> waiting;
    uint64_t lastHandle = 0;
};

Registry& TheRegistry() {
    // Never destroyed: a renderer still waiting at exit is ended by the
    // process's clean-up of its children, not by a destructor racing it.
    static Registry* sRegistry = new Registry();
    return *sRegistry;
}

std::string KeyOf(const std::vector<std::string>& inOptions, const std::string& inOutputName,
                  RendererOutput inOutput) {
    std::string key = inOutput == RendererOutput::MemoryPlates ? "plates\n" : "page\n";
    key += inOutputName;
    for (const std::string& option : inOptions) {
        key += '\n';
        key += option;
    }
    return key;
}

// Takes out, under the lock, the renderers that waited too long; they are
// ended by the caller outside it (ending waits for the child).
void TakeStale(Registry& ioRegistry, std::list<Waiting>& outStale) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = ioRegistry.waiting.begin(); it != ioRegistry.waiting.end();) {
        auto next = std::next(it);
        if (now - it->since >= kStartedRendererWait)
            outStale.splice(outStale.end(), ioRegistry.waiting, it);
        it = next;
    }
}

} // namespace

StartedRenderer StartRenderer(const std::vector<std::string>& inOptions,
                              const std::string& inOutputName, RendererOutput inOutput) {
    StartedRenderer started;
    started.folder = std::make_unique<TemporaryFolder>();
    if (!started.folder->valid())
        return {};
    if (inOutput == RendererOutput::MemoryPlates) {
        // The plate files go to memory: the device seeks and writes once
        // per row and plate, which a disk's file system makes dear. The
        // renderer's own temporary files stay in its folder on disk.
        started.plates = std::make_unique<TemporaryFolder>(true);
        if (!started.plates->valid())
            return {};
        started.output = started.plates->child(inOutputName.c_str());
    } else {
        started.output = started.folder->child(inOutputName.c_str());
    }
    std::vector<std::string> argv = inOptions;
    argv.push_back("--permit-file-read=" + started.folder->path().native_path() + "/");
    argv.push_back("-sOutputFile=" + started.output.native_path());
    argv.push_back(kCommandInput);
    started.child = std::make_unique<ChildProcess>(argv, GetRenderLimits(),
                                                   started.folder->path().native_path());
    return started;
}

uint64_t StartRendererAhead(const std::vector<std::string>& inOptions,
                            const std::string& inOutputName, RendererOutput inOutput,
                            bool inDocumentRender) {
    Registry& registry = TheRegistry();
    const std::string key = KeyOf(inOptions, inOutputName, inOutput);
    // Asked for before the renderer starts: a display render that would
    // begin meanwhile would only be stopped again.
    std::unique_ptr<DocumentRenderDemand> demand =
        inDocumentRender ? std::make_unique<DocumentRenderDemand>() : nullptr;
    std::list<Waiting> ended;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        TakeStale(registry, ended);
        for (const Waiting& waiting : registry.waiting)
            if (waiting.key == key)
                return waiting.handle;
    }
    ended.clear();
    StartedRenderer started = StartRenderer(inOptions, inOutputName, inOutput);
    if (!started.child || !started.child->started())
        return 0;
    std::lock_guard<std::mutex> guard(registry.lock);
    Waiting entry;
    entry.handle = ++registry.lastHandle;
    entry.key = key;
    entry.since = std::chrono::steady_clock::now();
    entry.renderer = std::move(started);
    entry.demand = std::move(demand);
    registry.waiting.push_back(std::move(entry));
    // The oldest goes when too many wait (its child is ended as it goes).
    while (int(registry.waiting.size()) > kMaxStartedRenderers)
        ended.splice(ended.end(), registry.waiting, registry.waiting.begin());
    return registry.lastHandle;
}

std::optional<StartedRenderer> TakeStartedRenderer(const std::vector<std::string>& inOptions,
                                                   const std::string& inOutputName,
                                                   RendererOutput inOutput) {
    Registry& registry = TheRegistry();
    const std::string key = KeyOf(inOptions, inOutputName, inOutput);
    std::list<Waiting> stale, taken;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        TakeStale(registry, stale);
        auto found = std::find_if(registry.waiting.begin(), registry.waiting.end(),
                                  [&](const Waiting& waiting) { return waiting.key == key; });
        if (found == registry.waiting.end())
            return std::nullopt;
        taken.splice(taken.end(), registry.waiting, found);
    }
    StartedRenderer& renderer = taken.front().renderer;
    // A renderer that ended while it waited (it closed its output) is no
    // use: the draw starts its own.
    if (!renderer.child || !renderer.child->drain())
        return std::nullopt;
    return std::move(renderer);
}

void EndStartedRenderer(uint64_t inHandle) {
    if (inHandle == 0)
        return;
    Registry& registry = TheRegistry();
    std::list<Waiting> ended;
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto it = registry.waiting.begin(); it != registry.waiting.end(); ++it)
        if (it->handle == inHandle) {
            ended.splice(ended.end(), registry.waiting, it);
            break;
        }
}

void EndStartedRenderers() {
    Registry& registry = TheRegistry();
    std::list<Waiting> ended;
    std::lock_guard<std::mutex> guard(registry.lock);
    ended.swap(registry.waiting);
}

int StartedRendererCount() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return int(registry.waiting.size());
}

} // namespace APDFLAPI
