// LPdfPage: checking a page, inherited attributes, boxes, rotation and
// scaling of the page geometry, and the content accessor.
#include "Document/LPdfPage.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/PdfPageInheritance.h"
#include "Element/PdfElements.h"
#include "Element/PdfRect.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The rectangle spanned by the images of the box's corners.
Rect2D MapBox(const tsu::Matrix2D& inMatrix, const Rect2D& inBox) {
    // Two opposite corners are enough because each matrix of UnrotateGeometry turns by a multiple
    // of 90 degrees, which keeps a box's sides parallel to the axes. A turn may swap which corner
    // is lower or further left, hence the minimum for the origin and the absolute difference for
    // the size.
    const Point2D p1 = inMatrix.transform_point(Point2D(inBox.left(), inBox.bottom()));
    const Point2D p2 = inMatrix.transform_point(Point2D(inBox.right(), inBox.top()));
    return Rect2D(std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::fabs(p2.x - p1.x),
                  std::fabs(p2.y - p1.y));
}

// Origin and size take the same factor, so the far edge scales too: x 10 and width 100 with factor
// 2 give x 20 and width 200, moving the right edge from 110 to 220.
Rect2D ScaleBox(const Rect2D& inBox, double inScaleX, double inScaleY) {
    return Rect2D(inBox.x * inScaleX, inBox.y * inScaleY, inBox.width * inScaleX,
                  inBox.height * inScaleY);
}

} // namespace

// The initialisation of mInheritance reads mOwnInheritance, so the class must go on declaring
// mOwnInheritance first; members are initialised in declaration order.
LPdfPage::LPdfPage(LPdfPDFDoc* inDoc, int32_t inIndex, const StPdfElement& inPageDict,
                   PdfPageInheritance* ioInheritance)
    : mDoc(inDoc), mIndex(inIndex),
      mOwnInheritance(ioInheritance == nullptr ? std::make_unique<PdfPageInheritance>() : nullptr),
      mInheritance(ioInheritance == nullptr ? mOwnInheritance.get() : ioInheritance) {
    PdfReadGuarded("Invalid Page Dictionary (error: %1)", [&] {
        // An element that does not resolve to a dictionary leaves mPageDict empty instead of
        // failing here; the MediaBox check in InitPage then decides. InitPage must come last,
        // since its lookups start from mPageDict.
        StPdfElement resolved;
        if (inPageDict.Resolve(resolved) && resolved.isDict())
            mPageDict = resolved.getDict();
        InitPage();
    });
}

LPdfPage::~LPdfPage() {
    // The guard lives only until the end of this body, while members are destroyed after it. The
    // handles are therefore released by hand below, so that whatever their release sets off
    // happens while the guard exists. An inheritance object lent by the caller is not touched.
    StPdfThrowRefused refuse;
    mPageDict.Reset();
    mResources.reset();
    mOwnInheritance.reset();
}

// ---- checking the page ----------------------------------------------------------

void LPdfPage::InitPage() {
    StPdfElement inheritedMediaBox;
    // MediaBox is the one required attribute and is checked before the resources are built.
    // Missing resources are no failure.
    PDF_ASSERT(FetchInheritedElement("MediaBox", inheritedMediaBox) && inheritedMediaBox.isArray(),
               "!( FetchInheritedElement( \"MediaBox\", inheritedMediaBox ) && "
               "inheritedMediaBox.isArray() )");
    InitResources();
}

void LPdfPage::InitResources() {
    if (mPageDict.IsEmpty())
        return;
    TPdfElement<LPdfDict> resources;
    // The page's own dictionary wins, and the page is passed as the holder of the entry.
    if (mPageDict->FetchDictWithKey("Resources", resources)) {
        mResources = LPdfResources::NewResources(mDoc, resources, mPageDict);
        return;
    }
    // For inherited resources the holder passed on is the ancestor that has the entry, not this
    // page. When no usable dictionary is found mResources stays null, so callers of GetResources
    // must expect null.
    StPdfElement inherited;
    StPdfElement owner;
    if (FetchInheritedElement("Resources", inherited, &owner) && inherited.isDict() &&
        owner.isDict())
        mResources = LPdfResources::NewResources(mDoc, inherited.getDict(), owner.getDict());
}

// ---- lookups --------------------------------------------------------------------

