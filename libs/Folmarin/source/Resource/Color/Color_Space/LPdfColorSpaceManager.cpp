// LPdfColorSpaceManager: the cache and the process-wide registry of managers.
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfElement.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"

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

std::shared_ptr<LPdfColorSpace>
LPdfColorSpaceManager::FetchCreateColorSpace(const SPdfObjRef& inRef) {
    const std::string key = std::to_string(inRef.mObjNum) + " " + std::to_string(inRef.mGenNum);
    const auto found = mCache.find(key);
    if (found != mCache.end())
        return found->second;
    StPdfElement elem;
    if (!PDF_ASSERT(_doc != nullptr, "!( _doc->FetchElement( inRef, elem ) )"))
        return nullptr;
    // An object the document does not have reads as null: no colour space,
    // and the caller fails as for a null one. A damaged object raises in
    // the fetch.
    if (!_doc->FetchElement(inRef, elem))
        return nullptr;
    std::shared_ptr<LPdfColorSpace> space = LPdfColorSpace::NewColorSpace(elem);
    if (space)
        mCache[key] = space;
    return space;
}

std::shared_ptr<LPdfColorSpace>
LPdfColorSpaceManager::FetchColorSpace(const StPdfElement& inElement) {
    if (inElement.IsEmpty())
        return nullptr;
    SPdfObjRef ref;
    if (inElement.isRef()) {
        ref = inElement.getRef();
    } else if (inElement.GetReference() != nullptr) {
        StPdfElement reference(inElement.GetReference());
        ref = reference.getRef();
    } else {
        ref = inElement->GetObjectRef();
    }
    if (!ref.IsValid())
        return LPdfColorSpace::NewColorSpace(inElement);
    return FetchCreateColorSpace(ref);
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
