/*
 * Answers for a field by a depth-first walk over its kids, merging what each kid reports into its
 * parent's facts with a logical or. The answer and entry tables belong to the object, so later
 * calls to Scan reuse earlier results.
 */
#include "Fixing/FieldActionScan.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"

FieldActionScan::Facts FieldActionScan::Scan(const TPdfElement<LPdfDict>& field) {
    return ScanAtDepth(field, 0);
}

FieldActionScan::Facts FieldActionScan::ScanAtDepth(const TPdfElement<LPdfDict>& field, int depth) {
    Facts facts;
    if (!field)
        return facts;
    uint64_t key = 0;
    const bool indirect = field->IsIndirect();
    if (indirect) {
        const SPdfObjRef ref = field->GetObjectRef();
        // Object number in the high half, generation in the low: object 5, generation 0 gives
        // 0x500000000. The casts through uint32_t stop sign extension from spilling into the other
        // half.
        key = (uint64_t(uint32_t(ref.mObjNum)) << 32) | uint32_t(ref.mGenNum);
        if (auto found = mAnswers.find(key); found != mAnswers.end())
            return found->second;
        // Finished fields were answered just above, so a failed insert means this field is still
        // being scanned further up the call chain.
        if (!mEntered.insert(key).second)
            return facts;
    }
    ++mVisited;
    facts.script = mActions.HasJavaScriptAction(field);
    facts.actions = field->HasKey("AA");
    TPdfElement<LPdfArray> kids;
    if (depth < ActionScanner::kMaxTreeDepth && field->FetchArrayWithKey("Kids", kids)) {
        for (int64_t i = 0; i < kids->GetCount(); ++i) {
            TPdfElement<LPdfDict> kid;
            if (!kids->FetchDictAt(i, kid))
                continue;
            const Facts below = ScanAtDepth(kid, depth + 1);
            facts.script = facts.script || below.script;
            facts.actions = facts.actions || below.actions;
        }
    }
    if (indirect)
        mAnswers[key] = facts;
    return facts;
}
