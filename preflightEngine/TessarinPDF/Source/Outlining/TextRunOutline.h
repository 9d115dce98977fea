// One text-showing operator as glyph outlines: its pieces, the text state
// it is drawn with, the outlines of its glyphs in user space and the path
// operators that paint them.
#pragma once

#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/LPdfPath.h"
#include "Outlining/TextPieces.h"
#include "utils/geom/Matrix2D.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LPdfFont;
class UTSPdfFont;
class UTSPdfFontCache;

namespace FM {
class GraphicState;
}

// The text state one operator is drawn with.
struct TextRunState {
    tsu::Matrix2D startMatrix; // text space to user space where the text starts
    tsu::Matrix2D parameters;  // [Tfs x Th, 0, 0, Tfs, 0, Trise]
    double rise = 0;           // Trise
    double fontSize = 0;       // Tfs
    double scaling = 1;        // Th, Tz / 100
    double charSpacing = 0;    // Tc
    double wordSpacing = 0;    // Tw
    bool vertical = false;     // the font writes vertically
    int32_t renderingMode = 0; // Tr
    // Coordinates are written to within this (user space), a hundredth of
    // a point on the page under the current transformation.
    double quantum = 0;
};

// The pieces an operator shows: the first operand of Tj and ', the third of
// " (more than two operands), the numbers and strings of TJ's array (other
// elements are passed over). False for an operand of the wrong type;
// std::runtime_error for another operator or too few operands.
bool CollectTextPieces(FM::PDFCommandStream::iterator& ioCommand,
                       std::vector<TextPiece>& outPieces);

// The state of the tracker (before the command) as the operator draws with
// it: ' and " start one leading below the line, " sets Tw and Tc.
void SetupTextRunState(LPdfFont& inFont, FM::PDFCommandStream::iterator& ioCommand,
                       FM::GraphicState& inTracker, TextRunState& outState);

// Pieces, the font's outline font from ioCache and the run state; false
// when the pieces cannot be collected or the font has no usable face.
// Raises std::runtime_error for a malformed operator or a font program
// FreeType refuses.
bool PrepareTextRun(UTSPdfFontCache& ioCache, const std::shared_ptr<LPdfFont>& inFont,
                    FM::PDFCommandStream::iterator& ioCommand, FM::GraphicState& inTracker,
                    TextRun& outRun, TextRunState& outState);

// Sets the face to the size outlines are loaded at; false when the font
// has no face or FreeType refuses the size.
bool SetOutlineSize(UTSPdfFont& ioFont);

// Glyphs shown that their font program lacks, by font name.
using MissingGlyphs = std::map<std::string, uint64_t>;

// The outlines of the run's glyphs in user space, appended to ioPath: each
// glyph where the pen stands, the pen moved by the glyph's advance (the
// width, or for vertical writing the vertical advance of W2/DW2 with the
// glyph placed by its position vector), character and word spacing and TJ
// adjustments. Missing glyphs add nothing; the pen still moves. False when
// the font has no face or its size cannot be set. Glyphs are loaded at 128
// pixels per em, unhinted, once per font (UTSPdfFont::GetGlyphOutline).
bool RenderOutlines(const TextRunState& inState, const TextRun& inRun, LPdfPath& ioPath,
                    MissingGlyphs& ioMissing);

// Renders the run and writes the path with the painting operator of its
// rendering mode (0 f, 1 S, 2 B; 3 and 7 paint nothing). Filled text
// (mode 0) is written in glyph units under one transformation for the run,
// each glyph at its origin and filled on its own, coordinates rounded to
// what the page resolves; the other modes write one path in user space. For modes 4 to 7
// the outlines are also added to ioClip, which the caller turns into one
// clip at the end of the text object. False when rendering fails; true
// with nothing written when there are no outlines.
bool EmitTextRunPath(const TextRun& inRun, const TextRunState& inState,
                     FM::PDFCommandStream& ioCommands, LPdfPath& ioClip, MissingGlyphs& ioMissing);
