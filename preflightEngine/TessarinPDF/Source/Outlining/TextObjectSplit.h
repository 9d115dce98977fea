// Taking text out of a content stream, operator by operator: which
// text-showing operators go (a decision per operator), splitting text
// objects so that text that goes and text that stays never share one, and
// the rewrite that removes (or replaces) the text that goes while the text
// that stays keeps its position and text state.
//
// Used by text to outlines (the text becomes paths) and by the removal of
// objects outside the print area (the text just goes).
//
// Indexes of commands ("split points") count the live commands of a stream
// from 0; removed (empty) slots are not counted. The operations that
// rewrite a stream build it anew and swap it in: iterators into the stream
// do not survive them.
#pragma once

#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/LPdfPath.h"
#include "utils/geom/Matrix2D.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace FM {
class GraphicState;
} // namespace FM

// Tj, TJ, ' and ".
bool IsTextShowingOperator(std::string_view inOperator);

// Saves what a walk over the content changes in the tracker and puts it
// back when it ends: the state records (a level of their own, so that an
// extra Q in the content cannot pop the caller's), the text matrices and
// the current path.
class TrackerScope {
  public:
    explicit TrackerScope(FM::GraphicState& ioTracker);
    ~TrackerScope();
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;

  private:
    FM::GraphicState& mTracker;
    tsu::Matrix2D mTextMatrix;
    tsu::Matrix2D mTextLineMatrix;
    LPdfPath mPath;
};

// Whether the text-showing command under the iterator goes; the tracker is
// in the state before the command.
using TextDecision = std::function<bool(FM::GraphicState&, FM::PDFCommandStream::iterator&)>;

// One list per text object (per BT, in content order) with one flag per
// text-showing operator in it, set when the operator goes.
using TextObjectFlags = std::vector<std::vector<bool>>;

// Walks the whole stream (the tracker ends as it began) and asks inDecide
// about every text-showing operator inside a text object, in order; those
// outside text objects are neither asked about nor flagged. A split point
// is recorded at each operator whose decision differs from the previous
// one in the same text object. The resource names of the fonts of
// operators that stay are put in outFontsToKeep (cleared first). True when
// any operator goes.
bool AnalyseTextObjects(FM::PDFCommandStream& inCommands, FM::GraphicState& ioTracker,
                        TextObjectFlags& outFlags, std::vector<size_t>& outSplitPoints,
                        const TextDecision& inDecide, std::set<std::string>& outFontsToKeep);

// Ends the text object before each split point (ascending live indexes)
// and starts a new one at the exact text position there: "ET BT", the
// current font ("Tf", only when a font is set) and "Tm" with the text
// matrix. Positioning operators after a split (T*, Td, TD, ', ") act on the
// line matrix they had before it: a "Tm" with that line matrix is put
// before the first of them, unless BT, ET or Tm comes first.
void SplitTextObjects(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                      const std::vector<size_t>& inSplitPoints);

// Removes every "Tf" whose font name is not in inFontsToKeep; a Tf whose
// operand is not a name stays.
void RemoveUnkeptFontSettings(FM::PDFCommandStream& ioCommands,
                              const std::set<std::string>& inFontsToKeep);

// What happens to the text that goes.
class TextRemover {
  public:
    virtual ~TextRemover() = default;
    // Whether the text-showing command goes (tracker before the command).
    virtual bool Decide(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand) = 0;
    // Commands that take the place of a command that goes (tracker before
    // the command); none by default.
    virtual void Replace(FM::GraphicState&, FM::PDFCommandStream::iterator&,
                         FM::PDFCommandStream&) {}
    // Commands that take the place of the ET of a text object whose text
    // all went (or at the end of the content when the ET is missing).
    virtual void EndTextObject(FM::GraphicState&, FM::PDFCommandStream&) {}
};

// Removes the text-showing operators ioRemover decides against, splitting
// text objects where needed. A text object whose text all goes loses its
// BT, ET and text state and positioning operators; a text object that
// keeps text starts with the text state of the tracker at its BT (Tf when a
// font is set, TL, Tw, Tc, Ts, Tz, Tr), since operators removed before it
// may have set that state. ioFontsToKeep receives the fonts of the text
// that stays; ioWasChanged is set when anything goes (and left alone
// otherwise). The tracker ends as it began. Always true.
bool RemoveTextFromContent(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                           TextRemover& ioRemover, std::set<std::string>& ioFontsToKeep,
                           bool& ioWasChanged);
