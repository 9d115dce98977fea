// BDocumentStructure: the in-memory model of one PDF for one check run.
//
// The run driver owns one record. While the pages are walked the analysis
// fills its lists (colour spaces, colours, shadings, fonts, page items) and
// flags; the checks then read it and the structure report writes it out.
// The record owns every entry of its lists through shared pointers; every
// pointer between records is non-owning and stays valid until the record is
// destroyed, because nothing is removed from the lists (the page-item list,
// rebuilt after every page, is the one exception).
//
// Interning is indexed: colour spaces through ColourSpaceList, fonts and
// shadings through BKeyIndex keyed by the element's description.
#pragma once

#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BKeyIndex.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/ColourSpaceList.h"
#include "Element/TPdfElement.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BFont;
class BPageItem;
class BShading;
class LPdfColorSpace;
class LPdfFont;
class LPdfShading;
class PageAnalysisHandlers;
class umessage;
namespace FM {
class GraphicState;
}

// One annotation area of a page: its subtype and rectangle.
struct BAnnotationArea {
    std::string subtype;
    double rect[4] = {0, 0, 0, 0};
};

class BDocumentStructure {
  public:
    // Identification (document information).
    double pdfVersion = 0;
    ustring pdfxVersion;
    ustring pdfxConformance;
    ustring title;
    ustring creationDate;
    ustring modificationDate;
    ustring producer;
    ustring creator;

    // Shadings: every distinct shading and every blend; a record's number is
    // its position. The key index maps a shading's description to it.
    std::vector<std::shared_ptr<BShading>> shadings;
    // Blend shadings (type 999) by the hash of their type and colours, to
    // their positions: equal blends are found without a search of the list.
    std::multimap<uint64_t, int32_t> blendShadingIndex;
    // Fonts, numbered by position; the key index maps a font dictionary's
    // description to its position.
    std::vector<std::shared_ptr<BFont>> fonts;
    BKeyIndex<int32_t> fontKeyIndex;
    int32_t unnamedFontCount = 0;

    // The page items of all pages walked so far.
    std::vector<std::shared_ptr<BPageItem>> pageItems;
    // Items before this position were collected (merged) already; the ones
    // after it belong to the page just walked.
    size_t collectedItemCount = 0;

    BOutputIntentList outputIntents;

    // Flags, each named by the check result that reports it.
    bool containsLZWCompression = false;
    bool containsASCIICompression = false;
    bool halftonePhaseSet = false;
    bool embeddedPostScript = false;
    bool usesRGBBlendingColourspace = false;
    bool underColourRemovalSet = false;
    bool blackGenerationSet = false;
    bool viewerPreferences = false;
    bool missingTrailerID = false;
    bool containsRawStreams = false;
    bool compressedMetaDataDetected = false;
    bool invalidXMP = false;
    bool objectLevelCompression = false;
    bool unknownObjects = false;
    bool pageScalingSpecified = false;
    bool pdfRotated = false;
    bool hasSecurity = false; // reported as PDFHasSecurity
    bool isLocked = false;    // changes how PDFHasSecurity is reported
    bool layersInPDF = false;
    bool javaScripts = false;
    bool embeddedFiles = false;
    bool alternatePresentations = false;
    bool streamsReferringToExternalFiles = false;
    bool formFields = false;
    bool fieldActions = false;
    bool openAction = false;
    bool documentActions = false;
    bool annotationActions = false;
    bool preSeparatedPages = false;
    bool hasUnequalPageSizes = false;

    // Annotation areas per page index (pages without any are absent).
    std::map<int32_t, std::vector<BAnnotationArea>> annotationAreas;

    // Streams whose decoded data was cut at the document's decoded-size
    // bound (decodedSizeCap), so that the analysis read only their first
    // part: the page whose analysis met each first (-1: the document, or
    // read before the pages) and its object (invalid for an inline image).
    struct CutStream {
        int32_t page = -1;
        SPdfObjRef object;
    };
    std::vector<CutStream> cutStreams;
    int64_t decodedSizeCap = 0;

    // Streams whose Length could not be used, whose end the structure of the
    // file told (a repair of the file): the page whose analysis met each
    // first (-1: the document, or read before the pages) and the object
    // holding it (invalid for one in a content stream). With endMissing the
    // file holds no end of the data: it was read up to where its object
    // ends, and what followed may be lost.
    struct RepairedStream {
        int32_t page = -1;
        SPdfObjRef object;
        bool endMissing = false;
    };
    std::vector<RepairedStream> repairedStreams;
    // What reading the document mended (LPdfPDFDoc::GetRepairs), each text
    // naming its object: kids left out of the page tree, Counts corrected.
    std::vector<std::string> repairs;

    int32_t pageCount = 0;
    bool printerMarksDetected = false;
    int32_t trappingState = 2; // 0 Trapped /True, 1 /False, 2 anything else
    bool opiDetected = false;

