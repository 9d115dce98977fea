// The content pass over pages and form XObjects and the graphics-state walk
// that rewrites the ExtGState dictionaries the content names.
#include "Fixing/PDFFixer.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Fixing/CPdfOverprintFixer.h"
#include "Fixing/ContentWriteBack.h"
#include "Fixing/FixWalkMemo.h"
#include "Fixing/HiddenContent.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "IO/PdfDecodeCut.h"
#include "Outlining/TextToOutlines.h"
#include "Outlining/UnusedFontSweep.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfForm.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsFillOperator(std::string_view inOp) {
    return inOp == "f" || inOp == "F" || inOp == "f*" || inOp == "b" || inOp == "B" ||
           inOp == "b*" || inOp == "B*";
}

bool IsStrokeOperator(std::string_view inOp) {
    return inOp == "S" || inOp == "s" || inOp == "b" || inOp == "B" || inOp == "b*" || inOp == "B*";
}

bool IsTextShowing(std::string_view inOp) {
    return inOp == "Tj" || inOp == "TJ" || inOp == "'" || inOp == "\"";
}

// The name operand inIndex of the command; empty when it is no name.
std::string NameOperand(FM::PDFCommandStream::iterator& ioCommand, size_t inIndex) {
    const FM::PDFObjectPtr& operand = ioCommand.GetOperand(inIndex);
    const FM::PDFName* name = operand ? operand->AsName() : nullptr;
    return name == nullptr ? std::string() : name->GetText();
}

// Records the entry of the innermost resources that define the XObject
// name, the one a "Do" of it paints, for removal after the content pass.
void NoteDroppedXObject(FixWalkMemo& ioMemo, const FM::GraphicState& inTracker,
                        const std::string& inName) {
    const auto& stack = inTracker.GetResourceStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!*it)
            continue;
        const TPdfElement<LPdfDict> dict = (*it)->GetPdfElementHandle();
        TPdfElement<LPdfDict> xobjects;
        if (dict.IsEmpty() || !dict->FetchDictWithKey("XObject", xobjects))
            continue;
        if (xobjects->HasKey(inName)) {
            ioMemo.DropEntry(xobjects, inName);
            return;
        }
    }
}

// The resource dictionary of the innermost level; empty when it has none.
TPdfElement<LPdfDict> InnermostResourceDict(const FM::GraphicState& inTracker, size_t inOuter = 0) {
    const auto& stack = inTracker.GetResourceStack();
    if (stack.size() <= inOuter || !stack[stack.size() - 1 - inOuter])
        return TPdfElement<LPdfDict>();
    return stack[stack.size() - 1 - inOuter]->GetPdfElementHandle();
}

// Keeps the tracker where it was: the state record, the text matrices and
// the path are put back whatever q and Q the content left unbalanced.
class StTrackerSnapshot {
  public:
    explicit StTrackerSnapshot(FM::GraphicState& ioTracker)
        : mTracker(ioTracker), mCount(ioTracker.GetStateCount()), mState(ioTracker.topState()),
          mTextMatrix(ioTracker.textMatrix), mTextLineMatrix(ioTracker.textLineMatrix),
          mPath(ioTracker.currentPath) {
        mTracker.SaveState();
    }
    ~StTrackerSnapshot() {
        while (mTracker.GetStateCount() > mCount) {
            const size_t before = mTracker.GetStateCount();
            mTracker.RestoreState();
            if (mTracker.GetStateCount() == before)
                break;
        }
        mTracker.topState() = mState;
        mTracker.textMatrix = mTextMatrix;
        mTracker.textLineMatrix = mTextLineMatrix;
        mTracker.currentPath = mPath;
    }
    StTrackerSnapshot(const StTrackerSnapshot&) = delete;
    StTrackerSnapshot& operator=(const StTrackerSnapshot&) = delete;

  private:
    FM::GraphicState& mTracker;
    size_t mCount;
    FM::GraphicState::State mState;
    tsu::Matrix2D mTextMatrix;
    tsu::Matrix2D mTextLineMatrix;
    LPdfPath mPath;
};

