// Scans of a document's interactive parts for scripts and actions: the
// action chains ("A" and its "Next" entries), the outline tree and the form
// field tree ("Kids"). They read only; they never change the document.
//
// One ActionScanner serves the scans of one document: outline items and
// fields are entered once each (a tree that leads back to an item already
// entered, or lists one subtree twice, adds nothing the second time), the
// answer for an indirect action is kept so that a chain shared by many
// fields or items is followed once, and the trees are entered at most
// kMaxTreeDepth levels deep. A hostile file therefore costs what it holds,
// whatever loops its references make.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

class LPdfArray;
class LPdfDict;
class LPdfObject;

class ActionScanner {
  public:
    // Levels of the outline and field trees below the first that are
    // entered; deeper branches are not scanned.
    static constexpr int kMaxTreeDepth = 256;

    // The action chain that starts at inAction holds a JavaScript action.
    bool ActionChainHasJavaScript(const TPdfElement<LPdfDict>& inAction);
    // The dictionary's "A" action chain holds a JavaScript action.
    bool HasJavaScriptAction(const TPdfElement<LPdfDict>& inDict);
    // The outline item, its descendants or its following siblings carry a
    // JavaScript "A" action.
    bool OutlineHasJavaScript(const TPdfElement<LPdfDict>& inItem);
    // The field and, through "Kids", its descendants. The out flags are only
    // ever set to true.
    void ScanField(const TPdfElement<LPdfDict>& inField, bool& ioHasJavaScript,
                   bool& ioHasAdditionalActions);
    // The fields of the array and their descendants. Only the array's own
    // elements decide ioHasNonSignatureField: the widgets below a signature
    // field carry no FT of their own.
    void ScanFieldArray(const TPdfElement<LPdfArray>& inFields, bool& ioHasJavaScript,
                        bool& ioHasAdditionalActions, bool& ioHasNonSignatureField);

    // Work counters for tests: dictionaries examined (outline items,
    // actions, and every dictionary of a field array read), and the deepest
    // tree level entered (0 for the first level).
    uint64_t DictionariesVisited() const { return mVisited; }
    int DeepestLevel() const { return mDeepest; }

  private:
    bool OutlineAtDepth(const TPdfElement<LPdfDict>& inItem, int inDepth);
    void FieldArrayAtDepth(const TPdfElement<LPdfArray>& inFields, int inDepth,
                           bool& ioHasJavaScript, bool& ioHasAdditionalActions,
                           bool& ioHasNonSignatureField);
    // False when the element is an indirect object entered before by this
    // walk kind; records it otherwise.
    static bool EnterOnce(const LPdfObject& inObject, std::unordered_set<uint64_t>& ioEntered);
    void NoteDepth(int inDepth);

    // Answers of the indirect actions met so far, by object reference.
    std::unordered_map<uint64_t, bool> mActionAnswers;
    std::unordered_set<uint64_t> mOutlineItems;
    std::unordered_set<uint64_t> mFields;
    std::unordered_set<uint64_t> mFieldArrays;
    uint64_t mVisited = 0;
    int mDeepest = 0;
};

// One-shot forms for callers that ask a single question.
bool HasJavaScriptAction(const TPdfElement<LPdfDict>& inDict);
bool ActionChainHasJavaScript(const TPdfElement<LPdfDict>& inAction);
bool OutlineHasJavaScript(const TPdfElement<LPdfDict>& inItem);
void ScanField(const TPdfElement<LPdfDict>& inField, bool& ioHasJavaScript,
               bool& ioHasAdditionalActions);
void ScanFieldArray(const TPdfElement<LPdfArray>& inFields, bool& ioHasJavaScript,
                    bool& ioHasAdditionalActions, bool& ioHasNonSignatureField);
