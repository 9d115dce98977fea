// The fonts layer of pdf-walk.
#include "pdf_walk_fonts.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "Resource/Resources/LPdfResources.h"

#include <set>
#include <string>

namespace {

// Resource dictionaries nested deeper than this are not followed.
constexpr int kMaxDepth = 32;

// Font types outside the five named ones share the "other" counter.
const char* KindName(int32_t inKind) {
    switch (inKind) {
    case LPdfFont::eFont_Type0:
        return "Type0";
    case LPdfFont::eFont_Type1:
        return "Type1";
    case LPdfFont::eFont_TrueType:
        return "TrueType";
    case LPdfFont::eFont_Type3:
        return "Type3";
    case LPdfFont::eFont_MMType1:
        return "MMType1";
    default:
        return "other";
    }
}

// Finds fonts through resource dictionaries, following form XObjects and the resources of Type 3
// fonts. One instance is used for all pages, so a font or dictionary shared between pages is
// handled once.
class FontWalk {
  public:
    FontWalk(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) : mDoc(ioDoc), mTally(ioTally) {}

    void WalkResources(const TPdfElement<LPdfDict>& inResources, int inDepth) {
        // The insertion comes last, so a dictionary refused for its depth is not marked and may
        // still be reached by a shorter path. Marking it before its entries are followed is what
        // ends cycles between forms.
        if (inResources.IsEmpty() || inDepth > kMaxDepth ||
            !mVisited.insert(inResources.get()).second)
            return;
        TPdfElement<LPdfDict> fonts;
        if (inResources->FetchDictWithKey("Font", fonts))
            for (int64_t i = 0; i < fonts->GetCount(); ++i) {
                StPdfElement entry;
                // Fetched with false so that a reference stays a reference; WalkFont tests for it
                // when choosing how to build the font.
                if (fonts->FetchElementAt(i, entry, false))
                    WalkFont(entry, inDepth);
            }
        TPdfElement<LPdfDict> xobjects;
        if (inResources->FetchDictWithKey("XObject", xobjects))
            for (int64_t i = 0; i < xobjects->GetCount(); ++i) {
                StPdfElement entry;
                std::string subtype;
                TPdfElement<LPdfDict> form, resources;
                // The try block is inside the loop, so one unreadable XObject is counted and the
                // next is still visited. It also catches what escapes from the nested
                // WalkResources call.
                try {
                    if (xobjects->FetchElementAt(i, entry, true) && entry.isStream()) {
                        form = entry.getDict();
                        // Images and forms without their own Resources are passed over.
                        if (form->FetchNameWithKey("Subtype", subtype) && subtype == "Form" &&
                            form->FetchDictWithKey("Resources", resources))
                            WalkResources(resources, inDepth + 1);
                    }
                } catch (const std::exception&) {
                    mTally.Fail("font walk: unreadable XObject");
                }
            }
    }

  private:
    void WalkFont(const StPdfElement& inEntry, int inDepth) {
        StPdfElement resolved;
        // Declared outside the try block so the catch can name the font's subtype; it stays
        // "unknown" when the failure comes before the name is read or the name is absent.
        std::string subtype = "unknown";
        try {
            if (!inEntry.Resolve(resolved) || !(resolved.isDict() || resolved.isStream())) {
                mTally.Fail("font: not a dictionary");
                return;
            }
            // Marked before the font is built, so a font that fails is counted once, and a Type 3
            // font whose resources name the font itself does not recurse.
            if (!mFontDicts.insert(resolved.get()).second)
                return; // the same font under another name or in other resources
            resolved.getDict()->FetchNameWithKey("Subtype", subtype);
            std::shared_ptr<LPdfFont> font;
            // An indirect font is fetched from the font manager by its object reference. A direct
            // dictionary has no reference to look up, so it is built here.
            if (inEntry.isRef() || resolved->IsIndirect())
                font = mDoc.GetFontManager()->FetchCreateFont(resolved->GetObjectRef());
            else
                font = LPdfFont::NewFont(resolved);
            if (!font) {
                mTally.Fail("font: " + subtype);
                return;
            }
            // Successes are counted by the type of the font object built, failures by the Subtype
            // text in the dictionary.
            mTally.Count(std::string("fonts ") + KindName(font->GetFontType()));
            Ask(*font);
            // Glyph procedures can use fonts and forms of their own. The depth carries on from the
            // current level, so nesting through Type 3 fonts falls under the same limit of 32.
            if (auto* type3 = dynamic_cast<LPdfType3Font*>(font.get()))
                if (type3->GetResources())
                    WalkResources(type3->GetResources()->GetPdfElementHandle(), inDepth + 1);
        } catch (const std::exception&) {
            // Library failures, and the content reader's in Type 3 glyphs.
            mTally.Fail("font: " + subtype);
        }
    }