// Pushes resources for a scope.
class StPushedResources {
  public:
    StPushedResources(FM::GraphicState& ioTracker,
                      const std::shared_ptr<LPdfResources>& inResources)
        : mTracker(ioTracker) {
        mTracker.PushResources(inResources);
    }
    ~StPushedResources() { mTracker.PopResources(); }
    StPushedResources(const StPushedResources&) = delete;
    StPushedResources& operator=(const StPushedResources&) = delete;

  private:
    FM::GraphicState& mTracker;
};

// The steps of FixCommands that the plan asks for; each counts one outcome
// per content in the tally under its name.
struct ContentFixSteps {
    explicit ContentFixSteps(const FixPlan& inPlan)
        : outline(!inPlan.outlineFontTypes.empty()),
          cleaning(inPlan.removeEmbeddedPostScript || inPlan.removeRenderingIntents ||
                   inPlan.removeLayers),
          overprint(inPlan.fixWhiteTextOverprint || inPlan.fixWhiteVectorOverprint ||
                    inPlan.fixGreyTextOverprint || inPlan.fixGreyVectorOverprint),
          richBlack(inPlan.richBlackLimit > 0) {}
    std::vector<const char*> Names() const {
        std::vector<const char*> names;
        if (outline)
            names.push_back("TextToOutlines");
        if (cleaning)
            names.push_back("ContentCleaning");
        if (overprint)
            names.push_back("WhiteGreyOverprint");
        if (richBlack)
            names.push_back("RichBlack");
        return names;
    }

    bool outline, cleaning, overprint, richBlack;
};

// Steps that rewrite one content's commands; true when any changed them.
// outOutlined: text became outlines.
bool FixCommands(PDFFixer& ioFixer, FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                 bool& outOutlined) {
    const FixPlan& plan = ioFixer.plan();
    const ContentFixSteps steps(plan);
    FixTally& tally = ioFixer.tally();
    bool changed = false;

    OutlineReport report;
    const bool outlined = OutlineFonts(ioCommands, ioTracker, plan.outlineFontTypes, report);
    outOutlined = outlined;
    if (steps.outline) {
        tally.Outcome("TextToOutlines", outlined);
        tally.Count("text operators outlined", int64_t(report.operatorsOutlined));
        for (const auto& [reason, n] : report.keptByReason)
            tally.Count("text operators kept: " + reason, int64_t(n));
        for (const auto& [font, n] : report.missingGlyphs)
            tally.Count("glyphs missing", int64_t(n));
    }
    changed |= outlined;
    boost::this_thread::interruption_point();

    const bool cleaned = ioFixer.CleanContent(ioCommands, ioTracker);
    if (steps.cleaning)
        tally.Outcome("ContentCleaning", cleaned);
    changed |= cleaned;

    const bool overprint = CPdfOverprintFixer::FixWhiteAndGreyOverprint(
        ioCommands, ioTracker, plan.fixWhiteTextOverprint, plan.fixWhiteVectorOverprint,
        plan.fixGreyTextOverprint, plan.fixGreyVectorOverprint);
    if (steps.overprint)
        tally.Outcome("WhiteGreyOverprint", overprint);
    changed |= overprint;
    boost::this_thread::interruption_point();

    if (steps.richBlack) {
        const bool richBlack =
            CPdfOverprintFixer::FixRichBlack(ioCommands, ioTracker, plan.richBlackLimit);
        tally.Outcome("RichBlack", richBlack);
        changed |= richBlack;
    }
    ioFixer.NoteDevicePainting(ioCommands, ioTracker);
    return changed;
}

