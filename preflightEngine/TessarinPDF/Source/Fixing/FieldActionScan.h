// The scripts and actions of form fields, each field with its descendants
// through "Kids", as the document pass removes fields by them.
//
// Each indirect field is scanned once and its answer kept, so fields that
// share descendants cost what the tree holds; a field met again while its
// own scan runs (a loop) adds nothing, and the tree is entered at most
// ActionScanner::kMaxTreeDepth levels deep. Action chains are followed
// through one ActionScanner, which keeps the answers of indirect actions.
#pragma once

#include "Analyse/ActionScans.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

class LPdfDict;

class FieldActionScan {
  public:
    struct Facts {
        // The field or a descendant has an "A" action chain with JavaScript.
        bool script = false;
        // The field or a descendant has an "AA" entry.
        bool actions = false;
    };

    Facts Scan(const TPdfElement<LPdfDict>& field);

    ActionScanner& actions() { return mActions; }
    // Work counter for tests: field dictionaries examined.
    uint64_t FieldsVisited() const { return mVisited; }

  private:
    Facts ScanAtDepth(const TPdfElement<LPdfDict>& field, int depth);

    ActionScanner mActions;
    std::unordered_map<uint64_t, Facts> mAnswers;
    std::unordered_set<uint64_t> mEntered;
    uint64_t mVisited = 0;
};
