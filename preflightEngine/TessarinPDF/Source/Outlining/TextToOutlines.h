// Text to outlines: the text of the chosen font types in a page or form
// content becomes filled, stroked or clipping glyph outlines.
//
// Text is outlined only when its font is embedded, of a chosen type, and
// its outlines can be made (a face, a text state the operator can be drawn
// with); other text stays, in text objects of its own, and is reported.
// Text in a clipping mode (4 to 7) makes one clip per text object, as the
// text would at its ET.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class LPdfFont;

namespace FM {
class GraphicState;
class PDFCommandStream;
} // namespace FM

// What one call outlined and what it had to keep.
struct OutlineReport {
    uint64_t operatorsOutlined = 0;
    // Operators of fonts that were to be outlined but whose outlines could
    // not be made: they stay as text.
    uint64_t operatorsKept = 0;
    // The same by reason: "no outlines" (no face or text state to draw
    // them), "rendering mode", "error", "clipping beside kept text".
    std::map<std::string, uint64_t> keptByReason;
    // Glyphs shown that the font program lacks (nothing is drawn for
    // them), by font name.
    std::map<std::string, uint64_t> missingGlyphs;
};

// inTypesToOutline holds PDF font subtype names ("TrueType", "Type1",
// "MMType1", "Type0", "CIDFontType0", "CIDFontType2"). True when the
// content changed. The tracker is positioned at the start of the content
// and ends there.
bool OutlineFonts(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                  const std::set<std::string>& inTypesToOutline);
bool OutlineFonts(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                  const std::set<std::string>& inTypesToOutline, OutlineReport& outReport);

// Replaces the text to outline by its outlines (see TextObjectSplit.h for
// the text objects); ioFontsToKeep receives the fonts of the text that
// stays; ioWasChanged is set when any text was outlined. Always true.
bool RemoveTextFromContent(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                           const std::set<std::string>& inTypesToOutline,
                           std::set<std::string>& ioFontsToKeep, bool& ioWasChanged,
                           OutlineReport* outReport = nullptr);

// Whether the font (or a Type 0 font's descendant) has its program
// embedded (FontFile, FontFile2 or FontFile3 of its descriptor).
bool FontIsEmbedded(LPdfFont& inFont);

// Whether text of the font is to be outlined: embedded, and its type (for
// a Type 0 font "Type0" or its descendant's type) in the set. Logs a
// warning for a font that is not embedded.
bool OutlineFontByType(LPdfFont& inFont, const std::set<std::string>& inTypesToOutline);
