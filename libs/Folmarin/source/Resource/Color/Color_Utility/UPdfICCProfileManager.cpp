#include "Resource/Color/Color_Utility/UPdfICCProfileManager.h"

UPdfICCProfileManager& UPdfICCProfileManager::GetInstance() {
    static UPdfICCProfileManager* sInstance = new UPdfICCProfileManager();
    return *sInstance;
}

void UPdfICCProfileManager::AddEntry(const ustring& inName,
                                     std::unique_ptr<UPdfICCProfileEntry> inEntry) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (inEntry)
        mEntries[inName] = std::move(inEntry);
    else
        mEntries.erase(inName);
}

void UPdfICCProfileManager::NotifyDocumentClosed(LPdfPDFDoc* inDoc) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& entry : mEntries)
        entry.second->DocumentClosed(inDoc);
}

size_t UPdfICCProfileManager::GetEntryCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}
