// AJobChecker: the checks object of one check run. The run driver makes it
// once the page boxes are read, lets it work out the page-group boxes and
// start the ink-coverage measurement before the page walk, runs all checks
// once the analysis model is complete, and has the report's page areas and
// verdict written from it.
//
// It owns the run's problem list. Every check family, the page-box analyser
// (through BoxProblemBuilder) and the reader of a layout plug-in's report
// (through the PlacedGraphicsChecks interface) record their findings through
// the reporting operations here, which decide whether a finding lies outside
// the print area, which model objects a record points to, and when the
// "OutOfPrintArea" record collects page items.
//
// Each check family lives in a file of its own (CheckFonts.cpp and so on);
// the page-group size check is CheckSize.cpp, the ink-coverage start and the
// ink-weight check InkCoverage.cpp.
//
// Used by the run's thread only; nothing is locked. It throws nothing of its
// own; a cancelled job's thread interruption leaves RunAllChecks.
#pragma once

#include "Analyse/InkValueVector.h"
#include "Analyse/PlacedGraphicsChecks.h"
#include "Analyse/StructureReport.h"
#include "Checks/ObjectHolder.h"
#include "Checks/ProblemList.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/geom/Rect2D.h"
#include "utils/record/umessage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class ACheckSettingList;
class BColour;
class BColourSpace;
class BDocumentStructure;
class BFont;
class BImageItem;
class BPageItem;
class BShading;
class BTextRunItem;
class FBI;
class InkCoverageRender;
class SeparationSource;
struct ColourCheckSettings;
struct TextSizeChecks;

// The check families in the order RunAllChecks runs them.
enum class CheckFamily : int32_t {
    kProfiles = 1,
    kDocumentLevel,
    kOutputIntent,
    kFonts,
    kPageItems,
    kPlates,
    kRichBlack,
    kSpotNames,
    kSpotConsistency,
    kDestinations,
    kTicketFields,
    kFloat,
    kTypeArea,
    kInkWeight,
    kStandardsBoxesFiles,
};
inline constexpr int32_t kCheckFamilyCount = 15;

class AJobChecker : public PageAreaSource, public PlacedGraphicsChecks {
  public:
    // The indices of the ink-usage flags, in the order of InksUsed.
    static constexpr int kInkFlagCount = 17;

    // Borrows everything; all of it outlives the checker.
    AJobChecker(const umessage& inContext, const UFileSpecCore& inFile, bool inInitialRun,
                BDocumentStructure& ioState, FBI& inBoxes, ACheckSettingList& ioSettings);
    ~AJobChecker() override;
    AJobChecker(const AJobChecker&) = delete;
    AJobChecker& operator=(const AJobChecker&) = delete;

    // Decides whether the bleed box belongs to the print area ("OutOfPrintArea"
    // with a parameter value other than 0 leaves it out), works out the
    // boxes of the page groups (CheckSize) and, when an ink-weight check is
    // active, starts the ink-coverage render on a thread of its own. Throws
    // the thread library's resource error when the thread cannot start.
    void StartInkCoverage();
    // The page-group size check: leaves the media, trim and bleed
    // rectangles of the last page group. The spread rule applies when a
    // destination wants two-page-spread files (RequiresDPSFiles), or as told.
    void CheckSize();
    void CheckSize(bool inSpreadFiles);
    const Rect2D& MediaRect() const { return mMediaRect; }
    const Rect2D& TrimRect() const { return mTrimRect; }
    const Rect2D& BleedRect() const { return mBleedRect; }

    // Runs every check family in the fixed order, each after a thread
    // interruption point, then the plug-in report and the closing results.
    // True when the run found nothing.
    bool RunAllChecks();

