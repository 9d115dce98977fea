/*
 * Keeps the process-wide query service behind a mutex; callers get their own shared pointer, so a
 * running query keeps its service alive when another is registered.
 */
#include "tsdb/source/HGDLLQuery.h"

#include <mutex>

namespace {
std::mutex g_serviceMutex;
std::shared_ptr<HGDLLQueryService> g_service;
} // namespace

void setHGDLLQueryService(std::shared_ptr<HGDLLQueryService> service) {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    g_service = std::move(service);
}

std::shared_ptr<HGDLLQueryService> hgdllQueryService() {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    return g_service;
}
