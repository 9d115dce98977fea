// Text runs of one operator turned into glyph outlines in user space.
#include "Outlining/TextRunOutline.h"

#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Glyphs are loaded at 128 pixels per em (26.6: 128 x 64), unhinted, so
// that a coordinate divided by 64 and by 128 is in ems.
constexpr FT_F26Dot6 kEmSize = 128 * 64;
constexpr double kUnitsPerEm = 128.0;
// Outline coordinates are kept to a thousandth of a point on the page: far
// below any device pixel, and shorter to write than full precision.
constexpr double kPagePrecision = 0.001;

bool StringPiece(const FM::PDFObjectPtr& inOperand, std::vector<TextPiece>& outPieces) {
    const FM::PDFString* text = inOperand ? inOperand->AsString() : nullptr;
    if (text == nullptr)
        return false;
    outPieces.push_back(TextPiece{true, 0, text->Decode()});
    return true;
}

// The number of an operand of ", else the fallback.
double NumberOr(const FM::PDFObjectPtr& inOperand, double inFallback) {
    const FM::PDFNumber* number = inOperand ? inOperand->AsNumber() : nullptr;
    return number ? number->GetReal() : inFallback;
}

} // namespace

bool CollectTextPieces(FM::PDFCommandStream::iterator& ioCommand,
                       std::vector<TextPiece>& outPieces) {
    outPieces.clear();
    const std::string_view op = ioCommand.GetOperator();
    const size_t count = ioCommand.GetOperandCount();
    if ((op == "Tj" || op == "'") && count >= 1)
        return StringPiece(ioCommand.GetOperand(0), outPieces);
    if (op == "\"" && count > 2)
        return StringPiece(ioCommand.GetOperand(2), outPieces);
    // TJ's array, as the glyph check reads it.
    if (op == "TJ" && count >= 1)
        return CollectGlyphCheckPieces(ioCommand, outPieces);
    throw std::runtime_error("malformed text operator " + std::string(op));
}

void SetupTextRunState(LPdfFont& inFont, FM::PDFCommandStream::iterator& ioCommand,
                       FM::GraphicState& inTracker, TextRunState& outState) {
    const FM::GraphicState::State& state = inTracker.topState();
    const std::string_view op = ioCommand.GetOperator();
    outState.rise = state.textRise;
    outState.fontSize = state.fontSize;
    outState.scaling = state.horizontalScaling / 100.0;
    outState.renderingMode = state.textRenderingMode;
    outState.wordSpacing = state.wordSpacing;
    outState.charSpacing = state.charSpacing;
    if (op == "\"" && ioCommand.GetOperandCount() > 1) {
        outState.wordSpacing = NumberOr(ioCommand.GetOperand(0), state.wordSpacing);
        outState.charSpacing = NumberOr(ioCommand.GetOperand(1), state.charSpacing);
    }
    // ' and " move to the next line first.
    if (op == "'" || op == "\"")
        outState.startMatrix =
            tsu::Matrix2D(1, 0, 0, 1, 0, -state.leading).multiply(inTracker.textLineMatrix);
    else
        outState.startMatrix = inTracker.textMatrix;
    outState.vertical = false;
    if (auto* encoded = dynamic_cast<LPdfEncodedFont*>(&inFont)) {
        Rect2D box(0, 0, 0, 0);
        int64_t chars = 0, spaces = 0;
        encoded->GetStringBounds(std::string(), box, chars, spaces, outState.vertical);
    }
    const tsu::Matrix2D& ctm = state.ctm;
    const double scale = std::max(std::hypot(ctm.a, ctm.b), std::hypot(ctm.c, ctm.d));
    outState.quantum = scale > 0 && std::isfinite(scale) ? kPagePrecision / scale : 0;
    outState.parameters = tsu::Matrix2D(outState.fontSize * outState.scaling, 0, 0,
                                        outState.fontSize, 0, outState.rise);
}

bool PrepareTextRun(UTSPdfFontCache& ioCache, const std::shared_ptr<LPdfFont>& inFont,
                    FM::PDFCommandStream::iterator& ioCommand, FM::GraphicState& inTracker,
                    TextRun& outRun, TextRunState& outState) {
    outRun = TextRun();
    if (!CollectTextPieces(ioCommand, outRun.pieces))
        return false;
    if (dynamic_cast<LPdfEncodedFont*>(inFont.get()) == nullptr)
        return false;
    ioCache.GetUTSPdfFont(inFont, outRun.font);
    if (!outRun.font || outRun.font->GetFace() == nullptr)
        return false;
    SetupTextRunState(*inFont, ioCommand, inTracker, outState);
    return true;
}

