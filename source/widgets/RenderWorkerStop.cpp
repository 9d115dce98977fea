/*
 * Keeps a single atomic function pointer; a later registration replaces the earlier one.
 */
#include "widgets/RenderWorkerStop.h"

#include <atomic>

namespace {
std::atomic<void (*)()> gStop{nullptr};
}

void setRenderWorkerStop(void (*inStop)()) {
    gStop.store(inStop);
}

void stopRenderWorker() {
    // Loaded once, so the pointer tested is the pointer called.
    if (void (*stop)() = gStop.load())
        stop();
}