// Forms painted while overprint is on, fixed where they are painted: the
// white and grey overprint fix judges a form's objects by the overprint
// they inherit, which the walk over resource dictionaries does not know. A
// form is fixed once (the fixer's memo), with the state of its first such
// use; the rest of the content pass then leaves it.
void FixFormsPaintedUnderOverprint(PDFFixer& ioFixer, FM::PDFCommandStream& ioCommands,
                                   FM::GraphicState& ioTracker) {
    const FixPlan& plan = ioFixer.plan();
    if (!plan.fixWhiteTextOverprint && !plan.fixWhiteVectorOverprint &&
        !plan.fixGreyTextOverprint && !plan.fixGreyVectorOverprint)
        return;
    StTrackerSnapshot snapshot(ioTracker);
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        const FM::GraphicState::State& state = ioTracker.topState();
        if (it.GetOperator() == "Do" && it.GetOperandCount() > 0 &&
            (state.fillOverprint || state.strokeOverprint)) {
            const std::string name = NameOperand(it, 0);
            const std::shared_ptr<LPdfXObject> xobject =
                name.empty() ? nullptr : ioTracker.FetchXObject(name);
            if (xobject && xobject->GetKind() == LPdfXObject::kKindForm) {
                LPdfForm& form = static_cast<LPdfForm&>(*xobject);
                StTrackerSnapshot atTheForm(ioTracker);
                StPushedResources pushed(ioTracker, form.GetResources());
                // As in the walk over the resources: a form that cannot be
                // fixed is logged and counted, and the content goes on.
                try {
                    ioFixer.FixContentStream(form, ioTracker);
                } catch (const std::exception& e) {
                    TS_LOG_WARN("PDFFixer::FixContentStream") << e.what();
                    ioFixer.tally().Failed("FormXObjectEntry",
                                           UPdfDebugging::UserFailureText(e).str());
                }
            }
        }
        ioTracker.update(it);
    }
}

// The font sweep when text is outlined; null otherwise.
UnusedFontSweep* FontSweep(PDFFixer& ioFixer) {
    return ioFixer.plan().outlineFontTypes.empty() ? nullptr : &ioFixer.walkMemo().fontSweep;
}

// Content whose decoded data was cut at the size limit is not fixed: a fix
// of its first part would replace the whole. Every step the plan asks for
// fails for it, with the reason, and the font sweep keeps every font its
// resource levels hold (the names after the cut were never read). True
// when it was cut.
bool LeaveCutContent(PDFFixer& ioFixer, const std::vector<TPdfElement<LPdfDict>>& inStreams,
                     const FM::GraphicState& inTracker) {
    const std::string reason = PdfDecodeCutReason(inStreams);
    if (reason.empty())
        return false;
    TS_LOG_WARN("PDFFixer::FixContentStream") << reason;
    for (const char* step : ContentFixSteps(ioFixer.plan()).Names())
        ioFixer.tally().Failed(step, reason);
    if (UnusedFontSweep* sweep = FontSweep(ioFixer))
        sweep->KeepAll(inTracker);
    return true;
}

// A group of contents of the font sweep (when text is outlined), ended as
// incomplete unless the walk reached its end.
class StSweepGroup {
  public:
    StSweepGroup(PDFFixer& ioFixer, const TPdfElement<LPdfDict>& inKey,
                 const FM::GraphicState& inTracker)
        : mSweep(FontSweep(ioFixer)) {
        if (mSweep != nullptr)
            mSweep->BeginGroup(inKey, inTracker);
    }
    ~StSweepGroup() {
        if (mSweep != nullptr)
            mSweep->EndGroup(mComplete);
    }
    void Complete() { mComplete = true; }
    StSweepGroup(const StSweepGroup&) = delete;
    StSweepGroup& operator=(const StSweepGroup&) = delete;

  private:
    UnusedFontSweep* mSweep;
    bool mComplete = false;
};

// Removes the XObject dictionary's keys the plan asks to remove; an OC
// entry that hides the XObject is remembered first, so that every "Do" of
// it still goes.
bool RemoveXObjectKeys(PDFFixer& ioFixer, LPdfPDFDoc& ioDocument,
                       const TPdfElement<LPdfDict>& inXObject) {
    const FixPlan& plan = ioFixer.plan();
    bool removed = false;
    const auto removeKey = [&](const char* inKey) {
        const bool gone = inXObject->RemoveKey(inKey);
        if (gone)
            ioFixer.tally().Count(std::string("removed: XObject ") + inKey + " entries", 1);
        removed |= gone;
    };
    if (plan.removeOPI)
        removeKey("OPI");
    if (plan.removeReferenceXObjects)
        removeKey("Ref");
    if (plan.removeLayers) {
        FixWalkMemo& memo = ioFixer.walkMemo();
        StPdfElement oc;
        if (inXObject->FetchElementWithKey("OC", oc, true) &&
            memo.Visibility(ioDocument).IsHidden(oc))
            memo.Once(memo.hiddenXObjects, inXObject);
        removed |= inXObject->RemoveKey("OC");
    }
    if (plan.removeRenderingIntents)
        removed |= inXObject->RemoveKey("Intent");
    if (plan.removeAlternates)
        removeKey("Alternates");
    return removed;
}

