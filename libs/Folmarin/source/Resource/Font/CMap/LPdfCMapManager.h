// LPdfCMapManager: turns a Type 0 font's Encoding entry, or a CMap's UseCMap
// name, into an LPdfCMap. Embedded CMap streams are read once per object and
// shared by every font (and every CMap) naming them: entries are keyed by
// object number and generation and remember the element they were read from,
// so an object replaced since is read anew; the document empties them when
// it saves (objects are renumbered). A CMap whose reading met a refused cycle
// or an over-long chain is not kept, since what it holds depends on the chain
// it was reached through. Predefined CMaps are read by name from the CMap
// folder and cached for the life of the manager. The document makes a new,
// empty manager each time it opens or reopens its file.
//
// A CMap name from a file is a plain file name of the CMap folder: names
// holding "/", "\", NUL or "..", and names whose file is not a regular file
// inside the folder, are refused with "Invalid CMap name (%1)". Chains of
// used CMaps (usecmap, UseCMap) are followed at most kMaxCMapChain deep, and
// a CMap met again while it is being read is refused as a cycle.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class LPdfCMap;
class LPdfPDFDoc;

// The folder of the predefined CMap files, set once at library start
// (InitFontFolders).
void SetCMapFolder(const UFileSpecCore& inFolder);
const UFileSpecCore& GetCMapFolder();

class LPdfCMapManager {
  public:
    // Used CMaps followed at most, counting the first one.
    static constexpr size_t kMaxCMapChain = 16;

    explicit LPdfCMapManager(LPdfPDFDoc* inDoc);
    ~LPdfCMapManager();
    LPdfCMapManager(const LPdfCMapManager&) = delete;
    LPdfCMapManager& operator=(const LPdfCMapManager&) = delete;

    // From an Encoding entry: an embedded stream is read or found cached, a
    // name fetched. False without an element or when no CMap of the name
    // exists.
    bool CreateCMap(const StPdfElement& inEncoding, std::shared_ptr<LPdfCMap>& outCMap);
    // A cached CMap of the name, else the predefined one, cached under the
    // name asked for. False (output unchanged) when there is none.
    bool FetchCMap(const ustring& inName, std::shared_ptr<LPdfCMap>& outCMap);
    // Reads the predefined CMap of the name from the CMap folder; false when
    // there is no such file.
    bool LoadPredefinedCMap(const ustring& inName, std::shared_ptr<LPdfCMap>& outCMap);

    // The CMap of an embedded CMap stream: the cached one when the stream's
    // object was read already from the same element, else read now.
    std::shared_ptr<LPdfCMap> FetchEmbeddedCMap(const TPdfElement<LPdfDict>& inStream);

    // Removes every cached CMap.
    void Clear();
    // Removes the cached embedded CMaps (their object numbers change on save).
    void ClearEmbedded();
    // Embedded CMap streams read since the manager was made.
    int64_t GetEmbeddedReadTotal() const { return mEmbeddedReadTotal; }

    LPdfPDFDoc* GetDoc() const { return mDoc; }

    // Marks one CMap (by name or by stream) as being read for its scope;
    // fails with the library's error on a cycle or a chain too deep.
    class StChainStep {
      public:
        StChainStep(LPdfCMapManager* inManager, const void* inKey, const ustring& inName);
        ~StChainStep();
        StChainStep(const StChainStep&) = delete;
        StChainStep& operator=(const StChainStep&) = delete;
        // False when the step was refused (throwing refused): the CMap must
        // not be read.
        bool IsAllowed() const { return mPushed; }

      private:
        LPdfCMapManager* mManager;
        bool mPushed = false;
    };

  private:
    LPdfPDFDoc* mDoc;
    std::map<ustring, std::shared_ptr<LPdfCMap>> mCMaps;
    struct EmbeddedEntry {
        const LPdfElement* element = nullptr;
        std::shared_ptr<LPdfCMap> cmap;
    };
    std::map<SPdfObjRef, EmbeddedEntry> mEmbedded;
    int64_t mEmbeddedReadTotal = 0;
    // Chain steps refused so far (cycles, chains too long).
    int64_t mRefusedSteps = 0;
    // The CMaps being read, outermost first: stream dictionaries by address,
    // predefined CMaps by their name's text.
    std::vector<std::pair<const void*, std::string>> mChain;
};

// Whether the name may name a file of the CMap folder (see above).
bool IsSafeCMapName(const ustring& inName);
