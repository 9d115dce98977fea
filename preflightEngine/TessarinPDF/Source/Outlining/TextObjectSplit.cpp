// Text objects split where text that goes meets text that stays, and the
// rewrite that takes the text out. Every walk is one pass over the stream;
// rewritten streams are built anew (inserting into the stream one command
// at a time would move the rest of it each time).
#include "Outlining/TextObjectSplit.h"

#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"

#include <algorithm>
#include <memory>

namespace {

bool IsOneOf(std::string_view inOperator, std::initializer_list<std::string_view> inList) {
    return std::find(inList.begin(), inList.end(), inOperator) != inList.end();
}

// The operators that read the line matrix to move to a new line.
bool MovesLine(std::string_view inOperator) {
    return IsOneOf(inOperator, {"T*", "Td", "TD", "'", "\""});
}

// Text state and positioning operators, which a text object that is taken
// out loses.
bool IsTextStateOrPosition(std::string_view inOperator) {
    return IsOneOf(inOperator, {"Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts", "Td", "TD", "Tm", "T*"});
}

void AddMatrix(FM::PDFCommandStream& ioOut, std::string_view inOperator, const tsu::Matrix2D& inM) {
    ioOut.AddCommandWithSixNumbers(inOperator, inM.a, inM.b, inM.c, inM.d, inM.tx, inM.ty);
}

void AddFont(FM::PDFCommandStream& ioOut, const std::string& inName, double inSize) {
    ioOut.AddCommandWithTwoObjects("Tf", FM::PDFName::New(inName), FM::PDFNumber::NewReal(inSize));
}

// What a split needs of the state just before the command at a split point.
struct SplitState {
    // The line matrix is where the current line starts, the text matrix where the next glyph goes.
    // They differ once text has been shown on the line, so a split needs both.
    tsu::Matrix2D lineMatrix;
    tsu::Matrix2D textMatrix;
    std::string fontName;
    double fontSize = 0;
};

} // namespace

bool IsTextShowingOperator(std::string_view inOperator) {
    return IsOneOf(inOperator, {"Tj", "TJ", "'", "\""});
}

TrackerScope::TrackerScope(FM::GraphicState& ioTracker)
    : mTracker(ioTracker), mTextMatrix(ioTracker.textMatrix),
      mTextLineMatrix(ioTracker.textLineMatrix), mPath(ioTracker.currentPath) {
    // A level of its own over the same resources: PopResources drops every
    // record the walk pushed, and no Q of the walk pops below it.
    const auto& stack = ioTracker.GetResourceStack();
    ioTracker.PushResources(stack.empty() ? nullptr : stack.back());
}

// As a destructor this also runs when a walk is left early or by an exception, for instance one
// thrown by a decision callback. The tracker must outlive the scope, which holds a reference to
// it.
TrackerScope::~TrackerScope() {
    mTracker.PopResources();
    mTracker.textMatrix = mTextMatrix;
    mTracker.textLineMatrix = mTextLineMatrix;
    mTracker.currentPath = std::move(mPath);
}

// For show operators at commands 3, 5, 6 and 8 of one text object, decided go, stay, stay, go, the
// flags are {1, 0, 0, 1} and the split points 5 and 8.
bool AnalyseTextObjects(FM::PDFCommandStream& inCommands, FM::GraphicState& ioTracker,
                        TextObjectFlags& outFlags, std::vector<size_t>& outSplitPoints,
                        const TextDecision& inDecide, std::set<std::string>& outFontsToKeep) {
    outFlags.clear();
    outSplitPoints.clear();
    outFontsToKeep.clear();
    bool any = false;
    bool inText = false;
    TrackerScope scope(ioTracker);
    size_t index = 0;
    for (auto it = inCommands.begin(); it != inCommands.end(); ++it, ++index) {
        const std::string_view op = it.GetOperator();
        if (op == "BT") {
            outFlags.emplace_back();
            inText = true;
        } else if (op == "ET") {
            inText = false;
        } else if (inText && IsTextShowingOperator(op)) {
            // Asked before the update at the end of the loop body, so that the decision sees the
            // font and position the text is shown with.
            const bool goes = inDecide(ioTracker, it);
            std::vector<bool>& flags = outFlags.back();
            // The list is empty at the first operator of a text object, so a change of decision
            // from one object to the next makes no split point.
            if (!flags.empty() && flags.back() != goes)
                outSplitPoints.push_back(index);
            flags.push_back(goes);
            if (goes)
                any = true;
            else
                outFontsToKeep.insert(ioTracker.topState().fontName);
        }
        ioTracker.update(it);
    }
    return any;
}