// The XObject entries of the innermost resources: each form's content is
// fixed (with its resources pushed), then every XObject loses the keys the
// plan removes. A dictionary is handled once per run. inCatch: a failure
// in one entry is logged and counted and the next entry follows (inside a
// form); otherwise it ends the pass.
void FixXObjectEntries(PDFFixer& ioFixer, LPdfPDFDoc& ioDocument, FM::GraphicState& ioTracker,
                       bool inCatch) {
    const auto& stack = ioTracker.GetResourceStack();
    if (stack.empty() || !stack.back())
        return;
    const TPdfElement<LPdfDict> xobjects = stack.back()->GetXObjectDict();
    FixWalkMemo& memo = ioFixer.walkMemo();
    if (xobjects.IsEmpty())
        return;
    if (!memo.Once(memo.xobjectDictsDone, xobjects)) {
        // The forms were walked under other resources: what they name
        // counts for these too.
        if (UnusedFontSweep* sweep = FontSweep(ioFixer))
            sweep->RepeatGroup(xobjects, ioTracker);
        return;
    }
    StSweepGroup group(ioFixer, xobjects, ioTracker);
    const FixPlan& plan = ioFixer.plan();
    const bool removesKeys = plan.removeOPI || plan.removeReferenceXObjects || plan.removeLayers ||
                             plan.removeRenderingIntents || plan.removeAlternates;
    // The entries as they are now: a PostScript XObject that a form's
    // content drops leaves the dictionary while it is walked.
    std::vector<StPdfElement> entries(size_t(xobjects->GetCount()));
    for (size_t i = 0; i < entries.size(); ++i)
        xobjects->FetchElementAt(int64_t(i), entries[i], false);
    for (const StPdfElement& listed : entries) {
        const auto handle = [&] {
            ++memo.xobjectEntriesHandled;
            StPdfElement entry;
            listed.Resolve(entry);
            if (entry.isNull())
                return;
            if (!entry.isDict() && !entry.isStream())
                throw std::runtime_error("missing dictionary");
            const TPdfElement<LPdfDict> dict =
                entry.isStream() ? entry.getStream() : entry.getDict();
            // A PostScript XObject whose paintings go leaves with them.
            if (plan.removeEmbeddedPostScript && memo.IsPostScript(dict))
                return;
            const std::shared_ptr<LPdfXObject> xobject =
                LPdfXObject::NewXObject(dict, ioTracker.GetResourceStack());
            if (xobject && xobject->GetKind() == LPdfXObject::kKindForm) {
                LPdfForm& form = static_cast<LPdfForm&>(*xobject);
                StPushedResources pushed(ioTracker, form.GetResources());
                ioFixer.FixContentStream(form, ioTracker);
            }
            if (removesKeys)
                ioFixer.tally().Outcome("XObjectKeys",
                                        RemoveXObjectKeys(ioFixer, ioDocument, dict));
        };
        if (!inCatch) {
            handle();
            continue;
        }
        try {
            handle();
        } catch (const std::exception& e) {
            TS_LOG_WARN("PDFFixer::FixContentStream") << e.what();
            ioFixer.tally().Failed("FormXObjectEntry", UPdfDebugging::UserFailureText(e).str());
            if (UnusedFontSweep* sweep = FontSweep(ioFixer)) {
                sweep->KeepAll(ioTracker);
                // The entry's own resources too; when even they cannot be
                // found, no font goes.
                try {
                    StPdfElement entry;
                    if (listed.Resolve(entry) && entry.isStream())
                        sweep->KeepResourcesOf(entry.getStream());
                } catch (const std::exception&) {
                    sweep->KeepEverything();
                }
            }
        }
    }
    group.Complete();
}

