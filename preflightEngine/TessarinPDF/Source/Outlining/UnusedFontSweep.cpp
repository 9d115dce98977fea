// UnusedFontSweep: names gathered per Font dictionary while the contents
// are walked, the contents the walk does not read, the referrers of the
// indirect dictionaries, and the removal.
#include "Outlining/UnusedFontSweep.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <string_view>

namespace {

// A group met again adds its names for the levels it is met under (once
// per Font dictionary and per enclosing group); one that sets more distinct
// names than this keeps those levels' fonts instead, so that a repeat
// costs a bounded amount.
constexpr size_t kMaxRepeatedNames = 1024;
// Direct objects nested deeper than this are not looked into: the sweep
// keeps everything, since a reference it did not see may be there.
constexpr int kMaxDirectDepth = 64;

// Bytes or operands lost in reading may have held a Tf, so the names found cannot be taken as
// complete. Null statistics count as undamaged.
bool Damaged(const FM::ContentReadStats* inStats) {
    return inStats != nullptr && (inStats->skippedBytes > 0 || inStats->unknownArguments > 0 ||
                                  inStats->droppedOperands > 0);
}

// The names the content sets with Tf; outPaints: it paints an XObject.
std::set<std::string> TfNames(FM::PDFCommandStream& inCommands, bool* outPaints = nullptr) {
    std::set<std::string> names;
    // A font that is set but never shows text counts as used, since only Tf is looked at and not
    // the text operators.
    for (auto it = inCommands.begin(); it != inCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (op == "Do" && outPaints != nullptr) {
            *outPaints = true;
        } else if (op == "Tf" && it.GetOperandCount() > 0) {
            // Tf takes the font name first and the size second, so the name is operand 0.
            const FM::PDFObjectPtr& operand = it.GetOperand(0);
            if (operand && operand->AsName() != nullptr)
                names.insert(operand->AsName()->GetText());
        }
    }
    return names;
}

// Gives -1 for an empty or a direct dictionary; callers test for a number above 0.
int32_t ObjectNumber(const TPdfElement<LPdfDict>& inDict) {
    return !inDict.IsEmpty() && inDict->IsIndirect() ? inDict->GetObjectRef().mObjNum : -1;
}

} // namespace

// The state of one Font dictionary, shared by the resource dictionaries that point to it. It may
// lose entries only when outlined is set and keep is not, and then names lists the keys that stay.
struct UnusedFontSweep::FontUse {
    TPdfElement<LPdfDict> fonts;
    std::set<std::string> names;
    // The walked resource dictionaries whose Font entry this is.
    std::vector<TPdfElement<LPdfDict>> resources;
    // Dictionaries no outlined content was noted under are left alone entirely.
    bool outlined = false;
    // Once set it is not cleared again, so a single doubt about one content is enough to retain
    // the whole dictionary.
    bool keep = false;
};

// What a group named while it was walked, so that RepeatGroup can replay the names when the group
// is met again, without another walk.
struct UnusedFontSweep::FormUse {
    std::set<std::string> names;
    bool outlined = false;
    // Cleared when something inside was not fully read; a replay then keeps everything, as the
    // names may fall short.
    bool complete = true;
    // The Font dictionaries that hold every name above already: those of
    // the levels the group was walked under, and those it was met again
    // under since.
    std::unordered_set<const FontUse*> holders;
    // The groups whose names were added here when met again inside.
    std::unordered_set<const FormUse*> merged;
};

// The names of one stream read outside the walk. Unless sure is set, the Font dictionary it was
// read for is kept whole.
struct UnusedFontSweep::ScanResult {
    std::set<std::string> names;
    bool sure = false;
};

UnusedFontSweep::UnusedFontSweep() = default;
UnusedFontSweep::~UnusedFontSweep() = default;