bool LPdfPage::FetchInheritedElement(std::string_view inKey, StPdfElement& outElement,
                                     StPdfElement* outHolder) const {
    // Both outputs are cleared first, so a failed lookup leaves no value from an earlier call.
    outElement.Reset();
    if (outHolder != nullptr)
        outHolder->Reset();
    const TPdfElement<LPdfDict> holder = mInheritance->FindHolder(mPageDict, inKey);
    if (holder.IsEmpty())
        return false;
    // The holder is handed out before the value is read. If that read fails, the method answers
    // false with outHolder already filled, so the return value has to be tested, not the holder.
    if (outHolder != nullptr)
        *outHolder = holder;
    return holder->FetchElementWithKey(inKey, outElement, true);
}

bool LPdfPage::FetchOwnElement(std::string_view inKey, StPdfElement& outElement) const {
    outElement.Reset();
    return !mPageDict.IsEmpty() && mPageDict->FetchElementWithKey(inKey, outElement, true);
}

bool LPdfPage::FetchOwnBox(std::string_view inKey, Rect2D& outBox) const {
    // On failure outBox keeps what it had; the box getters then ignore it and answer the crop box.
    StPdfElement box;
    if (!FetchOwnElement(inKey, box) || !box.isArray())
        return false;
    outBox = PdfRectFromArray(box);
    return true;
}

Rect2D LPdfPage::GetMediaBox() const {
    StPdfElement box;
    if (FetchInheritedElement("MediaBox", box) && box.isArray())
        return PdfRectFromArray(box);
    // The constructor insists on a MediaBox array, so this answer is for a dictionary changed
    // since then, for example by RemoveKeyUpTree.
    return Rect2D(0, 0, 0, 0);
}

Rect2D LPdfPage::GetCropBox() const {
    StPdfElement box;
    if (FetchInheritedElement("CropBox", box) && box.isArray())
        return PdfRectFromArray(box);
    // This also covers a CropBox that is not an array. As the art, bleed and trim boxes fall back
    // to this method, a page with none of these boxes answers its media box for all of them.
    return GetMediaBox();
}

Rect2D LPdfPage::GetArtBox() const {
    Rect2D box;
    return FetchOwnBox("ArtBox", box) ? box : GetCropBox();
}

Rect2D LPdfPage::GetBleedBox() const {
    Rect2D box;
    return FetchOwnBox("BleedBox", box) ? box : GetCropBox();
}

Rect2D LPdfPage::GetTrimBox() const {
    Rect2D box;
    return FetchOwnBox("TrimBox", box) ? box : GetCropBox();
}

int32_t LPdfPage::GetRotate() const {
    StPdfElement rotate;
    // A Rotate that is not an integer counts as absent. Values such as -90 or 450 come back as
    // they are, so callers reduce them themselves.
    if (FetchInheritedElement("Rotate", rotate) && rotate.isInt())
        return rotate.getInt();
    return 0;
}

int32_t LPdfPage::GetStructParents() const {
    int32_t value = -1;
    if (mPageDict.IsEmpty())
        return value;
    if (mPageDict->FetchIntWithKey("StructParents", value) ||
        mPageDict->FetchIntWithKey("StructParent", value))
        return value;
    // The constant is returned rather than the variable, so the answer does not depend on what a
    // failed fetch left in it.
    return -1;
}

bool LPdfPage::GetSeparationInfo(TPdfElement<LPdfDict>& outDict) const {
    outDict.Reset();
    if (!mPageDict.IsEmpty() && mPageDict->FetchDictWithKey("SeparationInfo", outDict))
        return true;
    outDict.Reset();
    return false;
}

bool LPdfPage::FetchAnnots(TPdfElement<LPdfArray>& outArray) const {
    outArray.Reset();
    if (!mPageDict.IsEmpty() && mPageDict->FetchArrayWithKey("Annots", outArray))
        return true;
    outArray.Reset();
    return false;
}