// The page's annotations lose their optional-content entries; one that the
// default configuration hides is flagged Hidden instead, so that it stays
// out of print and view once the document's optional content is gone.
void FixAnnotationLayers(PDFFixer& ioFixer, LPdfPDFDoc& ioDocument, LPdfPage& ioPage) {
    TPdfElement<LPdfArray> annots;
    if (!ioPage.FetchAnnots(annots))
        return;
    FixWalkMemo& memo = ioFixer.walkMemo();
    for (int64_t i = 0; i < annots->GetCount(); ++i) {
        TPdfElement<LPdfDict> annot;
        StPdfElement oc;
        if (!annots->FetchDictAt(i, annot) || !annot->FetchElementWithKey("OC", oc, true))
            continue;
        if (memo.Visibility(ioDocument).IsHidden(oc)) {
            constexpr int32_t kHiddenFlag = 2;
            int32_t flags = 0;
            annot->FetchIntWithKey("F", flags);
            annot->SetIntWithKey("F", flags | kHiddenFlag);
        }
        annot->RemoveKey("OC");
        ioFixer.tally().Applied("AnnotationLayers");
    }
}

// The forms of the innermost resources: a form with Resources of its own
// counts once per run, one without them once per enclosing resources.
TPdfElement<LPdfDict> EnclosingResourcesKey(const TPdfElement<LPdfDict>& inForm,
                                            const FM::GraphicState& inTracker, size_t inOuter) {
    if (inForm->HasKey("Resources"))
        return TPdfElement<LPdfDict>();
    return InnermostResourceDict(inTracker, inOuter);
}

// Rewrites one ExtGState dictionary as the plan asks; true when changed.
bool RewriteExtGState(const FixPlan& inPlan, LPdfDict& dictionary) {
    bool changed = false;
    if (inPlan.fixOverprintMode) {
        bool overprint = false;
        const bool on = dictionary.FetchBoolWithKey("OP", overprint) && overprint;
        int32_t mode = -1;
        const bool present = dictionary.HasKey("OPM");
        if (on || present) {
            if (!dictionary.FetchIntWithKey("OPM", mode) || mode != inPlan.overprintMode) {
                dictionary.SetIntWithKey("OPM", inPlan.overprintMode);
                changed = true;
            }
        }
    }
    const auto remove = [&](bool inSwitch, const char* inKey) {
        if (inSwitch && dictionary.RemoveKey(inKey))
            changed = true;
    };
    remove(inPlan.removeRenderingIntents, "RI");
    remove(inPlan.removeTransferFunctions, "TR");
    remove(inPlan.removeTransferFunctions, "TR2");
    remove(inPlan.removeHalftoneScreen, "HT");
    remove(inPlan.removeHalftonePhase, "HTP");
    remove(inPlan.removeUnderColourRemoval, "UCR");
    remove(inPlan.removeUnderColourRemoval, "UCR2");
    remove(inPlan.removeBlackGeneration, "BG");
    remove(inPlan.removeBlackGeneration, "BG2");
    return changed;
}

// Walks one content for the ExtGStates its "gs" commands name; "Do" of a
// form descends into it.
void WalkExtGStates(PDFFixer& ioFixer, FM::PDFCommandStream& commands, FM::GraphicState& tracker) {
    const FixPlan& plan = ioFixer.plan();
    FixTally& tally = ioFixer.tally();
    FixWalkMemo& memo = ioFixer.walkMemo();
    const bool fixes = plan.fixOverprintMode || plan.removeRenderingIntents ||
                       plan.removeTransferFunctions || plan.removeHalftoneScreen ||
                       plan.removeHalftonePhase || plan.removeUnderColourRemoval ||
                       plan.removeBlackGeneration;
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (op == "Do" && it.GetOperandCount() > 0) {
            const std::string name = NameOperand(it, 0);
            TPdfElement<LPdfDict> xobject;
            std::string subtype;
            // The form object is made only for a form not walked from here
            // yet; one on the path is refused (and logged) by the descent.
            if (!name.empty() && tracker.FetchXObjectElement(name, xobject) &&
                xobject->FetchNameWithKey("Subtype", subtype) && subtype == "Form" &&
                (memo.extGStatePath.Contains(xobject) ||
                 memo.formsWalked.count(
                     {xobject.get(), EnclosingResourcesKey(xobject, tracker, 0).get()}) == 0)) {
                try {
                    const std::shared_ptr<LPdfXObject> form = tracker.FetchXObject(name);
                    if (form && form->GetKind() == LPdfXObject::kKindForm)
                        ioFixer.FixFormExtGStates(static_cast<LPdfForm&>(*form), tracker);
                } catch (const std::exception& e) {
                    TS_LOG_WARN("PDFFixer::FixFormExtGStates") << e.what();
                    tally.Failed("ExtGState", UPdfDebugging::UserFailureText(e).str());
                }
            }
        } else if (IsFillOperator(op) || IsStrokeOperator(op) || IsTextShowing(op) || op == "sh" ||
                   op == "n") {
            boost::this_thread::interruption_point();
        } else if (op == "gs" && fixes && it.GetOperandCount() > 0) {
            TPdfElement<LPdfDict> extGState;
            const std::string name = NameOperand(it, 0);
            if (!name.empty() && tracker.FetchResource(name, extGState) &&
                memo.Once(memo.extGStatesFixed, extGState)) {
                const bool changed = RewriteExtGState(plan, *extGState);
                tally.Outcome("ExtGState", changed);
            }
        }
        tracker.update(it);
    }
}

} // namespace

