/*
 * Follows the content of a whole document through the library's graphics state. One ContentWalker
 * takes the pages in turn: a page's operators are read into a command stream and handled one by
 * one, and an operator that uses a form, a tiling pattern or a Type 3 font leads into that
 * object's own content, which goes through the same loop one level deeper. The records of contents
 * already walked and of those being walked now are shared by all pages, so a form used on several
 * pages is followed once at most. Failures caught on the way are counted in the tally.
 */
#include "pdf_walk_content.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/Common/LPdfFont.h"

#include <exception>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdfwalk {

namespace {

class ContentWalker {
  public:
    ContentWalker(LPdfPDFDoc& ioDoc, Tally& ioTally) : mDoc(ioDoc), mTally(ioTally) {}

    // The page itself is depth 0 and starts from a fresh state. What carries over from one page to
    // the next is the walker's record of contents already met, not the graphics state.
    void WalkPage(LPdfPage& ioPage) {
        FM::GraphicState state;
        state.PushResources(ioPage.GetResources());
        FM::PDFCommandStream commands;
        FM::ContentReadStats stats;
        // What was read before a failure is walked too.
        Read([&] { FM::GetPageCommandStream(ioPage, commands, &stats); }, stats);
        Walk(state, commands, 0);
        state.PopResources();
    }

  private:
    // Runs a read; a failure is counted under its kind.
    template <class F> void Read(F inRead, FM::ContentReadStats& ioStats) {
        // Guard's result is not looked at: the counts below are taken after a failed read too, as
        // far as the reader had filled the stats by then.
        Guard("content", inRead);
        mTally.Count("content bytes", ioStats.bytes);
        // The failure is counted once for each content and the amount separately: 5 skipped bytes
        // in one stream add 1 to the failures and 5 to the skipped bytes.
        if (ioStats.skippedBytes > 0) {
            mTally.Fail("content: bytes that begin no token");
            mTally.Count("content: skipped bytes", ioStats.skippedBytes);
        }
        if (ioStats.unknownArguments > 0)
            mTally.Fail("content: operands that are no value");
    }

    // Runs inStep; library and standard failures are counted under inWhat.
    template <class F> bool Guard(const char* inWhat, F inStep) {
        try {
            inStep();
            return true;
        } catch (const LPdfException&) {
            mTally.Fail(std::string(inWhat) + ": library error");
        } catch (const std::bad_alloc&) {
            // std::bad_alloc is itself a std::exception, so this handler has to stand before the
            // general one, or its own kind would never be counted.
            mTally.Fail(std::string(inWhat) + ": out of memory");
        } catch (const std::exception& e) {
            mTally.Fail(std::string(inWhat) + ": " + e.what());
        }
        return false;
    }

    // True when the nested content should be walked now: not on the current
    // chain (a cycle), not too deep, not walked before.
    bool Enter(const LPdfElement* inKey, int inDepth, const char* inKind) {
        // Must come before the test of mWalked: a content on the current chain is in both sets,
        // and a cycle would otherwise be counted as plain reuse.
        if (mActive.count(inKey) != 0) {
            mTally.Fail(std::string(inKind) + ": cycle");
            return false;
        }
        // inDepth is the depth of the content that holds the reference. With a limit of 32,
        // content at depth 31 may still lead to depth 32, but content at depth 32 leads no
        // further. Testing this before the insertion leaves a refused content unmarked, so a
        // shallower use can still walk it.
        if (inDepth >= kMaxContentDepth) {
            mTally.Fail(std::string(inKind) + ": nested too deep");
            return false;
        }
        // A form that three pages use counts as 1 under "forms" and 2 under "forms reused".
        if (!mWalked.insert(inKey).second) {
            mTally.Count(std::string(inKind) + " reused");
            return false;
        }
        mTally.Count(inKind);
        return true;
    }

