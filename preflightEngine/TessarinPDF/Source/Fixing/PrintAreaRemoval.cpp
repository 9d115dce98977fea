// Removal of what would print only outside the print area. Text goes first,
// operator by operator (text objects are split where text that goes meets
// text that stays); then one walk judges XObjects, inline images, painted
// paths and shadings. Every judgement maps a box to default user space and
// asks whether it reaches into the area; whatever cannot be judged stays.
#include "Fixing/PrintAreaRemoval.h"

#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "IO/PdfDecodeCut.h"
#include "Outlining/TextObjectSplit.h"

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cmath>
#include <set>
#include <string>

namespace {

// The axis-aligned box of the four corners of inBox mapped by inMatrix.
Rect2D TransformRectBounds(const Rect2D& inBox, const tsu::Matrix2D& inMatrix) {
    const Point2D corners[] = {inMatrix.transform_point(Point2D(inBox.left(), inBox.bottom())),
                               inMatrix.transform_point(Point2D(inBox.right(), inBox.bottom())),
                               inMatrix.transform_point(Point2D(inBox.right(), inBox.top())),
                               inMatrix.transform_point(Point2D(inBox.left(), inBox.top()))};
    double left = corners[0].x, right = left, bottom = corners[0].y, top = bottom;
    for (const Point2D& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    return Rect2D(left, bottom, right - left, top - bottom);
}

// Whether a box in default user space reaches into the area: a strict
// overlap, so that touching an edge does not count. A flat box (a hairline,
// a point) is judged by its position: strictly inside the area along its
// flat side.
bool Reaches(const Rect2D& inBox, const Rect2D& inArea) {
    if (!(std::isfinite(inBox.x) && std::isfinite(inBox.y) && std::isfinite(inBox.width) &&
          std::isfinite(inBox.height)))
        return true; // nothing sound to judge by: it stays
    return inBox.overlaps(inArea);
}

// Decides for each text-showing operator whether its text lies outside.
// Text that cannot be measured (no usable font) stays, and so does text
// that clips (rendering modes 4 to 7): taking it away would change the clip
// inside the area too.
class OutsideText : public TextRemover {
  public:
    explicit OutsideText(const Rect2D& inArea) : mArea(inArea) {}

    bool Decide(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand) override {
        const FM::GraphicState::State& state = ioTracker.topState();
        if (state.textRenderingMode >= 4)
            return false;
        Rect2D box = ioTracker.GetTextCommandBounds(ioCommand);
        if (box.is_unset())
            return false;
        box.translate(0, state.textRise);
        // ' and " move to the next line before they show.
        tsu::Matrix2D text = ioTracker.textMatrix;
        const std::string_view op = ioCommand.GetOperator();
        if (op == "'" || op == "\"")
            text = tsu::Matrix2D(1, 0, 0, 1, 0, -state.leading).multiply(ioTracker.textLineMatrix);
        return !Reaches(TransformRectBounds(box, text.multiply(state.ctm)), mArea);
    }

    // Each operator removed comes here and is replaced by nothing.
    void Replace(FM::GraphicState&, FM::PDFCommandStream::iterator&,
                 FM::PDFCommandStream&) override {
        ++mRemoved;
    }
    int64_t Removed() const { return mRemoved; }

  private:
    Rect2D mArea;
    int64_t mRemoved = 0;
};

bool IsPathPainting(std::string_view inOp) {
    return inOp == "b" || inOp == "B" || inOp == "b*" || inOp == "B*" || inOp == "f" ||
           inOp == "F" || inOp == "f*" || inOp == "s" || inOp == "S";
}

bool Strokes(std::string_view inOp) {
    return inOp == "b" || inOp == "B" || inOp == "b*" || inOp == "B*" || inOp == "s" || inOp == "S";
}

// The box an XObject paints in user space before the CTM: a form's BBox
// through its Matrix, an image's unit square. False when the name does not
// resolve or the form has no usable BBox: it is then not judged.
bool XObjectBox(const FM::GraphicState& inTracker, const std::string& inName, Rect2D& outBox) {
    TPdfElement<LPdfDict> xobject;
    if (!inTracker.FetchXObjectElement(inName, xobject))
        return false;
    std::string subtype;
    xobject->FetchNameWithKey("Subtype", subtype);
    if (subtype != "Form") {
        outBox = Rect2D(0, 0, 1, 1);
        return true;
    }
    TPdfElement<LPdfArray> bbox;
    double v[4];
    if (!xobject->FetchArrayWithKey("BBox", bbox) || bbox->GetCount() != 4)
        return false;
    for (int64_t i = 0; i < 4; ++i)
        if (!bbox->FetchNumberAt(i, v[i]))
            return false;
    Rect2D box(v[0], v[1], v[2] - v[0], v[3] - v[1]);
    TPdfElement<LPdfArray> matrix;
    double m[6];
    if (xobject->FetchArrayWithKey("Matrix", matrix) && matrix->GetCount() == 6) {
        for (int64_t i = 0; i < 6; ++i)
            if (!matrix->FetchNumberAt(i, m[i]))
                return false;
        box = TransformRectBounds(box, tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]));
    }
    outBox = box;
    return true;
}