FixWalkMemo& PDFFixer::walkMemo() {
    if (!mWalkMemo)
        mWalkMemo = std::make_shared<FixWalkMemo>();
    return *mWalkMemo;
}

void PDFFixer::FixPageContent(LPdfPage& page, FM::GraphicState& tracker) {
    FM::PDFCommandStream commands;
    FM::ContentReadStats stats;
    FM::GetPageCommandStream(page, commands, &stats);
    bool outlined = false;
    if (LeaveCutContent(*this, FM::PageContentStreams(page), tracker)) {
        NoteDevicePainting(commands, tracker);
    } else if (FixCommands(*this, commands, tracker, outlined)) {
        WritePageContent(page, commands);
        mTally.Applied("PageContent");
    }
    FixFormsPaintedUnderOverprint(*this, commands, tracker);
    if (UnusedFontSweep* sweep = FontSweep(*this)) {
        sweep->NotePage(page.GetPageDict(), tracker);
        sweep->NoteContent(tracker, commands, outlined, &stats);
    }
    FixXObjectEntries(*this, mDocument, tracker, false);
    if (mPlan.removeLayers)
        FixAnnotationLayers(*this, mDocument, page);
}

void PDFFixer::NoteFormTooDeep(int result, int32_t objectNumber) {
    // A form that paints itself was fixed where it was first entered; one
    // nested beyond the depth limit was not fixed at all.
    if (result == int(LPdfFormChain::EEnter::kCycle))
        return;
    mTally.Failed("NestedForms", "forms nested deeper than " +
                                     std::to_string(LPdfFormChain::kMaxDepth) +
                                     " left unfixed (object " + std::to_string(objectNumber) + ")");
}

void PDFFixer::FixContentStream(LPdfForm& form, FM::GraphicState& tracker) {
    FixWalkMemo& memo = walkMemo();
    const TPdfElement<LPdfDict> element = form.GetElement();
    if (element.IsEmpty())
        return;
    // The caller pushed the form's resources: what encloses them is one
    // level further out.
    StPdfFormVisit visit(memo.contentPath, element);
    if (!visit.Entered()) {
        ++memo.cyclesSkipped;
        TS_LOG_WARN("PDFFixer::FixContentStream")
            << (visit.Result() == LPdfFormChain::EEnter::kCycle
                    ? "form paints itself, skipped: "
                    : "forms nested too deep, skipped: ")
            << element->GetObjectRef().mObjNum;
        NoteFormTooDeep(int(visit.Result()), element->GetObjectRef().mObjNum);
        if (UnusedFontSweep* sweep = FontSweep(*this))
            sweep->KeepAll(tracker);
        return;
    }
    UnusedFontSweep* sweep = FontSweep(*this);
    if (!memo.Once(memo.formsFixed, element, EnclosingResourcesKey(element, tracker, 1))) {
        if (sweep != nullptr)
            sweep->RepeatGroup(element, tracker);
        return;
    }
    StSweepGroup group(*this, element, tracker);
    if (sweep != nullptr)
        sweep->NoteHolder(element);
    FM::PDFCommandStream commands;
    FM::ContentReadStats stats;
    form.GetCommandStream(commands, &stats);
    bool outlined = false;
    if (LeaveCutContent(*this, {element}, tracker)) {
        NoteDevicePainting(commands, tracker);
    } else if (FixCommands(*this, commands, tracker, outlined)) {
        WriteFormContent(form, commands);
        mTally.Applied("FormContent");
    }
    FixFormsPaintedUnderOverprint(*this, commands, tracker);
    if (sweep != nullptr)
        sweep->NoteContent(tracker, commands, outlined, &stats);
    FixXObjectEntries(*this, mDocument, tracker, true);
    group.Complete();
}