    BKeyIndex<BShading*> shadingKeyIndex;
    ColourSpaceList colourSpaces;
    std::vector<std::shared_ptr<BColour>> colours;
    BColourSpace* lastPatternColourSpace = nullptr;
    // Spot spaces derived from DeviceN colourants during the current page,
    // with copies of their alternates; merged into colourSpaces after it.
    ColourSpaceList pendingSpotColourSpaces;

    // The initial analysis state: everything zero or empty, trapping state 2.
    BDocumentStructure() = default;
    ~BDocumentStructure();
    BDocumentStructure(const BDocumentStructure&) = delete;
    BDocumentStructure& operator=(const BDocumentStructure&) = delete;

    // Interns every pending spot space into the colour-space list, in the
    // order they were added, then empties the pending list.
    void MergePendingSpotColourSpaces();

    // ---- colour-space registry ----------------------------------------------
    // Find or add with Default spaces consulted, and count one use.
    BColourSpace* UseColourSpace(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                 FM::GraphicState& inTracker);
    std::shared_ptr<BColourSpace>
    FindOrAddColourSpace(const std::shared_ptr<LPdfColorSpace>& inSpace,
                         FM::GraphicState& inTracker, bool inConsultDefaults);
    // A new record for the space, its linked spaces interned; not interned
    // itself.
    std::shared_ptr<BColourSpace>
    MakeColourSpaceRecord(const std::shared_ptr<LPdfColorSpace>& inSpace,
                          FM::GraphicState& inTracker, bool inConsultDefaults);
    // The record of a bare family for a placed graphic; no use counted.
    BColourSpace* AddPlacedColourSpace(uint32_t inFamily);

    // ---- colour registry (ColourRegistry.cpp) --------------------------------
    // FindOrAddColour, then one use counted.
    BColour* UseColour(BColourSpace* inSpace, const std::vector<double>& inComponents,
                       const std::string& inPatternName, bool inOverprint,
                       const ustring& inLocation, FM::GraphicState& ioTracker,
                       PageAnalysisHandlers* ioHandlers);
    // The stored colour equal to the colour in the space (the first one in
    // list order), or a new one appended; nullptr without a space. A colour
    // in a Pattern space is known by its pattern: a tiling pattern's cell is
    // walked with ioHandlers (when given) and a shading pattern's shading is
    // added. A stored colour without a name takes inLocation.
    BColour* FindOrAddColour(BColourSpace* inSpace, const std::vector<double>& inComponents,
                             const std::string& inPatternName, bool inOverprint,
                             const ustring& inLocation, FM::GraphicState& ioTracker,
                             PageAnalysisHandlers* ioHandlers);
    // Work counter for tests: IsEqual calls made by colour look-ups.
    uint64_t ColourComparisons() const { return mColourComparisons; }

    // ---- shadings (ShadingAnalysis.cpp) --------------------------------------
    // The record of the shading's dictionary, made and sampled on first use.
    BShading* AddShading(const std::shared_ptr<LPdfShading>& inShading, FM::GraphicState& ioTracker,
                         PageAnalysisHandlers* ioHandlers);

    // ---- fonts (defined with the font analysis) ------------------------------
    // The record of the font (one per font dictionary); nullptr for none.
    BFont* UseFont(const std::shared_ptr<LPdfFont>& inFont);
    // The record of a font a placed graphic reports ("printerFontName",
    // "fontFileType", "fontStatus").
    BFont* AddPlacedFont(const umessage& inRecord);

    // ---- page items (defined with the item collection) -----------------------
    // Merges the page's new items into the kept list and collects blends.
    void CollectPageItems();
    // The shading-list record equal to inShading, added when missing.
    BShading* FindOrAddBlendShading(const BShading& inShading);

    // Work counter for tests: Default colour spaces built into records (each
    // Default element once; later uses take the record from the cache).
    uint64_t DefaultSpacesMade() const { return mDefaultSpacesMade; }

  private:
    BColourSpace* DefaultSpaceRecord(const StPdfElement& inElement, FM::GraphicState& inTracker,
                                     int inDepth);
    std::shared_ptr<BColourSpace>
    FindOrAddColourSpaceAtDepth(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                FM::GraphicState& inTracker, bool inConsultDefaults, int inDepth);
    std::shared_ptr<BColourSpace>
    MakeColourSpaceRecordAtDepth(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                 FM::GraphicState& inTracker, bool inConsultDefaults, int inDepth);

    // The records of Default colour spaces by the element's description: a
    // page's DefaultCMYK is met at every CMYK colour, and building it means
    // opening its ICC profile. Only records are kept, nothing of the
    // document, so the structure may outlive it.
    std::unordered_map<std::string, BColourSpace*> mDefaultSpaceRecords;
    uint64_t mDefaultSpacesMade = 0;

    // The colour list's index: positions by BColour::EqualityHash, and the
    // positions of colours without a space (IsEqual then compares only
    // components, so they are tried with every probe). Colours appended by
    // others are indexed at the next look-up.
    BColour* FindEqualColour(const BColour& inProbe);
    std::unordered_multimap<uint64_t, uint32_t> mColourIndex;
    std::vector<uint32_t> mColoursWithoutSpace;
    size_t mColoursIndexed = 0;
    uint64_t mColourComparisons = 0;
};
