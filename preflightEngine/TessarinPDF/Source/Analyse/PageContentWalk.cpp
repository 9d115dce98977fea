/*
 * Walks the commands of a page or form in order, hands each to the matching handler and lets the
 * tracker apply it afterwards, so handlers measure against the state in which the command runs.
 * Page and form entry points differ only in how they prepare the tracker: both push resources, run
 * the same loop and pop them again. A form is also checked against the chain of forms being walked
 * and gets its own saved state. The last two functions read single dictionaries and take no part
 * in the walk.
 */
#include "Analyse/PageContentWalk.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageAnalysisHandlers.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfFormChain.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"
#include "utils/string/Utf8Text.h"

#include <charconv>
#include <cmath>

namespace {

std::string ItemPath(const std::string& inContentPath, int32_t inNumber) {
    return inContentPath + ":" + std::to_string(inNumber);
}

// In the walk, ' and " get this far only when they have too few operands for the branch that moves
// the line by hand.
bool IsTextShow(std::string_view inOp) {
    return inOp == "TJ" || inOp == "Tj" || inOp == "'" || inOp == "\"";
}

// The length picks the group first, so an operator of three or more characters is rejected without
// a comparison. n paints nothing but still takes an item number.
bool IsPathPaint(std::string_view inOp) {
    switch (inOp.size()) {
    case 1:
        return inOp == "b" || inOp == "B" || inOp == "f" || inOp == "F" || inOp == "s" ||
               inOp == "S" || inOp == "n";
    case 2:
        return inOp == "b*" || inOp == "B*" || inOp == "f*" || inOp == "sh";
    default:
        return false;
    }
}

} // namespace

void WalkContentCommands(FM::GraphicState& ioTracker, const std::string& inContentPath,
                         FM::PDFCommandStream& ioCommands, PageAnalysisHandlers& ioHandlers) {
    PageAnalysisContext& context = ioHandlers.GetContext();
    int32_t n = 0;
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        // An entry without a command is passed over before counting and takes no item number.
        if (it.GetCommand() == nullptr)
            continue;
        context.CountCommand();
        const std::string_view op = it.GetOperator();
        const bool hasOperands = it.GetOperandCount() > 0;
        // A BI whose first operand is no stream falls through to the last branch and takes no
        // number either.
        if (op == "BI" && hasOperands && it.GetOperand(0) && it.GetOperand(0)->AsStream()) {
            ioHandlers.AnalyseImageItem(ItemPath(inContentPath, n++),
                                        ioTracker.CreateInlineImage(it.GetOperand(0)), ioTracker);
        } else if (op == "Do" && hasOperands) {
            const std::string& name = FM::PDFObject::GetName(it.GetOperand(0));
            const std::shared_ptr<LPdfXObject> xobject = ioTracker.FetchXObject(name);
            // The number is used up although the path shows the resource name instead: after BI,
            // Do and Tj the text is item 2.
            ++n; // a missing XObject keeps its number
            // Paths name colours and images in reports: a resource name
            // that is not UTF-8 reads as Latin-1.
            ioHandlers.AnalyseXObject(inContentPath + "/Resources/XObject/" +
                                          utf8_or_latin1(name).str(),
                                      xobject, ioTracker);
        } else if ((op == "'" && it.GetOperandCount() >= 1) ||
                   (op == "\"" && it.GetOperandCount() >= 3)) {
            // ' and " move to the next line (" setting the spacings first)
            // and then show: the run is measured where it is shown.
            const size_t last = it.GetOperandCount() - 1;
            // An exception skips the rest of this block, but the text is still analysed and
            // numbered, so later items keep their numbers.
            try {
                if (op == "\"") {
                    // For 2 0.5 (Hi) " the word spacing is 2, the character spacing 0.5, and last
                    // is 2, the string.
                    ioTracker.topState().wordSpacing = FM::PDFObject::GetNumber(it.GetOperand(0));
                    ioTracker.topState().charSpacing = FM::PDFObject::GetNumber(it.GetOperand(1));
                }
                ioTracker.NextLine();
            } catch (const std::exception&) {
            }
            ioHandlers.AnalyseTextItem(ItemPath(inContentPath, n++), it, ioTracker);
            try {
                ioTracker.ShowText(FM::PDFObject::GetString(it.GetOperand(last)).Decode());
            } catch (const std::exception&) {
            }
            // The operator has been applied by hand above; passing it to update as well would
            // apply it twice.
            continue;
        } else if (IsTextShow(op)) {
            ioHandlers.AnalyseTextItem(ItemPath(inContentPath, n++), it, ioTracker);
        } else if (IsPathPaint(op)) {
            // A painting operator ends the current path, so the handler has to look at it before
            // update runs.
            ioHandlers.AnalyseVectorItem(ItemPath(inContentPath, n++), it, ioTracker);
        } else if (op == "gs" && hasOperands) {
            TPdfElement<LPdfDict> extGState;
            // A name that is not found reaches no handler, yet the command still goes to update
            // below.
            if (ioTracker.FetchResource(FM::PDFObject::GetName(it.GetOperand(0)), extGState))
                ioHandlers.AnalyseExtGState(extGState);
        } else {
            ioHandlers.AnalyseOtherCommand(it);
        }
        if (!ioTracker.update(it))
            ioHandlers.NoteUnhandledCommand();
    }
}

