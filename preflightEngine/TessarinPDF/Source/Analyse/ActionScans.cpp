// Scans of action chains, outlines and form fields for scripts and actions.
#include "Analyse/ActionScans.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"

#include <string>
#include <vector>

namespace {

bool IsJavaScriptAction(const LPdfDict& inAction) {
    std::string type;
    return inAction.FetchNameWithKey("S", type) && type == "JavaScript";
}

uint64_t RefKey(const SPdfObjRef& inRef) {
    return (uint64_t(uint32_t(inRef.mObjNum)) << 32) | uint32_t(inRef.mGenNum);
}

} // namespace

bool ActionScanner::EnterOnce(const LPdfObject& inObject, std::unordered_set<uint64_t>& ioEntered) {
    // Direct elements belong to one container each and cannot be met again
    // through a loop.
    if (!inObject.IsIndirect())
        return true;
    return ioEntered.insert(RefKey(inObject.GetObjectRef())).second;
}

void ActionScanner::NoteDepth(int inDepth) {
    if (inDepth > mDeepest)
        mDeepest = inDepth;
}

bool ActionScanner::ActionChainHasJavaScript(const TPdfElement<LPdfDict>& inAction) {
    // The indirect actions of this chain not answered before: they all get
    // the chain's answer, since each one's chain is the rest of this one.
    std::vector<uint64_t> followed;
    std::unordered_set<uint64_t> inChain;
    bool answer = false;
    TPdfElement<LPdfDict> action = inAction;
    while (action) {
        if (action->IsIndirect()) {
            const uint64_t key = RefKey(action->GetObjectRef());
            const auto known = mActionAnswers.find(key);
            if (known != mActionAnswers.end()) {
                answer = known->second;
                break;
            }
            // Back at an action of this chain: the loop holds no script.
            if (!inChain.insert(key).second)
                break;
            followed.push_back(key);
        }
        ++mVisited;
        if (IsJavaScriptAction(*action)) {
            answer = true;
            break;
        }
        TPdfElement<LPdfDict> next;
        if (!action->FetchDictWithKey("Next", next))
            break;
        action = next;
    }
    for (uint64_t key : followed)
        mActionAnswers.emplace(key, answer);
    return answer;
}

bool ActionScanner::HasJavaScriptAction(const TPdfElement<LPdfDict>& inDict) {
    TPdfElement<LPdfDict> action;
    return inDict && inDict->FetchDictWithKey("A", action) && ActionChainHasJavaScript(action);
}

bool ActionScanner::OutlineHasJavaScript(const TPdfElement<LPdfDict>& inItem) {
    return OutlineAtDepth(inItem, 0);
}

bool ActionScanner::OutlineAtDepth(const TPdfElement<LPdfDict>& inItem, int inDepth) {
    if (inDepth > kMaxTreeDepth)
        return false;
    NoteDepth(inDepth);
    // Siblings are followed in a loop, children by recursion (bounded by the
    // depth); every item is entered once.
    TPdfElement<LPdfDict> item = inItem;
    while (item && EnterOnce(*item, mOutlineItems)) {
        ++mVisited;
        if (HasJavaScriptAction(item))
            return true;
        TPdfElement<LPdfDict> first;
        if (item->FetchDictWithKey("First", first) && OutlineAtDepth(first, inDepth + 1))
            return true;
        TPdfElement<LPdfDict> next;
        if (!item->FetchDictWithKey("Next", next))
            return false;
        item = next;
    }
    return false;
}

void ActionScanner::ScanField(const TPdfElement<LPdfDict>& inField, bool& ioHasJavaScript,
                              bool& ioHasAdditionalActions) {
    if (!inField || !EnterOnce(*inField, mFields))
        return;
    ++mVisited;
    if (HasJavaScriptAction(inField))
        ioHasJavaScript = true;
    if (inField->HasKey("AA"))
        ioHasAdditionalActions = true;
    TPdfElement<LPdfArray> kids;
    bool scratch = false;
    if (inField->FetchArrayWithKey("Kids", kids))
        FieldArrayAtDepth(kids, 1, ioHasJavaScript, ioHasAdditionalActions, scratch);
}

void ActionScanner::ScanFieldArray(const TPdfElement<LPdfArray>& inFields, bool& ioHasJavaScript,
                                   bool& ioHasAdditionalActions, bool& ioHasNonSignatureField) {
    FieldArrayAtDepth(inFields, 0, ioHasJavaScript, ioHasAdditionalActions, ioHasNonSignatureField);
}

void ActionScanner::FieldArrayAtDepth(const TPdfElement<LPdfArray>& inFields, int inDepth,
                                      bool& ioHasJavaScript, bool& ioHasAdditionalActions,
                                      bool& ioHasNonSignatureField) {
    // A Kids array listed by several fields is read once.
    if (!inFields || inDepth > kMaxTreeDepth || !EnterOnce(*inFields, mFieldArrays))
        return;
    NoteDepth(inDepth);
    // The count is read again after each element.
    for (int64_t i = 0; i < inFields->GetCount(); ++i) {
        TPdfElement<LPdfDict> field;
        if (!inFields->FetchDictAt(i, field) || !field)
            continue;
        ++mVisited;
        // Decided for every element of the array, also for a field that
        // was entered already as the kid of another one.
        std::string type;
        if (!field->FetchNameWithKey("FT", type) || type != "Sig")
            ioHasNonSignatureField = true;
        if (!EnterOnce(*field, mFields))
            continue;
        if (HasJavaScriptAction(field))
            ioHasJavaScript = true;
        if (field->HasKey("AA"))
            ioHasAdditionalActions = true;
        TPdfElement<LPdfArray> kids;
        bool scratch = false;
        if (field->FetchArrayWithKey("Kids", kids))
            FieldArrayAtDepth(kids, inDepth + 1, ioHasJavaScript, ioHasAdditionalActions, scratch);
    }
}

bool HasJavaScriptAction(const TPdfElement<LPdfDict>& inDict) {
    ActionScanner scanner;
    return scanner.HasJavaScriptAction(inDict);
}

bool ActionChainHasJavaScript(const TPdfElement<LPdfDict>& inAction) {
    ActionScanner scanner;
    return scanner.ActionChainHasJavaScript(inAction);
}

bool OutlineHasJavaScript(const TPdfElement<LPdfDict>& inItem) {
    ActionScanner scanner;
    return scanner.OutlineHasJavaScript(inItem);
}

void ScanField(const TPdfElement<LPdfDict>& inField, bool& ioHasJavaScript,
               bool& ioHasAdditionalActions) {
    ActionScanner scanner;
    scanner.ScanField(inField, ioHasJavaScript, ioHasAdditionalActions);
}

void ScanFieldArray(const TPdfElement<LPdfArray>& inFields, bool& ioHasJavaScript,
                    bool& ioHasAdditionalActions, bool& ioHasNonSignatureField) {
    ActionScanner scanner;
    scanner.ScanFieldArray(inFields, ioHasJavaScript, ioHasAdditionalActions,
                           ioHasNonSignatureField);
}