    // ---- reporting ---------------------------------------------------------
    // True when the item is given, does not overlap its page's trim box and,
    // unless the bleed belongs to the print area, not its bleed box either.
    bool OutsidePrintArea(const BPageItem* inItem) const;
    // Records the finding (raising an existing record of the key) and points
    // it at the item; an item outside the print area also joins the
    // "OutOfPrintArea" record when that check is to be fixed. Items that
    // stand for a transparency group are attached to neither.
    ProblemRecord* ReportProblem(const ustring& inKey, BPageItem* inItem,
                                 const ProblemDetails& inDetails);
    ProblemRecord* ReportSimpleProblem(const ustring& inKey, BPageItem* inItem);
    // One finding per page of the set, in ascending order, each on an area
    // item of the area (a single document-level one for an empty set); the
    // last record.
    ProblemRecord* ReportAreaProblem(const ustring& inKey, const std::set<int32_t>& inPages,
                                     const Rect2D& inArea);
    ProblemRecord* AddKey(const ustring& inKey);
    // The key with one text argument; when recorded the holder's object is
    // attached.
    ProblemRecord* ReportItemProblem(const ustring& inKey,
                                     const any_ptr::AbstractPtrHolder& inObject,
                                     const ucomposed_string& inArgument);
    // The finding with the print-area test of the item (which is not
    // attached); true when recorded, and then the holder's object is.
    bool ReportObjectProblem(const ustring& inKey, const any_ptr::AbstractPtrHolder& inObject,
                             const ProblemDetails& inDetails, const BPageItem* inItem);
    // The finding, pointing at every colour space of the model (in its
    // order) that uses the ink of the index (an InksUsed flag position).
    ProblemRecord* ReportInkSpaces(const ustring& inKey, const ProblemDetails& inDetails,
                                   int inInkIndex);
    // A page-area item whose matrix maps the unit square onto the
    // rectangle, on the page (-2: the whole document); null for an unset
    // rectangle. With the overlap test its inside-trim and inside-bleed
    // flags follow the page's boxes; otherwise it counts as inside both.
    // The checker keeps it alive for the run.
    BPageItem* MakeAreaItem(int32_t inPage, const Rect2D& inRect, bool inOverlapTest);
    // Judges the resolution against the too-low and too-high keys; records
    // at most one problem of each, naming the limit it crossed.
    void CheckImageResolution(BPageItem& ioItem, const ustring& inLowKey, const ustring& inHighKey,
                              double inResolution, const ustring& inLabel);

    // ---- operations the page-item walk and the families share ----------
    // One use of a colour space by an item (null: no item), with the
    // colour's tint values when known (null: none).
    void CheckColourSpaces(const ColourCheckSettings& inSettings, BPageItem* inItem,
                           const BColourSpace& inSpace, const InkValueVector* inTints);
    // The colour through its space with its own values; no space: nothing.
    void CheckColour(const ColourCheckSettings& inSettings, BPageItem* inItem,
                     const BColour& inColour);
    void CheckShading(const ColourCheckSettings& inSettings, const BShading& inShading,
                      BPageItem* inItem);
    void CheckPatternColour(const ColourCheckSettings& inSettings, const BColour& inPattern,
                            BPageItem* inItem);
    void CheckImages(const ColourCheckSettings& inSettings, BImageItem& ioImage);
    void CheckImageCompression(BImageItem& ioImage);
    // The per-item checks of the page-item walk for text runs and vectors
    // (CheckTextItems.cpp, CheckVectorItems.cpp).
    void CheckTextSize(BTextRunItem& ioItem, TextSizeChecks& ioChecks);
    void CheckTextOverprint(const ColourCheckSettings& inSettings, BTextRunItem& ioItem);
    void CheckTextScaling(const ColourCheckSettings& inSettings, BTextRunItem& ioItem);
    void CheckTextInkWeight(const ColourCheckSettings& inSettings, BTextRunItem& ioItem);
    void CheckVectorOverprint(const ColourCheckSettings& inSettings, BPageItem& ioItem);
    // The float rule for one destination ("FloatLR" or "FloatTB").
    void CheckFloatAt(const Rect2D& inPageBox, const ustring& inKey, double inFloat,
                      double inLargestFloat, const umessage& inDestination);
    // The font's type key is set to be fixed: its text is to become outlines.
    bool IsOutliningRequested(const BFont& inFont);
    // The name may be used for the file sent or accepted.
    bool CheckFileName(const ustring& inName);
    // Some destination of the ticket wants the pages as two files.
    bool RequiresDPSFiles() const;
    // Set by the output-intent check before the page items are checked:
    // the document's output intent matches the job's process profile.
    bool OutputIntentMatches() const { return mOutputIntentMatches; }

    // What the check families read.
    ProblemList& Problems() { return mProblems; }
    const ProblemList& Problems() const { return mProblems; }
    const umessage& Context() const { return mContext; }
    const UFileSpecCore& File() const { return mFile; }
    BDocumentStructure& State() { return mState; }
    FBI& Boxes() { return mBoxes; }
    ACheckSettingList& Settings() { return mSettings; }
    bool InitialRun() const { return mInitialRun; }
    bool ForceOnHold() const { return mForceOnHold; }
    bool BleedInPrintArea() const { return mBleedInPrintArea; }
    // Filled by the colour-space checks: the ink-use flags of the
    // document's colours (in the order of InksUsed) and the spot names met.
    std::array<bool, kInkFlagCount>& InksUsedSummary() { return mInksUsed; }
    const std::vector<ustring>& SpotNames() const { return mSpotNames; }
    // Adds the name to the spot names unless it is there.
    void NoteSpotName(const ustring& inName) {
        if (mSpotNameIndex.insert(inName.str()).second)
            mSpotNames.push_back(inName);
    }
    // Filled by the image checks, written by the fix report.
    std::set<ustring>& ImagesToReseparate() { return mImagesToReseparate; }
    std::set<ustring>& BlackCMYKImages() { return mBlackCMYKImages; }

