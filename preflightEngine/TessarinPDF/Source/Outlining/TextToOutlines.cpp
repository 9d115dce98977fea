// Text to outlines: which text goes, and the outlines that take its place.
#include "Outlining/TextToOutlines.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/TextObjectSplit.h"
#include "Outlining/TextRunOutline.h"
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "utils/log/Logger.h"

#include <unordered_map>

// A font counts as embedded when the lookup yields a program stream; whether FreeType can open
// that stream shows only later, when a face is needed. A lookup that throws gives the same answer
// as a missing program, so a damaged font leaves its text in place instead of ending the whole
// run.
bool FontIsEmbedded(LPdfFont& inFont) {
    bool embedded = false;
    try {
        StPdfThrowRefused refuse;
        embedded = !inFont.GetFontProgramStream().IsEmpty();
    } catch (const std::exception&) {
        embedded = false;
    }
    if (!embedded)
        TS_LOG_WARN("OutlineFontByType") << "non embedded font \"" << inFont.GetBaseFont() << "\"";
    return embedded;
}

// Embedding is tested before the set, so a font without a program is refused and logged even if
// its type was not asked for. A Type 0 font can match in two ways: with a CIDFontType2 descendant,
// the sets {"Type0"} and {"CIDFontType2"} both give true, while {"TrueType"} gives false.
bool OutlineFontByType(LPdfFont& inFont, const std::set<std::string>& inTypesToOutline) {
    if (!FontIsEmbedded(inFont))
        return false;
    switch (inFont.GetFontType()) {
    case LPdfFont::eFont_Type0: {
        if (inTypesToOutline.count("Type0") != 0)
            return true;
        const auto* type0 = dynamic_cast<const LPdfType0Font*>(&inFont);
        const std::string descendant = type0 ? type0->GetDescendantSubtype() : std::string();
        // The subtype has to be one of the two CIDFont names as well as in the set, so an odd
        // descendant subtype such as "TrueType" does not match a set that holds it.
        return (descendant == "CIDFontType0" || descendant == "CIDFontType2") &&
               inTypesToOutline.count(descendant) != 0;
    }
    case LPdfFont::eFont_Type1:
        return inTypesToOutline.count("Type1") != 0;
    case LPdfFont::eFont_TrueType:
        return inTypesToOutline.count("TrueType") != 0;
    case LPdfFont::eFont_MMType1:
        return inTypesToOutline.count("MMType1") != 0;
    default:
        return false;
    }
}

namespace {

// Outlines the text of the chosen font types, one content at a time.
class Outliner : public TextRemover {
  public:
    // Both arguments are kept by reference, so the set and the report must outlive the Outliner.
    Outliner(const std::set<std::string>& inTypes, OutlineReport& ioReport)
        : mTypes(inTypes), mReport(ioReport) {}

    // Returning true commits the operator to Replace, so the steps that can fail are tried here
    // first: the run is prepared and the size set, then the run is dropped with nothing written.
    // Text of a font that was not chosen returns before the counters, so the report holds refusals
    // of chosen fonts only.
    bool Decide(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand) override {
        const std::shared_ptr<LPdfFont> font = ioTracker.GetFont();
        if (!font)
            return false;
        Choice& choice = ChoiceFor(font);
        if (!choice.outline)
            return false;
        const int32_t mode = ioTracker.topState().textRenderingMode;
        // These defaults stand when PrepareTextRun or SetOutlineSize returns false. The first
        // string goes to the log, the second is the key in the report: mode 9 is logged as
        // "rendering mode 9" but counted under "rendering mode".
        std::string why = "its outlines cannot be made";
        const char* reason = "no outlines";
        try {
            TextRun run;
            TextRunState state;
            if (mode >= 0 && mode <= 7 &&
                PrepareTextRun(mCache, font, ioCommand, ioTracker, run, state) &&
                SetOutlineSize(*run.font))
                return true;
            if (mode < 0 || mode > 7) {
                why = "rendering mode " + std::to_string(mode);
                reason = "rendering mode";
            }
        } catch (const std::exception& e) {
            why = e.what();
            reason = "error";
        }
        ++mReport.operatorsKept;
        ++mReport.keptByReason[reason];
        // One warning per font dictionary; the counters above still take in every refused
        // operator.
        if (!choice.warned) {
            choice.warned = true;
            TS_LOG_WARN("OutlineFonts")
                << "text of font \"" << font->GetBaseFont() << "\" kept as text: " << why;
        }
        return false;
    }

