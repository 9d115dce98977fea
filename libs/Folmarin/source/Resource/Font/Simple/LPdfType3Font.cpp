// Type 3 fonts: initialisation, glyph space and the analysis of the glyph
// procedures.
#include "Resource/Font/Simple/LPdfType3Font.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Element/PdfRect.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

// The Type 3 fonts whose analysis runs on this thread, outermost first. A
// font reached again through its own glyphs (also as a new object for the
// same direct dictionary) is not analysed again: it answers the flags of the
// running analysis as they stand.
struct Analysing {
    // Identity used to notice re-entry: two font objects made for one direct dictionary share this
    // address but not their flags.
    const LPdfDict* dict;
    // Borrowed pointer, valid because the entry is popped before the AnalyseGlyphs call that
    // pushed it returns.
    const LPdfType3Font* font;
};
thread_local std::vector<Analysing> tAnalysing;
// Type 3 fonts nested deeper than this in each other's glyphs are not
// looked into.
constexpr size_t kMaxAnalysisDepth = 16;

// Null when the dictionary does not belong to an LPdfPDFDoc or that document has no font manager;
// the analysis then runs uncached. The handle must not be empty, since it is dereferenced at once.
LPdfType3FlagCache* FlagCacheOf(const TPdfElement<LPdfDict>& inFontDict) {
    auto* doc = dynamic_cast<LPdfPDFDoc*>(inFontDict->GetDocServices());
    LPdfFontManager* fonts = doc != nullptr ? doc->GetFontManager() : nullptr;
    return fonts != nullptr ? &fonts->GetType3Flags() : nullptr;
}

bool IsColorOperator(std::string_view inOp) {
    static const std::string_view kOps[] = {"CS", "cs", "G",  "g",   "K",   "k", "RG",
                                            "rg", "SC", "sc", "SCN", "scn", "sh"};
    return std::find(std::begin(kOps), std::end(kOps), inOp) != std::end(kOps);
}

} // namespace

LPdfType3Font::LPdfType3Font(const TPdfElement<LPdfDict>& inFontDict)
    : LPdfSimpleFont(inFontDict, eFont_Type3) {}

// The handles are released in the body, while the guard is in force. Left to the member
// destructors, they would go only after the guard had ended.
LPdfType3Font::~LPdfType3Font() {
    StPdfThrowRefused refuse;
    mCharProcs.Reset();
    mResources.reset();
}

std::shared_ptr<LPdfFont> LPdfType3Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfType3Font>(inFontDict);
    PdfReadGuarded("Invalid Type3 Font Dictionary (error: %1)", [&] { font->InitType3Font(); });
    return font;
}

void LPdfType3Font::InitType3Font() {
    InitSimpleFont();
    mAnalysed = mUsesImages = mUsesColor = false;
    PDF_ASSERT(mFontDict->FetchDictWithKey("CharProcs", mCharProcs),
               "!( mFontDict->FetchDictWithKey( \"CharProcs\", mCharProcs ) )");
    TPdfElement<LPdfDict> resources;
    // The result is ignored on purpose: without Resources an empty handle goes to NewResources,
    // and HasResources later reports false.
    mFontDict->FetchDictWithKey("Resources", resources);
    mResources = LPdfResources::NewResources(dynamic_cast<LPdfPDFDoc*>(mFontDict->GetDocServices()),
                                             resources, mFontDict);
    TPdfElement<LPdfArray> box;
    if (PDF_ASSERT(mFontDict->FetchArrayWithKey("FontBBox", box),
                   "!( mFontDict->FetchArrayWithKey( \"FontBBox\", fontBBoxArray ) )"))
        PdfRectFromArray(mFontBBox, box);
    TPdfElement<LPdfArray> matrix;
    if (PDF_ASSERT(mFontDict->FetchArrayWithKey("FontMatrix", matrix),
                   "!( mFontDict->FetchArrayWithKey( \"FontMatrix\", fontMatrixArray ) )")) {
        // Prefilled with the usual thousandth scale before the array is read. A non-finite element
        // becomes 0, not its default, so that no NaN or infinity reaches the widths and boxes
        // computed from the matrix.
        double m[6] = {0.001, 0, 0, 0.001, 0, 0};
        UPdfMatrixUtils::MatrixFromArray(m, matrix);
        for (double& v : m)
            if (!std::isfinite(v))
                v = 0.0;
        mFontMatrix = tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    PDF_ASSERT(mEncoding.isDict(), "!( mEncoding.isDict() )");
}

// With a = 0.001 a width of 500 becomes 0.5; with a = 0.01 it becomes 5.
double LPdfType3Font::GlyphSpaceToTextSpace(double inValue) const {
    // Widths are distances: the matrix's translation does not apply.
    return mFontMatrix.a * inValue;
}

void LPdfType3Font::GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                    int64_t& outSpaces, bool& outVertical) const {
    // The base class fills the whole box and the counts; only y and height are replaced below, so
    // x, width and outVertical stay as it set them.
    LPdfSimpleFont::GetStringBounds(inBytes, ioBox, outChars, outSpaces, outVertical);
    const double y1 = mFontBBox.y * mFontMatrix.d + mFontMatrix.ty;
    const double y2 = (mFontBBox.y + mFontBBox.height) * mFontMatrix.d + mFontMatrix.ty;
    // A negative d turns the box over, hence the minimum and the absolute value. For a box with y
    // -200 and height 1000, d = -0.001 and ty = 0 give y1 = 0.2 and y2 = -0.8, so y is -0.8 and
    // the height 1.
    ioBox.y = std::min(y1, y2);
    ioBox.height = std::fabs(y2 - y1);
}