    // What the analysis asks of every font.
    void Ask(LPdfFont& ioFont) {
        // Most answers are discarded: the calls are made to see whether they throw, and WalkFont's
        // catch counts the failure under the font's subtype.
        ioFont.HasWidths();
        ioFont.GetGlyphWidth(65);
        if (LPdfEncodedFont* encoded = ioFont.GetEncodedFont()) {
            Rect2D box;
            int64_t chars = 0, spaces = 0;
            bool vertical = false;
            // Type 0 fonts get whole two-byte codes (a byte left over fits
            // no code of a two-byte CMap).
            const bool composite = ioFont.GetFontType() == LPdfFont::eFont_Type0;
            // The literal has 8 bytes. A Type 0 font gets all of them, as the codes 4162, 2063,
            // E901 and FF20 in hexadecimal; other fonts get 7, without the final space. The
            // explicit length makes that cut.
            encoded->GetStringBounds(std::string("Ab c\xE9\x01\xFF\x20", composite ? 8 : 7), box,
                                     chars, spaces, vertical);
        }
        if (ioFont.CanOpenFontProgram())
            mTally.Count("fonts with a usable program");
        // Type 3 glyphs are content streams, so these fonts are asked about images and colour and
        // leave before the comparison of widths with a font program.
        if (ioFont.GetFontType() == LPdfFont::eFont_Type3) {
            if (ioFont.GlyphsUseImages())
                mTally.Count("Type3 fonts with images");
            if (ioFont.GlyphsUseColor())
                mTally.Count("Type3 fonts with colour");
            return;
        }
        auto* simple = dynamic_cast<LPdfSimpleFont*>(&ioFont);
        TPdfElement<LPdfArray> widths;
        // The tests run from cheap to costly: the program is checked only for a simple font that
        // has widths and a Widths array to compare. A disagreement is tallied as a finding, not as
        // a failure.
        if (simple && simple->HasWidths() &&
            ioFont.GetPdfElementHandle()->FetchArrayWithKey("Widths", widths) &&
            !ioFont.CheckFontProgram(simple->GetFirstChar(), simple->GetLastChar(), widths))
            mTally.Count("fonts whose Widths disagree with their program");
    }

    LPdfPDFDoc& mDoc;
    pdfwalk::Tally& mTally;
    // Addresses of the resource dictionaries entered so far.
    std::set<const void*> mVisited;
    // Addresses of the resolved font dictionaries, so two names for one font lead to the same key.
    std::set<const void*> mFontDicts;
};

} // namespace

void pdfwalk::WalkFontLayer(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    if (catalog == nullptr)
        return;
    FontWalk walk(ioDoc, ioTally);
    const int32_t pages = catalog->GetPageCount();
    for (int32_t i = 0; i < pages; ++i) {
        // Caught per page, so an unreadable page adds one failure and the loop goes on. Pages
        // without resources are skipped without being counted.
        try {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page != nullptr && page->GetResources())
                walk.WalkResources(page->GetResources()->GetPdfElementHandle(), 0);
        } catch (const std::exception&) {
            ioTally.Fail("font walk: unreadable page");
        }
    }
}