bool PDFFixer::CleanContent(FM::PDFCommandStream& commands, FM::GraphicState& tracker) {
    if (!mPlan.removeEmbeddedPostScript && !mPlan.removeRenderingIntents && !mPlan.removeLayers)
        return false;
    StTrackerSnapshot snapshot(tracker);
    FixWalkMemo& memo = walkMemo();
    HiddenContentEditor hidden(commands, tracker);
    bool changed = false;
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        if (hidden.Active()) {
            changed |= hidden.Neutralise(it);
            continue;
        }
        const std::string_view op = it.GetOperator();
        if (op == "Do" && it.GetOperandCount() > 0) {
            const std::string name = NameOperand(it, 0);
            TPdfElement<LPdfDict> xobject;
            if (!name.empty() && tracker.FetchXObjectElement(name, xobject)) {
                if (mPlan.removeEmbeddedPostScript && memo.IsPostScript(xobject)) {
                    mTally.Count("removed: PostScript XObject paintings", 1);
                    it.Erase();
                    // The entry stays until the content pass has ended, so
                    // that every other "Do" of the object, here or in a
                    // content sharing these resources, still finds it and
                    // goes too.
                    NoteDroppedXObject(memo, tracker, name);
                    changed = true;
                    continue;
                }
                if (mPlan.removeLayers) {
                    StPdfElement oc;
                    const bool hiddenXObject = memo.hiddenXObjects.count(xobject.get()) != 0 ||
                                               (xobject->FetchElementWithKey("OC", oc, true) &&
                                                memo.Visibility(mDocument).IsHidden(oc));
                    if (hiddenXObject) {
                        mTally.Count("removed: hidden XObject paintings", 1);
                        it.Erase();
                        changed = true;
                        continue;
                    }
                }
            }
        } else if (op == "ri" && mPlan.removeRenderingIntents) {
            it.Erase();
            changed = true;
            continue;
        } else if (op == "BDC" && mPlan.removeLayers && it.GetOperandCount() > 0 &&
                   NameOperand(it, 0) == "OC") {
            StPdfElement properties;
            const std::string name = NameOperand(it, 1);
            if (!name.empty())
                tracker.FetchResourceElement("Properties", name, properties);
            if (memo.Visibility(mDocument).IsHidden(properties)) {
                // Removed whole, or kept for its effect on the graphics
                // state but painting nothing.
                hidden.Begin(it);
                changed = true;
                continue;
            }
            const FM::PDFObjectPtr tag = it.GetOperand(0);
            it.Replace("BMC", tag);
            changed = true;
            continue;
        }
        tracker.update(it);
    }
    mTally.Count("removed: hidden content sequences", hidden.RemovedSequences());
    mTally.Count("hidden content sequences painting nothing", hidden.KeptSequences());
    return changed;
}

