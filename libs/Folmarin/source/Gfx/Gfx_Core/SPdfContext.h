// SPdfContext: where a piece of content lives (a page, form XObject, tiling
// pattern, image...). Contexts nest: each knows the context of the content
// that draws it, its parent, which it borrows and never frees; the parent
// must outlive the context and its clones. A question a context cannot
// answer itself goes up the chain, so a form without resources finds the
// page's. The kinds derive from this base and say what they are through
// GetContextType.
//
// Matrices: GetFullMatrix composes parent x own (the parent's mapping first,
// then the context's own Matrix), the convention of the edit layer.
#pragma once

#include "Base/PdfFourCC.h"
#include "utils/geom/Matrix2D.h"

#include <cstdint>
#include <memory>

class LPdfGfxEditState;
class LPdfImage;
class LPdfPDFDoc;
class LPdfResources;

class SPdfContext {
  public:
    static constexpr uint32_t kContextUnknown = uint32_t(PdfFourCC("unkn"));

    explicit SPdfContext(SPdfContext* inParent = nullptr) : mParent(inParent) {}
    SPdfContext(const SPdfContext& inOther) = default;
    SPdfContext& operator=(const SPdfContext&) = delete;
    virtual ~SPdfContext();

    // A new context of the same kind, payload and parent.
    virtual std::unique_ptr<SPdfContext> Clone() const;
    // The document of GetResources, or null.
    virtual LPdfPDFDoc* GetDoc() const;
    virtual std::shared_ptr<LPdfResources> GetResources() const;
    // The arguments pass up the chain unchanged; true at the root.
    virtual bool ValidateColorSpace(int32_t inFamily, const void* inSpace, void* ioData) const;
    virtual int32_t GetStructParents() const;
    virtual LPdfGfxEditState* GetEditState() const;
    virtual LPdfImage* GetImage() const;
    virtual uint32_t GetContextType() const { return kContextUnknown; }
    // True when this context or one above it is of that kind.
    virtual bool IsContextType(uint32_t inType) const;
    virtual double MapNumber(double inValue) const { return inValue; }
    // The parent's full matrix, then this context's own matrix.
    virtual void GetFullMatrix(tsu::Matrix2D& outMatrix) const;
    virtual void GetOwnMatrix(tsu::Matrix2D& outMatrix) const { outMatrix = tsu::Matrix2D(); }

    SPdfContext* GetParent() const { return mParent; }

  private:
    SPdfContext* mParent;
};
