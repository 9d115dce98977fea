// Edit states on their own: the commit of two states that disagree, the
// text-line commit after several moves, and the exchange through a cache.
#include "../memory_stream_fixture.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxCTMEditState.h"
#include "Gfx/Gfx_State/LPdfGfxClipEditState.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"
#include "log_sink_guard.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

namespace edit_state_test {

namespace {

using Color = LPdfGfxColorEditState;

// Collects what a commit writes through a content lexer, so that a test can compare it as text.
struct Written {
    std::shared_ptr<MemoryPdfStream> mOut = std::make_shared<MemoryPdfStream>();
    // Members are initialised in the order of their declaration, and the lexer is built from mOut,
    // so mOut has to stay above it.
    LPdfLexer mLexer{nullptr, mOut};
    std::string Text() const { return mOut->Current(); }
};

// An operand array from a small text: numbers, /names and [ ] nesting.
LPdfElement* BuildItem(std::istringstream& ioText, LPdfObject* inHolder, LPdfContainer* inParent) {
    std::string token;
    if (!(ioText >> token))
        return nullptr;
    if (token == "[") {
        auto* array = new LPdfArray(nullptr, inHolder, inParent);
        // The outermost array has no holder and acts as the holder for everything below it, while
        // the parent is the array directly around an item. In [[2 1] 4] the number 2 gets the
        // inner array as parent and the outer one as holder.
        LPdfObject* holder = inHolder != nullptr ? inHolder : array;
        // White space is skipped before peeking, so a bracket after blanks is still seen. A
        // missing closing bracket ends the loop at the end of the text.
        while (ioText >> std::ws && ioText.peek() != ']' && ioText.peek() != EOF) {
            if (LPdfElement* item = BuildItem(ioText, holder, array))
                array->Append(item, true);
        }
        // Takes the closing bracket out of the text. Left there, it would end the enclosing array
        // too, and the 4 in [[2 1] 4] would be lost.
        ioText.get();
        return array;
    }
    // The slash marks a name in the text but is no part of it: /F1 is stored as F1.
    if (token[0] == '/')
        return LPdfSimpleElement::NewName(nullptr, token.substr(1), inHolder, inParent);
    // from_chars leaves the value untouched when it finds no number, so such a token becomes 0.
    double value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    return LPdfSimpleElement::NewReal(nullptr, value, inHolder, inParent);
}

// Tokens are split at white space, so blanks are put around the brackets first. Without them, 1]
// in [[2 1] 4] would be read as one token and the inner array would not end there.
StPdfElement Operands(const std::string& inText) {
    std::string spaced;
    for (char c : inText) {
        if (c == '[' || c == ']')
            spaced += std::string(" ") + c + " ";
        else
            spaced += c;
    }
    std::istringstream text(spaced);
    return StPdfElement(BuildItem(text, nullptr, nullptr));
}

} // namespace

// A space the caller set never goes out with the input's components, nor a
// colour the caller set with the input's space.
TEST(GfxEditState, ColourSidesOutOfStepNeverMix) {
    testsupport::LogSinkGuard logSink(nullptr);
    {
        // The input knows only a component and the output only a space. Writing both would give
        // 0.5 as the single component of a space that takes four, so the space goes out alone.
        LPdfGfxEditState in(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
        LPdfGfxEditState out(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
        in.GetColorEditState()->SetColor(Color::kFill, {0.5}, "");
        out.GetColorEditState()->SetColorSpace(Color::kFill, "DeviceCMYK", false);
        Written w;
        LPdfGfxEditState::CommitStateToLexer(w.mLexer, in, out);
        EXPECT_EQ(w.Text(), "/DeviceCMYK cs\n");
    }
    {
        LPdfGfxEditState in(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
        LPdfGfxEditState out(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
        in.GetColorEditState()->SetColorSpace(Color::kStroke, "CS0", false);
        out.GetColorEditState()->SetColorSpace(Color::kStroke, "DeviceRGB", false);
        // With the mark on the space removed, the output has just its colour left to write. RG
        // sets DeviceRGB and the components in one operator, so the colour cannot end up being
        // read in the input's CS0.
        out.ClearDirty(Color::SpaceBit(Color::kStroke));
        out.GetColorEditState()->SetColor(Color::kStroke, {1, 0, 0}, "");
        Written w;
        LPdfGfxEditState::CommitStateToLexer(w.mLexer, in, out);
        EXPECT_EQ(w.Text(), "1 0 0 RG\n");
    }
}

// Tm, T* and Td before one commit: one Tm of the position reached.
TEST(GfxEditState, TextLineCommitGivesThePositionReached) {
    LPdfGfxEditState state(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    // The leading is the distance NextLine moves down, so it has to be set before that call.
    state.GetTextEditState()->SetLeading(10);
    LPdfGfxTextLineEditState& line = *state.GetTextLineEditState();
    // The moves are in text space and are scaled by the matrix. From (100, 100), NextLine goes
    // down 10 units, which is 20 on the page, to (100, 80); the move by 5 then adds 10 across,
    // giving the 110 80 expected below.
    line.SetTextMatrix(tsu::Matrix2D(2, 0, 0, 2, 100, 100));
    line.NextLine();
    line.MoveTextPosition(5, 0);
    state.ClearDirty(LPdfGfxEditState::kDirtyText);
    Written w;
    state.GetTextLineEditState()->Commit(w.mLexer, false);
    EXPECT_EQ(w.Text(), "2 0 0 2 110 80 Tm\n");

    // One move alone keeps its own operator.
    state.AcceptChanges();
    // T* carries no number, as its distance is the current leading; the 10 set above is still in
    // force because accepting changes keeps the values.
    line.NextLine();
    Written once;
    line.Commit(once.mLexer, false);
    EXPECT_EQ(once.Text(), "T*\n");
}

// Each sub-state asks a source for its own kind only: another composite
// answers with its sub-state of that kind, a source that holds none with null.
TEST(GfxEditState, CounterpartIsTheSourcesSubStateOfTheSameKind) {
    using Source = LPdfGfxSubStateSource;
    LPdfGfxEditState a(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    LPdfGfxEditState b(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    struct Row {
        const char* mName;
        Source::Kind mKind;
        LPdfGfxStateParamBase* mOwn;
        LPdfGfxStateParamBase* mExpected;
    };
    // The members of a row come from the two composites: mOwn is the sub-state that asks, from a,
    // and mExpected is the answer due from b.
    const Row rows[] = {
        {"clip", Source::kClip, a.GetClipEditState(), b.GetClipEditState()},
        {"colour", Source::kColor, a.GetColorEditState(), b.GetColorEditState()},
        {"CTM", Source::kCTM, a.GetCTMEditState(), b.GetCTMEditState()},
        {"general", Source::kGeneral, a.GetGenEditState(), b.GetGenEditState()},
        {"text", Source::kText, a.GetTextEditState(), b.GetTextEditState()},
        {"text line", Source::kTextLine, a.GetTextLineEditState(), b.GetTextLineEditState()},
    };

    // Answers null and notes the kinds it was asked for.
    struct Empty : Source {
        // GetSubState is const, so the list it adds to must be mutable.
        mutable std::vector<Kind> mAsked;
        LPdfGfxStateParamBase* GetSubState(Kind inKind) const override {
            mAsked.push_back(inKind);
            return nullptr;
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        // Without these two checks, a missing sub-state would be dereferenced below, or a null
        // answer could match a null expectation.
        ASSERT_NE(row.mOwn, nullptr);
        ASSERT_NE(row.mExpected, nullptr);
        EXPECT_EQ(row.mOwn->GetCounterpart(b), row.mExpected);
        // A composite is also a source for its own sub-states, so asking a leads back to the very
        // same object.
        EXPECT_EQ(row.mOwn->GetCounterpart(a), row.mOwn);
        EXPECT_EQ(b.GetSubState(row.mKind), row.mExpected);
        Empty empty;
        EXPECT_EQ(row.mOwn->GetCounterpart(empty), nullptr);
        // Comparing the whole list proves that exactly one question was asked, and for the right
        // kind; a search through other kinds would leave more entries.
        EXPECT_EQ(empty.mAsked, std::vector<Source::Kind>{row.mKind});
    }
}

// Writing and reading use the same ExchangeWithCache call, and the transfer mode of the cache
// decides the direction. A value added to one direction must therefore be matched in the other, at
// the same place in the order.
TEST(GfxEditState, ExchangeThroughACacheKeepsEveryValue) {
    LPdfGfxEditState a(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    a.GetColorEditState()->SetColorSpace(Color::kFill, "Pattern", true);
    a.GetColorEditState()->SetColor(Color::kFill, {}, "P0");
    a.GetTextEditState()->SetFont("F1", 12);
    a.GetGenEditState()->ApplyExtGState("GS1");
    FMStreamCache cache(nullptr);
    cache.SetTransferMode(FMStreamCache::kTransferWrite);
    a.ExchangeWithCache(cache);
    // The marker stands at the end after writing, so it goes back to the start before the mode is
    // switched and b reads.
    cache.SetMarker(0, 0);
    cache.SetTransferMode(FMStreamCache::kTransferRead);
    LPdfGfxEditState b(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    b.ExchangeWithCache(cache);
    // The marks travel with the values, so b has the same changes still to commit as a.
    EXPECT_EQ(b.GetDirty(), a.GetDirty());
    EXPECT_EQ(b.GetColorEditState()->GetPatternName(Color::kFill), "P0");
    EXPECT_EQ(b.GetTextEditState()->GetFontName(), "F1");
    EXPECT_EQ(b.GetGenEditState()->GetExtGStateNames(), std::vector<std::string>{"GS1"});
    // Nothing left over means the reader took exactly as much as the writer put in.
    EXPECT_EQ(cache.GetRemaining(), 0);
    // A damaged cache (cut short) is refused, never read past its end.
    FMStreamCache cut(nullptr);
    cut.SetTransferMode(FMStreamCache::kTransferWrite);
    a.ExchangeWithCache(cut);
    // Half of a complete exchange is kept, so the data runs out while b is still reading.
    cut.SetSize(cut.GetSize() / 2);
    cut.SetMarker(0, 0);
    cut.SetTransferMode(FMStreamCache::kTransferRead);
    EXPECT_THROW(b.ExchangeWithCache(cut), LPdfException);
}

// Operators given with an operand array reach the same state as operators
// read from content; operands of the wrong form fail as 'Gfx '.
TEST(GfxEditState, SetStateOperatorTakesOperandArrays) {
    testsupport::LogSinkGuard logSink(nullptr);
    auto array = [](const std::string& inText) { return Operands(inText); };
    LPdfGfxEditState s(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    // The operands come as a list even when there is just one, so the width is wrapped in an
    // array.
    s.GetGenEditState()->SetStateOperator(PdfGfxOperatorCode("w"), array("[3.5]"));
    EXPECT_EQ(s.GetGenEditState()->GetLineWidth(), 3.5);
    // The outer array is the operand list and the inner one its first operand: dashes of 2 and 1,
    // then the phase 4.
    s.GetGenEditState()->SetStateOperator(PdfGfxOperatorCode("d"), array("[[2 1] 4]"));
    EXPECT_EQ(s.GetGenEditState()->GetDashArray(), (std::vector<double>{2, 1}));
    EXPECT_EQ(s.GetGenEditState()->GetDashPhase(), 4);
    // rg gives a space as well as a colour, so one call changes both values checked below.
    s.GetColorEditState()->SetStateOperator(PdfGfxOperatorCode("rg"), array("[1 0 0.5]"));
    EXPECT_EQ(s.GetColorEditState()->GetComponents(Color::kFill), (std::vector<double>{1, 0, 0.5}));
    EXPECT_EQ(s.GetColorEditState()->GetColorSpaceName(Color::kFill), "DeviceRGB");
    s.GetTextEditState()->SetStateOperator(PdfGfxOperatorCode("Tf"), array("[/F1 9]"));
    EXPECT_EQ(s.GetTextEditState()->GetFontName(), "F1");
    EXPECT_EQ(s.GetTextEditState()->GetFontSize(), 9);
    Written w;
    s.GetGenEditState()->Commit(w.mLexer, false);
    // The dash comes out before the width although w was set first, so the text does not follow
    // the order of the calls. Colour and font are absent because only the general sub-state is
    // committed.
    EXPECT_EQ(w.Text(), "[2 1]4 d\n3.5 w\n");

    // The first operand set is no array at all; the second is an array, but holds three items, the
    // first of them an array, where w takes one number.
    for (const char* bad : {"/NotAnArray", "[[1] 0 0]"}) {
        try {
            s.GetGenEditState()->SetStateOperator(PdfGfxOperatorCode("w"), array(bad));
            // Reached only when the call did not throw. The try block is used instead of
            // EXPECT_THROW so that the error code can be checked as well.
            ADD_FAILURE() << bad;
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.code(), kPdfErrGfx) << bad;
        }
    }
    // The general state's own failure stays its own.
    EXPECT_THROW(s.GetGenEditState()->SetStateOperator(PdfGfxOperatorCode("Tc"), array("[1]")),
                 LPdfException);
}

// Only what the dirty word marks goes through the cache; the rest of the
// reader stays as it was.
TEST(GfxEditState, DirtyExchangeMovesOnlyTheMarkedValues) {
    LPdfGfxEditState a(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    a.GetColorEditState()->SetColorSpace(Color::kStroke, "DeviceCMYK", false);
    a.GetColorEditState()->SetColor(Color::kStroke, {0, 0, 0, 1}, "");
    a.GetTextEditState()->SetLeading(12);
    a.GetGenEditState()->ApplyExtGState("GS1");
    LPdfGfxEditState b(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    // These values differ from what a sends and are there to show that the exchange leaves them
    // alone.
    b.GetTextEditState()->SetCharSpacing(2);
    b.GetColorEditState()->SetColor(Color::kFill, {0.5}, "");
    // Accepting drops the marks of b but keeps its values. Having no marks of its own, b must
    // learn from the cache which values follow.
    b.AcceptChanges();
    FMStreamCache cache(nullptr);
    cache.SetTransferMode(FMStreamCache::kTransferWrite);
    a.ExchangeDirtyWithCache(cache);
    cache.SetMarker(0, 0);
    cache.SetTransferMode(FMStreamCache::kTransferRead);
    b.ExchangeDirtyWithCache(cache);
    EXPECT_EQ(cache.GetRemaining(), 0);
    // The marks of b now equal those of a, so the spacing and the fill colour it held before do
    // not count as changes.
    EXPECT_EQ(b.GetDirty(), a.GetDirty());
    EXPECT_EQ(b.GetColorEditState()->GetColorSpaceName(Color::kStroke), "DeviceCMYK");
    EXPECT_EQ(b.GetColorEditState()->GetComponents(Color::kStroke),
              (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(b.GetTextEditState()->GetLeading(), 12);
    EXPECT_EQ(b.GetGenEditState()->GetExtGStateNames(), std::vector<std::string>{"GS1"});
    EXPECT_EQ(b.GetTextEditState()->GetCharSpacing(), 2); // not marked in a
    EXPECT_EQ(b.GetColorEditState()->GetComponents(Color::kFill), std::vector<double>{0.5});
}

// An output stream receives the very text a content lexer receives, from one
// state and from the commit of two.
TEST(GfxEditState, OutputStreamCommitWritesTheLexerText) {
    LPdfGfxEditState in(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    LPdfGfxEditState out(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    // The changes are divided between the two states, so the commit of both has to bring together
    // a width and an ExtGState from one with a colour and a leading from the other.
    in.GetGenEditState()->SetStateOperator(PdfGfxOperatorCode("w"), Operands("[2]"));
    in.GetGenEditState()->ApplyExtGState("GS1");
    out.GetColorEditState()->SetColorSpace(Color::kFill, "DeviceCMYK", false);
    out.GetColorEditState()->SetColor(Color::kFill, {0, 1, 0, 0}, "");
    out.GetTextEditState()->SetLeading(11);

    Written lexer;
    LPdfGfxEditState::CommitStateToLexer(lexer.mLexer, in, out);
    std::ostringstream stream;
    LPdfOLexer olexer(stream);
    // The same call takes either kind of lexer, and only the destination differs from the commit
    // above.
    LPdfGfxEditState::CommitStateToLexer(olexer, in, out);
    EXPECT_EQ(stream.str(), lexer.Text());
    // Two empty texts would also be equal, so one known operator is looked for. The space and the
    // colour, set separately, come out as the single operator k.
    EXPECT_NE(stream.str().find("0 1 0 0 k"), std::string::npos) << stream.str();

    // The comparison is repeated for each state alone and then for its general sub-state. In out,
    // nothing was set in the general sub-state, so that case covers one without changes.
    for (LPdfGfxEditState* state : {&in, &out}) {
        Written one;
        state->Commit(one.mLexer, false);
        std::ostringstream same;
        LPdfOLexer sameLexer(same);
        EXPECT_TRUE(state->Commit(sameLexer, false));
        EXPECT_EQ(same.str(), one.Text());
        Written general;
        state->GetGenEditState()->Commit(general.mLexer, false);
        std::ostringstream generalStream;
        LPdfOLexer generalLexer(generalStream);
        state->GetGenEditState()->Commit(generalLexer, false);
        EXPECT_EQ(generalStream.str(), general.Text());
    }
}

// A q/Q frame keeps of the ExtGState names and dictionaries only the way
// back; closing it brings back what was added, replaced entry by entry, or
// replaced as a whole inside it (Reset, CopyFrom, a read from a cache).
TEST(GfxEditState, FrameBringsBackWhatIsReplacedInside) {
    // Builds a dictionary of integers from key and value pairs, so {{"X", 1}} stands for << /X 1
    // >>.
    auto dict = [](std::initializer_list<std::pair<const char*, int32_t>> inEntries) {
        StPdfElement made(new LPdfDict(nullptr));
        for (const auto& [key, value] : inEntries)
            made.getDict()->SetIntWithKey(key, value);
        return made.getDict();
    };
    LPdfGfxEditState s(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    LPdfGfxGenEditState& g = *s.GetGenEditState();
    // Puts the state into one line for comparison: the names, then the accumulated dictionary,
    // then the pending one, with a dash for a missing key. "A X1- X1- " thus means the name A, and
    // X of 1 without Y in both dictionaries.
    auto text = [&] {
        std::string out;
        for (const std::string& name : g.GetExtGStateNames())
            out += name + " ";
        for (const TPdfElement<LPdfDict>& d :
             {g.GetAccumulatedExtGState(), g.GetPendingExtGState()}) {
            int32_t x = 0, y = 0;
            // The emptiness test comes first, so an empty handle is never dereferenced.
            const bool hasX = !d.IsEmpty() && d->FetchIntWithKey("X", x);
            const bool hasY = !d.IsEmpty() && d->FetchIntWithKey("Y", y);
            out += (hasX ? "X" + std::to_string(x) : "-") + (hasY ? "Y" + std::to_string(y) : "-") +
                   " ";
        }
        return out;
    };
    g.ApplyExtGState("A");
    g.SetExtGStateDict(dict({{"X", 1}}));
    const std::string before = text();
    EXPECT_EQ(before, "A X1- X1- ");

    FMStreamCache frames(nullptr);
    frames.SetTransferMode(FMStreamCache::kTransferWrite);
    // Writing the frame opens it, and what changes from here on has to be undone when it is read
    // back.
    s.ExchangeFrameWithCache(frames);
    g.ApplyExtGState("B");
    g.SetExtGStateDict(dict({{"X", 2}, {"Y", 3}}));
    // Reset falls between two dictionaries, so the later Y of 4 arrives in a state that was
    // cleared after X of 2 and Y of 3.
    g.Reset();
    g.ApplyExtGState("C");
    g.SetExtGStateDict(dict({{"Y", 4}}));
    LPdfGfxEditState other(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    other.GetGenEditState()->ApplyExtGState("D");
    g.CopyFrom(other);
    // The name D has replaced the others. The accumulated dictionary keeps X of 2 from before the
    // Reset and takes Y of 4 over Y of 3, while the pending one holds just what came after the
    // Reset.
    EXPECT_EQ(text(), "D X2Y4 -Y4 ");
    // A second cache carries the full exchange, so the frame waiting in the first one is not
    // disturbed.
    FMStreamCache copy(nullptr);
    copy.SetTransferMode(FMStreamCache::kTransferWrite);
    other.ExchangeWithCache(copy);
    copy.SetMarker(0, 0);
    copy.SetTransferMode(FMStreamCache::kTransferRead);
    s.ExchangeWithCache(copy);
    // Unlike CopyFrom, the full read also replaces both dictionaries, and other has none to give.
    EXPECT_EQ(text(), "D -- -- ");

    frames.SetMarker(0, 0);
    frames.SetTransferMode(FMStreamCache::kTransferRead);
    // Reading the frame closes it and has to undo the additions, the Reset, the copy and the cache
    // read together.
    s.ExchangeFrameWithCache(frames);
    EXPECT_EQ(text(), before);
    // The count of open frames must fall back to zero, since the one frame opened above has been
    // closed.
    EXPECT_EQ(g.GetOpenFrames(), 0);
    EXPECT_EQ(frames.GetRemaining(), 0);
}

} // namespace edit_state_test