// Finds or makes the FontUse behind a resource dictionary. Two resource dictionaries with the same
// Font dictionary get the same FontUse, so names noted under one also protect the other.
UnusedFontSweep::FontUse* UnusedFontSweep::FontsOf(const TPdfElement<LPdfDict>& inResources) {
    if (inResources.IsEmpty())
        return nullptr;
    const auto known = mFontsOfResources.find(inResources.get());
    if (known != mFontsOfResources.end())
        return known->second;
    // The maps are keyed by address, so the dictionary is held on to; otherwise a new object at a
    // freed address would find the old entry.
    mPinned.push_back(inResources);
    FontUse* use = nullptr;
    TPdfElement<LPdfDict> fonts;
    if (inResources->FetchDictWithKey("Font", fonts) && !fonts.IsEmpty()) {
        std::unique_ptr<FontUse>& slot = mFonts[fonts.get()];
        if (!slot) {
            slot = std::make_unique<FontUse>();
            slot->fonts = fonts;
            // The later steps go through this list in order of first sight, so the order of the
            // removed names does not depend on addresses.
            mFontOrder.push_back(slot.get());
        }
        use = slot.get();
        use->resources.push_back(inResources);
    }
    // A null answer is stored too, so a resource dictionary without fonts is looked into only
    // once.
    mFontsOfResources.emplace(inResources.get(), use);
    return use;
}

// Credits the names to every level of the resource stack, not just the innermost. If a page and
// its form both have an F1, a Tf of F1 in the form protects both entries, whichever one a reader
// resolves.
void UnusedFontSweep::NoteNames(const FM::GraphicState& inTracker,
                                const std::set<std::string>& inNames, bool inOutlined,
                                bool inKeep) {
    // Bounded by the form nesting limit, as the open groups are.
    for (const auto& level : inTracker.GetResourceStack()) {
        if (!level)
            continue;
        FontUse* use = FontsOf(level->GetPdfElementHandle());
        if (use == nullptr)
            continue;
        use->names.insert(inNames.begin(), inNames.end());
        use->outlined |= inOutlined;
        use->keep |= inKeep;
    }
    // The open groups collect the same names, so each ends up with those of the groups nested in
    // it as well.
    for (FormUse* group : mOpenGroups) {
        group->names.insert(inNames.begin(), inNames.end());
        group->outlined |= inOutlined;
        // A keep request means names may be missing, so the group can no longer be replayed from
        // its list.
        group->complete &= !inKeep;
    }
}

void UnusedFontSweep::NoteContent(const FM::GraphicState& inTracker,
                                  FM::PDFCommandStream& inCommands, bool inOutlined,
                                  const FM::ContentReadStats* inStats) {
    // Damaged content still adds the names it did yield, but its levels are kept whole.
    NoteNames(inTracker, TfNames(inCommands), inOutlined, Damaged(inStats));
}

void UnusedFontSweep::KeepAll(const FM::GraphicState& inTracker) {
    // No names are added and outlined is not raised; only keep is set on the levels, and the open
    // groups become incomplete.
    NoteNames(inTracker, {}, false, true);
}

// Acts on the owner's own Resources alone and leaves the stack's levels and the open groups as
// they are.
void UnusedFontSweep::KeepResourcesOf(const TPdfElement<LPdfDict>& inOwner) {
    TPdfElement<LPdfDict> resources;
    if (inOwner.IsEmpty() || !inOwner->FetchDictWithKey("Resources", resources))
        return;
    if (FontUse* use = FontsOf(resources))
        use->keep = true;
}

// Noted objects may refer to a swept dictionary through their Resources entry without blocking it
// in CheckReferrers. A direct dictionary has no number to compare and is left out.
void UnusedFontSweep::NoteHolder(const TPdfElement<LPdfDict>& inHolder) {
    const int32_t number = ObjectNumber(inHolder);
    if (number > 0)
        mHolders.insert(number);
}

void UnusedFontSweep::NotePage(const TPdfElement<LPdfDict>& inPage,
                               const FM::GraphicState& inTracker) {
    NoteHolder(inPage);
    const auto& stack = inTracker.GetResourceStack();
    // The page is paired with the last level of the stack, so its resources must be that level at
    // the time of the call. Without one it is paired with null and its annotations are not
    // scanned.
    FontUse* use =
        stack.empty() || !stack.back() ? nullptr : FontsOf(stack.back()->GetPdfElementHandle());
    mPinned.push_back(inPage);
    mPages.emplace_back(inPage, use);
}

// Must be matched by EndGroup, since the names noted in between go to every group still open. A
// key begun a second time continues its earlier record.
void UnusedFontSweep::BeginGroup(const TPdfElement<LPdfDict>& inKey,
                                 const FM::GraphicState& inTracker) {
    std::unique_ptr<FormUse>& slot = mGroups[inKey.get()];
    if (!slot) {
        slot = std::make_unique<FormUse>();
        mPinned.push_back(inKey);
    }
    // Every name noted inside the group goes to these levels too.
    for (const auto& level : inTracker.GetResourceStack()) {
        // A level without fonts puts a null into the set; this has no effect, because RepeatGroup
        // tests for null before it asks the set.
        if (level)
            slot->holders.insert(FontsOf(level->GetPdfElementHandle()));
    }
    mOpenGroups.push_back(slot.get());
}

