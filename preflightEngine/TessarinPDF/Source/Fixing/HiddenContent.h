// Optional content that the document hides, taken out of a command stream
// so that the content prints as it showed before its optional-content
// entries go. A hidden marked-content sequence (BDC /OC ... EMC) whose
// commands leave nothing behind them in the graphics state (every q closed
// by its Q inside it, no operator outside those pairs that sets state) is
// removed whole. Any other hidden sequence is kept for its effect on the
// graphics state but paints nothing: its paths end with "n", its shadings,
// XObjects and inline images go, and its text is drawn invisibly (the
// sequence begins by setting the invisible variant of the rendering mode,
// every Tr inside sets the invisible variant, and the end restores the mode
// the content had).
#pragma once

#include "Gfx/FMPDFCommandStream.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace FM {
class GraphicState;
}

class HiddenContentEditor {
  public:
    HiddenContentEditor(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker)
        : mCommands(ioCommands), mTracker(ioTracker) {}

    // At the BDC that opens a hidden sequence, with the tracker before it.
    // A sequence removed whole leaves the iterator on its last command;
    // otherwise the commands that follow, up to the sequence's end, go to
    // Neutralise.
    void Begin(FM::PDFCommandStream::iterator& ioCommand);
    // True while the commands met belong to a sequence kept for its state.
    bool Active() const { return mEnd != kNone; }
    // One command of such a sequence: rewritten as above, and the tracker
    // advanced by the command as the content had it. True when changed.
    bool Neutralise(FM::PDFCommandStream::iterator& ioCommand);

    int64_t RemovedSequences() const { return mRemoved; }
    int64_t KeptSequences() const { return mKept; }

  private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    // The index of the EMC that ends the sequence opened at inBegin (the
    // count when the content ends first), and whether the sequence leaves
    // nothing behind in the graphics state.
    size_t FindEnd(size_t inBegin, bool& outSelfContained) const;

    FM::PDFCommandStream& mCommands;
    FM::GraphicState& mTracker;
    size_t mEnd = kNone;
    int64_t mRemoved = 0;
    int64_t mKept = 0;
};
