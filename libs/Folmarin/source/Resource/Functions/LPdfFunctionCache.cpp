// LPdfFunctionCache: lookups by reference, checked against the element.
#include "Resource/Functions/LPdfFunctionCache.h"

#include "Base/LPdfException.h"
#include "Resource/Functions/LPdfFunction.h"

#include <utility>

LPdfFunctionCache::LPdfFunctionCache() = default;

LPdfFunctionCache::~LPdfFunctionCache() {
    Clear();
}

// A miss and a replaced object both give null. The outdated entry stays in the map until Store
// overwrites it or Clear drops it.
std::shared_ptr<LPdfFunction> LPdfFunctionCache::Find(const SPdfObjRef& inRef,
                                                      const LPdfElement* inElement) const {
    const auto found = mEntries.find(inRef);
    if (found == mEntries.end() || found->second.element != inElement)
        return nullptr;
    return found->second.function;
}

void LPdfFunctionCache::Store(const SPdfObjRef& inRef, const LPdfElement* inElement,
                              std::shared_ptr<LPdfFunction> inFunction) {
    // Null functions are not stored, so a null from Find means a miss.
    if (!inRef.IsValid() || inElement == nullptr || !inFunction)
        return;
    mEntries[inRef] = Entry{inElement, std::move(inFunction)};
    // Overwriting an entry counts too, and Clear leaves this total alone.
    ++mStoredTotal;
}

void LPdfFunctionCache::Clear() {
    // The functions release their elements while nothing is thrown.
    StPdfThrowRefused refuse;
    // The guard above must outlive this call.
    mEntries.clear();
}
