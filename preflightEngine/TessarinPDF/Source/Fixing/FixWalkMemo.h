// What the content pass and the graphics-state walk of one fix run have
// done so far, so that each form, XObject dictionary and ExtGState is
// handled once per run however often the document lists it, and a form
// that paints itself is noticed: the forms on the current path, the forms
// done (a form without Resources of its own once per enclosing resources),
// the XObject dictionaries whose entries were handled, the ExtGStates
// rewritten, and the document's optional content as its default
// configuration shows it. Every element kept here stays pinned while the
// fixer lives, so the addresses used as keys stay valid.
#pragma once

#include "Element/LPdfDict.h"
#include "Element/TPdfElement.h"
#include "Fixing/OptionalContentVisibility.h"
#include "Outlining/UnusedFontSweep.h"
#include "Resource/XObjects/LPdfFormChain.h"

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class LPdfPDFDoc;

struct FixWalkMemo {
    using FormKey = std::pair<const LPdfDict*, const LPdfDict*>;

    // Records inElement (pinning it); false when it was recorded before.
    bool Once(std::set<const LPdfDict*>& ioSet, const TPdfElement<LPdfDict>& inElement) {
        if (inElement.IsEmpty() || !ioSet.insert(inElement.get()).second)
            return false;
        pinned.push_back(inElement);
        return true;
    }
    bool Once(std::set<FormKey>& ioSet, const TPdfElement<LPdfDict>& inForm,
              const TPdfElement<LPdfDict>& inEnclosing) {
        if (inForm.IsEmpty() || !ioSet.insert({inForm.get(), inEnclosing.get()}).second)
            return false;
        pinned.push_back(inForm);
        if (!inEnclosing.IsEmpty())
            pinned.push_back(inEnclosing);
        return true;
    }

    // The content pass.
    LPdfFormChain contentPath;
    std::set<FormKey> formsFixed;
    std::set<const LPdfDict*> xobjectDictsDone;
    // XObject entries handled (a work count).
    int64_t xobjectEntriesHandled = 0;
    // XObjects whose OC entry hid them before it was removed: their "Do"s
    // still go.
    std::set<const LPdfDict*> hiddenXObjects;
    // The fonts that outlining leaves unnamed, gathered by the content pass.
    UnusedFontSweep fontSweep;
    // The graphics-state walk.
    LPdfFormChain extGStatePath;
    std::set<FormKey> formsWalked;
    std::set<const LPdfDict*> extGStatesFixed;

    // Read on first use, before the document pass removes OCProperties.
    std::unique_ptr<OptionalContentVisibility> visibility;
    const OptionalContentVisibility& Visibility(LPdfPDFDoc& inDocument) {
        if (!visibility)
            visibility = std::make_unique<OptionalContentVisibility>(inDocument);
        return *visibility;
    }

    std::vector<TPdfElement<LPdfDict>> pinned;
    // Forms skipped because they were already on the path (they paint
    // themselves), by either walk.
    int64_t cyclesSkipped = 0;
};