// The group counts as complete only if the caller says so and nothing noted inside has cleared the
// flag. A call with no open group does nothing.
void UnusedFontSweep::EndGroup(bool inComplete) {
    if (mOpenGroups.empty())
        return;
    const bool complete = inComplete && mOpenGroups.back()->complete;
    mOpenGroups.back()->complete = complete;
    mOpenGroups.pop_back();
    // What the inner group missed, the groups around it missed too.
    if (!complete) {
        for (FormUse* group : mOpenGroups)
            group->complete = false;
    }
}

// Stands in for a second walk of a group: the names recorded the first time go to the levels and
// open groups that do not have them yet.
void UnusedFontSweep::RepeatGroup(const TPdfElement<LPdfDict>& inKey,
                                  const FM::GraphicState& inTracker) {
    const auto found = mGroups.find(inKey.get());
    // A group that was never begun, is incomplete or is too large cannot be replayed, so the
    // present levels are kept whole. A group of 1024 names is still replayed, one of 1025 is not.
    if (found == mGroups.end() || !found->second->complete ||
        found->second->names.size() > kMaxRepeatedNames) {
        KeepAll(inTracker);
        return;
    }
    FormUse& group = *found->second;
    // Met again under the same resources (pages that share them, a form
    // painted many times) costs one look per level.
    for (const auto& level : inTracker.GetResourceStack()) {
        if (!level)
            continue;
        FontUse* use = FontsOf(level->GetPdfElementHandle());
        // The insertion fails for a Font dictionary that already has the names, which ends the
        // work for it. A group of 20 names met on 500 pages with one shared resource dictionary
        // adds at most 20 to mRepeatWork for that level, not 10000.
        if (use == nullptr || !group.holders.insert(use).second)
            continue;
        use->names.insert(group.names.begin(), group.names.end());
        use->outlined |= group.outlined;
        mRepeatWork += int64_t(group.names.size());
    }
    for (FormUse* open : mOpenGroups) {
        // A group met inside itself has nothing to gain from its own names, and a set must not be
        // given its own range to insert. The merged set limits the copying to once per enclosing
        // group.
        if (open == &group || !open->merged.insert(&group).second)
            continue;
        open->names.insert(group.names.begin(), group.names.end());
        open->outlined |= group.outlined;
        mRepeatWork += int64_t(group.names.size());
    }
}

// Reads a stream at most once, however many pages or resource dictionaries lead to it, and answers
// from the stored result afterwards.
const UnusedFontSweep::ScanResult& UnusedFontSweep::Scan(const TPdfElement<LPdfDict>& inStream) {
    std::unique_ptr<ScanResult>& slot = mScans[inStream.get()];
    if (slot)
        return *slot;
    // The result is stored before the read with sure still false, so a read that fails leaves an
    // entry that keeps fonts and is not tried again.
    slot = std::make_unique<ScanResult>();
    mPinned.push_back(inStream);
    try {
        FM::PDFCommandStream commands;
        FM::ContentReadStats stats;
        FM::GetFormCommandStream(inStream, commands, &stats);
        bool paints = false;
        slot->names = TfNames(commands, &paints);
        // What a painted XObject names is not known here.
        slot->sure = !paints && !Damaged(&stats);
    } catch (const std::exception& e) {
        TS_LOG_WARN("UnusedFontSweep") << "content not read, its fonts stay: " << e.what();
        slot->sure = false;
    }
    return *slot;
}

void UnusedFontSweep::ScanInto(FontUse& ioUse, const StPdfElement& inContent) {
    // Entries without content of their own, such as shading pattern dictionaries, set no fonts and
    // are passed over.
    if (!inContent.isStream())
        return;
    const ScanResult& result = Scan(inContent.getStream());
    ioUse.names.insert(result.names.begin(), result.names.end());
    // The names are added even when the scan is not sure, but then keep alone already settles the
    // matter.
    ioUse.keep |= !result.sure;
}