    void Replace(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand,
                 FM::PDFCommandStream& ioOut) override {
        // Decide made sure the run can be set up.
        TextRun run;
        TextRunState state;
        try {
            // The run is built anew from the tracker, as Decide kept nothing. For modes 4 to 7 the
            // outlines also collect in mClip until EndTextObject.
            if (PrepareTextRun(mCache, ioTracker.GetFont(), ioCommand, ioTracker, run, state) &&
                EmitTextRunPath(run, state, ioOut, mClip, mMissing)) {
                ++mReport.operatorsOutlined;
                // The last run outlined before the text object ends sets the precision its clip is
                // written with.
                mClipQuantum = state.quantum;
            }
        } catch (const std::exception& e) {
            TS_LOG_ERROR("OutlineFonts") << "text lost: " << e.what();
        }
    }

    void KeepClippingText(size_t inOperators) override {
        // Both counters rise by the same amount, as in Decide, so operatorsKept stays the sum of
        // the keptByReason values.
        mReport.operatorsKept += inOperators;
        mReport.keptByReason["clipping beside kept text"] += inOperators;
        TS_LOG_WARN("OutlineFonts") << inOperators
                                    << " text operators kept as text: their text object clips "
                                       "and also holds text that stays";
    }

    // The glyphs of clipping text make one clip, applied where the text
    // object ended.
    void EndTextObject(FM::GraphicState&, FM::PDFCommandStream& ioOut) override {
        // With no outlines collected there is no path for W to act on.
        if (mClip.IsEmpty())
            return;
        mClip.AppendToContent(ioOut, true, mClipQuantum);
        // W only marks the current path as a clip; n then ends the path without painting it, and
        // the clip holds from there on. The glyphs share one path because successive clips
        // intersect: two letters clipped one after the other would leave just their overlap.
        ioOut.AddCommand("W");
        ioOut.AddCommand("n");
        // Glyphs left here would be added to the clip of the next text object.
        mClip.Clear();
    }

    const MissingGlyphs& Missing() const { return mMissing; }

  private:
    struct Choice {
        TPdfElement<LPdfDict> keep; // holds the key alive
        bool outline = false;
        bool warned = false;
    };

    // Decided once per font dictionary.
    Choice& ChoiceFor(const std::shared_ptr<LPdfFont>& inFont) {
        TPdfElement<LPdfDict> dict = inFont->GetPdfElementHandle();
        auto found = mChoices.find(dict.get());
        if (found != mChoices.end())
            return found->second;
        Choice choice;
        // The map is keyed by the dictionary's address. If the dictionary were freed, another
        // font's could get the same address and inherit this answer.
        choice.keep = dict;
        choice.outline = OutlineFontByType(*inFont, mTypes);
        // The reference stays valid while later fonts are added, since unordered_map does not move
        // its elements on a rehash; Decide sets warned through it.
        return mChoices.emplace(dict.get(), std::move(choice)).first->second;
    }

    const std::set<std::string>& mTypes;
    OutlineReport& mReport;
    UTSPdfFontCache mCache;
    MissingGlyphs mMissing;
    LPdfPath mClip;
    double mClipQuantum = 0;
    std::unordered_map<const void*, Choice> mChoices;
};

} // namespace

// Counts gather in a local report, so outReport may be null and is overwritten only once the walk
// has finished.
bool RemoveTextFromContent(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                           const std::set<std::string>& inTypesToOutline,
                           std::set<std::string>& ioFontsToKeep, bool& ioWasChanged,
                           OutlineReport* outReport) {
    OutlineReport report;
    Outliner outliner(inTypesToOutline, report);
    RemoveTextFromContent(ioCommands, ioTracker, outliner, ioFontsToKeep, ioWasChanged);
    // Missing glyphs gather in the outliner while Replace runs, so they are complete only after
    // the walk.
    report.missingGlyphs = outliner.Missing();
    for (const auto& [name, count] : report.missingGlyphs)
        TS_LOG_WARN("OutlineFonts") << count << " glyphs missing from font \"" << name << "\"";
    if (outReport != nullptr)
        *outReport = std::move(report);
    return true;
}

bool OutlineFonts(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                  const std::set<std::string>& inTypesToOutline, OutlineReport& outReport) {
    outReport = OutlineReport();
    if (inTypesToOutline.empty())
        return false;
    std::set<std::string> fontsToKeep;
    bool changed = false;
    RemoveTextFromContent(ioCommands, ioTracker, inTypesToOutline, fontsToKeep, changed,
                          &outReport);
    // Font settings are removed only if some text was outlined; fontsToKeep names the fonts that
    // the remaining text still needs.
    if (changed)
        RemoveUnkeptFontSettings(ioCommands, fontsToKeep);
    return changed;
}

bool OutlineFonts(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                  const std::set<std::string>& inTypesToOutline) {
    OutlineReport report;
    return OutlineFonts(ioCommands, ioTracker, inTypesToOutline, report);
}
