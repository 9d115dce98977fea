// Names and texts of the resources of a check run's structure record (colour
// spaces, colours, shadings, patterns, fonts, image filters) as the inspector
// and the document's HTML report show them; the words come from the
// "PDFInspector" string table. Absent records give empty texts.
#pragma once

#include "app/AnalysisRecord.h"

#include <vector>

// The name of the space, or of its default space unless ignoreDefault.
ustring colourSpaceName(const umessage& root, const AnalysisColourSpace& space,
                        bool ignoreDefault = false);
// The second column beside the name: an Indexed space's base description, a
// Separation's "Alternate" space; else empty.
ustring colourSpaceDescription(const umessage& root, const AnalysisColourSpace& space);

// The values of a colour as text in its own space ("0c 0m 0y 100k"), or in a
// given space; empty for an absent space.
ustring colourValueText(const umessage& root, const AnalysisColour& colour);
ustring colourSpaceValueText(const umessage& root, const AnalysisColourSpace& space,
                             const AnalysisColour& colour);
// "Overprinting " when the colour overprints, then its name translated.
ustring colourDescription(const AnalysisColour& colour);

ustring shadingTypeName(const AnalysisShading& shading);
// "Coloured"/"Uncoloured" for tiling patterns, "(Shading #n)" for shading ones.
ustring patternKindText(const AnalysisColour& colour);

// Font type texts of the check run ("Type1", "CIDFontType2"…) as shown.
ustring fontTypeName(const ustring& type);
ustring fontEmbeddingText(const AnalysisFont& font);
// "FlateDecode" → "ZIP"; "-" for a filter without a short name.
ustring filterShortName(const ustring& filter);

// The walk along colour-space links ("default", "base", "alt", a DeviceN
// colourant's spot space): a link back to a space already on the way counts
// as no link, so a space that names itself (directly or in a loop) stops
// there; the way is at most kColourSpaceLinkDepth steps deep and the whole
// walk follows at most kColourSpaceLinkSteps links, so branching records
// (colourants that name spaces with colourants…) cost a bounded amount.
constexpr int kColourSpaceLinkDepth = 8;
constexpr int kColourSpaceLinkSteps = 64;

class ColourSpaceLinkWalk {
  public:
    explicit ColourSpaceLinkWalk(const AnalysisColourSpace& start) {
        mPath.push_back(start.record());
    }
    // The linked space when it may be followed (then leave() once done with
    // it), else the empty handle.
    AnalysisColourSpace follow(const AnalysisColourSpace& linked);
    void leave() { mPath.pop_back(); }

  private:
    std::vector<const umessage*> mPath; // the spaces on the way, the start first
    int mSteps = 0;
};

// Runs body on the linked space when the walk may follow it and returns its
// answer; otherwise returns fallback.
template <class Body, class Result>
Result followLink(ColourSpaceLinkWalk& walk, const AnalysisColourSpace& linked, Result fallback,
                  Body&& body) {
    const AnalysisColourSpace next = walk.follow(linked);
    if (next.empty())
        return fallback;
    Result result = body(next);
    walk.leave();
    return result;
}
