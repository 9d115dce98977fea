// Read-only handles over the records of a check run's "structure" record:
// its colour spaces, fonts and page items. Each handle shares ownership of
// one nested record; each accessor reads one key with a fixed tolerance for
// the stored number type and a fixed default, so a missing key, a key of
// another type or a dangling index yields the default or an empty handle and
// never fails. Records point at one another by zero-based index into the
// lists of the structure record (the root).
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <climits>
#include <memory>

class AnalysisRecord {
  public:
    AnalysisRecord() = default;
    explicit AnalysisRecord(std::shared_ptr<const umessage> record) : mRecord(std::move(record)) {}

    bool empty() const { return mRecord == nullptr; }
    const umessage* record() const { return mRecord.get(); }
    // The same record object, not merely equal contents.
    bool operator==(const AnalysisRecord& other) const { return mRecord == other.mRecord; }

    ustring name() const { return readString("name"); }

  protected:
    // int field, else a double truncated toward zero, else a 64-bit int
    // narrowed; fallback when the field has no value at index.
    int readInt(const char* key, uint64_t index, int fallback) const;
    bool readBool(const char* key) const;
    ustring readString(const char* key) const;
    // The record number index of the root's list (empty handle when out of
    // range or the list is absent or of another type).
    static std::shared_ptr<const umessage> listEntry(const umessage& root, const char* list,
                                                     int index);
    std::shared_ptr<const umessage> indexedEntry(const umessage& root, const char* key,
                                                 const char* list) const;

    std::shared_ptr<const umessage> mRecord;
};

class AnalysisColourSpace : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;

    ustring family() const { return readString("family"); }
    ustring iccName() const { return readString("iccName"); }
    ustring spot() const { return readString("spot"); }
    bool used() const { return readBool("used"); }
    // "base", "alt", "default": an index into the root's "colourspaces", or
    // the space embedded under the key itself.
    AnalysisColourSpace baseSpace(const umessage& root) const { return link(root, "base"); }
    AnalysisColourSpace altSpace(const umessage& root) const { return link(root, "alt"); }
    AnalysisColourSpace defaultSpace(const umessage& root) const { return link(root, "default"); }

  private:
    AnalysisColourSpace link(const umessage& root, const char* key) const;
};

class AnalysisFont : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;

    ustring printerName() const { return readString("printerName"); }
    ustring type() const { return readString("type"); }
};

class AnalysisPageItem : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;
    static constexpr int kNoResolution = INT_MAX;

    bool isText() const { return readString("type") == "txt"; }
    bool isImage() const { return readString("type") == "img"; }
    AnalysisFont font(const umessage& root) const {
        return AnalysisFont(indexedEntry(root, "font", "fonts"));
    }
    AnalysisColourSpace colourSpace(const umessage& root) const {
        return AnalysisColourSpace(indexedEntry(root, "colourspace", "colourspaces"));
    }
    // "name", else "#" and the "id" in decimal.
    ustring displayName() const;
    int horizontalResolution() const { return readInt("dpi", 0, kNoResolution); }
    int verticalResolution() const { return readInt("dpi", 1, kNoResolution); }
};

// Handle number index of the root's list key; empty when there is none.
AnalysisRecord sharedMessageAt(const umessage& root, const ustring& key, int64_t index);
