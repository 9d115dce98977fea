// Text runs of one operator turned into glyph outlines: written compactly in
// glyph units for filled text, in user space otherwise.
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
// Outline coordinates are kept to a hundredth of a point on the page: a
// third of a device pixel at 2400 dpi, and short to write.
constexpr double kPagePrecision = 0.01;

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

namespace {

// Calls inGlyph(glyph, x, y) for every glyph of the run, in order, with the
// text-space position of its origin (rise and, for vertical writing, the
// position vector included): the pen starts at 0 and moves by the glyph's
// advance, character and word spacing and TJ adjustments.
template <class GlyphFunction>
void WalkGlyphs(const TextRunState& inState, const TextRun& inRun, GlyphFunction&& inGlyph) {
    const double size = inState.fontSize;
    const double scaling = inState.scaling;
    const auto* type0 = inState.vertical
                            ? dynamic_cast<const LPdfType0Font*>(inRun.font->GetFont().get())
                            : nullptr;
    const LPdfCIDFont* cidFont = type0 ? type0->GetDescendantFont().get() : nullptr;
    // The pen in text space, from the start of the run.
    double penX = 0, penY = 0;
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
            inGlyph(glyph.glyph, x, y);
            const double spacing = inState.charSpacing + (glyph.isSpace ? inState.wordSpacing : 0);
            if (inState.vertical)
                penY += double(metrics[0]) * size / 1000.0 + spacing;
            else
                penX += (glyph.width * size / 1000.0 + spacing) * scaling;
        }
    }
}

const std::string& FontName(const TextRun& inRun) {
    return inRun.font->GetFont() ? inRun.font->GetFont()->GetBaseFont() : inRun.font->GetKey();
}

// A value rounded to a multiple of the quantum, without a negative zero.
double RoundTo(double inValue, double inQuantum) {
    const double rounded = std::round(inValue / inQuantum) * inQuantum;
    return rounded == 0 ? 0.0 : rounded;
}

// The largest power of ten at or below the value (which is positive).
double PowerOfTenBelow(double inValue) {
    return std::pow(10.0, std::floor(std::log10(inValue)));
}

