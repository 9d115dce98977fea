// The CID layer of pdf-walk.
#include "pdf_walk_cid.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/CMap/LPdfCMap.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "Resource/Resources/LPdfResources.h"
#include "pdf_walk_content.h"

#include <algorithm>
#include <exception>
#include <new>
#include <set>
#include <string>

namespace pdfwalk {

namespace {

// The failure kind of a Type 0 font that could not be made, from the
// library's text.
std::string FontFailureKind(const std::string& inText) {
    // The first match wins, so narrower texts must stand before wider ones: "Invalid CMap name"
    // also contains "Invalid CMap" and would be filed as a damaged CMap if the two were swapped.
    const struct {
        const char* part;
        const char* kind;
    } kinds[] = {
        {"Invalid CMap name", "cid font: refused CMap name"},
        {"CMap used by itself", "cid font: CMap cycle"},
        {"Chain of used CMaps", "cid font: CMap chain too long"},
        {"Invalid CMap", "cid font: damaged CMap"},
        {"CreateCMap", "cid font: no CMap"},
        {"Unknown CID font type", "cid font: unknown descendant"},
        {"Descendant", "cid font: bad DescendantFonts"},
        {"CIDSystemInfo", "cid font: no CIDSystemInfo"},
        {"Font Descriptor", "cid font: bad descriptor"},
        {"FontDescriptor", "cid font: no descriptor"},
        {"eFont_Type3", "cid font: no BaseFont"},
    };
    for (const auto& k : kinds)
        if (inText.find(k.part) != std::string::npos)
            return k.kind;
    // Another failure: the start of its innermost text, digits left out.
    std::string text = inText.substr(
        inText.rfind("(error: ") == std::string::npos ? 0 : inText.rfind("(error: ") + 8);
    // Without its digits, a message that differs only in an object number gives one kind in the
    // tally: "object 12 bad" and "object 7 bad" both become "object  bad".
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }),
        text.end());
    return "cid font: " + text.substr(0, 48);
}

// Follows page and form content with a graphics state, builds each Type 0 font it meets and splits
// the strings shown with it into codes. The three sets last as long as the walker, so a font or
// form shared by several pages is handled once.
class CIDWalker {
  public:
    CIDWalker(LPdfPDFDoc& ioDoc, Tally& ioTally) : mDoc(ioDoc), mTally(ioTally) {}

    void WalkPage(LPdfPage& ioPage) {
        FM::GraphicState state;
        state.PushResources(ioPage.GetResources());
        FM::PDFCommandStream commands;
        // Content that could not be read is not walked, but the resources pushed above are still
        // popped.
        if (Guard([&] { FM::GetPageCommandStream(ioPage, commands, nullptr); }))
            Walk(state, commands, 0);
        state.PopResources();
    }

  private:
    // Runs one step and returns false if it threw a standard exception, so one bad operator or
    // form does not end the page. Running out of memory is the only failure counted here.
    template <class F> bool Guard(F inStep) {
        try {
            inStep();
            return true;
        } catch (const std::bad_alloc&) {
            mTally.Fail("cid: out of memory");
        } catch (const std::exception&) {
            // Content failures are the content layer's to count.
        }
        return false;
    }