bool LPdfType3Font::HasResources() const {
    // The resources object may exist around an empty dictionary handle, so both are tested.
    return mResources && !mResources->GetPdfElementHandle().IsEmpty();
}

bool LPdfType3Font::GlyphsUseImages() {
    AnalyseGlyphs();
    return mUsesImages;
}

bool LPdfType3Font::GlyphsUseColor() {
    AnalyseGlyphs();
    return mUsesColor;
}

// Runs on the first question about either flag and answers from the first source that applies:
// this object's finished result, the document's cache, a running analysis of the same dictionary,
// or a walk over the glyphs. Only a cache hit or a walk sets mAnalysed; the other exits leave it
// false, so a later call tries again.
void LPdfType3Font::AnalyseGlyphs() {
    if (mAnalysed || mCharProcs.IsEmpty())
        return;
    const LPdfDict* self = mFontDict.get();
    LPdfType3FlagCache* cache = FlagCacheOf(mFontDict);
    LPdfType3FlagCache::Flags flags;
    if (cache != nullptr && cache->Fetch(self, flags)) {
        mUsesImages = flags.images;
        mUsesColor = flags.color;
        mAnalysed = true;
        return;
    }
    auto running = std::find_if(tAnalysing.begin(), tAnalysing.end(),
                                [&](const Analysing& a) { return a.dict == self; });
    if (running != tAnalysing.end()) {
        // Copies a snapshot of flags that may still change, which is why mAnalysed is not set
        // here. Without this exit a font that shows its own text would recurse until the depth
        // limit.
        mUsesImages = running->font->mUsesImages;
        mUsesColor = running->font->mUsesColor;
        return;
    }
    // With 16 analyses already running the flags keep their present values and nothing is cached,
    // so the font can still be analysed when asked from a shallower level.
    if (tAnalysing.size() >= kMaxAnalysisDepth)
        return;
    tAnalysing.push_back(Analysing{self, this});
    struct Pop {
        // Declared right after the push, so the entry goes on every way out, exceptions included.
        // A leftover entry would hold a dangling font pointer and make later calls take this font
        // for a running one.
        ~Pop() { tAnalysing.pop_back(); }
    } pop;
    mUsesImages = mUsesColor = false;
    // Every glyph is looked at until both flags are known; a procedure that
    // several character names share is walked once (the handles keep the
    // walked procedures' addresses theirs).
    std::unordered_set<const LPdfDict*> walked;
    std::vector<TPdfElement<LPdfDict>> held;
    const int64_t count = mCharProcs->GetCount();
    for (int64_t i = 0; i < count && !(mUsesImages && mUsesColor); ++i) {
        // The handler sits inside the loop, so one damaged procedure costs only the rest of its
        // own content and the next glyph is still walked.
        try {
            StPdfElement glyph;
            // The order matters: getDict is used only after the element has proved to be a stream,
            // and insert reports false for a procedure met before.
            if (!mCharProcs->FetchElementAt(i, glyph, true) || !glyph.isStream() ||
                !walked.insert(glyph.getDict().get()).second)
                continue;
            held.push_back(glyph.getDict());
            if (cache != nullptr)
                cache->CountGlyphWalked();
            AnalyseGlyph(glyph.getDict());
        } catch (const std::exception&) {
            // Damaged glyph content (the content reader's failures too):
            // what was found so far stands.
        }
    }
    mAnalysed = true;
    // Stored only after the loop, so a nested object for the same dictionary never finds a
    // half-done answer of this walk in the cache; it meets the running entry instead.
    if (cache != nullptr)
        cache->Remember(mFontDict, LPdfType3FlagCache::Flags{mUsesImages, mUsesColor});
}