// Adds the names of contents outside the walk, and must run before anything is removed. It can
// only add names or set keep, so it never turns a kept dictionary into a candidate.
void UnusedFontSweep::ScanExtraContents() {
    // Asked again for each page and Font dictionary, because an earlier scan may have set keep,
    // and further reading would then change nothing.
    const auto candidate = [](const FontUse* inUse) {
        return inUse != nullptr && inUse->outlined && !inUse->keep;
    };
    // Annotation appearances: one without resources of its own is drawn
    // with the page's by some readers.
    for (const auto& [page, use] : mPages) {
        TPdfElement<LPdfArray> annots;
        if (!candidate(use) || !page->FetchArrayWithKey("Annots", annots))
            continue;
        for (int64_t i = 0; i < annots->GetCount(); ++i) {
            StPdfElement annot;
            TPdfElement<LPdfDict> appearances;
            if (!annots->FetchElementAt(i, annot, true) || !annot.isDict() ||
                !annot.getDict()->FetchDictWithKey("AP", appearances))
                continue;
            // N, R and D are the normal, rollover and down appearances. Each may be a single
            // stream or a dictionary of streams by state, as for a check box, and every state
            // counts because any of them may be shown later.
            for (const char* key : {"N", "R", "D"}) {
                StPdfElement entry;
                if (!appearances->FetchElementWithKey(key, entry, true))
                    continue;
                if (entry.isStream()) {
                    ScanInto(*use, entry);
                } else if (entry.isDict()) {
                    const TPdfElement<LPdfDict> states = entry.getDict();
                    for (int64_t j = 0; j < states->GetCount(); ++j) {
                        StPdfElement state;
                        if (states->FetchElementAt(j, state, true))
                            ScanInto(*use, state);
                    }
                }
            }
        }
    }
    // Tiling patterns and soft mask groups of the resources, and the glyph
    // procedures of Type 3 fonts of the Font dictionary.
    for (FontUse* use : mFontOrder) {
        if (!candidate(use))
            continue;
        // A Font dictionary shared by several resource dictionaries must satisfy the patterns and
        // masks of all of them.
        for (const TPdfElement<LPdfDict>& resources : use->resources) {
            TPdfElement<LPdfDict> patterns, states;
            if (resources->FetchDictWithKey("Pattern", patterns)) {
                for (int64_t i = 0; i < patterns->GetCount(); ++i) {
                    StPdfElement pattern;
                    if (patterns->FetchElementAt(i, pattern, true))
                        ScanInto(*use, pattern);
                }
            }
            if (resources->FetchDictWithKey("ExtGState", states)) {
                for (int64_t i = 0; i < states->GetCount(); ++i) {
                    StPdfElement state;
                    TPdfElement<LPdfDict> mask;
                    StPdfElement group;
                    // The group to read is the G entry of the soft mask. A state whose SMask is
                    // the name None has no mask dictionary and adds nothing.
                    if (states->FetchElementAt(i, state, true) && state.isDict() &&
                        state.getDict()->FetchDictWithKey("SMask", mask) &&
                        mask->FetchElementWithKey("G", group, true))
                        ScanInto(*use, group);
                }
            }
        }
        // Glyph procedures of a Type 3 font without Resources look names up in those of the page,
        // so a font in this dictionary can itself need another one beside it.
        const TPdfElement<LPdfDict>& fonts = use->fonts;
        for (int64_t i = 0; i < fonts->GetCount(); ++i) {
            StPdfElement font;
            std::string subtype;
            TPdfElement<LPdfDict> procs;
            if (!fonts->FetchElementAt(i, font, true) || !font.isDict() ||
                !font.getDict()->FetchNameWithKey("Subtype", subtype) || subtype != "Type3" ||
                !font.getDict()->FetchDictWithKey("CharProcs", procs))
                continue;
            for (int64_t j = 0; j < procs->GetCount(); ++j) {
                StPdfElement proc;
                if (procs->FetchElementAt(j, proc, true))
                    ScanInto(*use, proc);
            }
        }
    }
}

namespace {

// What an indirect dictionary to be swept is, and who may refer to it.
struct Target {
    bool isFonts = false; // a Font dictionary; else a resource dictionary
    // FontUse pointers. There can be several, as one resource or Font dictionary may be added more
    // than once, and a misplaced reference keeps them all.
    std::vector<void*> uses;
};

// Looks at every reference in an indirect object's direct entries and
// tells a reference to a target from where it stands: the object's number,
// whether it is a Pages node, and the first two keys on the way.
class ReferrerWalk {
  public:
    // Only references to the three containers are stored, so they must outlive the walk.
    ReferrerWalk(const std::unordered_map<int32_t, Target>& inTargets,
                 const std::unordered_set<int32_t>& inHolders,
                 const std::unordered_set<int32_t>& inResources)
        : mTargets(inTargets), mHolders(inHolders), mResources(inResources) {}