bool LPdfPage::HasAttribute(int32_t inKind) const {
    StPdfElement value;
    // The kind is compared as a whole although the constants are bit values: CropBox and ArtBox
    // combined (16 + 32 = 48) match no case and give false. Each case looks up the tree or on the
    // page alone just as the matching getter does, which the geometry methods rely on.
    switch (inKind) {
    case kPageAttr_Resources:
        return FetchInheritedElement("Resources", value) && value.isDict();
    case kPageAttr_Contents:
        return FetchOwnElement("Contents", value) && (value.isArray() || value.isStream());
    case kPageAttr_CropBox:
        return FetchInheritedElement("CropBox", value) && value.isArray();
    case kPageAttr_ArtBox:
        return FetchOwnElement("ArtBox", value) && value.isArray();
    case kPageAttr_TrimBox:
        return FetchOwnElement("TrimBox", value) && value.isArray();
    case kPageAttr_BleedBox:
        return FetchOwnElement("BleedBox", value) && value.isArray();
    case kPageAttr_Rotate:
        return FetchInheritedElement("Rotate", value) && value.isInt();
    case kPageAttr_Annots:
        return FetchOwnElement("Annots", value) && value.isArray();
    case kPageAttr_AA:
        return FetchOwnElement("AA", value) && value.isDict();
    case kPageAttr_SeparationInfo:
        return FetchOwnElement("SeparationInfo", value) && value.isDict();
    default:
        return false;
    }
}

// ---- changing the page ----------------------------------------------------------

void LPdfPage::SetBox(std::string_view inKey, const Rect2D& inBox) {
    if (mPageDict.IsEmpty())
        return;
    // A new array replaces the entry instead of the old one being edited, so an array that other
    // pages reach by inheritance or by reference keeps its numbers.
    TPdfElement<LPdfArray> array(new LPdfArray(mPageDict->GetDocServices()));
    array->SetRealArray({inBox.x, inBox.y, inBox.x + inBox.width, inBox.y + inBox.height});
    mPageDict->SetArrayWithKey(inKey, array);
}

void LPdfPage::SetMediaBox(const Rect2D& inBox) {
    SetBox("MediaBox", inBox);
}

void LPdfPage::SetCropBox(const Rect2D& inBox) {
    SetBox("CropBox", inBox);
}

void LPdfPage::SetArtBox(const Rect2D& inBox) {
    SetBox("ArtBox", inBox);
}

void LPdfPage::SetTrimBox(const Rect2D& inBox) {
    SetBox("TrimBox", inBox);
}

void LPdfPage::SetBleedBox(const Rect2D& inBox) {
    SetBox("BleedBox", inBox);
}

void LPdfPage::SetRotate(int32_t inRotate) {
    if (!mPageDict.IsEmpty())
        mPageDict->SetIntWithKey("Rotate", inRotate);
}

void LPdfPage::RemoveKeyUpTree(std::string_view inKey) {
    mInheritance->RemoveUpTree(mPageDict, inKey);
}

void LPdfPage::RemoveCropBox() {
    // The page's own entry is removed separately because the walk up the tree handles only nodes
    // typed Page or Pages; a page without Type would otherwise keep its box. The other three
    // removers work the same way.
    if (!mPageDict.IsEmpty())
        mPageDict->RemoveKey("CropBox");
    RemoveKeyUpTree("CropBox");
}

void LPdfPage::RemoveBleedBox() {
    if (!mPageDict.IsEmpty())
        mPageDict->RemoveKey("BleedBox");
    RemoveKeyUpTree("BleedBox");
}

void LPdfPage::RemoveTrimBox() {
    if (!mPageDict.IsEmpty())
        mPageDict->RemoveKey("TrimBox");
    RemoveKeyUpTree("TrimBox");
}

void LPdfPage::RemoveArtBox() {
    if (!mPageDict.IsEmpty())
        mPageDict->RemoveKey("ArtBox");
    RemoveKeyUpTree("ArtBox");
}

// ---- page geometry --------------------------------------------------------------