// Replays the procedure's operators through a graphics state, so that font and XObject names
// resolve as they would when drawing. Flags are only ever raised here, so findings from earlier
// glyphs survive, also when this one throws midway.
void LPdfType3Font::AnalyseGlyph(const TPdfElement<LPdfDict>& inGlyph) {
    FM::PDFCommandStream commands;
    FM::GetFormCommandStream(inGlyph, commands);
    FM::GraphicState tracker;
    tracker.PushResources(mResources);
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (IsColorOperator(op)) {
            mUsesColor = true;
        } else if (op == "d1") {
            // mUsesImages may come from this glyph or an earlier one. If it is still false the
            // walk goes on to look for images, and operators after d1 keep counting for both
            // flags.
            if (mUsesImages)
                break;
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            std::shared_ptr<LPdfFont> font;
            try {
                // The font is the one chosen by the operators before this one, since the tracker
                // is updated at the end of each round.
                font = tracker.GetFont();
            } catch (const std::exception&) {
                // A font that cannot be made shows nothing to look at.
            }
            // These calls may analyse the nested font in turn, which is where the recursion limits
            // of AnalyseGlyphs apply. Images in the nested font count as colour here and leave
            // mUsesImages alone.
            if (font && font->GetFontType() == eFont_Type3 &&
                (font->GlyphsUseImages() || font->GlyphsUseColor()))
                mUsesColor = true;
        } else if (op == "BI") {
            mUsesImages = true;
            bool mask = false;
            const FM::PDFObjectPtr& image = it.GetOperand(0);
            if (const FM::PDFStream* inlineImage = image ? image->AsStream() : nullptr) {
                // Inline images may use the short key or the full one; the short one wins if both
                // are present. With neither, or with a value that is no boolean, the image counts
                // as coloured.
                FM::PDFObjectPtr flag = inlineImage->GetDictionary().Get("IM");
                if (!flag)
                    flag = inlineImage->GetDictionary().Get("ImageMask");
                mask = flag && flag->AsBoolean() && flag->AsBoolean()->GetValue();
            }
            if (!mask)
                mUsesColor = true;
        } else if (op == "Do") {
            // Set before the look-up, so a form XObject or a name that cannot be resolved counts
            // as well.
            mUsesImages = true;
            const FM::PDFObjectPtr& nameOperand = it.GetOperand(0);
            const FM::PDFName* name = nameOperand ? nameOperand->AsName() : nullptr;
            TPdfElement<LPdfDict> xobject;
            std::string subtype;
            bool mask = false;
            try {
                // Only an Image without a true ImageMask raises the colour flag. A form's own
                // content is not walked, so colours set inside it are not seen here.
                if (name && tracker.FetchXObjectElement(name->GetText(), xobject) &&
                    xobject->FetchNameWithKey("Subtype", subtype) && subtype == "Image" &&
                    !(xobject->FetchBoolWithKey("ImageMask", mask) && mask))
                    mUsesColor = true;
            } catch (const std::exception&) {
                // A failed look-up counts as nothing found.
            }
        }
        // Comes last so that the tests above see the state in force before the operator; a font
        // selected now serves the next text operator.
        tracker.update(it);
    }
}