// Writes a glyph's outline for filling, every point rounded to the
// quantum: m, l and c, with v and y where a control point falls on the
// current point or on the end point. Subpaths are left open (a fill closes
// them): lines that go nowhere and a last line back to the start are left
// out.
void WriteGlyphPath(const LPdfPath& inOutline, double inQuantum, FM::PDFCommandStream& ioCommands) {
    const std::vector<Point2D>& points = inOutline.GetPoints();
    const std::vector<uint8_t>& verbs = inOutline.GetVerbs();
    const size_t count = points.size();
    const auto r = [&](const Point2D& inPoint) {
        return Point2D(RoundTo(inPoint.x, inQuantum), RoundTo(inPoint.y, inQuantum));
    };
    const auto same = [](const Point2D& inA, const Point2D& inB) {
        return inA.x == inB.x && inA.y == inB.y;
    };
    Point2D current(0, 0);
    Point2D start(0, 0);
    Point2D exact(0, 0);
    const auto curve = [&](const Point2D& inC1, const Point2D& inC2, const Point2D& inEnd) {
        const Point2D c1 = r(inC1), c2 = r(inC2), end = r(inEnd);
        const bool firstOnStart = same(c1, current);
        const bool secondOnEnd = same(c2, end);
        if (firstOnStart && secondOnEnd) {
            if (!same(end, current))
                ioCommands.AddCommandWithTwoNumbers("l", end.x, end.y);
        } else if (firstOnStart) {
            ioCommands.AddCommandWithFourNumbers("v", c2.x, c2.y, end.x, end.y);
        } else if (secondOnEnd) {
            ioCommands.AddCommandWithFourNumbers("y", c1.x, c1.y, end.x, end.y);
        } else {
            ioCommands.AddCommandWithSixNumbers("c", c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        }
        current = end;
        exact = inEnd;
    };
    for (size_t i = 0; i < count;) {
        const Point2D& p = points[i];
        switch (verbs[i]) {
        case LPdfPath::kMove:
            current = r(p);
            start = current;
            exact = p;
            ioCommands.AddCommandWithTwoNumbers("m", current.x, current.y);
            ++i;
            break;
        case LPdfPath::kLine: {
            const Point2D end = r(p);
            // The fill closes the subpath: a last line back to its start is
            // left out.
            const bool closing =
                same(end, start) && (i + 1 >= count || verbs[i + 1] == LPdfPath::kMove);
            if (!same(end, current) && !closing)
                ioCommands.AddCommandWithTwoNumbers("l", end.x, end.y);
            current = end;
            exact = p;
            ++i;
            break;
        }
        case LPdfPath::kQuad: {
            if (i + 1 >= count) {
                i = count;
                break;
            }
            // Control Q between P0 and P1: the cubic's controls are
            // (P0 + 2Q) / 3 and (2Q + P1) / 3, from the unrounded points.
            const Point2D& q = p;
            const Point2D& p1 = points[i + 1];
            curve(Point2D((exact.x + 2 * q.x) / 3, (exact.y + 2 * q.y) / 3),
                  Point2D((2 * q.x + p1.x) / 3, (2 * q.y + p1.y) / 3), p1);
            i += 2;
            break;
        }
        case LPdfPath::kCurve:
            if (i + 2 >= count) {
                i = count;
                break;
            }
            curve(p, points[i + 1], points[i + 2]);
            i += 3;
            break;
        default:
            ++i;
            break;
        }
    }
}

// Glyph units tried for the compact form, per em: the first that keeps the
// run within the precision is taken.
constexpr double kGlyphUnits[] = {1000, 100, 10, 1};
// The writer prints reals to six decimals.
constexpr double kPrintedStep = 1e-6;

struct PlacedGlyph {
    uint32_t glyph;
    double x, y;
};

// A filled run written compactly: "q", one "cm" from glyph units (a
// thousandth of an em, or a larger unit, scaled by Tfs and Tz) to user
// space, then for each glyph with an outline a translation from the
// previous glyph's origin ("1 0 0 1 dx dy cm"), its outline rounded to what
// the output resolves and "f"; "Q" ends it. Each glyph being filled on its
// own paints as the text did, glyph by glyph. False, with nothing written,
// when the run's matrix cannot be printed precisely enough for the run's
// extent (a degenerate size or transformation); the caller then writes the
// run in user space.
bool EmitFilledGlyphs(const TextRun& inRun, const TextRunState& inState,
                      FM::PDFCommandStream& ioCommands, MissingGlyphs& ioMissing) {
    const double width = inState.fontSize * inState.scaling;
    const double height = inState.fontSize;
    const double tolerance = inState.quantum;
    if (!(tolerance > 0) || !std::isfinite(width) || !std::isfinite(height) || width == 0 ||
        height == 0)
        return false;
    std::vector<PlacedGlyph> placed;
    double extentX = 0, extentY = 0;
    WalkGlyphs(inState, inRun, [&](uint32_t inGlyph, double inX, double inY) {
        placed.push_back({inGlyph, inX, inY});
        extentX = std::max(extentX, std::fabs(inX));
        extentY = std::max(extentY, std::fabs(inY));
    });
    // The unit: a point p of glyph units lies at p x unitMatrix in user
    // space; its six numbers are printed to six decimals, which moves a
    // point by up to (|px| + |py|) times the largest change of a, b, c, d
    // plus that of tx, ty. Half the tolerance is left for that, half for
    // rounding the coordinates.
    double units = 0, quantum = 0;
    tsu::Matrix2D unitMatrix;
    for (const double perEm : kGlyphUnits) {
        const tsu::Matrix2D matrix =
            tsu::Matrix2D(width / perEm, 0, 0, height / perEm, 0, 0).multiply(inState.startMatrix);
        const double scale =
            std::max(std::hypot(matrix.a, matrix.b), std::hypot(matrix.c, matrix.d));
        if (!(scale > 0) || !std::isfinite(scale))
            return false;
        // Glyphs reach about two ems beyond their origin.
        const double reach = (extentX / std::fabs(width) + extentY / std::fabs(height) + 4) * perEm;
        const auto change = [](double inValue) {
            return std::fabs(inValue - std::round(inValue / kPrintedStep) * kPrintedStep);
        };
        const double printingError = reach * std::max({change(matrix.a), change(matrix.b),
                                                       change(matrix.c), change(matrix.d)}) +
                                     std::max(change(matrix.tx), change(matrix.ty));
        const double step = std::min(1.0, PowerOfTenBelow(tolerance / (2 * scale)));
        if (printingError <= tolerance / 2 && step >= 1e-5 && std::isfinite(reach)) {
            units = perEm;
            quantum = step;
            unitMatrix = matrix;
            break;
        }
    }
    if (units == 0)
        return false;

    const tsu::Matrix2D toUnits(units / kUnitsPerEm, 0, 0, units / kUnitsPerEm, 0, 0);
    const std::string& name = FontName(inRun);
    LPdfPath outline;
    bool started = false;
    double originX = 0, originY = 0;
    for (const PlacedGlyph& glyph : placed) {
        outline.Clear();
        if (!inRun.font->GetGlyphOutline(glyph.glyph, outline, toUnits)) {
            ++ioMissing[name];
            continue;
        }
        if (outline.IsEmpty())
            continue;
        if (!started) {
            ioCommands.AddCommand("q");
            ioCommands.AddCommandWithSixNumbers("cm", unitMatrix.a, unitMatrix.b, unitMatrix.c,
                                                unitMatrix.d, unitMatrix.tx, unitMatrix.ty);
            started = true;
        }
        const double x = RoundTo(glyph.x * units / width, quantum);
        const double y = RoundTo(glyph.y * units / height, quantum);
        if (x != originX || y != originY) {
            ioCommands.AddCommandWithSixNumbers("cm", 1, 0, 0, 1, RoundTo(x - originX, quantum),
                                                RoundTo(y - originY, quantum));
            originX = x;
            originY = y;
        }
        WriteGlyphPath(outline, quantum, ioCommands);
        ioCommands.AddCommand("f");
    }
    if (started)
        ioCommands.AddCommand("Q");
    return true;
}

} // namespace