    // False when the object is nested too deep to be looked into.
    bool Object(int32_t inNumber, const StPdfElement& inElement, std::set<void*>& ioBad) {
        mNumber = inNumber;
        // Pages nodes pass Resources down to their pages, so they may refer to a target without
        // having been noted as holders.
        mPages = false;
        TPdfElement<LPdfDict> dict;
        if (inElement.isDict() || inElement.isStream()) {
            dict = inElement.isStream() ? inElement.getStream() : inElement.getDict();
            std::string type;
            mPages = dict->FetchNameWithKey("Type", type) && type == "Pages";
        }
        return Walk(inElement, 0, ioBad);
    }

  private:
    // Goes depth first through direct values. A reference is judged but not followed, since
    // CheckReferrers hands over every object in turn; this also means cycles between objects
    // cannot trap the walk.
    bool Walk(const StPdfElement& inElement, int inDepth, std::set<void*>& ioBad) {
        // The object itself is at depth 0, so a value at depth 64 is still looked at and one at 65
        // ends the whole check.
        if (inDepth > kMaxDirectDepth)
            return false;
        const bool isDict = inElement.isDict() || inElement.isStream();
        if (!isDict && !inElement.isArray())
            return true;
        const TPdfElement<LPdfDict> dict = inElement.isStream() ? inElement.getStream()
                                           : isDict             ? inElement.getDict()
                                                                : TPdfElement<LPdfDict>();
        const int64_t count = isDict ? dict->GetCount() : inElement.getArray()->GetCount();
        for (int64_t i = 0; i < count; ++i) {
            // Passing false leaves references unresolved, which is what lets isRef see them;
            // ScanExtraContents passes true because it needs the objects themselves.
            StPdfElement value;
            const bool fetched = isDict ? dict->FetchElementAt(i, value, false)
                                        : inElement.getArray()->FetchElementAt(i, value, false);
            if (!fetched)
                continue;
            // An array adds a step of its own, so a reference inside an array has a longer path
            // and does not match the permitted places.
            mPath.push_back(isDict ? dict->KeyAt(i).str() : std::string("["));
            bool ok = true;
            if (value.isRef())
                Reference(value.getRef().mObjNum, ioBad);
            else
                ok = Walk(value, inDepth + 1, ioBad);
            // Popped before the early return as well, so the path is empty again when the next
            // object starts.
            mPath.pop_back();
            if (!ok)
                return false;
        }
        return true;
    }

    void Reference(int32_t inTarget, std::set<void*>& ioBad) {
        const auto found = mTargets.find(inTarget);
        if (found == mTargets.end())
            return;
        const bool fromHolder = mPages || mHolders.count(mNumber) != 0;
        bool allowed = false;
        // A Font dictionary may be referred to from the Font entry of a walked resource object, or
        // from a holder whose Resources are direct. If noted page 12 has direct Resources whose
        // Font is object 30, the path is Resources, Font and passes; the same path in an object
        // that is neither noted nor a Pages node does not.
        if (found->second.isFonts) {
            allowed =
                (mPath.size() == 1 && mPath[0] == "Font" && mResources.count(mNumber) != 0) ||
                (mPath.size() == 2 && mPath[0] == "Resources" && mPath[1] == "Font" && fromHolder);
        } else {
            // A resource dictionary is accepted only directly under Resources of a holder or a
            // Pages node.
            allowed = mPath.size() == 1 && mPath[0] == "Resources" && fromHolder;
        }
        // One misplaced reference is enough, since whatever uses the dictionary from there may
        // need fonts the walk did not see named.
        if (!allowed)
            ioBad.insert(found->second.uses.begin(), found->second.uses.end());
    }

    const std::unordered_map<int32_t, Target>& mTargets;
    const std::unordered_set<int32_t>& mHolders;
    const std::unordered_set<int32_t>& mResources;
    int32_t mNumber = 0;
    bool mPages = false;
    std::vector<std::string> mPath;
};

} // namespace

