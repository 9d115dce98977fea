// LPdfColorSpaceManager: the cache and the process-wide registry of managers.
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct ManagerRegistry {
    std::mutex mLock;
    std::vector<LPdfColorSpaceManager*> mManagers;
};

// Never destroyed, so that managers destroyed during static destruction
// still find it.
ManagerRegistry& Registry() {
    static ManagerRegistry* sRegistry = new ManagerRegistry();
    return *sRegistry;
}

} // namespace

LPdfColorSpaceManager::LPdfColorSpaceManager(LPdfPDFDoc* inDoc) : _doc(inDoc) {
    ManagerRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mLock);
    registry.mManagers.push_back(this);
}

LPdfColorSpaceManager::~LPdfColorSpaceManager() {
    ManagerRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mLock);
    auto& managers = registry.mManagers;
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

void LPdfColorSpaceManager::Clear() {
    mCache.clear();
}

void LPdfColorSpaceManager::ReleaseDocument(LPdfPDFDoc* inDoc) {
    if (inDoc == nullptr)
        return;
    // The colour spaces are released after the lock is let go, so that their
    // destructors never run inside it.
    std::vector<std::map<std::string, std::shared_ptr<LPdfColorSpace>>> released;
    {
        ManagerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mLock);
        for (LPdfColorSpaceManager* manager : registry.mManagers)
            if (manager->_doc == inDoc)
                released.push_back(std::exchange(manager->mCache, {}));
    }
}