bool SetOutlineSize(UTSPdfFont& ioFont) {
    return ioFont.GetFace() != nullptr &&
           FT_Set_Char_Size(ioFont.GetFace(), 0, kEmSize, 72, 72) == 0;
}

bool RenderOutlines(const TextRunState& inState, const TextRun& inRun, LPdfPath& ioPath,
                    MissingGlyphs& ioMissing) {
    if (!inRun.font || !SetOutlineSize(*inRun.font))
        return false;
    const double size = inState.fontSize;
    const double scaling = inState.scaling;
    const auto* type0 = inState.vertical
                            ? dynamic_cast<const LPdfType0Font*>(inRun.font->GetFont().get())
                            : nullptr;
    const LPdfCIDFont* cidFont = type0 ? type0->GetDescendantFont().get() : nullptr;
    // The pen in text space, from the start of the run.
    double penX = 0, penY = 0;
    const std::string& name =
        inRun.font->GetFont() ? inRun.font->GetFont()->GetBaseFont() : inRun.font->GetKey();
    std::vector<GlyphRecord> glyphs;
    for (const TextPiece& piece : inRun.pieces) {
        if (!piece.isString) {
            const double shift = piece.number * size / 1000.0;
            if (inState.vertical)
                penY -= shift;
            else
                penX -= shift * scaling;
            continue;
        }
        inRun.font->GetGlyphs(piece.text, glyphs);
        size_t position = 0;
        for (const GlyphRecord& glyph : glyphs) {
            // Vertical writing: the glyph hangs from its position vector
            // (vx, vy) and the pen moves by w1y (W2, else DW2), spacing
            // added to that (negative) displacement.
            PdfVerticalMetrics metrics = {-1000, int64_t(glyph.width / 2), 880};
            if (type0 != nullptr) {
                size_t length = 1;
                int64_t cid = 0;
                type0->ReadCode(piece.text, position, length, cid);
                position += std::max<size_t>(length, 1);
                if (cidFont != nullptr)
                    cidFont->GetVerticalMetrics(cid, metrics);
            }
            double x = penX;
            double y = penY + inState.rise;
            if (inState.vertical) {
                x -= double(metrics[1]) / 1000.0 * size * scaling;
                y -= double(metrics[2]) / 1000.0 * size;
            }
            // Face units (pixels at 128 per em) to ems, to text space at
            // the pen, to user space.
            const tsu::Matrix2D place =
                tsu::Matrix2D(1 / kUnitsPerEm, 0, 0, 1 / kUnitsPerEm, 0, 0)
                    .multiply(tsu::Matrix2D(size * scaling, 0, 0, size, x, y))
                    .multiply(inState.startMatrix);
            if (!inRun.font->GetGlyphOutline(glyph.glyph, ioPath, place))
                ++ioMissing[name];
            const double spacing = inState.charSpacing + (glyph.isSpace ? inState.wordSpacing : 0);
            if (inState.vertical)
                penY += double(metrics[0]) * size / 1000.0 + spacing;
            else
                penX += (glyph.width * size / 1000.0 + spacing) * scaling;
        }
    }
    return true;
}

bool EmitTextRunPath(const TextRun& inRun, const TextRunState& inState,
                     FM::PDFCommandStream& ioCommands, LPdfPath& ioClip, MissingGlyphs& ioMissing) {
    LPdfPath path;
    if (!RenderOutlines(inState, inRun, path, ioMissing))
        return false;
    if (path.IsEmpty())
        return true;
    const int32_t mode = inState.renderingMode;
    if (mode >= 4)
        ioClip.AppendTransformed(path, tsu::Matrix2D());
    static const char* const kPaint[] = {"f", "S", "B", nullptr};
    const char* paint = kPaint[(mode % 4 + 4) % 4];
    if (paint != nullptr) {
        path.AppendToContent(ioCommands, true, inState.quantum);
        ioCommands.AddCommand(paint);
    }
    return true;
}