// Looks for references that reach a candidate dictionary from a place the walk does not account
// for. False means that nothing may be removed; with true, the dictionaries so reached have been
// set to keep.
bool UnusedFontSweep::CheckReferrers(LPdfPDFDoc& ioDocument) {
    std::unordered_map<int32_t, Target> targets;
    std::unordered_set<int32_t> resourceNumbers;
    bool conflict = false;
    const auto add = [&](int32_t inNumber, bool inFonts, FontUse* inUse) {
        // A direct dictionary cannot be the target of a reference; it is reached only through the
        // object that contains it, which is checked if it is a target itself.
        if (inNumber <= 0)
            return;
        // Asked before the subscript, which would create the entry and hide whether it is new.
        const bool fresh = targets.count(inNumber) == 0;
        Target& target = targets[inNumber];
        if (fresh)
            target.isFonts = inFonts;
        // A dictionary that is both a Font and a resource dictionary.
        conflict |= target.isFonts != inFonts;
        target.uses.push_back(inUse);
    };
    for (FontUse* use : mFontOrder) {
        // Collected for kept Font dictionaries too, before the candidate test, since any walked
        // resource object is a permitted place for a Font reference.
        for (const TPdfElement<LPdfDict>& resources : use->resources) {
            if (ObjectNumber(resources) > 0)
                resourceNumbers.insert(ObjectNumber(resources));
        }
        if (!use->outlined || use->keep)
            continue;
        add(ObjectNumber(use->fonts), true, use);
        for (const TPdfElement<LPdfDict>& resources : use->resources)
            add(ObjectNumber(resources), false, use);
    }
    if (conflict)
        return false;
    // When all candidates are direct there is nothing to search for, and the pass over the
    // document is saved.
    if (targets.empty())
        return true;

    if (ioDocument.GetXRefTable() == nullptr)
        return false;
    ReferrerWalk walk(targets, mHolders, resourceNumbers);
    std::set<void*> bad;
    const int32_t count = ioDocument.GetObjectCount();
    // Object 0 is the head of the free list and holds nothing, so counting starts at 1.
    for (int32_t number = 1; number < count; ++number) {
        const SPdfObjRef ref = ioDocument.GetInUseObjectRef(number);
        if (!ref.IsValid())
            continue;
        try {
            StPdfElement element;
            if (!ioDocument.FetchElement(ref, element))
                continue;
            if (!walk.Object(number, element, bad)) {
                TS_LOG_WARN("UnusedFontSweep")
                    << "object " << number << " nested too deep, every font stays";
                return false;
            }
        } catch (const std::exception& e) {
            TS_LOG_WARN("UnusedFontSweep")
                << "object " << number << " not read, every font stays: " << e.what();
            // An object that cannot be read may hide a reference to any target, so no single
            // dictionary can be singled out and the whole sweep is given up.
            return false;
        }
    }
    // Applied after the full pass, so the targets do not change while the objects are examined.
    for (void* use : bad)
        static_cast<FontUse*>(use)->keep = true;
    return true;
}

// Removes the entries no content names from the candidate Font dictionaries and returns how many
// went. Call it after the contents have been walked, since a font not noted by then counts as
// unused.
int64_t UnusedFontSweep::Sweep(LPdfPDFDoc& ioDocument) {
    mRemoved.clear();
    if (mKeepEverything)
        return 0;
    const auto anyCandidate = [&] {
        return std::any_of(mFontOrder.begin(), mFontOrder.end(),
                           [](const FontUse* use) { return use->outlined && !use->keep; });
    };
    // Without a candidate neither the extra contents nor the document's objects need to be read.
    if (!anyCandidate())
        return 0;
    ScanExtraContents();
    // The scan may have set keep on the last candidate, so this is asked again before the costlier
    // pass over every object of the document.
    if (!anyCandidate() || !CheckReferrers(ioDocument))
        return 0;
    int64_t removed = 0;
    for (FontUse* use : mFontOrder) {
        // Tested once more, because CheckReferrers may have set keep since.
        if (!use->outlined || use->keep)
            continue;
        LPdfDict& fonts = *use->fonts;
        // Going from the last entry to the first leaves the positions still to visit unchanged:
        // removing entry 4 shifts only those after it.
        for (int64_t i = fonts.GetCount() - 1; i >= 0; --i) {
            // Copied out of the dictionary, because the key is still needed for the list after its
            // entry is gone.
            const std::string key = fonts.KeyAt(i).str();
            // A key that RemoveKey does not remove is neither listed nor counted, so the result
            // matches the size of mRemoved.
            if (use->names.count(key) != 0 || !fonts.RemoveKey(key))
                continue;
            mRemoved.push_back(key);
            ++removed;
        }
    }
    return removed;
}
