/*
 * Edits a command stream in place so that marked-content sequences found hidden by the caller no
 * longer show. Begin scans ahead with FindEnd and either deletes the sequence at once or turns its
 * BDC into a Tr and remembers the end index; while Active holds, each following command is meant
 * for Neutralise. Both read the content's own rendering mode from the tracker, so Neutralise
 * advances the tracker with the original command before rewriting it.
 */
#include "Fixing/HiddenContent.h"

#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace {

// Operators that change nothing of the graphics state that outlives the
// sequence when they stand outside any q/Q pair of it.
bool LeavesNoState(std::string_view inOp) {
    static constexpr std::array<std::string_view, 36> kOperators = {
        "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "DP", "Do", "EMC", "ET",
        "EX", "F",  "MP", "S",   "T*", "TJ",  "Td", "Tj", "Tm", "b",  "b*",  "c",
        "f",  "f*", "h",  "l",   "m",  "n",   "q",  "re", "s",  "sh", "v",   "y"};
    return std::find(kOperators.begin(), kOperators.end(), inOp) != kOperators.end();
}

bool IsPainting(std::string_view inOp) {
    return inOp == "S" || inOp == "s" || inOp == "f" || inOp == "F" || inOp == "f*" ||
           inOp == "B" || inOp == "B*" || inOp == "b" || inOp == "b*";
}

// The rendering mode that draws nothing but keeps the clip of inMode.
int32_t Invisible(int32_t inMode) {
    // Modes 4 to 7 add the glyphs to the clipping path and 0 to 3 do not, so 5 becomes 7 and 2
    // becomes 3.
    return inMode >= 4 ? 7 : 3;
}

FM::PDFObjectPtr Integer(int32_t inValue) {
    return std::make_shared<FM::PDFNumber>(inValue);
}

bool IsOptionalContentTag(FM::PDFCommandStream::iterator& ioCommand) {
    const FM::PDFObjectPtr& tag = ioCommand.GetOperand(0);
    const FM::PDFName* name = tag ? tag->AsName() : nullptr;
    return name != nullptr && name->GetText() == "OC";
}

} // namespace

size_t HiddenContentEditor::FindEnd(size_t inBegin, bool& outSelfContained) const {
    outSelfContained = true;
    int64_t marked = 0;
    int64_t saved = 0;
    const size_t count = mCommands.GetCount();
    for (size_t i = inBegin + 1; i < count; ++i) {
        const uint8_t* command = mCommands.GetCommandAt(i);
        if (command == nullptr)
            continue;
        const std::string_view op = FM::PDFCommandStream::OperatorOf(command);
        if (op == "EMC") {
            // marked counts the sequences opened inside this one: in BDC BMC EMC EMC the first EMC
            // lowers it from 1 to 0 and the second ends the search.
            if (marked == 0) {
                outSelfContained = outSelfContained && saved == 0;
                return i;
            }
            --marked;
        } else if (op == "BMC" || op == "BDC") {
            ++marked;
        }
        if (op == "q") {
            ++saved;
        } else if (op == "Q") {
            // This Q pops a state saved before the sequence, so removing it would unbalance the
            // q/Q pairs around it.
            if (saved == 0)
                outSelfContained = false;
            else
                --saved;
        } else if (saved == 0 && !LeavesNoState(op)) {
            // A state change between q and Q is undone by the Q, so operators are judged only at
            // depth 0; a cm or w there means the sequence is kept.
            outSelfContained = false;
        }
    }
    outSelfContained = outSelfContained && saved == 0;
    return count;
}

void HiddenContentEditor::Begin(FM::PDFCommandStream::iterator& ioCommand) {
    const size_t begin = ioCommand.GetIndex();
    bool selfContained = false;
    const size_t end = FindEnd(begin, selfContained);
    if (selfContained) {
        const size_t last = std::min(end, mCommands.GetCount() - 1);
        for (size_t i = begin; i <= last; ++i)
            mCommands.RemoveCommandAt(i);
        ioCommand = FM::PDFCommandStream::iterator(&mCommands, last);
        ++mRemoved;
        return;
    }
    ++mKept;
    mEnd = end;
    ioCommand.Replace("Tr", Integer(Invisible(mTracker.topState().textRenderingMode)));
}

bool HiddenContentEditor::Neutralise(FM::PDFCommandStream::iterator& ioCommand) {
    if (ioCommand.GetIndex() >= mEnd) {
        // The sequence's EMC: the content's own rendering mode again.
        ioCommand.Replace("Tr", Integer(mTracker.topState().textRenderingMode));
        mEnd = kNone;
        return true;
    }
    const std::string_view op = ioCommand.GetOperator();
    if (op == "BDC" && ioCommand.GetOperandCount() > 0 && IsOptionalContentTag(ioCommand)) {
        const FM::PDFObjectPtr tag = ioCommand.GetOperand(0);
        // BMC keeps the nesting intact, so the inner EMC still has its opener.
        ioCommand.Replace("BMC", tag);
        return true;
    }
    mTracker.update(ioCommand);
    if (IsPainting(op)) {
        // A clip requested by a W before this operator still takes effect, since n ends the path
        // too.
        ioCommand.Replace("n");
        return true;
    }
    if (op == "sh" || op == "Do" || op == "BI") {
        ioCommand.Erase();
        return true;
    }
    if (op == "Tr") {
        // The tracker already holds the content's value: 1 Tr leaves 1 there and writes 3 here,
        // and the sequence's end writes 1 back unless the mode has changed since.
        ioCommand.Replace("Tr", Integer(Invisible(mTracker.topState().textRenderingMode)));
        return true;
    }
    return false;
}