bool RenderOutlines(const TextRunState& inState, const TextRun& inRun, LPdfPath& ioPath,
                    MissingGlyphs& ioMissing) {
    if (!inRun.font || !SetOutlineSize(*inRun.font))
        return false;
    const double size = inState.fontSize;
    const double scaling = inState.scaling;
    const std::string& name = FontName(inRun);
    WalkGlyphs(inState, inRun, [&](uint32_t inGlyph, double inX, double inY) {
        // Face units (pixels at 128 per em) to ems, to text space at the
        // pen, to user space.
        const tsu::Matrix2D place =
            tsu::Matrix2D(1 / kUnitsPerEm, 0, 0, 1 / kUnitsPerEm, 0, 0)
                .multiply(tsu::Matrix2D(size * scaling, 0, 0, size, inX, inY))
                .multiply(inState.startMatrix);
        if (!inRun.font->GetGlyphOutline(inGlyph, ioPath, place))
            ++ioMissing[name];
    });
    return true;
}

bool EmitTextRunPath(const TextRun& inRun, const TextRunState& inState,
                     FM::PDFCommandStream& ioCommands, LPdfPath& ioClip, MissingGlyphs& ioMissing) {
    const int32_t mode = inState.renderingMode;
    // Filled text, by far the most common, is written glyph by glyph in
    // glyph units; stroked text keeps user space, where the line width and
    // dashes are meant, and clipping text adds to one clip in user space.
    if (mode == 0) {
        if (!inRun.font || !SetOutlineSize(*inRun.font))
            return false;
        if (EmitFilledGlyphs(inRun, inState, ioCommands, ioMissing))
            return true;
    }
    LPdfPath path;
    if (!RenderOutlines(inState, inRun, path, ioMissing))
        return false;
    if (path.IsEmpty())
        return true;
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
