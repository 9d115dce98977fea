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
#include <unordered_map>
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
};

struct TextRun {
    std::vector<TextPiece> pieces;
    TextRunState state;
    std::shared_ptr<UTSPdfFont> font;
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
                    TextRun& outRun);

// Glyph outlines in ems, kept per font program and glyph for one content
// (a glyph is loaded from its program once), and the glyphs found missing
// per font name.
class GlyphOutlines {
  public:
    // The outline of a glyph of the run's font in ems; null when the glyph
    // is missing or does not load.
    const LPdfPath* Get(const UTSPdfFont& inFont, uint32_t inGlyph);
    // Glyphs shown that the program lacks, by font name.
    const std::map<std::string, uint64_t>& GetMissing() const { return mMissing; }
    uint64_t GetLoads() const { return mLoads; }

  private:
    struct Glyph {
        bool present = false;
        LPdfPath outline;
    };
    struct Font {
        std::shared_ptr<LPdfFont> keep; // holds the key alive
        std::unordered_map<uint32_t, Glyph> glyphs;
    };
    std::unordered_map<const void*, Font> mFonts;
    std::map<std::string, uint64_t> mMissing;
    uint64_t mLoads = 0;
};

// The outlines of the run's glyphs in user space, appended to ioPath: each
// glyph where the pen stands, the pen moved by the glyph's advance (the
// width, or for vertical writing the vertical advance of W2/DW2 with the
// glyph placed by its position vector), character and word spacing and TJ
// adjustments. Missing glyphs add nothing; the pen still moves. False when
// the font has no face or its size cannot be set.
bool RenderOutlines(const TextRunState& inState, const TextRun& inRun, LPdfPath& ioPath,
                    GlyphOutlines& ioGlyphs);

// Renders the run and writes the path with the painting operator of its
// rendering mode (0 f, 1 S, 2 B; 3 and 7 paint nothing). For modes 4 to 7
// the outlines are also added to ioClip, which the caller turns into one
// clip at the end of the text object. False when rendering fails; true
// with nothing written when there are no outlines.
bool EmitTextRunPath(const TextRun& inRun, FM::PDFCommandStream& ioCommands, LPdfPath& ioClip,
                     GlyphOutlines& ioGlyphs);
