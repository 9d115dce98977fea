// Test harness of the content editor: a one-page document with a few
// resources, content bytes walked and rewritten by a graphics accessor, and
// snapshots of the input state at every step, so that a rewrite can be
// checked to reach the same graphics state at every drawing step.
#pragma once

#include "../page_tree_fixture.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Gfx/Gfx_Objects/LPdfGfxEditPath.h"
#include "Gfx/Gfx_State/LPdfGfxCTMEditState.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"
#include "Parsing/PdfGfxOperator.h"

#include <sstream>
#include <string>
#include <vector>

namespace edittest {

inline std::string OpName(uint32_t inCode) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((inCode >> shift) & 0xFF);
        if (c != 0)
            name.push_back(c);
    }
    return inCode == kGfxOp_LongName ? "<long>" : name;
}

// The state a drawing step sees, as text (numbers rounded to 1e-4).
inline std::string Snapshot(LPdfGfxAccessor& inAccessor) {
    LPdfGfxEditState& s = *inAccessor.mInputState;
    std::ostringstream out;
    out.precision(6);
    auto matrix = [&](const tsu::Matrix2D& m) {
        out << '[' << m.a << ' ' << m.b << ' ' << m.c << ' ' << m.d << ' ' << m.tx << ' ' << m.ty
            << ']';
    };
    // A quote operator is written back as Tj after the line move.
    std::string op = OpName(inAccessor.mCurrentOperator);
    if (op == "'" || op == "\"")
        op = "Tj";
    out << op << " ctm";
    matrix(s.GetCTMEditState()->GetCurrentMatrix());
    const LPdfGfxGenEditState& g = *s.GetGenEditState();
    out << " w" << g.GetLineWidth() << " J" << g.GetLineCap() << " j" << g.GetLineJoin() << " M"
        << g.GetMiterLimit() << " d[";
    for (double v : g.GetDashArray())
        out << v << ' ';
    out << ']' << g.GetDashPhase();
    const LPdfGfxColorEditState& c = *s.GetColorEditState();
    for (int side : {0, 1}) {
        out << (side == 0 ? " fill " : " stroke ") << c.GetColorSpaceName(side) << '(';
        for (double v : c.GetComponents(side))
            out << v << ' ';
        out << c.GetPatternName(side) << ')';
    }
    const LPdfGfxTextEditState& t = *s.GetTextEditState();
    out << " font " << t.GetFontName() << ' ' << t.GetFontSize() << " Tc" << t.GetCharSpacing()
        << " Tw" << t.GetWordSpacing() << " Tz" << t.GetScaling() << " TL" << t.GetLeading()
        << " Tr" << t.GetRenderMode() << " Ts" << t.GetRise();
    if (const LPdfGfxTextLineEditState* line = s.GetTextLineEditState()) {
        out << " Tlm";
        matrix(line->GetTextLineMatrix());
    }
    return out.str();
}

class EditDoc {
  public:
    // inResources: the entries of the page's resource dictionary.
    // inExtGStates: further entries of its ExtGState dictionary.
    explicit EditDoc(const std::string& inResources = "", const std::string& inExtGStates = "")
        : mTree({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
                 " /Resources << /ExtGState << /GS1 << /LW 5 /D [[2 1] 0] >> " +
                     inExtGStates + " >> /Font << /F1 5 0 R >> " + inResources + " >> >>",
                 "<< /Length 3 >>\nstream\nq Q\nendstream",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}) {}

    LPdfPDFDoc& Doc() { return mTree.Doc(); }
    LPdfPage& Page() { return mTree.Page(0); }

    std::string Rewrite(const std::string& inContent, const PdfGfxStepFunction& inStep = {}) {
        const SPdfPageContext context(&Page(), nullptr);
        return PdfRewriteContentBytes(&Doc(), inContent, context, inStep);
    }

    // The operators handed out, in order.
    std::vector<std::string> Steps(const std::string& inContent) {
        std::vector<std::string> steps;
        Rewrite(inContent,
                [&](LPdfGfxAccessor& a) { steps.push_back(OpName(a.mCurrentOperator)); });
        return steps;
    }

    // The state at each drawing step (paths, text shown, images, XObjects,
    // shadings).
    std::vector<std::string> States(const std::string& inContent) {
        std::vector<std::string> states;
        Rewrite(inContent, [&](LPdfGfxAccessor& a) {
            const std::string op = OpName(a.mCurrentOperator);
            static const char* kDrawing[] = {"S", "s",  "f",  "F", "f*", "B",  "B*", "b", "b*",
                                             "n", "Tj", "TJ", "'", "\"", "BI", "Do", "sh"};
            for (const char* d : kDrawing) {
                if (op == d)
                    states.push_back(Snapshot(a));
            }
        });
        return states;
    }

  private:
    pagetest::PageTreeTest mTree;
};

} // namespace edittest
