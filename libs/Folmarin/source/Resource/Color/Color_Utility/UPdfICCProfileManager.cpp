#include "Resource/Color/Color_Utility/UPdfICCProfileManager.h"

#include <vector>

UPdfICCProfileManager& UPdfICCProfileManager::GetInstance() {
    static UPdfICCProfileManager* sInstance = new UPdfICCProfileManager();
    return *sInstance;
}

void UPdfICCProfileManager::AddEntry(const ustring& inName,
                                     std::unique_ptr<UPdfICCProfileEntry> inEntry) {
    // The entry replaced or removed goes after the lock is released, so its
    // destructor may call the registry too.
    std::shared_ptr<UPdfICCProfileEntry> previous;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mEntries.find(inName);
    if (it != mEntries.end()) {
        previous = std::move(it->second);
        mEntries.erase(it);
    }
    if (inEntry)
        mEntries.emplace(inName, std::move(inEntry));
}

void UPdfICCProfileManager::NotifyDocumentClosed(LPdfPDFDoc* inDoc) {
    // The entries are copied under the lock and told without it: an entry
    // that calls back into the registry would otherwise wait for itself.
    std::vector<std::shared_ptr<UPdfICCProfileEntry>> entries;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        entries.reserve(mEntries.size());
        for (const auto& entry : mEntries)
            entries.push_back(entry.second);
    }
    for (const auto& entry : entries)
        entry->DocumentClosed(inDoc);
}

size_t UPdfICCProfileManager::GetEntryCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}
