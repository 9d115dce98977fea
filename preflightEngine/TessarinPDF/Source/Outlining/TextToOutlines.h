// Text to outlines: the text of the chosen font types in a page or form
// content becomes filled or stroked glyph outlines.
#pragma once

#include <set>
#include <string>

namespace FM {
class GraphicState;
class PDFCommandStream;
} // namespace FM

// inTypesToOutline holds PDF font subtype names ("TrueType", "Type1", ...).
// True when the content changed.
bool OutlineFonts(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                  const std::set<std::string>& inTypesToOutline);
