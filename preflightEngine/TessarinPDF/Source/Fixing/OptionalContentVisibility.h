// Which optional content the document's default configuration hides: the
// catalog's OCProperties /D, read once. A group is hidden when its
// configuration lists it in OFF, or when the base state is OFF and ON does
// not list it; a membership dictionary follows its visibility expression
// (VE) when it has one, else its policy (P, AnyOn by default) over its
// groups. Without OCProperties nothing is hidden.
#pragma once

#include "Element/TPdfElement.h"

#include <set>

class LPdfDict;
class LPdfPDFDoc;

class OptionalContentVisibility {
  public:
    // Nesting of visibility expressions followed at most; deeper ones count
    // as visible.
    static constexpr int kMaxExpressionDepth = 32;

    OptionalContentVisibility() = default;
    explicit OptionalContentVisibility(LPdfPDFDoc& inDocument);

    // inEntry: an OC entry or property list (a group or a membership
    // dictionary); anything else is visible.
    bool IsHidden(const StPdfElement& inEntry) const;
    bool HasOptionalContent() const { return mPresent; }

  private:
    bool GroupVisible(const TPdfElement<LPdfDict>& inGroup) const;
    bool MembershipVisible(const TPdfElement<LPdfDict>& inMembership) const;
    bool ExpressionVisible(const StPdfElement& inExpression, int inDepth) const;

    bool mPresent = false;
    bool mBaseOff = false;
    std::set<SPdfObjRef> mOn;
    std::set<SPdfObjRef> mOff;
};
