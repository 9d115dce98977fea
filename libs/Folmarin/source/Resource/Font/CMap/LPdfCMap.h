// LPdfCMap: a CMap, read from an embedded CMap stream or from a predefined
// CMap program of the CMap folder (LPdfCMapManager decides which). It keeps
// code-space ranges, CID, notdef and bf mappings in one ordered map per code
// length (1 to 4 bytes), follows the CMap it uses, splits byte strings into
// codes (ReadNextCode) and maps codes to CIDs (CodeToCID). WriteCMap writes it
// back out as a CMap resource program (LPdfCMapWriter.cpp).
#pragma once

#include "Element/TPdfElement.h"
#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LPdfCIDSystemInfo;
class LPdfCMapManager;
class LPdfDict;
class LPdfLexer;
class LPdfToken;
class LPdfTokenizer;

struct SPdfCodeSpaceRange {
    uint64_t mCodeLo = 0;
    uint64_t mCodeHi = 0;
};

// Used by both the CID and the notdef maps; mCID is the CID of mCodeLo.
struct SPdfCIDMapping {
    uint64_t mCodeLo = 0;
    uint64_t mCodeHi = 0;
    int64_t mCID = 0;
};

// A bf entry: the destination bytes exactly as read (UTF-16BE for a
// ToUnicode-style CMap).
struct SPdfGlyphMapping {
    uint64_t mCodeLo = 0;
    uint64_t mCodeHi = 0;
    std::string mDestination;
};

class LPdfCMap {
  public:
    // Maps of one kind, index 0 for one-byte codes to 3 for four-byte codes,
    // each keyed by the entry's low code.
    template <class T> using CodeMaps = std::array<std::map<uint64_t, T>, 4>;

    // A predefined CMap of that name with the defaults; the manager then
    // feeds the program to ReadCMapStream.
    explicit LPdfCMap(const ustring& inName);
    // An embedded CMap: reads the stream (see InitEmbeddedCMap).
    LPdfCMap(LPdfCMapManager* inManager, const TPdfElement<LPdfDict>& inCMapStream);
    virtual ~LPdfCMap();
    LPdfCMap(const LPdfCMap&) = delete;
    LPdfCMap& operator=(const LPdfCMap&) = delete;

    // The next code at the start of the bytes (inLength of them available)
    // and its length; a length of 0 only when no code length can be found
    // while throwing is refused.
    virtual uint64_t ReadNextCode(const uint8_t* inBytes, size_t inLength,
                                  size_t& outCodeSize) const;
    // The CID of the code; 0 when nothing maps it.
    virtual int64_t CodeToCID(uint64_t inCode, size_t inCodeSize) const;
    // Reads a CMap program from "begincmap" on; predefined programs have
    // their header read too. usecmap is followed, except in an embedded
    // CMap whose dictionary names a used CMap already (UseCMap).
    virtual void ReadCMapStream(LPdfCMapManager* inManager, LPdfTokenizer& ioTokenizer,
                                bool inPredefined);
    virtual void WriteCMap(LPdfLexer& ioLexer) const;
    virtual void ReadCodeSpaceRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount);
    virtual void ReadCIDRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount);
    virtual void ReadCIDCharList(LPdfTokenizer& ioTokenizer, int64_t inCount);
    virtual void ReadNotDefRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount);
    virtual void ReadNotDefCharList(LPdfTokenizer& ioTokenizer, int64_t inCount);
    virtual void ReadGlyphRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount);
    virtual void ReadGlyphCharList(LPdfTokenizer& ioTokenizer, int64_t inCount);

    // The block writers of WriteCMap.
    void WriteCodeSpaceRanges(LPdfLexer& ioLexer) const;
    void WriteCIDMappings(LPdfLexer& ioLexer, const char* inKeyword,
                          const CodeMaps<SPdfCIDMapping>& inMaps) const;
    void WriteGlyphMappings(LPdfLexer& ioLexer) const;
    static void WriteCode(LPdfLexer& ioLexer, uint64_t inCode, size_t inCodeSize);

    const ustring& GetName() const { return mCMapName; }
    int32_t GetWMode() const { return mWMode; }
    const std::shared_ptr<LPdfCMap>& GetUseCMap() const { return mUseCMap; }
    const std::shared_ptr<LPdfCIDSystemInfo>& GetCIDSystemInfo() const { return mCIDSystemInfo; }
    const CodeMaps<SPdfCodeSpaceRange>& GetCodeSpaceRanges() const { return mCodeSpaceRanges; }
    const CodeMaps<SPdfCIDMapping>& GetCIDMappings() const { return mCIDMappings; }
    const CodeMaps<SPdfCIDMapping>& GetNotDefMappings() const { return mNotDefMappings; }
    const CodeMaps<SPdfGlyphMapping>& GetGlyphMappings() const { return mGlyphMappings; }

  private:
    void InitEmbeddedCMap(LPdfCMapManager* inManager, const TPdfElement<LPdfDict>& inCMapStream);
    void ReadHeader(LPdfCMapManager* inManager, LPdfTokenizer& ioTokenizer, LPdfToken& ioToken,
                    int64_t& outCount);
    void FetchUsedCMap(LPdfCMapManager* inManager, const std::string& inName);
    bool MatchCode(const uint8_t* inBytes, size_t inLength, size_t& outCodeSize) const;
    bool MatchPartialCode(const uint8_t* inBytes, size_t inLength, size_t& outCodeSize,
                          size_t& outLongestMatch) const;
    void ReadCIDMappingList(LPdfTokenizer& ioTokenizer, int64_t inCount, bool inRanges,
                            CodeMaps<SPdfCIDMapping>& ioMaps, const char* inEnd,
                            const char* inEndText);

    TPdfElement<LPdfDict> mCMapDict;
    ustring mCMapName;
    std::shared_ptr<LPdfCIDSystemInfo> mCIDSystemInfo;
    int32_t mWMode = 0;
    double mCMapVersion = 0;
    int32_t mCMapType = -1;
    int32_t mUIDOffset = -1;
    std::vector<int32_t> mXUID;
    std::shared_ptr<LPdfCMap> mUseCMap;
    CodeMaps<SPdfCodeSpaceRange> mCodeSpaceRanges;
    CodeMaps<SPdfCIDMapping> mCIDMappings;
    CodeMaps<SPdfCIDMapping> mNotDefMappings;
    CodeMaps<SPdfGlyphMapping> mGlyphMappings;
};