    void Walk(FM::GraphicState& ioState, FM::PDFCommandStream& ioCommands, int inDepth) {
        for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
            const std::string op(it.GetOperator());
            // The operator is examined before the state takes it in, so a string is split with the
            // font set by an earlier Tf, and a form starts from the state in force before its Do.
            Guard([&] {
                if (op == "Tf" && it.GetOperandCount() >= 2 && it.GetOperand(0)->AsName())
                    UseFont(ioState, it.GetOperand(0)->AsName()->GetText());
                else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"")
                    ShowStrings(ioState, it);
                else if (op == "Do" && it.GetOperandCount() >= 1 && it.GetOperand(0)->AsName())
                    WalkForm(ioState, it.GetOperand(0)->AsName()->GetText(), inDepth);
            });
            // Guarded apart from the step above, so a font or string that fails there does not
            // stop the state from following the content.
            Guard([&] { ioState.update(it); });
        }
    }

    // Builds the font of a Tf once per font dictionary, counting failures.
    void UseFont(FM::GraphicState& ioState, const std::string& inName) {
        StPdfElement entry, resolved;
        if (!ioState.FetchResourceElement("Font", inName, entry) || !entry.Resolve(resolved) ||
            !(resolved.isDict() || resolved.isStream()))
            return;
        std::string subtype;
        // The insert comes last in the test, so only Type 0 dictionaries are remembered. It also
        // comes before the font is built, so a font that fails is counted once and not at each
        // later Tf.
        if (!resolved.getDict()->FetchNameWithKey("Subtype", subtype) || subtype != "Type0" ||
            !mFontDicts.insert(resolved.get()).second)
            return;
        mTally.Count("cid: Type0 fonts");
        try {
            // An indirect font is requested from the document's font manager by its reference; a
            // direct one has no reference to ask with and is built from its dictionary.
            std::shared_ptr<LPdfFont> font =
                resolved->IsIndirect()
                    ? mDoc.GetFontManager()->FetchCreateFont(resolved->GetObjectRef())
                    : LPdfFont::NewFont(resolved);
            auto* type0 = dynamic_cast<LPdfType0Font*>(font.get());
            // The cast also gives null for an empty font handle, so this covers no font, another
            // font class, and a Type 0 font without its descendant or CMap.
            if (type0 == nullptr || !type0->GetDescendantFont() || !type0->GetCMap()) {
                mTally.Fail("cid font: other");
                return;
            }
            mTally.Count("cid: " + type0->GetDescendantSubtype() + " descendants");
            // Encoding in a Type 0 font is either a stream holding the CMap or the name of a
            // predefined one, such as Identity-H.
            mTally.Count(type0->GetEncodingElement().isStream() ? "cid: embedded CMaps"
                                                                : "cid: named CMaps");
            if (type0->IsVertical())
                mTally.Count("cid: vertical fonts");
        } catch (const LPdfException& e) {
            mTally.Fail(FontFailureKind(e.text().str()));
        }
    }

    void ShowStrings(FM::GraphicState& ioState, FM::PDFCommandStream::iterator& ioCommand) {
        std::shared_ptr<LPdfFont> font = ioState.GetFont();
        auto* type0 = dynamic_cast<LPdfType0Font*>(font.get());
        if (type0 == nullptr || ioCommand.GetOperandCount() == 0)
            return;
        // The string is the last operand of all four show operators; the double-quote operator has
        // word and character spacing before it.
        const FM::PDFObjectPtr& last = ioCommand.GetOperand(ioCommand.GetOperandCount() - 1);
        if (!last)
            return;
        if (const FM::PDFString* text = last->AsString()) {
            Split(*type0, text->Decode());
        } else if (const FM::PDFArray* array = last->AsArray()) {
            // A TJ array mixes strings with position adjustments. The numbers are skipped and each
            // string is split by itself, so [(ab) -120 (cd)] counts as two strings.
            for (const auto& item : array->GetItems())
                if (const FM::PDFString* piece = item->AsString())
                    Split(*type0, piece->Decode());
        }
    }

    void Split(LPdfType0Font& ioFont, const std::string& inBytes) {
        mTally.Count("cid: strings");
        try {
            const LPdfCIDFont* descendant = ioFont.GetDescendantFont().get();
            for (size_t i = 0; i < inBytes.size();) {
                size_t length = 1;
                int64_t cid = 0;
                // ReadCode sets both the byte length of the code and its CID. With a two-byte
                // CMap, 4 bytes give two codes, at offsets 0 and 2.
                ioFont.ReadCode(inBytes, i, length, cid);
                mTally.Count("cid: codes");
                // CID 0 is the notdef glyph, which stands in for codes the CMap does not map.
                if (cid == 0)
                    mTally.Count("cid: codes without a CID");
                // The metrics, like the bounds below, are not kept. The calls are made to run the
                // library's reading code over real strings, and a library error in either counts
                // as a failed string.
                PdfVerticalMetrics metrics{};
                if (descendant != nullptr)
                    descendant->GetVerticalMetrics(cid, metrics);
                i += length;
            }
            Rect2D box;
            int64_t chars = 0, spaces = 0;
            bool vertical = false;
            ioFont.GetStringBounds(inBytes, box, chars, spaces, vertical);
        } catch (const LPdfException&) {
            mTally.Fail("cid: string does not split into codes");
        }
    }

    void WalkForm(FM::GraphicState& ioState, const std::string& inName, int inDepth) {
        TPdfElement<LPdfDict> xobject;
        std::string subtype;
        // The insert into mWalked is the last test, so a form refused for its depth is not marked
        // and can still be walked when met at a shallower level. A form that passes is walked
        // once, with the graphics state of its first use.
        if (!ioState.FetchXObjectElement(inName, xobject) || !xobject.isStream() ||
            !xobject->FetchNameWithKey("Subtype", subtype) || subtype != "Form" ||
            inDepth >= kMaxContentDepth || mActive.count(xobject.get()) != 0 ||
            !mWalked.insert(xobject.get()).second)
            return;
        FM::PDFCommandStream commands;
        const std::shared_ptr<LPdfResources> resources = FM::ResourcesOfContent(xobject);
        // Save and push are undone in reverse order below, also when the form's content cannot be
        // read, so the caller goes on with its own font and resources.
        ioState.SaveState();
        ioState.PushResources(resources);
        mActive.insert(xobject.get());
        if (Guard([&] { FM::GetFormCommandStream(xobject, commands, nullptr); }))
            Walk(ioState, commands, inDepth + 1);
        mActive.erase(xobject.get());
        ioState.PopResources();
        ioState.RestoreState();
    }

    LPdfPDFDoc& mDoc;
    Tally& mTally;
    // Fonts are told apart by the address of their resolved dictionary, not by resource name,
    // since one name can mean different fonts on different pages.
    std::set<const void*> mFontDicts;
    std::set<const LPdfElement*> mWalked;
    // Holds the forms between the start and end of their own walk, which is the chain of nested
    // forms at that moment.
    std::set<const LPdfElement*> mActive;
};

} // namespace

void WalkCIDLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    // Returns without a failure count, so a missing catalog leaves no trace in the tally from this
    // layer.
    if (catalog == nullptr)
        return;
    CIDWalker walker(ioDoc, ioTally);
    const int32_t count = catalog->GetPageCount();
    for (int32_t i = 0; i < count; ++i) {
        // The try is inside the loop, so an unreadable page is passed over and the walk goes on
        // with the next.
        try {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page != nullptr)
                walker.WalkPage(*page);
        } catch (const std::exception&) {
            // Unreadable pages are the content layer's to count.
        }
    }
}

} // namespace pdfwalk