// Works in two passes: the first walks with the tracker and stores one state per split point, the
// second copies the commands and uses only those stored states.
void SplitTextObjects(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                      const std::vector<size_t>& inSplitPoints) {
    if (inSplitPoints.empty())
        return;
    // Record pass: the state just before each split point.
    std::vector<SplitState> states;
    states.reserve(inSplitPoints.size());
    {
        TrackerScope scope(ioTracker);
        size_t index = 0;
        size_t next = 0;
        for (auto it = ioCommands.begin(); it != ioCommands.end() && next < inSplitPoints.size();
             ++it, ++index) {
            // Equal indexes get a state each, which keeps states[i] paired with inSplitPoints[i];
            // the insert pass takes them together and splits once.
            for (; next < inSplitPoints.size() && inSplitPoints[next] == index; ++next) {
                const auto& state = ioTracker.topState();
                states.push_back(SplitState{ioTracker.textLineMatrix, ioTracker.textMatrix,
                                            state.fontName, state.fontSize});
            }
            ioTracker.update(it);
        }
    }

    // Insert pass, into a new stream.
    FM::PDFCommandStream out;
    // Counts the commands of the old stream only, so the commands inserted into the new one do not
    // shift the later split points.
    size_t index = 0;
    size_t next = 0;
    bool afterSplit = false;
    tsu::Matrix2D lineMatrix;
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it, ++index) {
        const std::string_view op = it.GetOperator();
        bool split = false;
        while (next < states.size() && inSplitPoints[next] == index) {
            split = true;
            ++next;
        }
        if (split) {
            const SplitState& state = states[next - 1];
            out.AddCommand("ET");
            out.AddCommand("BT");
            if (!state.fontName.empty())
                AddFont(out, state.fontName, state.fontSize);
            // ' and " move to the next line from the line matrix first.
            AddMatrix(out, "Tm", MovesLine(op) ? state.lineMatrix : state.textMatrix);
            lineMatrix = state.lineMatrix;
            // Tm sets the line matrix as well as the text matrix. If a line began at x = 100 and
            // the split falls at x = 150, a later "0 -12 Td" would start from 150, so the recorded
            // line matrix stays pending until such an operator comes. When the split is itself at
            // ' or ", the Tm just written already holds it.
            afterSplit = !MovesLine(op);
        } else if (afterSplit) {
            if (MovesLine(op)) {
                AddMatrix(out, "Tm", lineMatrix);
                afterSplit = false;
            } else if (op == "BT" || op == "ET" || op == "Tm") {
                // BT and Tm set both matrices themselves, and ET ends the text object, so nothing
                // is left to correct.
                afterSplit = false;
            }
        }
        out.AddCommandFrom(it);
    }
    ioCommands.Swap(out);
}

void RemoveUnkeptFontSettings(FM::PDFCommandStream& ioCommands,
                              const std::set<std::string>& inFontsToKeep) {
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        // The operand count is tested before the first operand is read; a Tf without operands
        // stays.
        if (it.GetOperator() != "Tf" || it.GetOperandCount() == 0)
            continue;
        const FM::PDFObjectPtr& name = it.GetOperand(0);
        if (!name || name->AsName() == nullptr)
            continue;
        if (inFontsToKeep.count(name->AsName()->GetText()) == 0)
            it.Erase();
    }
}

namespace {

// The text state of the tracker, put after the BT of a text object that
// keeps text.
void RestoreTextState(FM::GraphicState& inTracker, FM::PDFCommandStream& ioOut) {
    const auto& state = inTracker.topState();
    if (!state.fontName.empty())
        AddFont(ioOut, state.fontName, state.fontSize);
    ioOut.AddCommandWithNumber("TL", state.leading);
    ioOut.AddCommandWithNumber("Tw", state.wordSpacing);
    ioOut.AddCommandWithNumber("Tc", state.charSpacing);
    ioOut.AddCommandWithNumber("Ts", state.textRise);
    // The scaling is held in percent, the unit Tz takes, so it is written as it stands.
    ioOut.AddCommandWithNumber("Tz", state.horizontalScaling);
    ioOut.AddCommandWithObject("Tr", FM::PDFNumber::NewInteger(state.textRenderingMode));
}

} // namespace