void PDFFixer::NoteDevicePainting(FM::PDFCommandStream& commands, FM::GraphicState& tracker) {
    StTrackerSnapshot snapshot(tracker);
    // The answer per image dictionary: 1 paints in DeviceCMYK, 2 is a
    // stencil mask painted with the fill colour, 0 neither.
    std::map<const LPdfDict*, int> images;
    const auto examine = [&](const FM::GraphicState::ColorSpace& inSpace, bool& ioFlag) {
        if (inSpace.family == "DeviceGray")
            mPaintedDeviceGray = true;
        else if (inSpace.family == "DeviceCMYK")
            ioFlag = true;
    };
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        tracker.update(it);
        const std::string_view op = it.GetOperator();
        const FM::GraphicState::State& state = tracker.topState();
        if (IsFillOperator(op))
            examine(state.fillColorSpace, mPaintedDeviceCMYK);
        if (IsStrokeOperator(op))
            examine(state.strokeColorSpace, mPaintedDeviceCMYK);
        if (IsTextShowing(op)) {
            const int32_t mode = state.textRenderingMode;
            if (mode >= 0 && mode % 2 == 0)
                examine(state.fillColorSpace, mPaintedDeviceCMYK);
            if (mode == 1 || mode == 2 || mode == 5 || mode == 6)
                examine(state.strokeColorSpace, mPaintedDeviceCMYK);
        }
        // Images, judged by their own colour space as the operators are by
        // theirs; a stencil mask paints with the fill colour.
        int kind = 0;
        if (op == "Do" && it.GetOperandCount() > 0) {
            TPdfElement<LPdfDict> xobject;
            const std::string name = NameOperand(it, 0);
            if (name.empty() || !tracker.FetchXObjectElement(name, xobject))
                continue;
            const auto found = images.find(xobject.get());
            if (found != images.end()) {
                kind = found->second;
            } else {
                std::string subtype, space;
                bool mask = false;
                if (xobject->FetchNameWithKey("Subtype", subtype) && subtype == "Image") {
                    if (xobject->FetchBoolWithKey("ImageMask", mask) && mask)
                        kind = 2;
                    else if (xobject->FetchNameWithKey("ColorSpace", space) &&
                             space == "DeviceCMYK")
                        kind = 1;
                }
                images.emplace(xobject.get(), kind);
            }
        } else if (op == "BI" && it.GetOperandCount() > 0) {
            const FM::PDFObjectPtr& operand = it.GetOperand(0);
            const FM::PDFStream* image = operand ? operand->AsStream() : nullptr;
            if (image == nullptr)
                continue;
            const FM::PDFDictionary& dict = image->GetDictionary();
            FM::PDFObjectPtr mask = dict.Get("IM");
            if (!mask)
                mask = dict.Get("ImageMask");
            FM::PDFObjectPtr space = dict.Get("CS");
            if (!space)
                space = dict.Get("ColorSpace");
            FM::GraphicState::ColorSpace resolved;
            if (mask && mask->AsBoolean() != nullptr && mask->AsBoolean()->GetValue())
                kind = 2;
            else if (space && space->AsName() != nullptr &&
                     tracker.FetchColorSpace(space->AsName()->GetText(), resolved) &&
                     resolved.family == "DeviceCMYK")
                kind = 1;
        }
        if (kind == 1 || (kind == 2 && state.fillColorSpace.family == "DeviceCMYK"))
            mPaintedDeviceCMYKImage = true;
    }
}

void PDFFixer::FixPageExtGStates(LPdfPage& page) {
    FM::GraphicState tracker;
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(page, commands);
    std::shared_ptr<LPdfResources> resources = page.GetResources();
    if (!resources)
        resources =
            LPdfResources::NewResources(page.GetDoc(), TPdfElement<LPdfDict>(), page.GetPageDict());
    StPushedResources pushed(tracker, resources);
    WalkExtGStates(*this, commands, tracker);
}

void PDFFixer::FixFormExtGStates(LPdfForm& form, FM::GraphicState& tracker) {
    if (form.GetKind() != LPdfXObject::kKindForm)
        return;
    FixWalkMemo& memo = walkMemo();
    const TPdfElement<LPdfDict> element = form.GetElement();
    if (element.IsEmpty())
        return;
    StPdfFormVisit visit(memo.extGStatePath, element);
    if (!visit.Entered()) {
        ++memo.cyclesSkipped;
        TS_LOG_WARN("PDFFixer::FixFormExtGStates")
            << (visit.Result() == LPdfFormChain::EEnter::kCycle
                    ? "form paints itself, skipped: "
                    : "forms nested too deep, skipped: ")
            << element->GetObjectRef().mObjNum;
        NoteFormTooDeep(int(visit.Result()), element->GetObjectRef().mObjNum);
        return;
    }
    if (!memo.Once(memo.formsWalked, element, EnclosingResourcesKey(element, tracker, 0)))
        return;
    FM::PDFCommandStream commands;
    form.GetCommandStream(commands);
    StPushedResources pushed(tracker, form.GetResources());
    WalkExtGStates(*this, commands, tracker);
}

void PDFFixer::FixExtGState(LPdfDict& dictionary) {
    RewriteExtGState(mPlan, dictionary);
}
