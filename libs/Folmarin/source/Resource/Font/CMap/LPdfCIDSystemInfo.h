// LPdfCIDSystemInfo: the Registry, Ordering and Supplement of a CMap or a CID
// font, read from a CIDSystemInfo dictionary (one entry) or an array of them
// (one entry per item), and written back in CMap syntax.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <string>
#include <vector>

class LPdfDict;
class LPdfLexer;

struct SPdfCIDSystemInfoEntry {
    std::string mRegistry;
    std::string mOrdering;
    int32_t mSupplement = 0;
};

class LPdfCIDSystemInfo {
  public:
    LPdfCIDSystemInfo(const std::string& inRegistry, const std::string& inOrdering,
                      int32_t inSupplement);
    // Reads the element; see InitEmbeddedCIDSystemInfo.
    explicit LPdfCIDSystemInfo(const StPdfElement& inElement);
    virtual ~LPdfCIDSystemInfo();

    // "/CIDSystemInfo <block> def", or the blocks inside "[" "]" when there
    // is not exactly one entry.
    virtual void WriteCIDSystemInfo(LPdfLexer& ioLexer) const;
    // Appends " Registry Ordering Supplement" of the first entry (without
    // the leading space when the text is empty).
    virtual void AppendTitleString(ustring& ioText) const;

    void InitEmbeddedCIDSystemInfo(const StPdfElement& inElement);
    static void LoadCIDSystemInfoEntry(const TPdfElement<LPdfDict>& inDict,
                                       SPdfCIDSystemInfoEntry& outCIDSystemInfo);

    const std::vector<SPdfCIDSystemInfoEntry>& GetEntries() const { return mCIDSystemInfoVector; }

  private:
    std::vector<SPdfCIDSystemInfoEntry> mCIDSystemInfoVector;
};
