// Display names of the colour spaces of a check run's structure record, as
// the inspector and the document's HTML report show them; the words come from
// the "PDFInspector" string table.
#pragma once

#include "main/AnalysisRecord.h"

#include <vector>

// The name of the space, or of its default space unless ignoreDefault.
ustring colourSpaceName(const umessage& root, const AnalysisColourSpace& space,
                        bool ignoreDefault = false);

// The walk along "default" and "base" links: at most kColourSpaceLinkDepth
// steps, and a link back to a space already on the way counts as no link, so
// a space that names itself (directly or in a loop) stops there.
constexpr int kColourSpaceLinkDepth = 8;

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
};