    // Inspect runs before update, so nested content starts from the state in force before the
    // operator. Inspect has its own guard, so a failure caught there still lets update see the
    // operator and the loop go on.
    void Walk(FM::GraphicState& ioState, FM::PDFCommandStream& ioCommands, int inDepth) {
        for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
            mTally.Count("operators");
            const std::string op(it.GetOperator());
            Guard("content", [&] { Inspect(ioState, it, op, inDepth); });
            if (!ioState.update(it))
                mTally.Fail("content: operator not handled");
        }
    }

    void Inspect(FM::GraphicState& ioState, FM::PDFCommandStream::iterator& ioCommand,
                 const std::string& inOp, int inDepth) {
        if (inOp == "Tj" || inOp == "TJ" || inOp == "'" || inOp == "\"") {
            // The bounds are dropped; the call makes the library measure the text. If it throws,
            // Guard in Walk counts the failure and WalkType3 is not reached for this operator.
            ioState.GetTextCommandBounds(ioCommand);
            WalkType3(ioState, inDepth);
        } else if (inOp == "Do" && ioCommand.GetOperandCount() >= 1 &&
                   ioCommand.GetOperand(0)->AsName()) {
            WalkXObject(ioState, ioCommand.GetOperand(0)->AsName()->GetText(), inDepth);
        } else if ((inOp == "scn" || inOp == "SCN") && ioCommand.GetOperandCount() >= 1) {
            // A pattern name comes last, after any colour components, as in "0.5 0.2 0.1 /P1 scn".
            // A number in last place means a plain colour, with nothing to follow.
            const FM::PDFObjectPtr& last = ioCommand.GetOperand(ioCommand.GetOperandCount() - 1);
            if (last && last->AsName())
                WalkPattern(ioState, last->AsName()->GetText(), inDepth);
        } else if (inOp == "BI") {
            mTally.Count("inline images");
        }
    }

    // The caller has passed Enter and saved the state. The stream stays in mActive while its
    // operators are walked, which is how Enter recognises a reference back to it; resources are
    // pushed and popped in step around the same span.
    void WalkNested(FM::GraphicState& ioState, const TPdfElement<LPdfDict>& inStream, int inDepth) {
        FM::PDFCommandStream commands;
        FM::ContentReadStats stats;
        const std::shared_ptr<LPdfResources> resources = FM::ResourcesOfContent(inStream);
        ioState.PushResources(resources);
        mActive.insert(inStream.get());
        Read([&] { FM::getCommandStreamFromPDFStream(inStream, resources, commands, &stats); },
             stats);
        Walk(ioState, commands, inDepth + 1);
        mActive.erase(inStream.get());
        ioState.PopResources();
    }

