// UPdfICCProfileManager: a process-wide registry of named profile entries
// that are told when a document is closed, so that an entry holding
// something of a document can let it go. Made on first use, never
// destroyed before the process ends.
//
// Entries are told outside the registry's lock, so an entry may add or
// remove entries (itself too) or close documents while it is told; an
// entry removed meanwhile lives until its notification has returned.
#pragma once

#include "utils/string/ustring.h"

#include <map>
#include <memory>
#include <mutex>

class LPdfPDFDoc;

class UPdfICCProfileEntry {
  public:
    virtual ~UPdfICCProfileEntry() = default;
    virtual void DocumentClosed(LPdfPDFDoc* inDoc) = 0;
};

class UPdfICCProfileManager {
  public:
    static UPdfICCProfileManager& GetInstance();
    // Replaces an entry of the same name; an empty entry removes it.
    void AddEntry(const ustring& inName, std::unique_ptr<UPdfICCProfileEntry> inEntry);
    // Every entry's notification, in ascending name order of the entries
    // registered when the call began.
    void NotifyDocumentClosed(LPdfPDFDoc* inDoc);
    size_t GetEntryCount() const;

  private:
    UPdfICCProfileManager() = default;

    mutable std::mutex mMutex;
    std::map<ustring, std::shared_ptr<UPdfICCProfileEntry>> mEntries;
};