namespace {

// Narrows the clip to the form's BBox under the CTM in force.
void ClipToBBox(FM::GraphicState& ioTracker, const Rect2D& inBBox) {
    // Four separate corners are needed because a rotating or skewing CTM turns the box into a
    // parallelogram.
    LPdfPath path;
    path.MoveTo(Point2D(inBBox.left(), inBBox.bottom()));
    path.LineTo(Point2D(inBBox.right(), inBBox.bottom()));
    path.LineTo(Point2D(inBBox.right(), inBBox.top()));
    path.LineTo(Point2D(inBBox.left(), inBBox.top()));
    path.ClosePath();
    ioTracker.ClipTo(path);
}

// Restores the state saved before a form's Matrix and BBox were applied.
class StSavedState {
  public:
    explicit StSavedState(FM::GraphicState& ioTracker) : mTracker(ioTracker) {
        mTracker.SaveState();
    }
    // Being a destructor, this also restores the state when an exception leaves the form's walk.
    ~StSavedState() { mTracker.RestoreState(); }
    // A copy would restore a second time for a single save.
    StSavedState(const StSavedState&) = delete;
    StSavedState& operator=(const StSavedState&) = delete;

  private:
    FM::GraphicState& mTracker;
};

} // namespace

std::string PageItemPath(int32_t inPageIndex) {
    return "pages[" + std::to_string(inPageIndex) + "]";
}

void AnalysePageContent(FM::GraphicState& ioTracker, const std::string& inPagePath,
                        LPdfPage& inPage, PageAnalysisHandlers& ioHandlers) {
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(inPage, commands);
    // A page without Resources still paints in the device spaces, which are
    // made for its document: it gets resources without a dictionary.
    std::shared_ptr<LPdfResources> resources = inPage.GetResources();
    if (!resources)
        resources = LPdfResources::NewResources(inPage.GetDoc(), TPdfElement<LPdfDict>(),
                                                inPage.GetPageDict());
    // Names used by Do and gs are looked up while walking, so the resources must be in place
    // first.
    ioTracker.PushResources(resources);
    WalkContentCommands(ioTracker, inPagePath, commands, ioHandlers);
    ioTracker.PopResources();
}