    tsu::Matrix2D MatrixOf(const TPdfElement<LPdfDict>& inDict) {
        TPdfElement<LPdfArray> array;
        // The identity matrix, which is the result when the dictionary has no Matrix.
        double m[6] = {1, 0, 0, 1, 0, 0};
        if (inDict->FetchArrayWithKey("Matrix", array)) {
            for (int i = 0; i < 6; ++i)
                array->FetchNumberAt(i, m[i]);
        }
        return tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]);
    }

    void WalkXObject(FM::GraphicState& ioState, const std::string& inName, int inDepth) {
        TPdfElement<LPdfDict> xobject;
        if (!ioState.FetchXObjectElement(inName, xobject)) {
            mTally.Fail("XObject: missing");
            return;
        }
        std::string subtype;
        xobject->FetchNameWithKey("Subtype", subtype);
        if (subtype == "Image") {
            mTally.Count("images");
            return;
        }
        // Enter stands last because it records and counts: only a form that is a stream gets that
        // far.
        if (subtype != "Form" || !xobject.isStream() || !Enter(xobject.get(), inDepth, "forms"))
            return;
        ioState.SaveState();
        // Changed on the saved copy of the state, so RestoreState gives the invoking content its
        // own matrix back.
        ioState.topState().ctm = MatrixOf(xobject).multiply(ioState.topState().ctm);
        WalkNested(ioState, xobject, inDepth);
        ioState.RestoreState();
    }

    void WalkPattern(FM::GraphicState& ioState, const std::string& inName, int inDepth) {
        TPdfElement<LPdfDict> pattern;
        int32_t type = 0;
        // Only type 1, the tiling pattern, has content to walk. A shading pattern, or a name that
        // cannot be found, is passed over without a count.
        if (!ioState.FetchPattern(inName, pattern) ||
            !pattern->FetchIntWithKey("PatternType", type) || type != 1 || !pattern.isStream())
            return;
        if (!Enter(pattern.get(), inDepth, "tiling patterns"))
            return;
        // Unlike a form's, the matrix is handed over rather than multiplied into the ctm here.
        // RestoreState below ends the pattern state.
        ioState.PushPatternState(MatrixOf(pattern));
        WalkNested(ioState, pattern, inDepth);
        ioState.RestoreState();
    }

    // The first text shown in a Type 3 font walks all its glyph procedures, not just those of the
    // characters shown. The font's dictionary is the key, so later text in the same font counts as
    // reuse.
    void WalkType3(FM::GraphicState& ioState, int inDepth) {
        std::shared_ptr<LPdfFont> font = ioState.GetFont();
        if (!font || font->GetFontType() != LPdfFont::eFont_Type3)
            return;
        TPdfElement<LPdfDict> dict = font->GetPdfElementHandle();
        TPdfElement<LPdfDict> procs;
        if (!Enter(dict.get(), inDepth, "Type 3 fonts") ||
            !dict->FetchDictWithKey("CharProcs", procs))
            return;
        // The font as a whole is active, so a glyph procedure that shows text in its own font is
        // counted as a cycle.
        mActive.insert(dict.get());
        for (int64_t i = 0; i < procs->GetCount(); ++i) {
            StPdfElement proc;
            if (!procs->FetchElementAt(i, proc, true) || !proc.isStream()) {
                mTally.Fail("Type 3 font: glyph procedure is no stream");
                // Skips before SaveState and PushResources, which keeps both stacks balanced; the
                // other glyphs are still walked.
                continue;
            }
            mTally.Count("glyph procedures");
            // A glyph starts from the state of the text it shows.
            ioState.SaveState();
            FM::PDFCommandStream commands;
            FM::ContentReadStats stats;
            // Glyph procedures take their resources from the font's dictionary, not from their own
            // stream.
            const std::shared_ptr<LPdfResources> resources = FM::ResourcesOfContent(dict);
            ioState.PushResources(resources);
            Read([&] { FM::getCommandStreamFromPDFStream(proc, resources, commands, &stats); },
                 stats);
            Walk(ioState, commands, inDepth + 1);
            ioState.PopResources();
            ioState.RestoreState();
        }
        mActive.erase(dict.get());
    }

    LPdfPDFDoc& mDoc;
    Tally& mTally;
    std::set<const LPdfElement*> mWalked;
    // The chain of forms, patterns and fonts being walked now; each is taken out when its walk
    // ends.
    std::set<const LPdfElement*> mActive;
};

} // namespace

// Throws when there is no catalog, so the caller has to be ready for that. A page that cannot be
// fetched is counted as a failure and the next one is tried.
void WalkContentLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    if (catalog == nullptr)
        throw std::runtime_error("the document has no catalog");
    ContentWalker walker(ioDoc, ioTally);
    const int32_t count = catalog->GetPageCount();
    for (int32_t i = 0; i < count; ++i) {
        LPdfPage* page = nullptr;
        try {
            page = catalog->GetPageAt(i);
        } catch (const LPdfException&) {
            page = nullptr;
        }
        if (page == nullptr) {
            ioTally.Fail("page: cannot be read");
            continue;
        }
        ioTally.Count("pages");
        walker.WalkPage(*page);
    }
}

} // namespace pdfwalk
