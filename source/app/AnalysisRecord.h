// Read-only handles over the records of a check run's "structure" record:
// its colour spaces, colours, shadings, fonts and page items. Each handle
// shares ownership of one nested record; each accessor reads one key with a
// fixed tolerance for the stored number type and a fixed default, so a
// missing key, a key of another type or a dangling index yields the default
// or an empty handle and never fails. Records point at one another by
// zero-based index into the lists of the structure record (the root).
//
// Numbers: an int field is taken as it is, a double is truncated toward zero
// and a 64-bit int narrowed, but only when the value fits an int; a value
// outside int and a NaN or infinite double read as missing.
#pragma once

#include "utils/geom/Matrix2D.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <climits>
#include <memory>
#include <vector>

class AnalysisRecord {
  public:
    AnalysisRecord() = default;
    explicit AnalysisRecord(std::shared_ptr<const umessage> record) : mRecord(std::move(record)) {}

    bool empty() const { return mRecord == nullptr; }
    const umessage* record() const { return mRecord.get(); }
    // The same record object, not merely equal contents.
    bool operator==(const AnalysisRecord& other) const { return mRecord == other.mRecord; }
    bool operator!=(const AnalysisRecord& other) const { return mRecord != other.mRecord; }

    ustring name() const { return readString("name"); }
    // Value 0 of "ov": a colour painted with overprint, or a page item's
    // first overprint flag.
    bool overprint() const { return readBool("ov"); }

  protected:
    // The int at index (see above); fallback when there is none.
    int readInt(const char* key, uint64_t index, int fallback) const;
    // A double, int or 64-bit int at index as a finite double.
    bool readNumber(const char* key, uint64_t index, double& out) const;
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
    // the space embedded under the key itself. Walks along these links go
    // through ColourSpaceLinkWalk (ColourSpaceName.h), which ends cycles.
    AnalysisColourSpace baseSpace(const umessage& root) const { return link(root, "base"); }
    AnalysisColourSpace altSpace(const umessage& root) const { return link(root, "alt"); }
    AnalysisColourSpace defaultSpace(const umessage& root) const { return link(root, "default"); }

    // The first names of "colourants" (none when the field is absent, empty
    // or not text); whether the field is there at all.
    std::vector<ustring> colourants(std::size_t atMost) const;
    bool hasColourants() const;
    // "altInkValues"; a missing or non-finite value reads 0.
    double altInkValue(uint64_t index) const;
    uint64_t altInkValueCount() const;

  private:
    AnalysisColourSpace link(const umessage& root, const char* key) const;
};

class AnalysisColour : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;

    AnalysisColourSpace colourSpace(const umessage& root) const {
        return AnalysisColourSpace(indexedEntry(root, "colourspace", "colourspaces"));
    }
    int patternType() const { return readInt("patternType", 0, -1); }
    int patternPaintType() const { return readInt("patternPaintType", 0, -1); }
    int patternShading() const { return readInt("patternShading", 0, -1); }
    // The component values "v"; a non-finite value reads 0.
    std::vector<double> values() const;
};

class AnalysisFont : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;

    ustring printerName() const { return readString("printerName"); }
    ustring type() const { return readString("type"); }
    bool isEmbedded() const { return readBool("isEmbedded"); }
    bool isSubset() const { return readBool("isSubset"); }
};

class AnalysisShading : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;

    AnalysisColourSpace colourSpace(const umessage& root) const {
        return AnalysisColourSpace(indexedEntry(root, "colourspace", "colourspaces"));
    }
    int shadingType() const { return readInt("shadingType", 0, 0); }
    // The colour stops, held inside the shading ("colours").
    uint64_t stopCount() const;
    AnalysisColour stop(uint64_t index) const;
};

class AnalysisPageItem : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;
    static constexpr int kNoResolution = INT_MAX;

    int page() const { return readInt("page", 0, 0); }
    bool isText() const { return readString("type") == "txt"; }
    bool isImage() const { return readString("type") == "img"; }
    AnalysisPageItem parent(const umessage& root) const {
        return AnalysisPageItem(indexedEntry(root, "parent", "pageItems"));
    }
    AnalysisColour fill(const umessage& root) const {
        return AnalysisColour(indexedEntry(root, "fill", "colours"));
    }
    AnalysisColour stroke(const umessage& root) const {
        return AnalysisColour(indexedEntry(root, "stroke", "colours"));
    }
    AnalysisShading shading(const umessage& root) const {
        return AnalysisShading(indexedEntry(root, "shading", "shadings"));
    }
    AnalysisFont font(const umessage& root) const {
        return AnalysisFont(indexedEntry(root, "font", "fonts"));
    }
    AnalysisColourSpace colourSpace(const umessage& root) const {
        return AnalysisColourSpace(indexedEntry(root, "colourspace", "colourspaces"));
    }
    double textSize() const;
    int renderMode() const { return readInt("renderMode", 0, 0); }
    // The placements "m"; one (the identity, stored as nothing) when absent.
    uint64_t placementCount() const;
    // Placement i expanded from its compact form; false when there is none,
    // it is stored empty (the identity) or holds a non-finite number.
    bool placement(uint64_t i, tsu::Matrix2D& matrix) const;
    // "name", else "#" and the "id" in decimal.
    ustring displayName() const;
    int bitsPerComponent() const { return readInt("bpc", 0, 0); }
    int horizontalResolution() const { return readInt("dpi", 0, kNoResolution); }
    int verticalResolution() const { return readInt("dpi", 1, kNoResolution); }
    int pixelWidth() const { return readInt("size", 0, 0); }
    int pixelHeight() const { return readInt("size", 1, 0); }
    bool isMask() const { return readBool("isMask"); }
    int inkWeight() const { return readInt("inkWeight", 0, -1); }
};

// Handle number index of the root's list key; empty when there is none.
AnalysisRecord sharedMessageAt(const umessage& root, const ustring& key, int64_t index);
