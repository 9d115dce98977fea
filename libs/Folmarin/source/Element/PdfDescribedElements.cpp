/*
 * Keeps a process-wide set of element addresses, so that a number read from text becomes a pointer
 * again only while that element is registered.
 */
#include "Element/PdfDescribedElements.h"

#include <mutex>
#include <unordered_set>

namespace {

// Documents may live on different threads; the registry is shared.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<uint64_t>& Registry() {
    static std::unordered_set<uint64_t> registry;
    return registry;
}

uint64_t IdentityOf(const LPdfElement* inElement) {
    return uint64_t(reinterpret_cast<uintptr_t>(inElement));
}

} // namespace

// The identity is the address itself; registering an element twice leaves one entry.
uint64_t PdfRegisterDescribed(LPdfElement* inElement) {
    const uint64_t identity = IdentityOf(inElement);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(identity);
    return identity;
}

// Must run before the memory is reused, or the old number would name whatever element comes to
// live at that address.
void PdfForgetDescribed(const LPdfElement* inElement) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(IdentityOf(inElement));
}

LPdfElement* PdfFindDescribed(uint64_t inIdentity) {
    if (inIdentity == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (Registry().count(inIdentity) == 0)
        return nullptr;
    return reinterpret_cast<LPdfElement*>(uintptr_t(inIdentity));
}
