// FM::GraphicState: text positions and the boxes of text-showing commands,
// in text space (the callers place them with the text matrix and the CTM and
// add the text rise).
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/Common/LPdfFont.h"

#include <cmath>

namespace FM {

namespace {

// Box in units of the font size, so a width of 2.5 at size 10 is 25 units of text space. The
// callers add chars and spaces to get the number of glyphs, so chars must not include the spaces.
struct Measure {
    Rect2D box{0, 0, 0, 0};
    int64_t chars = 0;
    int64_t spaces = 0;
    bool vertical = false;
};

// Returns false and leaves outMeasure alone when there is no font or it has no encoded form.
bool MeasureString(const std::shared_ptr<LPdfFont>& inFont, const std::string& inBytes,
                   Measure& outMeasure) {
    LPdfEncodedFont* encoded = inFont ? inFont->GetEncodedFont() : nullptr;
    if (encoded == nullptr)
        return false;
    encoded->GetStringBounds(inBytes, outMeasure.box, outMeasure.chars, outMeasure.spaces,
                             outMeasure.vertical);
    return true;
}

// The piece of one string: (x, y, width, height) relative to the pen.
Rect2D PieceOf(const GraphicState::State& inState, const Measure& inM) {
    // A space counts in n and in spaces, so it receives both spacings. Box (0, -0.2, 2.5, 1) at
    // size 10, scaling 100, with 4 chars, 1 space, character spacing 1 and word spacing 2 gives
    // width 25 + 5 + 2 = 32, y = -2 and height 10.
    const double s = inState.fontSize;
    const double h = inState.horizontalScaling / 100.0;
    const double tc = inState.charSpacing;
    const double tw = inState.wordSpacing;
    const double n = double(inM.chars + inM.spaces);
    const double spaces = double(inM.spaces);
    const Rect2D& b = inM.box;
    Rect2D piece;
    if (!inM.vertical) {
        piece.x = b.x * s * h;
        piece.y = b.y * s;
        piece.width = ((b.x + b.width) * s + n * tc + spaces * tw) * h - piece.x;
        piece.height = (b.y + b.height) * s - piece.y;
    } else {
        piece.x = b.x * s * h;
        // Spacing is added to the (negative) vertical displacement, so it
        // shortens the step downwards.
        piece.y = b.y * s + n * tc + spaces * tw;
        piece.width = (b.x + b.width) * s * h - piece.x;
        piece.height = (b.y + b.height) * s - piece.y;
    }
    return piece;
}

// How far the pen moves for the string.
double AdvanceOf(const GraphicState::State& inState, const Measure& inM) {
    const double s = inState.fontSize;
    const double h = inState.horizontalScaling / 100.0;
    const double n = double(inM.chars + inM.spaces);
    const double spaces = double(inM.spaces);
    if (!inM.vertical)
        return ((inM.box.x + inM.box.width) * s + n * inState.charSpacing +
                spaces * inState.wordSpacing) *
               h;
    return inM.box.y * s + n * inState.charSpacing + spaces * inState.wordSpacing;
}

} // namespace

void GraphicState::NextLine() {
    // Equals "0 -leading Td": it starts from the line matrix, so the pen position reached by shown
    // text is forgotten.
    textLineMatrix = tsu::Matrix2D(1, 0, 0, 1, 0, -topState().leading).multiply(textLineMatrix);
    textMatrix = textLineMatrix;
}

void GraphicState::ShowText(const std::string& inBytes) {
    Measure m;
    // A string that cannot be measured leaves the pen where it is.
    if (!MeasureString(GetFont(), inBytes, m))
        return;
    const double advance = AdvanceOf(topState(), m);
    // Only the text matrix moves; the line matrix keeps the start of the line for the next line
    // move.
    if (!m.vertical)
        textMatrix = tsu::Matrix2D(1, 0, 0, 1, advance, 0).multiply(textMatrix);
    else
        textMatrix = tsu::Matrix2D(1, 0, 0, 1, 0, advance).multiply(textMatrix);
}

Rect2D GraphicState::GetTextCommandBounds(PDFCommandStream::iterator& ioCommand) {
    const std::string_view op = ioCommand.GetOperator();
    const size_t count = ioCommand.GetOperandCount();
    if (count == 0)
        return Rect2D();
    // The string or array is the last operand of all four text-showing operators, also of the
    // double quote with its two spacings in front.
    const PDFObjectPtr& last = ioCommand.GetOperand(count - 1);
    if (!last)
        return Rect2D();
    const State& state = topState();
    if (op == "Tj" || op == "'" || op == "\"") {
        if (last->GetKind() != PDFObject::kString)
            return Rect2D();
        Measure m;
        if (!MeasureString(GetFont(), last->AsString()->Decode(), m))
            return Rect2D();
        return PieceOf(state, m);
    }
    if (op != "TJ" || last->GetKind() != PDFObject::kArray)
        return Rect2D();
    std::shared_ptr<LPdfFont> font = GetFont();
    // Stays as constructed when the array holds no string, which gives the same result as a
    // command that shows no text.
    Rect2D acc;
    // The pen moves by each string's advance and by each number's shift,
    // as the text matrix does.
    double pen = 0.0;
    // At size 10 and scaling 100, with a first string advancing by 6, the array [(A) -500 (B)]
    // moves the pen to 6, then by 5 to 11, where the box of B is placed.
    for (const auto& item : last->AsArray()->GetItems()) {
        if (const PDFString* text = item->AsString()) {
            Measure m;
            // One string that cannot be measured makes the whole result unset, rather than a box
            // covering part of the text.
            if (!MeasureString(font, text->Decode(), m))
                return Rect2D();
            Rect2D piece = PieceOf(state, m);
            if (!m.vertical)
                piece.translate(pen, 0);
            else
                piece.translate(0, pen);
            acc.unite(piece);
            pen += AdvanceOf(state, m);
        } else if (const PDFNumber* number = item->AsNumber()) {
            const double t = number->GetReal() * state.fontSize / 1000.0;
            // Horizontal: -t scaled; vertical: -t.
            bool vertical = false;
            // As in Op_TJ, an empty string is measured just to learn the writing direction;
            // without an encoded font it counts as horizontal.
            if (LPdfEncodedFont* encoded = font ? font->GetEncodedFont() : nullptr) {
                Rect2D box(0, 0, 0, 0);
                int64_t a = 0, b = 0;
                encoded->GetStringBounds(std::string(), box, a, b, vertical);
            }
            pen -= vertical ? t : t * state.horizontalScaling / 100.0;
        }
    }
    return acc;
}

} // namespace FM