    // The page-area items the checks made, for the structure report.
    size_t PageAreaCount() const override { return mAreaItems.size(); }
    BPageItem& PageAreaAt(size_t inIndex) override { return *mAreaItems.at(inIndex); }

    // ---- the plug-in report reader's view (PlacedGraphicsChecks) ----------
    BDocumentStructure& Structure() override { return mState; }
    bool SettingSeverity(std::string_view inKey, int32_t& outSeverity) const override;
    ustring ColourStyle() const override;
    ICCProfileIdentity ProcessProfile() const override;
    void ReportSimpleProblem(std::string_view inKey, BPageItem& inItem) override;
    void ReportProblem(std::string_view inKey, BPageItem& inItem, const ustring& inDetail) override;
    void ReportFontProblem(std::string_view inKey, BFont& inFont, const ustring& inFontName,
                           int32_t inDetailsVariant) override;
    void ReportDocumentProblem(std::string_view inKey) override;
    void CheckPlacedResolution(BPageItem& inItem, std::string_view inTooLowKey,
                               std::string_view inTooHighKey, double inResolution,
                               const ustring& inFileName) override;

    // Where the ink-coverage render takes its plates: the adapter unless
    // set (tests give a double). Set before StartInkCoverage.
    void SetSeparationSource(std::shared_ptr<SeparationSource> inSource) {
        mSeparationSource = std::move(inSource);
    }
    bool HasSeparationSource() const { return mSeparationSource != nullptr; }

  protected:
    // Runs one family. Tests override it to watch the order.
    virtual void RunFamily(CheckFamily inFamily);

  private:
    void CheckProfiles();
    void CheckDocument();
    // "PDFLibFailed", a fault whatever the profile says, for each stream
    // the analysis read only in part (BDocumentStructure::cutStreams).
    void CheckCutStreams();
    // "PDFLibFailed" for each stream whose end the file's structure told
    // (BDocumentStructure::repairedStreams): a note when its data was kept
    // whole, a fault whatever the profile says when it may have lost data.
    void CheckRepairedStreams();
    // "PDFLibFailed", a warning whatever the profile says, for each repair
    // made while the document was read (BDocumentStructure::repairs).
    void CheckRepairs();
    void CheckOutputIntent();
    void CheckFonts();
    void CheckPageItems();
    void CheckPlates();
    void CheckRichBlack();
    void CheckSpotNames();
    void CheckSpotConsistency();
    void CheckDestinations();
    void CheckTicketFields();
    void CheckFloat();
    void CheckTypeArea();
    void CheckInkWeight();
    void CheckStandardsAndBoxes();
    // The layout plug-in's report of placed graphics, when the ticket has one.
    void ReadPluginReport();
    // "NoWorries", "CorvalenDisclaimer", "FixesRequired" or "NeedsSoftProof".
    bool AddClosingResults();
    // The "OutOfPrintArea" setting, resolved once.
    const CheckSettingValues& OutOfPrintAreaSetting() const;

    std::vector<std::shared_ptr<BPageItem>> mAreaItems;
    std::array<bool, kInkFlagCount> mInksUsed{};
    std::vector<ustring> mSpotNames;
    // The names of mSpotNames, for the look-up of each colour check.
    std::unordered_set<std::string> mSpotNameIndex;
    const umessage& mContext;
    const UFileSpecCore& mFile;
    bool mInitialRun;
    BDocumentStructure& mState;
    FBI& mBoxes;
    ACheckSettingList& mSettings;
    ProblemList mProblems;
    std::set<ustring> mImagesToReseparate;
    std::set<ustring> mBlackCMYKImages;
    bool mForceOnHold = false;
    // Set by the output-intent check: the intent matches the job's profile.
    bool mOutputIntentMatches = false;
    bool mBleedInPrintArea = true;
    Rect2D mMediaRect;
    Rect2D mTrimRect;
    Rect2D mBleedRect;
    mutable std::optional<CheckSettingValues> mOutOfPrintArea;
    // The ink-coverage render: its plate source and the running render,
    // last so that it is stopped and joined before anything else goes.
    std::shared_ptr<SeparationSource> mSeparationSource;
    std::shared_ptr<InkCoverageRender> mInkRender;
};

// The problems, the fix information and the verdict ("checkReport" with
// hasFaults, needFixes, needSoftProof and forceOnHold) of the run.
void WriteFixReport(AJobChecker& inChecker, umessage& ioReport);
