// Edit states on their own: the commit of two states that disagree, the
// text-line commit after several moves, and the exchange through a cache.
#include "../memory_stream_fixture.h"

#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Support/Error/LPdfException.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

namespace {

using Color = LPdfGfxColorEditState;

struct Written {
    std::shared_ptr<MemoryPdfStream> mOut = std::make_shared<MemoryPdfStream>();
    LPdfLexer mLexer{nullptr, mOut};
    std::string Text() const { return mOut->Current(); }
};

} // namespace

// A space the caller set never goes out with the input's components, nor a
// colour the caller set with the input's space.
TEST(GfxEditState, ColourSidesOutOfStepNeverMix) {
    std::ostream* sink = tsu::g_logger.redirect_sink_for_testing(nullptr);
    {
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
        out.ClearDirty(Color::SpaceBit(Color::kStroke));
        out.GetColorEditState()->SetColor(Color::kStroke, {1, 0, 0}, "");
        Written w;
        LPdfGfxEditState::CommitStateToLexer(w.mLexer, in, out);
        EXPECT_EQ(w.Text(), "1 0 0 RG\n");
    }
    tsu::g_logger.redirect_sink_for_testing(sink);
}

// Tm, T* and Td before one commit: one Tm of the position reached.
TEST(GfxEditState, TextLineCommitGivesThePositionReached) {
    LPdfGfxEditState state(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    state.GetTextEditState()->SetLeading(10);
    LPdfGfxTextLineEditState& line = *state.GetTextLineEditState();
    line.SetTextMatrix(tsu::Matrix2D(2, 0, 0, 2, 100, 100));
    line.NextLine();
    line.MoveTextPosition(5, 0);
    state.ClearDirty(LPdfGfxEditState::kDirtyText);
    Written w;
    state.GetTextLineEditState()->Commit(w.mLexer, false);
    EXPECT_EQ(w.Text(), "2 0 0 2 110 80 Tm\n");

    // One move alone keeps its own operator.
    state.AcceptChanges();
    line.NextLine();
    Written once;
    line.Commit(once.mLexer, false);
    EXPECT_EQ(once.Text(), "T*\n");
}

TEST(GfxEditState, ExchangeThroughACacheKeepsEveryValue) {
    LPdfGfxEditState a(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    a.GetColorEditState()->SetColorSpace(Color::kFill, "Pattern", true);
    a.GetColorEditState()->SetColor(Color::kFill, {}, "P0");
    a.GetTextEditState()->SetFont("F1", 12);
    a.GetGenEditState()->ApplyExtGState("GS1");
    FMStreamCache cache(nullptr);
    cache.SetTransferMode(FMStreamCache::kTransferWrite);
    a.ExchangeWithCache(cache);
    cache.SetMarker(0, 0);
    cache.SetTransferMode(FMStreamCache::kTransferRead);
    LPdfGfxEditState b(nullptr, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    b.ExchangeWithCache(cache);
    EXPECT_EQ(b.GetDirty(), a.GetDirty());
    EXPECT_EQ(b.GetColorEditState()->GetPatternName(Color::kFill), "P0");
    EXPECT_EQ(b.GetTextEditState()->GetFontName(), "F1");
    EXPECT_EQ(b.GetGenEditState()->GetExtGStateNames(), std::vector<std::string>{"GS1"});
    EXPECT_EQ(cache.GetRemaining(), 0);
    // A damaged cache (cut short) is refused, never read past its end.
    FMStreamCache cut(nullptr);
    cut.SetTransferMode(FMStreamCache::kTransferWrite);
    a.ExchangeWithCache(cut);
    cut.SetSize(cut.GetSize() / 2);
    cut.SetMarker(0, 0);
    cut.SetTransferMode(FMStreamCache::kTransferRead);
    EXPECT_THROW(b.ExchangeWithCache(cut), LPdfException);
}