// Decides, splits if decisions are mixed within a text object, then rewrites. After the split the
// operators of each text object either all go or all stay, which lets the rewrite drop whole
// objects. When nothing goes, the stream is left untouched.
bool RemoveTextFromContent(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                           TextRemover& ioRemover, std::set<std::string>& ioFontsToKeep,
                           bool& ioWasChanged) {
    TextObjectFlags flags;
    std::vector<size_t> splits;
    // The decisions in order, so that the walk after a split sees the same
    // ones without asking again.
    std::vector<bool> decisions;
    const TextDecision ask = [&](FM::GraphicState& ioState, FM::PDFCommandStream::iterator& ioIt) {
        const bool goes = ioRemover.Decide(ioState, ioIt);
        decisions.push_back(goes);
        return goes;
    };
    if (!AnalyseTextObjects(ioCommands, ioTracker, flags, splits, ask, ioFontsToKeep))
        return true;
    ioWasChanged = true;
    if (!splits.empty()) {
        SplitTextObjects(ioCommands, ioTracker, splits);
        size_t next = 0;
        // Splitting adds no text-showing operators, so the recorded decisions still match one to
        // one.
        const TextDecision replay = [&](FM::GraphicState&, FM::PDFCommandStream::iterator&) {
            return next < decisions.size() ? bool(decisions[next++]) : false;
        };
        // Rebuilds the flags for the text objects of the split stream: one list {1, 0, 0, 1}
        // becomes {1}, {0, 0} and {1}. The old lists would no longer line up with the BT count
        // below.
        AnalyseTextObjects(ioCommands, ioTracker, flags, splits, replay, ioFontsToKeep);
    }

    FM::PDFCommandStream out;
    TrackerScope scope(ioTracker);
    size_t textObject = 0;
    size_t position = 0;
    bool inText = false;
    bool removed = false;
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (op == "BT") {
            // A BT while a removed object is still open means its ET is missing, so that object is
            // finished here, with the tracker still before the new BT.
            if (inText && removed)
                ioRemover.EndTextObject(ioTracker, out);
            ioTracker.update(it);
            const std::vector<bool>* objectFlags =
                textObject < flags.size() ? &flags[textObject] : nullptr;
            ++textObject;
            inText = true;
            position = 0;
            // all_of is true for an empty list, so a text object that shows no text is taken out
            // too.
            removed =
                objectFlags != nullptr &&
                std::all_of(objectFlags->begin(), objectFlags->end(), [](bool f) { return f; });
            if (!removed) {
                out.AddCommandFrom(it);
                RestoreTextState(ioTracker, out);
            }
            continue;
        }
        if (op == "ET") {
            ioTracker.update(it);
            // An ET without an open text object is copied.
            if (inText && removed)
                ioRemover.EndTextObject(ioTracker, out);
            else
                out.AddCommandFrom(it);
            inText = false;
            removed = false;
            continue;
        }
        if (inText && IsTextShowingOperator(op)) {
            // textObject was already advanced at the BT, hence the minus one.
            const std::vector<bool>& objectFlags = flags[textObject - 1];
            const bool goes = position < objectFlags.size() && objectFlags[position];
            ++position;
            if (goes) {
                // Called before the update, while the tracker still stands where the text begins.
                ioRemover.Replace(ioTracker, it, out);
                ioTracker.update(it);
                continue;
            }
        } else if (inText && removed && IsTextStateOrPosition(op)) {
            // Left out of the output but still followed by the tracker: if a removed object sets
            // "14 TL", RestoreTextState writes that leading into the next object that keeps text.
            // Other operators inside a removed object, such as colour settings, are copied below.
            ioTracker.update(it);
            continue;
        }
        ioTracker.update(it);
        out.AddCommandFrom(it);
    }
    if (inText && removed)
        ioRemover.EndTextObject(ioTracker, out);
    ioCommands.Swap(out);
    return true;
}
