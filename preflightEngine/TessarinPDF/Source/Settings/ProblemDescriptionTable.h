// The problem descriptions of every check and setting key: what kind of
// setting a key takes, its least severity, its texts, its default setting and
// the keys whose settings contradict it. Built once at engine start-up from
// "PDFDetectableProblemDescriptions.json" and read-only afterwards, so any
// thread may read it without a lock. Views and the "defaults" records handed
// out stay valid for the life of the table.
//
// The numeric legacy check codes 0 to 432 (the server sends checks by these
// numbers and the command-line report writes them) are code, not data.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <memory>
#include <utility>
#include <vector>

// Description types: the "type" word of a description and its number.
enum ProblemDescriptionType : int {
    kDescriptionNone = 0,
    kDescriptionBoolean = 1,
    kDescriptionLimitsLow = 2,
    kDescriptionLimitsHigh = 3,
    kDescriptionParameter = 5,
    kDescriptionStringParameter = 6,
    kDescriptionCombiningParameterLow = 9,
};

// A cheap view of one description; empty when the key has none. Every
// accessor answers the field's default on an empty view.
class ProblemDescription {
  public:
    ProblemDescription() = default;
    explicit ProblemDescription(const umessage* description);

    bool empty() const { return mDescription == nullptr; }
    int type() const { return mType; }
    // 1 to 4 from "min_sev" ("ignore", "note", "warn", "fault"); 1 otherwise.
    int minSeverity() const;
    // The "defaults" object, owned by the table; null when absent.
    std::shared_ptr<const umessage> defaults() const;
    // The texts of a finding. A counted text ("%0 plates are used; ...") may
    // have a singular form for a count (%0) of one in the description's
    // "singular" record, under the same field name; countIsOne chooses it
    // where there is one.
    ustring singleText(bool countIsOne = false) const { return text("singleText", countIsOne); }
    ustring multiTextHeader(bool countIsOne = false) const {
        return text("multiTextHeader", countIsOne);
    }
    ustring multiTextItem(bool countIsOne = false) const {
        return text("multiTextItem", countIsOne);
    }
    ustring conflictText() const { return text("conflictText"); }
    bool hasSingleText() const { return hasString("singleText"); }
    bool hasMultiTextHeader() const { return hasString("multiTextHeader"); }
    // "alternateText<n>" when not empty; else the multi-text header for 1,
    // the multi-text item for 2, the empty text otherwise.
    ustring alternateText(int n, bool countIsOne = false) const;
    int alwaysFix() const;
    bool fixable() const { return flag("fixable"); }
    bool userUnits() const { return flag("userUnits"); }

  private:
    ustring text(const char* field, bool countIsOne = false) const;
    bool hasString(const char* field) const;
    bool flag(const char* field) const;

    const umessage* mDescription = nullptr;
    int mType = kDescriptionNone;
};

class ProblemDescriptionTable {
  public:
    using ConflictEntry = std::pair<ustring, std::vector<ustring>>;
    static constexpr int kLegacyCodeCount = 433;

    ProblemDescriptionTable() = default;
    // Members of the file's record whose value is a nested record become
    // descriptions (shared with the record); others are skipped.
    explicit ProblemDescriptionTable(const umessage& file);

    ProblemDescription find(const ustring& key) const;
    // One entry per key whose description lists conflicting keys, ascending
    // by key, the keys in file order. The index is one-sided.
    const std::vector<ConflictEntry>& conflictIndex() const { return mConflicts; }
    size_t size() const { return mDescriptions.size(); }
    // Every described key in ascending byte order.
    std::vector<ustring> keys() const;

    // The key at a legacy code position; empty for an empty position or a
    // code outside 0 to 432.
    static ustring legacyCodeName(int code);
    // The first position holding the key; -1 when none does.
    static int legacyCodeOf(const ustring& key);

  private:
    std::vector<std::pair<ustring, std::shared_ptr<umessage>>> mDescriptions;
    std::vector<ConflictEntry> mConflicts;
};

// rank(a) - rank(b), rank being "ignore" 1, "note" 2, "warn" 3, "fault" 4 and
// 0 for any other text.
int CompareSeverities(const ustring& a, const ustring& b);

// The severity number of a word ("ignore" 1 ... "fault" 4), 0 for others.
int SeverityRank(const ustring& word);
