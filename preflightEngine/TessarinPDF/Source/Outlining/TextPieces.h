// The pieces of a text-showing operator: the strings it shows and the
// position adjustments between them (numbers of a TJ array).
#pragma once

#include "Gfx/FMPDFCommandStream.h"

#include <memory>
#include <string>
#include <vector>

class UTSPdfFont;

struct TextPiece {
    bool isString = false;
    double number = 0; // a TJ adjustment, thousandths of text space
    std::string text;  // the string's bytes
};

// The text of one text-showing operator: its pieces and the font object
// (of a font cache) that shows them; null for a font that is not encoded.
struct TextRun {
    std::vector<TextPiece> pieces;
    std::shared_ptr<UTSPdfFont> font;
};

// The pieces the glyph check looks at: the last operand of Tj, ' and "
// (a string), and the elements of TJ's array (numbers and strings; other
// elements are passed over). False for another operator, a missing operand
// or an operand of the wrong type.
bool CollectGlyphCheckPieces(FM::PDFCommandStream::iterator& ioCommand,
                             std::vector<TextPiece>& outPieces);
