// One recorded finding of a check run, owned by the run's problem list: its
// check identifier, severity, fix value, role in a group, the details the
// check gave and the model objects it concerns. The list decides severity,
// fix and role; the checks object adds objects and info afterwards; the
// problem texts and the check report read it.
#pragma once

#include "Checks/ObjectHolder.h"
#include "Checks/ProblemDetails.h"
#include "Settings/CheckSettingValues.h"
#include "Settings/ProblemDescriptionTable.h"
#include "utils/record/umessage.h"
#include "utils/string/ucomposed_string.h"
#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <typeindex>
#include <vector>

enum ProblemRole : int32_t {
    kProblemSingle = 0,
    kProblemGroupHeader = 1,
    kProblemGroupItem = 2,
    kProblemLimitMarker = 3,
};

// Items of one group before its limit marker.
constexpr int32_t kProblemGroupItemLimit = 250;

// The parts of a record's sentence: the template, the value that follows it
// (empty when none) and five arguments (empty where the record has fewer).
struct ProblemTextParts {
    ustring text;
    ucomposed_string value;
    std::array<ucomposed_string, 5> arguments;
};

class ProblemRecord {
  public:
    // Objects are kept in the order of their numbers in the analysis model
    // (then their kind), so that a report lists them the same way in every
    // run; the address keeps two unnumbered objects apart.
    struct ObjectKey {
        int32_t number;
        std::type_index kind;
        uintptr_t address;
        bool operator<(const ObjectKey& inOther) const {
            return std::tie(number, kind, address) <
                   std::tie(inOther.number, inOther.kind, inOther.address);
        }
    };
    static ObjectKey KeyOf(const any_ptr::AbstractPtrHolder& inObject) {
        return {inObject.number(), std::type_index(inObject.type()), inObject.address()};
    }
    using ObjectSet = std::map<ObjectKey, std::unique_ptr<any_ptr::AbstractPtrHolder>>;

    // Role single, no header, count 0, no objects, empty info. The
    // description supplies the texts.
    ProblemRecord(const ustring& key, const ProblemDetails& details,
                  const std::vector<SettingSource>& sources, const ProblemDescription& description);
    ProblemRecord(const ProblemRecord&) = delete;
    ProblemRecord& operator=(const ProblemRecord&) = delete;

    const ustring& key() const { return mKey; }
    // 1 ignore, 2 note, 3 warn, 4 fault.
    int32_t severity() const { return mSeverity; }
    int32_t role() const { return mRole; }
    int32_t fix() const { return mFix; }
    bool noFix() const { return mNoFix; }
    const ProblemDetails& details() const { return mDetails; }
    const std::vector<SettingSource>& sources() const { return mSources; }
    // The group header of an item or limit marker; null otherwise.
    const ProblemRecord* header() const { return mHeader; }
    // In a header: the findings counted into its group, dropped ones too.
    int32_t count() const { return mCount; }
    const ProblemDescription& description() const { return mDescription; }

    // Keyed and ordered by object address, each object once.
    const ObjectSet& objects() const { return mObjects; }
    // Keeps a clone of the holder unless its object is there already.
    void AddObject(const any_ptr::AbstractPtrHolder& holder);

    const umessage& info() const { return mInfo; }
    void setInfo(const umessage& info) { mInfo = info; }
    // The page-box checks switch a finding they fixed to its alternate text.
    void setAlternateText(int32_t alternateText) { mDetails.alternateText = alternateText; }

    // The template, value and arguments of the record's sentence; a missing
    // text never fails (the template falls back to "CANNOT GET PROBLEM TEXT").
    ProblemTextParts ProblemText() const;
    // The display text: the template with all five arguments, followed by
    // the value when there is one.
    ucomposed_string FormatItem() const;

  private:
    friend class ProblemList;

    int32_t mSeverity = 1;
    int32_t mRole = kProblemSingle;
    ustring mKey;
    std::vector<SettingSource> mSources;
    ProblemDetails mDetails;
    bool mNoFix = false;
    ProblemRecord* mHeader = nullptr;
    int32_t mCount = 0;
    int32_t mFix = 0;
    ObjectSet mObjects;
    umessage mInfo;
    ProblemDescription mDescription;
};

// An argument naming an ICC profile or a file: the name in straight double
// quotes, followed by the path's file name in parentheses when that differs
// from the name. No nested arguments.
ucomposed_string FormatQuotedItem(const ustring& name, const ustring& path);
