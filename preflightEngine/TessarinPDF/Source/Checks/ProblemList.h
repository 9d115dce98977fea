// The problem list of one check run: one record per finding, with its
// severity and fix value decided from the check's resolved setting and from
// whether the run is an initial check (findings may still be fixed) or the
// re-check of a fixed file (a finding the profile wants fixed is a fault
// there). Repeated findings of a check whose description has a group header
// text form a group: one header, at most 250 items and one limit marker; the
// header counts every finding, dropped ones too.
//
// Cost: each key's setting and description are looked up once per list (the
// settings list and the description table do not change during a run), and
// each key's records are indexed, so recording a finding never scans the
// whole list; a group holds at most 252 records of its key.
//
// The list belongs to the thread of its run; nothing is locked. It throws
// nothing of its own.
#pragma once

#include "Checks/ProblemDetails.h"
#include "Checks/ProblemRecord.h"
#include "Settings/CheckSettingValues.h"
#include "Settings/ProblemDescriptionTable.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class BCheckSettingList;

class ProblemList {
  public:
    // The settings list is borrowed and must outlive the list.
    ProblemList(BCheckSettingList& settings, bool initialRun);
    ~ProblemList();
    ProblemList(const ProblemList&) = delete;
    ProblemList& operator=(const ProblemList&) = delete;

    // The record appended for the finding; null when nothing was recorded
    // (ignored) or the finding was counted past its group's limit.
    ProblemRecord* AddProblem(const ustring& key, const ProblemDetails& details,
                              bool outsidePrintArea = false);
    ProblemRecord* AddKey(const ustring& key);
    // The key's first record when there is one, else AddKey.
    ProblemRecord* AddKeyOnce(const ustring& key);
    // The key's first non-header record with equal details, else AddProblem.
    ProblemRecord* AddDistinctProblem(const ustring& key, const ProblemDetails& details,
                                      bool outsidePrintArea = false);
    // The key's record of the details' severity (any record when that is 0),
    // its severity raised to the finding's unless the finding lies outside
    // the print area; else AddProblem.
    ProblemRecord* AddOrRaiseProblem(const ustring& key, const ProblemDetails& details,
                                     bool outsidePrintArea = false);

    // The first record of the key when severity is 0; otherwise the first
    // non-header record of the key with exactly that severity.
    ProblemRecord* FindProblem(const ustring& key, int32_t severity) const;
    // A record other than "NoWorries" of at least that severity.
    bool HasProblemAtLeast(int32_t severity) const;
    bool HasFixesRequired() const;
    // A record other than "PDFMultiPage" with a fix value.
    bool HasFixableProblem() const;

    bool initialRun() const { return mInitialRun; }
    size_t size() const { return mRecords.size(); }
    // In the order recorded.
    const std::vector<std::unique_ptr<ProblemRecord>>& records() const { return mRecords; }

    // Work counters for tests: records visited by the look-ups, and settings
    // asked of the settings list.
    uint64_t recordsVisited() const { return mRecordsVisited; }
    uint64_t settingsResolved() const { return mSettingsResolved; }

  private:
    struct KeyState;

    KeyState& stateOf(const ustring& key) const;
    // Steps 1 to 4 of recording: the setting's severity and fix value for
    // this run, with the override last.
    void baseSeverityAndFix(const KeyState& state, const ustring& key,
                            const ProblemDetails& details, bool multiPageKeepsFix,
                            int32_t& outSeverity, int32_t& outFix) const;
    std::unique_ptr<ProblemRecord> makeRecord(const KeyState& state, const ustring& key,
                                              const ProblemDetails& details, int32_t severity,
                                              int32_t fix) const;
    ProblemRecord* append(KeyState& state, std::unique_ptr<ProblemRecord> record);

    BCheckSettingList& mSettings;
    bool mInitialRun;
    std::vector<std::unique_ptr<ProblemRecord>> mRecords;
    mutable std::unordered_map<ustring, std::unique_ptr<KeyState>> mKeys;
    mutable uint64_t mRecordsVisited = 0;
    mutable uint64_t mSettingsResolved = 0;
};