// What a walk does with one command.
enum class Verdict { kKeep, kRemove, kEndPath };

Verdict Judge(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand,
              const Rect2D& inArea) {
    const std::string_view op = ioCommand.GetOperator();
    const FM::GraphicState::State& state = ioTracker.topState();
    if (op == "Do" || op == "BI") {
        Rect2D box(0, 0, 1, 1);
        if (op == "Do") {
            const FM::PDFObjectPtr& name = ioCommand.GetOperand(0);
            if (!name || name->AsName() == nullptr ||
                !XObjectBox(ioTracker, name->AsName()->GetText(), box))
                return Verdict::kKeep;
        }
        return Reaches(TransformRectBounds(box, state.ctm), inArea) ? Verdict::kKeep
                                                                    : Verdict::kRemove;
    }
    if (IsPathPainting(op)) {
        Rect2D box;
        if (!ioTracker.currentPath.GetBounds(box))
            return Verdict::kRemove;
        // A stroke reaches half the line width beyond its path.
        if (Strokes(op)) {
            const double half = std::fabs(state.lineWidth) / 2;
            box.inset(-half, -half);
        }
        return Reaches(TransformRectBounds(box, state.ctm), inArea) ? Verdict::kKeep
                                                                    : Verdict::kEndPath;
    }
    // A shading fills the clip: without one it reaches everywhere.
    if (op == "sh")
        return state.clipBox.is_unset() || Reaches(state.clipBox, inArea) ? Verdict::kKeep
                                                                          : Verdict::kRemove;
    return Verdict::kKeep;
}

// Removes the XObjects, inline images and shadings outside the area and
// ends the paths outside it without painting. The tracker sees every
// command, removed ones too, so that it keeps the state of the content as
// it was.
bool RemoveOutsideGraphics(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                           const Rect2D& inArea, PrintAreaCounts& ioCounts) {
    TrackerScope scope(ioTracker);
    bool changed = false;
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        switch (Judge(ioTracker, it, inArea)) {
        case Verdict::kKeep:
            ioTracker.update(it);
            break;
        case Verdict::kRemove:
            ioTracker.update(it);
            it.Erase();
            ++ioCounts.objectsRemoved;
            changed = true;
            break;
        case Verdict::kEndPath:
            ioTracker.update(it);
            it.Replace("n");
            ++ioCounts.pathsEnded;
            changed = true;
            break;
        }
    }
    return changed;
}

} // namespace

void RemoveObjectsOutsidePrintArea(const Rect2D& inPrintArea, LPdfPage& ioPage,
                                   FM::GraphicState& ioTracker) {
    PrintAreaCounts counts;
    RemoveObjectsOutsidePrintArea(inPrintArea, ioPage, ioTracker, counts);
}

void RemoveObjectsOutsidePrintArea(const Rect2D& inPrintArea, LPdfPage& ioPage,
                                   FM::GraphicState& ioTracker, PrintAreaCounts& outCounts) {
    outCounts = PrintAreaCounts();
    // Only the whole content can be written back.
    PdfRequireWholeData(FM::PageContentStreams(ioPage));
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(ioPage, commands);
    bool changed = false;
    OutsideText text(inPrintArea);
    std::set<std::string> fontsKept;
    RemoveTextFromContent(commands, ioTracker, text, fontsKept, changed);
    outCounts.textOperatorsRemoved = text.Removed();
    boost::this_thread::interruption_point();
    if (RemoveOutsideGraphics(commands, ioTracker, inPrintArea, outCounts))
        changed = true;
    if (changed)
        FM::SetPageCommandStream(ioPage, commands);
}
