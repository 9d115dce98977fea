// AJobChecker: the checks object of one check run. The run driver makes it
// once the page boxes are read, lets it work out the page-group boxes and
// start the ink-coverage measurement before the page walk, runs all checks
// once the analysis model is complete, and has the report's page areas and
// verdict written from it.
//
// The check families are not built yet: this object finds nothing. Its
// operations already sit where the run calls them, so the families fill in
// their bodies without the run changing.
#pragma once

#include "Analyse/StructureReport.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/geom/Rect2D.h"
#include "utils/record/umessage.h"

#include <memory>
#include <vector>

class BCheckSettingList;
class BDocumentStructure;
class BPageItem;
class FBI;

class AJobChecker : public PageAreaSource {
  public:
    // Borrows everything; all of it outlives the checker.
    AJobChecker(const umessage& inContext, const UFileSpecCore& inFile, bool inInitialRun,
                BDocumentStructure& ioState, FBI& inBoxes, BCheckSettingList& ioSettings);
    ~AJobChecker() override;
    AJobChecker(const AJobChecker&) = delete;
    AJobChecker& operator=(const AJobChecker&) = delete;

    // Works out the boxes of the page groups (CheckSize) and starts the
    // ink-coverage render when the ink-weight checks are active. Nothing is
    // rendered yet.
    void StartInkCoverage();
    // The page-group size check: leaves the media, trim and bleed
    // rectangles of the last page group (unset while it is not built).
    void CheckSize();
    const Rect2D& MediaRect() const { return mMediaRect; }
    const Rect2D& TrimRect() const { return mTrimRect; }
    const Rect2D& BleedRect() const { return mBleedRect; }

    // Runs every check family, each after a thread interruption point;
    // true when the run found nothing.
    bool RunAllChecks();

    // What the check families read.
    const umessage& Context() const { return mContext; }
    const UFileSpecCore& File() const { return mFile; }
    BDocumentStructure& State() { return mState; }
    FBI& Boxes() { return mBoxes; }
    BCheckSettingList& Settings() { return mSettings; }
    bool InitialRun() const { return mInitialRun; }
    bool ForceOnHold() const { return mForceOnHold; }

    // The page-area items the checks made, for the structure report.
    size_t PageAreaCount() const override { return mAreaItems.size(); }
    BPageItem& PageAreaAt(size_t inIndex) override { return *mAreaItems.at(inIndex); }

  private:
    const umessage& mContext;
    const UFileSpecCore& mFile;
    bool mInitialRun;
    BDocumentStructure& mState;
    FBI& mBoxes;
    BCheckSettingList& mSettings;
    std::vector<std::shared_ptr<BPageItem>> mAreaItems;
    bool mForceOnHold = false;
    Rect2D mMediaRect;
    Rect2D mTrimRect;
    Rect2D mBleedRect;
};

// The problems, the fix information and the verdict ("checkReport" with
// hasFaults, needFixes, needSoftProof and forceOnHold) of the run.
void WriteFixReport(AJobChecker& inChecker, umessage& ioReport);
