/*
 * Decides from the catalog whether an optional content entry is hidden. The constructor copies the
 * configuration into two flags and the sets mOn and mOff, and the const queries read only these,
 * so later edits to the configuration go unnoticed. IsHidden sends a group to GroupVisible and a
 * membership dictionary to MembershipVisible, which follows the expression or counts its groups;
 * both of those ways ask GroupVisible about each group.
 */
#include "Fixing/OptionalContentVisibility.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"

#include <string>

namespace {

// The references an array of the configuration lists.
void ReadGroupList(const TPdfElement<LPdfDict>& inConfig, const char* inKey,
                   std::set<SPdfObjRef>& outGroups) {
    TPdfElement<LPdfArray> groups;
    if (!inConfig->FetchArrayWithKey(inKey, groups))
        return;
    for (int64_t i = 0; i < groups->GetCount(); ++i) {
        SPdfObjRef ref;
        // Groups are known by reference alone, so a dictionary written directly into the array is
        // skipped; a repeated reference is stored once.
        if (groups->FetchRefAt(i, ref) && ref.IsValid())
            outGroups.insert(ref);
    }
}

// A Type name settles the question even when OCGs or VE is present; the keys are consulted only
// for a dictionary without one.
bool IsMembership(const TPdfElement<LPdfDict>& inDict) {
    std::string type;
    if (inDict->FetchNameWithKey("Type", type))
        return type == "OCMD";
    return inDict->HasKey("OCGs") || inDict->HasKey("VE");
}

} // namespace

OptionalContentVisibility::OptionalContentVisibility(LPdfPDFDoc& inDocument) {
    LPdfCatalog* catalog = inDocument.GetCatalog();
    if (catalog == nullptr)
        return;
    TPdfElement<LPdfDict> properties, config;
    if (!catalog->GetCatalogDict()->FetchDictWithKey("OCProperties", properties))
        return;
    // Set before D is read: without D the sets stay empty and the base state stays on, so every
    // group is visible although HasOptionalContent answers true.
    mPresent = true;
    if (!properties->FetchDictWithKey("D", config))
        return;
    std::string base;
    mBaseOff = config->FetchNameWithKey("BaseState", base) && base == "OFF";
    ReadGroupList(config, "ON", mOn);
    ReadGroupList(config, "OFF", mOff);
}

bool OptionalContentVisibility::IsHidden(const StPdfElement& inEntry) const {
    if (!mPresent || !inEntry.isDict())
        return false;
    const TPdfElement<LPdfDict> dict = inEntry.getDict();
    return IsMembership(dict) ? !MembershipVisible(dict) : !GroupVisible(dict);
}

bool OptionalContentVisibility::GroupVisible(const TPdfElement<LPdfDict>& inGroup) const {
    const SPdfObjRef ref = inGroup->GetObjectRef();
    // OFF is tested first, so a group in both lists is hidden. With base state OFF and ON holding
    // only object 5, group 5 is visible and group 6 is not.
    if (ref.IsValid() && mOff.count(ref) != 0)
        return false;
    if (mBaseOff)
        return ref.IsValid() && mOn.count(ref) != 0;
    return true;
}

bool OptionalContentVisibility::MembershipVisible(const TPdfElement<LPdfDict>& inMembership) const {
    StPdfElement expression;
    if (inMembership->FetchElementWithKey("VE", expression, true) && expression.isArray())
        return ExpressionVisible(expression, 0);

    // The groups: one dictionary or an array of them; null items and a
    // missing entry leave the membership without effect (visible).
    StPdfElement groups;
    std::set<const LPdfDict*> seen;
    int32_t on = 0, off = 0;
    const auto count = [&](const TPdfElement<LPdfDict>& inGroup) {
        if (inGroup.IsEmpty() || !seen.insert(inGroup.get()).second)
            return;
        GroupVisible(inGroup) ? ++on : ++off;
    };
    if (inMembership->FetchElementWithKey("OCGs", groups, true)) {
        if (groups.isDict()) {
            count(groups.getDict());
        } else if (groups.isArray()) {
            const TPdfElement<LPdfArray> list = groups.getArray();
            for (int64_t i = 0; i < list->GetCount(); ++i) {
                TPdfElement<LPdfDict> group;
                if (list->FetchDictAt(i, group))
                    count(group);
            }
        }
    }
    if (on + off == 0)
        return true;
    std::string policy = "AnyOn";
    // With one group on and two off, AnyOn and AnyOff give visible, AllOn and AllOff hidden. An
    // unknown policy name ends at the last return, as AnyOn does.
    inMembership->FetchNameWithKey("P", policy);
    if (policy == "AllOn")
        return off == 0;
    if (policy == "AnyOff")
        return off > 0;
    if (policy == "AllOff")
        return on == 0;
    return on > 0;
}

bool OptionalContentVisibility::ExpressionVisible(const StPdfElement& inExpression,
                                                  int inDepth) const {
    if (inExpression.isDict()) {
        const TPdfElement<LPdfDict> dict = inExpression.getDict();
        return IsMembership(dict) ? true : GroupVisible(dict);
    }
    // Arrays at depths 0 to 31 are evaluated. The limit also ends the recursion of an array that
    // contains itself; a Not around the cut-off turns its visible into hidden.
    if (!inExpression.isArray() || inDepth >= kMaxExpressionDepth)
        return true;
    const TPdfElement<LPdfArray> list = inExpression.getArray();
    std::string op;
    if (list->GetCount() < 2 || !list->FetchNameAt(0, op))
        return true;
    if (op == "Not") {
        StPdfElement operand;
        return !(list->FetchElementAt(1, operand, true) && ExpressionVisible(operand, inDepth + 1));
    }
    const bool isAnd = op == "And";
    if (!isAnd && op != "Or")
        return true;
    for (int64_t i = 1; i < list->GetCount(); ++i) {
        StPdfElement operand;
        // Unusable operands have no vote. If none is left, the final return gives visible for And
        // and hidden for Or.
        if (!list->FetchElementAt(i, operand, true) || !(operand.isDict() || operand.isArray()))
            continue;
        const bool visible = ExpressionVisible(operand, inDepth + 1);
        if (isAnd && !visible)
            return false;
        if (!isAnd && visible)
            return true;
    }
    return isAnd;
}
