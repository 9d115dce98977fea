// The operator table of FM::GraphicState: the 73 content operators with their
// minimum operand counts and handlers, and the ExtGState parameters.
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/Common/LPdfFont.h"

#include <algorithm>
#include <stdexcept>

namespace FM {

namespace {

using It = PDFCommandStream::iterator;

// Positions count from 1, as operands are numbered in the operator's syntax, while GetOperand
// counts from 0; position 0 would wrap around, since the type is unsigned. There is no bounds
// check here: the caller must know the operand exists, from the table's minimum count or its own
// test.
double Num(It& ioCommand, size_t inPosition) {
    return PDFObject::GetNumber(ioCommand.GetOperand(inPosition - 1));
}

// The value of GetNumber is dropped; the call stands as the type check. AsNumber yields null for
// another kind of object, as the tests elsewhere in this file show, and it is dereferenced here
// without a test, so the first call must stay ahead of it.
int32_t Int(It& ioCommand, size_t inPosition) {
    const PDFObjectPtr& value = ioCommand.GetOperand(inPosition - 1);
    PDFObject::GetNumber(value);
    return value->AsNumber()->GetInt();
}

const std::string& Name(It& ioCommand, size_t inPosition) {
    return PDFObject::GetName(ioCommand.GetOperand(inPosition - 1));
}

std::string Text(It& ioCommand, size_t inPosition) {
    return PDFObject::GetString(ioCommand.GetOperand(inPosition - 1)).Decode();
}

// Reads the six operands a b c d e f in the order content writes them, for cm and Tm.
tsu::Matrix2D Matrix(It& ioCommand) {
    return tsu::Matrix2D(Num(ioCommand, 1), Num(ioCommand, 2), Num(ioCommand, 3), Num(ioCommand, 4),
                         Num(ioCommand, 5), Num(ioCommand, 6));
}

// Stands in the table for operators that change nothing the tracker keeps, such as the
// marked-content ones. They still need an entry, because an operator without one is reported as
// unknown.
void NoEffect(GraphicState&, It&) {}

// ---- general state ----
void Op_q(GraphicState& s, It&) {
    s.SaveState();
}
void Op_Q(GraphicState& s, It&) {
    s.RestoreState();
}
// The operand matrix goes on the left, so new coordinates pass through it before the old CTM. With
// a CTM that scales by 2, "1 0 0 1 10 0 cm" puts the new origin at x = 20, not 10; swapping the
// factors would give 10.
void Op_cm(GraphicState& s, It& c) {
    const tsu::Matrix2D m = Matrix(c);
    s.topState().ctm = m.multiply(s.topState().ctm);
}
void Op_w(GraphicState& s, It& c) {
    s.topState().lineWidth = Num(c, 1);
}
void Op_J(GraphicState& s, It& c) {
    s.topState().lineCap = Int(c, 1);
}
void Op_j(GraphicState& s, It& c) {
    s.topState().lineJoin = Int(c, 1);
}
void Op_M(GraphicState& s, It& c) {
    s.topState().miterLimit = Num(c, 1);
}
void Op_ri(GraphicState& s, It& c) {
    s.topState().renderingIntent = Name(c, 1);
}
void Op_i(GraphicState& s, It& c) {
    s.topState().flatness = Num(c, 1);
}
void Op_gs(GraphicState& s, It& c) {
    s.ApplyExtGState(Name(c, 1));
}

// ---- colour ----
void SetSpace(GraphicState& s, It& c, bool inStroke) {
    GraphicState::ColorSpace space;
    if (!s.FetchColorSpace(Name(c, 1), space))
        return;
    (inStroke ? s.topState().strokeColorSpace : s.topState().fillColorSpace) = space;
}
void Op_CS(GraphicState& s, It& c) {
    SetSpace(s, c, true);
}
void Op_cs(GraphicState& s, It& c) {
    SetSpace(s, c, false);
}

// The number of operands depends on the current colour space, which the table cannot express: it
// asks for one at least. The real count is therefore checked here. With a four-component space,
// "0.1 0.2 0.3 sc" throws and the old colour stays, since the state is written last.
void SetComponents(GraphicState& s, It& c, bool inStroke) {
    const GraphicState::ColorSpace& space =
        inStroke ? s.topState().strokeColorSpace : s.topState().fillColorSpace;
    // An unknown count (-1) becomes 0, which would otherwise turn into a huge size_t; the colour
    // then gets an empty component list.
    const size_t n = space.components > 0 ? size_t(space.components) : 0;
    if (c.GetOperandCount() < n)
        throw std::runtime_error("not enough argument for pdf command");
    std::vector<double> components;
    for (size_t i = 1; i <= n; ++i)
        components.push_back(Num(c, i));
    GraphicState::Color color;
    color.components = std::move(components);
    (inStroke ? s.topState().strokeColor : s.topState().fillColor) = color;
}
void Op_SC(GraphicState& s, It& c) {
    SetComponents(s, c, true);
}
void Op_sc(GraphicState& s, It& c) {
    SetComponents(s, c, false);
}

// Takes the operands as they come instead of asking the colour space for a count, since a pattern
// name may follow the numbers or stand alone. "0.2 0.4 /P1 scn" gives the components {0.2, 0.4}
// and the pattern name P1; operands of other kinds are passed over.
void SetComponentsN(GraphicState& s, It& c, bool inStroke) {
    // Starting from a fresh Color drops the pattern name of the previous colour when this command
    // gives numbers only.
    GraphicState::Color color;
    std::vector<double> components;
    for (const auto& operand : c.GetOperands()) {
        if (const PDFNumber* number = operand->AsNumber())
            components.push_back(number->GetReal());
        else if (const PDFName* name = operand->AsName())
            color.patternName = name->GetText();
    }
    color.components = std::move(components);
    (inStroke ? s.topState().strokeColor : s.topState().fillColor) = color;
}
void Op_SCN(GraphicState& s, It& c) {
    SetComponentsN(s, c, true);
}
void Op_scn(GraphicState& s, It& c) {
    SetComponentsN(s, c, false);
}

// The device operators set space and colour together, so "1 0 0 rg" needs no cs before it. The new
// Color has no pattern name, which ends the use of a pattern set earlier. inCount must match the
// component count of the family.
void SetDevice(GraphicState& s, It& c, bool inStroke, const char* inFamily, size_t inCount) {
    GraphicState::State& state = s.topState();
    (inStroke ? state.strokeColorSpace : state.fillColorSpace) = DeviceColorSpace(inFamily);
    std::vector<double> components;
    for (size_t i = 1; i <= inCount; ++i)
        components.push_back(Num(c, i));
    GraphicState::Color color;
    color.components = std::move(components);
    (inStroke ? state.strokeColor : state.fillColor) = color;
}
void Op_G(GraphicState& s, It& c) {
    SetDevice(s, c, true, "DeviceGray", 1);
}
void Op_g(GraphicState& s, It& c) {
    SetDevice(s, c, false, "DeviceGray", 1);
}
void Op_RG(GraphicState& s, It& c) {
    SetDevice(s, c, true, "DeviceRGB", 3);
}
void Op_rg(GraphicState& s, It& c) {
    SetDevice(s, c, false, "DeviceRGB", 3);
}
void Op_K(GraphicState& s, It& c) {
    SetDevice(s, c, true, "DeviceCMYK", 4);
}
void Op_k(GraphicState& s, It& c) {
    SetDevice(s, c, false, "DeviceCMYK", 4);
}

// ---- text ----
void Op_BT(GraphicState& s, It&) {
    s.textMatrix = s.textLineMatrix = tsu::Matrix2D();
}
void Op_Tc(GraphicState& s, It& c) {
    s.topState().charSpacing = Num(c, 1);
}
void Op_Tw(GraphicState& s, It& c) {
    s.topState().wordSpacing = Num(c, 1);
}
// Kept as the percentage content gives, 100 being normal width; the places that use it divide by
// 100.
void Op_Tz(GraphicState& s, It& c) {
    s.topState().horizontalScaling = Num(c, 1);
}
void Op_TL(GraphicState& s, It& c) {
    s.topState().leading = Num(c, 1);
}
// Only the name is recorded and no font is looked up here. The held font must be dropped, or the
// font of the previous Tf or ExtGState would remain beside the new name.
void Op_Tf(GraphicState& s, It& c) {
    s.topState().fontName = Name(c, 1);
    s.topState().font.reset();
    s.topState().fontSize = Num(c, 2);
}
void Op_Tr(GraphicState& s, It& c) {
    s.topState().textRenderingMode = Int(c, 1);
}
void Op_Ts(GraphicState& s, It& c) {
    s.topState().textRise = Num(c, 1);
}
// Moves from the start of the current line, not from the pen, so text already shown on the line
// has no influence. The offset is multiplied on the left and is thus measured in the line's own
// scale: after "12 0 0 12 100 700 Tm", "0 -1 Td" leads to (100, 688).
void MoveLine(GraphicState& s, double inX, double inY) {
    s.textLineMatrix = tsu::Matrix2D(1, 0, 0, 1, inX, inY).multiply(s.textLineMatrix);
    s.textMatrix = s.textLineMatrix;
}
void Op_Td(GraphicState& s, It& c) {
    MoveLine(s, Num(c, 1), Num(c, 2));
}
void Op_TD(GraphicState& s, It& c) {
    const double tx = Num(c, 1);
    const double ty = Num(c, 2);
    // The sign is turned because leading is a distance downwards: "0 -14 TD" stores 14, and a
    // following T* moves down by 14 again.
    s.topState().leading = -ty;
    MoveLine(s, tx, ty);
}
void Op_Tm(GraphicState& s, It& c) {
    s.textMatrix = s.textLineMatrix = Matrix(c);
}
void Op_Tstar(GraphicState& s, It&) {
    s.NextLine();
}
void Op_Tj(GraphicState& s, It& c) {
    s.ShowText(Text(c, 1));
}
// The line move has to come first, because NextLine overwrites the text matrix with the line
// matrix and would discard the advance of the string.
void Op_Quote(GraphicState& s, It& c) {
    s.NextLine();
    s.ShowText(Text(c, 1));
}
// Word spacing is the first operand and character spacing the second. Both are stored before
// ShowText, which reads them from the state to compute the advance, and they stay in force for
// later text.
void Op_DoubleQuote(GraphicState& s, It& c) {
    s.topState().wordSpacing = Num(c, 1);
    s.topState().charSpacing = Num(c, 2);
    s.NextLine();
    s.ShowText(Text(c, 3));
}
void Op_TJ(GraphicState& s, It& c) {
    const PDFArray& array = PDFObject::GetArray(c.GetOperand(0));
    std::shared_ptr<LPdfFont> font = s.GetFont();
    LPdfEncodedFont* encoded = font ? font->GetEncodedFont() : nullptr;
    // Without an encoded font nothing can be measured, so the whole command leaves the text matrix
    // alone, the numbers in the array included.
    if (encoded == nullptr)
        return;
    Rect2D box(0, 0, 0, 0);
    int64_t chars = 0, spaces = 0;
    bool vertical = false;
    // Measuring an empty string serves only to learn the writing direction; the box and counts are
    // not used. It has to be known before the loop, as the array may begin with a number.
    encoded->GetStringBounds(std::string(), box, chars, spaces, vertical);
    const GraphicState::State& state = s.topState();
    // Strings and numbers must be handled in array order, since each moves the matrix the next one
    // starts from. At size 12 and scaling 100, the item -250 gives t = -3 and moves the pen 3
    // units forward; a positive number moves it back. In vertical writing the horizontal scaling
    // is left out.
    for (const auto& item : array.GetItems()) {
        if (const PDFString* text = item->AsString()) {
            s.ShowText(text->Decode());
        } else if (const PDFNumber* number = item->AsNumber()) {
            // tx = -n/1000 x size x scaling; ty = -n/1000 x size.
            const double t = number->GetReal() * state.fontSize / 1000.0;
            if (vertical)
                s.textMatrix = tsu::Matrix2D(1, 0, 0, 1, 0, -t).multiply(s.textMatrix);
            else
                s.textMatrix = tsu::Matrix2D(1, 0, 0, 1, -t * state.horizontalScaling / 100.0, 0)
                                   .multiply(s.textMatrix);
        }
    }
}

// ---- paths ----
Point2D Pt(It& c, size_t inX) {
    return Point2D(Num(c, inX), Num(c, inX + 1));
}
// Path points are stored in user space as written; the CTM is applied only when ClipTo transforms
// the path.
void Op_m(GraphicState& s, It& c) {
    s.currentPath.MoveTo(Pt(c, 1));
}
void Op_l(GraphicState& s, It& c) {
    s.currentPath.LineTo(Pt(c, 1));
}
void Op_c(GraphicState& s, It& c) {
    s.currentPath.CurveTo(Pt(c, 1), Pt(c, 3), Pt(c, 5));
}
// The short form of c in which the current point doubles as the first control point, so it has to
// be read before the curve is added.
void Op_v(GraphicState& s, It& c) {
    s.currentPath.CurveTo(s.currentPath.GetCurrentPoint(), Pt(c, 1), Pt(c, 3));
}
// The other short form of c: the end point doubles as the second control point.
void Op_y(GraphicState& s, It& c) {
    s.currentPath.CurveTo(Pt(c, 1), Pt(c, 3), Pt(c, 3));
}
void Op_h(GraphicState& s, It&) {
    s.currentPath.ClosePath();
}
// Built from plain segments starting at (x, y). Negative widths or heights need no special case;
// they only change the direction in which the corners are visited.
void Op_re(GraphicState& s, It& c) {
    const double x = Num(c, 1), y = Num(c, 2), w = Num(c, 3), h = Num(c, 4);
    s.currentPath.MoveTo(Point2D(x, y));
    s.currentPath.LineTo(Point2D(x + w, y));
    s.currentPath.LineTo(Point2D(x + w, y + h));
    s.currentPath.LineTo(Point2D(x, y + h));
    s.currentPath.ClosePath();
}
// A painting operator ends the path. Without the clearing, the next path would be added to this
// one and a later W would clip to both.
void Op_paint(GraphicState& s, It&) {
    s.currentPath.Clear();
}
void Op_clip(GraphicState& s, It&) {
    // W or W* with no current path sets no clip (viewers pass it over).
    if (s.currentPath.IsEmpty())
        return;
    // The clip is applied at once and the path is kept, because the painting operator that follows
    // W still uses it and then clears it.
    s.ClipTo(s.currentPath);
}

} // namespace

// The two clip fields behave differently: clipPath holds just the latest path, while clipBox
// accumulates the intersection of all boxes. Both belong to the top record, so a clip set after q
// goes away with that record.
void GraphicState::ClipTo(const LPdfPath& inPath) {
    State& state = topState();
    // Mapping with the CTM of this moment fixes the clip in base space, so a later cm does not
    // move it. The box is taken from the mapped path and, for a rotated shape, is larger than the
    // shape itself.
    state.clipPath = inPath.Transform(state.ctm);
    Rect2D box;
    if (!state.clipPath.Get().GetBounds(box))
        box = Rect2D(0, 0, 0, 0); // an empty path clips everything away
    if (state.clipBox.is_unset()) {
        state.clipBox = box;
        return;
    }
    // A new clip narrows the one in force.
    const Rect2D& old = state.clipBox;
    const double left = std::max(old.left(), box.left());
    const double right = std::min(old.right(), box.right());
    const double bottom = std::max(old.bottom(), box.bottom());
    const double top = std::min(old.top(), box.top());
    state.clipBox = Rect2D(left, bottom, right - left, top - bottom);
}

// Only keys present in the dictionary change the state; the others keep their current value. The
// shared variables number and integer may hold a value from an earlier key, so they may be used
// only after a successful fetch.
void GraphicState::ApplyExtGState(const std::string& inName) {
    TPdfElement<LPdfDict> gs;
    // The cache key is the name alone, so an entry holds only while the name resolves to the same
    // dictionary. Names that are not found are not stored and are looked up again next time.
    auto cached = mExtGStateCache.find(inName);
    if (cached != mExtGStateCache.end()) {
        gs = cached->second;
    } else {
        if (!FetchResource(inName, gs))
            return;
        mExtGStateCache[inName] = gs;
    }
    State& state = topState();
    bool flag = false;
    // OP governs filling too unless op is given: "OP true" alone sets both flags, "OP true, op
    // false" only the stroke flag. With op alone, the stroke flag is left as it was.
    if (gs->FetchBoolWithKey("OP", flag)) {
        state.strokeOverprint = flag;
        bool fill = false;
        state.fillOverprint = gs->FetchBoolWithKey("op", fill) ? fill : flag;
    } else if (gs->FetchBoolWithKey("op", flag)) {
        state.fillOverprint = flag;
    }
    int32_t integer = 0;
    if (gs->FetchIntWithKey("OPM", integer))
        state.overprintMode = integer;
    if (gs->HasKey("TR") || gs->HasKey("TR2"))
        state.hasTransferFunction = true;
    StPdfElement ht;
    // Only the type number is kept: 0 for the name Default, the HalftoneType entry for a
    // dictionary or stream. Anything else leaves the previous type.
    if (gs->FetchElementWithKey("HT", ht, true)) {
        if (ht.isName() && ht.getName() == "Default")
            state.halftoneType = 0;
        else if ((ht.isDict() || ht.isStream()) &&
                 ht.StaticCast<LPdfDict>()->FetchIntWithKey("HalftoneType", integer))
            state.halftoneType = integer;
    }
    std::string name;
    if (gs->FetchNameWithKey("RI", name))
        state.renderingIntent = name;
    double number = 0.0;
    if (gs->FetchNumberWithKey("FL", number))
        state.flatness = number;
    if (gs->FetchNumberWithKey("LW", number))
        state.lineWidth = number;
    if (gs->FetchNumberWithKey("ML", number))
        state.miterLimit = number;
    TPdfElement<LPdfArray> font;
    SPdfObjRef ref;
    // Expects exactly a font reference and a size. Size and font change together and only when the
    // font could be made, so a failed lookup does not pair the old font with a new size.
    if (gs->FetchArrayWithKey("Font", font) && font->GetCount() == 2 && font->FetchRefAt(0, ref) &&
        font->FetchNumberAt(1, number)) {
        std::shared_ptr<LPdfFont> made;
        if (FetchFontByReference(ref, made)) {
            state.fontSize = number;
            state.font = made;
            // This font comes from a reference and has no resource name; keeping the old name
            // would describe a different font. Tf does the reverse and drops the font.
            state.fontName.clear();
        }
    }
    if (gs->FetchNumberWithKey("ca", number))
        state.fillAlpha = number;
    if (gs->FetchNumberWithKey("CA", number))
        state.strokeAlpha = number;
    StPdfElement element;
    if (gs->FetchElementWithKey("BM", element, true))
        state.blendMode = element;
    if (gs->FetchElementWithKey("SMask", element, true))
        state.softMask = element;
}

const std::vector<std::pair<std::string, GraphicState::OperatorEntry>>&
GraphicState::RegisterOperators() {
    // Runs once, on the first call; the table is const afterwards, so the pointers FindOperator
    // hands out stay valid.
    static const std::vector<std::pair<std::string, OperatorEntry>> kTable = [] {
        // The number is the least operand count. Handlers read that far without a check of their
        // own, as Op_cm does with positions 1 to 6, so it must not be lower than what the handler
        // reads. SC and sc are the exception: they check the count themselves.
        const std::pair<const char*, OperatorEntry> entries[] = {
            {"q", {Op_q, 0}},
            {"Q", {Op_Q, 0}},
            {"gs", {Op_gs, 1}},
            {"cm", {Op_cm, 6}},
            {"d", {NoEffect, 2}},
            {"d0", {NoEffect, 2}},
            {"d1", {NoEffect, 6}},
            {"i", {Op_i, 1}},
            {"j", {Op_j, 1}},
            {"J", {Op_J, 1}},
            {"M", {Op_M, 1}},
            {"w", {Op_w, 1}},
            {"ri", {Op_ri, 1}},
            {"Tc", {Op_Tc, 1}},
            {"TD", {Op_TD, 2}},
            {"Tf", {Op_Tf, 2}},
            {"Tm", {Op_Tm, 6}},
            {"TL", {Op_TL, 1}},
            {"Tr", {Op_Tr, 1}},
            {"Ts", {Op_Ts, 1}},
            {"Tw", {Op_Tw, 1}},
            {"Tz", {Op_Tz, 1}},
            {"CS", {Op_CS, 1}},
            {"cs", {Op_cs, 1}},
            {"G", {Op_G, 1}},
            {"g", {Op_g, 1}},
            {"RG", {Op_RG, 3}},
            {"rg", {Op_rg, 3}},
            {"K", {Op_K, 4}},
            {"k", {Op_k, 4}},
            {"SC", {Op_SC, 1}},
            {"sc", {Op_sc, 1}},
            {"SCN", {Op_SCN, 1}},
            {"scn", {Op_scn, 1}},
            {"b", {Op_paint, 0}},
            {"B", {Op_paint, 0}},
            {"b*", {Op_paint, 0}},
            {"B*", {Op_paint, 0}},
            {"c", {Op_c, 6}},
            {"h", {Op_h, 0}},
            {"l", {Op_l, 2}},
            {"m", {Op_m, 2}},
            {"re", {Op_re, 4}},
            {"v", {Op_v, 4}},
            {"y", {Op_y, 4}},
            {"sh", {Op_paint, 1}},
            {"F", {Op_paint, 0}},
            {"f", {Op_paint, 0}},
            {"f*", {Op_paint, 0}},
            {"s", {Op_paint, 0}},
            {"S", {Op_paint, 0}},
            {"n", {Op_paint, 0}},
            {"W", {Op_clip, 0}},
            {"W*", {Op_clip, 0}},
            {"BI", {NoEffect, 0}},
            {"EI", {NoEffect, 0}},
            {"Do", {NoEffect, 1}},
            {"ID", {NoEffect, 0}},
            {"BT", {Op_BT, 0}},
            {"ET", {NoEffect, 0}},
            {"T*", {Op_Tstar, 0}},
            {"TJ", {Op_TJ, 1}},
            {"Tj", {Op_Tj, 1}},
            {"Td", {Op_Td, 2}},
            {"\"", {Op_DoubleQuote, 3}},
            {"'", {Op_Quote, 1}},
            {"BDC", {NoEffect, 2}},
            {"BMC", {NoEffect, 1}},
            {"EMC", {NoEffect, 0}},
            {"DP", {NoEffect, 2}},
            {"MP", {NoEffect, 1}},
            {"BX", {NoEffect, 0}},
            {"EX", {NoEffect, 0}},
        };
        std::vector<std::pair<std::string, OperatorEntry>> table;
        // Each entry is inserted at its sorted place, so the list above may be in any order.
        // Sorting is by character code, which keeps capitals apart from small letters: "Q" and "q"
        // are separate entries. A name listed twice would keep the later entry.
        for (const auto& [name, entry] : entries) {
            auto it =
                std::lower_bound(table.begin(), table.end(), std::string_view(name),
                                 [](const auto& e, std::string_view n) { return e.first < n; });
            if (it != table.end() && it->first == name)
                it->second = entry;
            else
                table.insert(it, {name, entry});
        }
        return table;
    }();
    return kTable;
}

// The comparison must be the same as the one used to build the table, or the binary search would
// miss entries. lower_bound gives the first name not less than inName, so equality still has to be
// tested; null means the operator is unknown.
const GraphicState::OperatorEntry* GraphicState::FindOperator(std::string_view inName) {
    const auto& table = RegisterOperators();
    auto it = std::lower_bound(table.begin(), table.end(), inName,
                               [](const auto& e, std::string_view n) { return e.first < n; });
    if (it == table.end() || it->first != inName)
        return nullptr;
    return &it->second;
}

namespace {
// Built at program start, before any tracker exists.
[[maybe_unused]] const bool kOperatorsRegistered = (GraphicState::RegisterOperators(), true);
} // namespace

} // namespace FM
