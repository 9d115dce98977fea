// UnusedFontSweep: once text became outlines, the Font resource entries
// that no content names with Tf any more leave their Font dictionaries, so
// that the outlined fonts leave the file.
//
// The walk that outlines notes every content it reads (the names it sets
// with Tf, for the Font dictionary of every resource level on the tracker's
// stack, since a name the innermost level lacks is looked up further out)
// and which contents the outlining changed. The sweep then removes from a
// Font dictionary of changed content the entries no noted content names.
// It keeps a dictionary whole whenever it cannot be sure that it saw every
// content that uses it:
// - a content that could not be read, or was read with damage; a form
//   skipped as a cycle or too deep;
// - an indirect resource or Font dictionary that anything other than a
//   walked page, a Pages node or a walked form (or, for a Font dictionary,
//   a walked resource dictionary) refers to: an annotation appearance, a
//   pattern, a Type 3 font, the interactive form's default resources...;
// - an annotation appearance of a walked page, a tiling pattern or soft
//   mask group of a walked resource dictionary, or a Type 3 font of the
//   Font dictionary, whose content cannot be read or paints XObjects (these
//   contents are read at the sweep and their names count).
//
// Cost: names are gathered per Font dictionary as contents are walked
// (each content's distinct names once per resource level and open form,
// both bounded by the form nesting limit); the sweep reads each extra
// content once and, when an indirect dictionary is to be swept, every
// indirect object once (its direct entries, not its stream data).
#pragma once

#include "Element/LPdfDict.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LPdfPDFDoc;

namespace FM {
class GraphicState;
class PDFCommandStream;
struct ContentReadStats;
} // namespace FM

class UnusedFontSweep {
  public:
    UnusedFontSweep();
    ~UnusedFontSweep();
    UnusedFontSweep(const UnusedFontSweep&) = delete;
    UnusedFontSweep& operator=(const UnusedFontSweep&) = delete;

    // A content read with the tracker's resources, as it stands after the
    // fixes; inOutlined: the outlining changed it. inStats (may be null):
    // how it was read; damage keeps its resource levels' fonts.
    void NoteContent(const FM::GraphicState& inTracker, FM::PDFCommandStream& inCommands,
                     bool inOutlined, const FM::ContentReadStats* inStats = nullptr);
    // The Font dictionaries of every level of the tracker stay whole.
    void KeepAll(const FM::GraphicState& inTracker);
    // The Font dictionary of the owner's (an XObject's) Resources stays whole.
    void KeepResourcesOf(const TPdfElement<LPdfDict>& inOwner);
    // No font goes.
    void KeepEverything() { mKeepEverything = true; }

    // A page or form whose content is walked: the holders whose Resources
    // entry may refer to a swept dictionary.
    void NoteHolder(const TPdfElement<LPdfDict>& inHolder);
    // A page whose content is walked (its annotations' appearances are read
    // at the sweep); the tracker holds the page's resources.
    void NotePage(const TPdfElement<LPdfDict>& inPage, const FM::GraphicState& inTracker);
    // A group of contents walked once per run however often it is met (a
    // form, an XObject dictionary's entries) begins and ends; inComplete:
    // every content inside it was noted. A group met again counts its names
    // (those of every content inside it) for the levels it is met under.
    void BeginGroup(const TPdfElement<LPdfDict>& inKey, const FM::GraphicState& inTracker);
    void EndGroup(bool inComplete);
    void RepeatGroup(const TPdfElement<LPdfDict>& inKey, const FM::GraphicState& inTracker);

    // Removes the unnamed entries; the number removed.
    int64_t Sweep(LPdfPDFDoc& ioDocument);

    // The keys the last sweep removed.
    const std::vector<std::string>& Removed() const { return mRemoved; }
    // Names added by groups met again (a work count).
    int64_t RepeatWork() const { return mRepeatWork; }

  private:
    struct FontUse;
    struct FormUse;
    struct ScanResult;

    FontUse* FontsOf(const TPdfElement<LPdfDict>& inResources);
    void NoteNames(const FM::GraphicState& inTracker, const std::set<std::string>& inNames,
                   bool inOutlined, bool inKeep);
    const ScanResult& Scan(const TPdfElement<LPdfDict>& inStream);
    void ScanInto(FontUse& ioUse, const StPdfElement& inContent);
    void ScanExtraContents();
    // False when the referrers cannot all be seen; else marks the Font
    // dictionaries that something unwalked refers to.
    bool CheckReferrers(LPdfPDFDoc& ioDocument);

    // By Font dictionary, and in the order met.
    std::unordered_map<const LPdfDict*, std::unique_ptr<FontUse>> mFonts;
    std::vector<FontUse*> mFontOrder;
    // Resource dictionary to its Font dictionary's use (null: none).
    std::unordered_map<const LPdfDict*, FontUse*> mFontsOfResources;
    std::unordered_map<const LPdfDict*, std::unique_ptr<FormUse>> mGroups;
    std::vector<FormUse*> mOpenGroups;
    std::vector<std::pair<TPdfElement<LPdfDict>, FontUse*>> mPages;
    std::unordered_map<const LPdfDict*, std::unique_ptr<ScanResult>> mScans;
    // Object numbers of the walked pages and forms.
    std::unordered_set<int32_t> mHolders;
    // Every dictionary used as a key above stays pinned.
    std::vector<TPdfElement<LPdfDict>> mPinned;
    std::vector<std::string> mRemoved;
    int64_t mRepeatWork = 0;
    bool mKeepEverything = false;
};
