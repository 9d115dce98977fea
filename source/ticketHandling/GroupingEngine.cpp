/*
 * Keeps one process-wide factory behind a mutex and calls a copy of it after the lock is released,
 * so a factory that is slow or registers another one cannot block or deadlock other callers.
 */
#include "ticketHandling/GroupingEngine.h"

#include <mutex>

namespace {

std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}

GroupingEngineFactory& factory() {
    // Built at the first call, so a registration from another static initialiser finds it ready.
    static GroupingEngineFactory instance;
    return instance;
}

} // namespace

void registerGroupingEngineFactory(GroupingEngineFactory newFactory) {
    std::lock_guard<std::mutex> hold(factoryLock());
    factory() = std::move(newFactory);
}

std::unique_ptr<DestinationGroupingEngine> createGroupingEngine(const ustring& type,
                                                                const umessage& context) {
    GroupingEngineFactory current;
    {
        std::lock_guard<std::mutex> hold(factoryLock());
        current = factory();
    }
    return current ? current(type, context) : nullptr;
}