void AnalyseFormContent(FM::GraphicState& ioTracker, const std::string& inFormPath,
                        LPdfForm& inForm, PageAnalysisHandlers& ioHandlers) {
    PageAnalysisContext& context = ioHandlers.GetContext();
    // The visit lasts until the function returns, so nested draws are checked against a chain that
    // holds this form: if A draws B and B draws A, the second A is not entered.
    StPdfFormVisit visit(context.GetFormChain(), inForm.GetElement());
    if (!visit.Entered()) {
        if (context.NoteSkippedReference())
            TS_LOG_WARN("AnalyseFormContent")
                << (visit.Result() == LPdfFormChain::EEnter::kCycle ? "form invokes itself: "
                                                                    : "forms nested too deep: ")
                << inFormPath;
        // Set for every skipped form, whether or not the warning was logged.
        ioHandlers.GetStructure().unknownObjects = true;
        return;
    }
    // Shared with other draws of the form; held here in case the cache
    // lets it go.
    const std::shared_ptr<FM::PDFCommandStream> commands = context.FormCommands(inForm);
    // As the form paints: its Matrix and BBox apply before its resources
    // are pushed, so a pattern in it starts from the form's space; the
    // level's pop and the restore drop whatever it set without q.
    StSavedState saved(ioTracker);
    FM::GraphicState::State& state = ioTracker.topState();
    // The form's Matrix acts first, then the old CTM: with a Matrix scaling by 2 and a CTM moving
    // x by 100, x = 10 lands at 120, where the reverse order would give 220.
    state.ctm = inForm.GetMatrix().multiply(state.ctm);
    // The BBox is given in form space, so it can be clipped only after the Matrix is in the CTM.
    ClipToBBox(ioTracker, inForm.GetBBox());
    // Segments the caller had begun before Do must not join the form's first path.
    ioTracker.currentPath.Clear();
    ioTracker.PushResources(inForm.GetResources());
    WalkContentCommands(ioTracker, inFormPath, *commands, ioHandlers);
    // Resources come off before the saved state returns at the end of scope, the reverse of the
    // order in which they were applied.
    ioTracker.PopResources();
}

bool HasTransparencyGroup(const TPdfElement<LPdfDict>& inDict, bool& outRGBBlending) {
    // Cleared first, so it is false on every early return and for a group without CS.
    outRGBBlending = false;
    TPdfElement<LPdfDict> group;
    std::string subtype;
    if (inDict.IsEmpty() || !inDict->FetchDictWithKey("Group", group) ||
        !group->FetchNameWithKey("S", subtype) || subtype != "Transparency")
        return false;
    StPdfElement space;
    if (group->FetchElementWithKey("CS", space, true)) {
        if (space.isName()) {
            outRGBBlending = space.getName() == "DeviceRGB";
        } else if (space.isArray()) {
            TPdfElement<LPdfArray> array = space.getArray();
            StPdfElement family, profile;
            int32_t components = 0;
            // The count is checked before element 1 is read. An ICCBased stream with N 3 gives
            // true and N 4 false; other array families leave it false, and the group still counts.
            if (array->GetCount() > 1 && array->FetchElementAt(0, family, true) &&
                family.isName() && family.getName() == "ICCBased" &&
                array->FetchElementAt(1, profile, true) && profile.isStream() &&
                profile.getStream()->FetchIntWithKey("N", components))
                outRGBBlending = components == 3;
        }
    }
    return true;
}

int32_t OPIVersion(const TPdfElement<LPdfDict>& inOPI, TPdfElement<LPdfDict>& outVersionDict) {
    outVersionDict = TPdfElement<LPdfDict>();
    if (inOPI.IsEmpty() || inOPI->GetCount() < 1)
        return 0;
    const std::string key = inOPI->KeyAt(0).str();
    StPdfElement value;
    if (key.empty() || !inOPI->FetchElementWithKey(key, value, true) || !value.isDict())
        return 0;
    double number = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. It stops at
    // the first character that does not fit, hence the test of end: "1.3a" is refused.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    // from_chars also accepts "inf" and "nan", which the finite test rejects; the limit of 1e6
    // keeps the product below within int32_t.
    if (error != std::errc() || end != key.data() + key.size() || !std::isfinite(number) ||
        std::fabs(number) > 1e6)
        return 0;
    // Filled only once the key has passed as a number, so a refused key leaves it empty.
    outVersionDict = value.getDict();
    // "1.3" gives 13, "2.0" gives 20 and "1.39" gives 13.
    return int32_t(number * 10);
}