void LPdfPage::UnrotateGeometry(int32_t inAngle, tsu::Matrix2D& outMatrix) {
    // Negative multiples pass too, since -90 % 90 is 0. A refused angle leaves the boxes and
    // outMatrix unchanged.
    if (inAngle % 90 != 0) {
        UPdfDebugging::ThrowFmtMsg(ustring("Invalid Page Rotation Angle: %1").arg_int(inAngle));
        return;
    }
    // In C++ the remainder keeps the sign of the dividend: -90 stays -90 and becomes 270 below,
    // while 450 becomes 90.
    int32_t angle = inAngle % 360;
    if (angle < 0)
        angle += 360;

    // The old media box is read before SetMediaBox replaces it, because the matrix is built from
    // its origin and size.
    const Rect2D media = GetMediaBox();
    const double x0 = media.x;
    const double y0 = media.y;
    const double w = media.width;
    const double h = media.height;

    // The matrix turns the page by the angle it is unrotated by and moves the
    // media box's corner to the origin. Its entries are set exactly (no
    // trigonometry), and the boxes are mapped by the very same matrix, so
    // content transformed by it lands where the new boxes say.
    Rect2D newMedia(0, 0, w, h);
    switch (angle) {
    // A point (x, y) goes to (y - y0, x0 + w - x). With media box [0 0 600 800], the crop box [10
    // 20 110 220] has its corners mapped to (20, 590) and (220, 490), which gives x 20, y 490,
    // width 200, height 100 inside the new 800 by 600 page.
    case 90:
        outMatrix = tsu::Matrix2D(0, -1, 1, 0, -y0, x0 + w);
        newMedia = Rect2D(0, 0, h, w);
        break;
    case 180:
        outMatrix = tsu::Matrix2D(-1, 0, 0, -1, x0 + w, y0 + h);
        break;
    case 270:
        outMatrix = tsu::Matrix2D(0, 1, -1, 0, y0 + h, -x0);
        newMedia = Rect2D(0, 0, h, w);
        break;
    // Angle 0 still moves the media box's corner to the origin, so the matrix is the identity only
    // when the corner was there already.
    default:
        outMatrix = tsu::Matrix2D(1, 0, 0, 1, -x0, -y0);
        break;
    }

    SetMediaBox(newMedia);
    // The test keeps fallback values out: without it a missing crop box would be read as the media
    // box just written and be mapped a second time. The same holds for the boxes below, which fall
    // back to the crop box. An inherited CropBox passes the test and its mapped copy is written on
    // this page.
    if (HasAttribute(kPageAttr_CropBox))
        SetCropBox(MapBox(outMatrix, GetCropBox()));
    if (HasAttribute(kPageAttr_ArtBox))
        SetArtBox(MapBox(outMatrix, GetArtBox()));
    if (HasAttribute(kPageAttr_TrimBox))
        SetTrimBox(MapBox(outMatrix, GetTrimBox()));
    if (HasAttribute(kPageAttr_BleedBox))
        SetBleedBox(MapBox(outMatrix, GetBleedBox()));
}

void LPdfPage::ScaleGeometry(double inScaleX, double inScaleY) {
    // Scaling is about the origin of page space, so a media box at (10, 20) moves to (20, 40) with
    // factors of 2.
    SetMediaBox(ScaleBox(GetMediaBox(), inScaleX, inScaleY));
    // As the media box is already scaled, an unguarded fallback would scale twice: a width of 600
    // with factor 2 would give a crop box 2400 wide instead of 1200.
    if (HasAttribute(kPageAttr_CropBox))
        SetCropBox(ScaleBox(GetCropBox(), inScaleX, inScaleY));
    if (HasAttribute(kPageAttr_ArtBox))
        SetArtBox(ScaleBox(GetArtBox(), inScaleX, inScaleY));
    if (HasAttribute(kPageAttr_TrimBox))
        SetTrimBox(ScaleBox(GetTrimBox(), inScaleX, inScaleY));
    if (HasAttribute(kPageAttr_BleedBox))
        SetBleedBox(ScaleBox(GetBleedBox(), inScaleX, inScaleY));
}

// ---- content ----------------------------------------------------------------------

std::unique_ptr<LPdfGfxAccessor> LPdfPage::NewGfxAccessor(SPdfContext* inEnclosing) {
    StPdfElement contents;
    // The result is not tested: without Contents the element stays empty and is passed to the
    // lexer as it is.
    FetchOwnElement("Contents", contents);
    // The parser makes its elements for the document the page belongs to.
    LPdfDocServices* services =
        mPageDict.IsEmpty() ? static_cast<LPdfDocServices*>(mDoc) : mPageDict->GetDocServices();
    // Ownership moves along the chain: the parser takes the lexer, the wrapper takes the parser,
    // and the accessor takes the wrapper, so the caller has only the accessor to keep.
    auto parser = std::make_unique<LPdfParser>(services, std::make_unique<LPdfLexer>(contents));
    std::unique_ptr<LPdfGfxParserStream> holder = LPdfGfxAccessor::WrapParser(std::move(parser));
    const SPdfPageContext context(this, inEnclosing);
    return std::make_unique<LPdfGfxAccessor>(mDoc, context, std::move(holder));
}
