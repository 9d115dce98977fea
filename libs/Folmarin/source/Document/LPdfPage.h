// LPdfPage: the library's view of one page dictionary. It checks the page
// when it is built, finds inherited attributes through the Parent chain,
// answers the page boxes with their defaults and a few other entries,
// rewrites boxes and rotation, removes boxes from the page and its
// ancestors, turns or scales the page geometry, and builds the accessor that
// walks the page's content.
//
// Pages are built and owned by the catalog. Boxes and Rotate are always
// written on the page itself, so an inherited value is overridden on that
// page only. Inherited entries are found up the Parent chain at any depth
// (PdfPageInheritance, shared by the catalog's pages); a chain that loops
// ends where it loops.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>
#include <string_view>

class LPdfArray;
class LPdfDict;
class LPdfGfxAccessor;
class LPdfPDFDoc;
class LPdfResources;
class PdfPageInheritance;
class SPdfContext;

class LPdfPage {
  public:
    // Attribute kinds of HasAttribute (bit values).
    enum : int32_t {
        kPageAttr_Resources = 2,
        kPageAttr_Contents = 4,
        kPageAttr_CropBox = 16,
        kPageAttr_ArtBox = 32,
        kPageAttr_TrimBox = 64,
        kPageAttr_BleedBox = 128,
        kPageAttr_Rotate = 256,
        kPageAttr_Annots = 1024,
        kPageAttr_AA = 0x8000,
        kPageAttr_SeparationInfo = 0x40000,
    };

    // Pins the page dictionary (a reference is resolved) and checks the page:
    // without an inherited MediaBox array, or on any library failure while
    // the page is read, it fails with code 'parm' and "Invalid Page
    // Dictionary (error: <text of the failure>)". Inherited entries are
    // looked up through ioInheritance (the catalog's, which outlives its
    // pages), else through one of the page's own.
    LPdfPage(LPdfPDFDoc* inDoc, int32_t inIndex, const StPdfElement& inPageDict,
             PdfPageInheritance* ioInheritance = nullptr);
    virtual ~LPdfPage();
    LPdfPage(const LPdfPage&) = delete;
    LPdfPage& operator=(const LPdfPage&) = delete;

    // Box setters: the rectangle as a new array [x y x+width y+height] of
    // reals under the key on the page dictionary.
    virtual void SetMediaBox(const Rect2D& inBox);
    virtual void SetCropBox(const Rect2D& inBox);
    virtual void SetArtBox(const Rect2D& inBox);
    virtual void SetTrimBox(const Rect2D& inBox);
    virtual void SetBleedBox(const Rect2D& inBox);
    // Writes Rotate on the page, value unchanged.
    virtual void SetRotate(int32_t inRotate);
    // Turns the page geometry back by inAngle (a multiple of 90, else the
    // failure "Invalid Page Rotation Angle: <angle>"): the media box becomes
    // (0, 0, w, h), or (0, 0, h, w) for a quarter turn, the other boxes the
    // page has are mapped the same way, and outMatrix receives the mapping
    // from old to new page space. Rotate and the content are not changed.
    virtual void UnrotateGeometry(int32_t inAngle, tsu::Matrix2D& outMatrix);
    // Multiplies the media box and the other boxes the page has by the
    // factors (origin and size).
    virtual void ScaleGeometry(double inScaleX, double inScaleY);
    // Removes the box from the page and from every ancestor, and so from
    // every sibling page that inherited it.
    virtual void RemoveCropBox();
    virtual void RemoveBleedBox();
    virtual void RemoveTrimBox();
    virtual void RemoveArtBox();

    // The entry from the page or its nearest ancestor, at any depth,
    // resolved; outHolder receives the dictionary that holds it. Nodes are
    // followed through Parent only while their Type is Page or Pages, so a
    // page without Type inherits nothing. False when no node has the key or
    // a reference in the entry cannot be fetched.
    bool FetchInheritedElement(std::string_view inKey, StPdfElement& outElement,
                               StPdfElement* outHolder = nullptr) const;

    // The inherited MediaBox, else (0, 0, 0, 0).
    Rect2D GetMediaBox() const;
    // The inherited CropBox, else the media box.
    Rect2D GetCropBox() const;
    // The page's own box (never inherited), else the crop box.
    Rect2D GetArtBox() const;
    Rect2D GetBleedBox() const;
    Rect2D GetTrimBox() const;
    // The inherited Rotate integer as it is (not reduced, not checked), else 0.
    int32_t GetRotate() const;
    // StructParents, else StructParent, else -1.
    int32_t GetStructParents() const;
    // The page's own SeparationInfo dictionary and Annots array; false with
    // an empty handle when absent.
    bool GetSeparationInfo(TPdfElement<LPdfDict>& outDict) const;
    bool FetchAnnots(TPdfElement<LPdfArray>& outArray) const;

    TPdfElement<LPdfDict> GetPageDict() const { return mPageDict; }
    std::shared_ptr<LPdfResources> GetResources() const { return mResources; }
    LPdfPDFDoc* GetDoc() const { return mDoc; }
    int32_t GetIndex() const { return mIndex; }

    // Whether the attribute exists with its required kind; false for any
    // value that is not one of the kinds above.
    bool HasAttribute(int32_t inKind) const;

    // A new accessor over the page's own Contents (a stream or an array of
    // streams), with a page context whose parent is inEnclosing (may be
    // null). A page without Contents fails in the content reader.
    std::unique_ptr<LPdfGfxAccessor> NewGfxAccessor(SPdfContext* inEnclosing);

    // Removes the key from the page and each ancestor, at any depth, while
    // the nodes are typed Page or Pages.
    void RemoveKeyUpTree(std::string_view inKey);

  private:
    void InitPage();
    void InitResources();
    void SetBox(std::string_view inKey, const Rect2D& inBox);
    // The page's own array under the key as a rectangle; false when absent.
    bool FetchOwnBox(std::string_view inKey, Rect2D& outBox) const;
    // The page's own entry, resolved.
    bool FetchOwnElement(std::string_view inKey, StPdfElement& outElement) const;

    LPdfPDFDoc* mDoc;
    TPdfElement<LPdfDict> mPageDict;
    int32_t mIndex;
    std::shared_ptr<LPdfResources> mResources;
    // The page's own lookup when it was given none.
    std::unique_ptr<PdfPageInheritance> mOwnInheritance;
    PdfPageInheritance* mInheritance;
};
