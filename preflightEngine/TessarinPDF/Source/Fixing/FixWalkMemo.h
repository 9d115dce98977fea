// What the content pass and the graphics-state walk of one fix run have
// done so far, so that each form, XObject dictionary and ExtGState is
// handled once per run however often the document lists it, and a form
// that paints itself is noticed: the forms on the current path, the forms
// done (a form without Resources of its own once per enclosing resources),
// the XObject dictionaries whose entries were handled, the ExtGStates
// rewritten, the XObjects known to be PostScript and the entries whose
// paintings went, and the document's optional content as its default
// configuration shows it. Every element kept here stays pinned while the
// fixer lives, so the addresses used as keys stay valid.
#pragma once

#include "Element/LPdfDict.h"
#include "Element/TPdfElement.h"
#include "Fixing/OptionalContentVisibility.h"
#include "Outlining/UnusedFontSweep.h"
#include "Resource/XObjects/LPdfFormChain.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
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
    // Whether the XObject is PostScript (Subtype PS, or a form with
    // Subtype2 PS), decided once per object.
    bool IsPostScript(const TPdfElement<LPdfDict>& inXObject) {
        if (inXObject.IsEmpty())
            return false;
        const auto found = postScript.find(inXObject.get());
        if (found != postScript.end())
            return found->second;
        std::string subtype, subtype2;
        inXObject->FetchNameWithKey("Subtype", subtype);
        const bool isPostScript =
            subtype == "PS" ||
            (subtype == "Form" && inXObject->FetchNameWithKey("Subtype2", subtype2) &&
             subtype2 == "PS");
        postScript.emplace(inXObject.get(), isPostScript);
        pinned.push_back(inXObject);
        return isPostScript;
    }
    // An entry of an XObject dictionary whose paintings the content pass
    // removed; it leaves the dictionary once the whole pass is over.
    void DropEntry(const TPdfElement<LPdfDict>& inXObjects, const std::string& inName) {
        if (inXObjects.IsEmpty() || !droppedNames.insert({inXObjects.get(), inName}).second)
            return;
        droppedEntries.emplace_back(inXObjects, inName);
    }
    // Removes the dropped entries; how many were still there.
    int64_t RemoveDroppedEntries() {
        int64_t removed = 0;
        for (const auto& [xobjects, name] : droppedEntries)
            removed += xobjects->RemoveKey(name) ? 1 : 0;
        droppedEntries.clear();
        droppedNames.clear();
        return removed;
    }
    std::map<const LPdfDict*, bool> postScript;
    std::set<std::pair<const LPdfDict*, std::string>> droppedNames;
    std::vector<std::pair<TPdfElement<LPdfDict>, std::string>> droppedEntries;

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
