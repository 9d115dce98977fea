// LPdfForm: a form XObject ('xFrm'). Reads the form dictionary once (form
// type, matrix, bounding box, resources, XUID, page-piece data) and
// registers the file specification of a reference XObject (Ref with F) in
// the document's element map. Its content is read and replaced as a command
// stream. Always held by a shared pointer.
#pragma once

#include "Resource/XObjects/LPdfXObject.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <memory>

class LPdfGfxAccessor;
class LPdfString;

namespace FM {
class PDFCommandStream;
struct ContentReadStats;
} // namespace FM

class LPdfForm : public LPdfXObject {
  public:
    static std::shared_ptr<LPdfForm> NewForm(const TPdfElement<LPdfDict>& inElement);

    // Any dictionary error fails with "Invalid Form Dictionary (error: %1)",
    // code 'parm'.
    LPdfForm(const TPdfElement<LPdfDict>& inElement, uint32_t inKind);
    ~LPdfForm() override;

    void InitForm();

    // Rewrites the colours of the form's content through the converter; the
    // content is replaced only when the whole walk succeeded.
    void ColorConvertXObject(LPdfColorConverter* inConverter, SPdfContext* inContext,
                             int32_t inObjectNumber) override;

    std::shared_ptr<LPdfResources> GetResources() const { return mResources; }
    // The form dictionary has a Resources dictionary.
    virtual bool HasResources() const;
    // Writes [x y x+width y+height] into BBox (made when missing).
    virtual void SetBBox(const Rect2D& inRect);

    const Rect2D& GetBBox() const { return mBBox; }
    int32_t GetFormType() const { return mFormType; }
    const tsu::Matrix2D& GetMatrix() const { return mMatrix; }
    TPdfElement<LPdfArray> GetXUID() const { return mXUID; }
    TPdfElement<LPdfDict> GetPieceInfo() const { return mPieceInfo; }
    TPdfElement<LPdfString> GetLastModified() const { return mLastModified; }

    // The form's own content with its resources, and its replacement (the
    // other entries of the form dictionary stay).
    void GetCommandStream(FM::PDFCommandStream& outCommands,
                          FM::ContentReadStats* outStats = nullptr) const;
    void SetCommandStream(FM::PDFCommandStream& inCommands);
    // An accessor over the form's content in a form context whose parent is
    // inParent (the context of the content that draws the form; it must
    // outlive the accessor). Fails with std::bad_weak_ptr for a form not
    // held by a shared pointer.
    std::unique_ptr<LPdfGfxAccessor> NewGfxAccessor(SPdfContext* inParent);

  private:
    Rect2D mBBox{0.0, 0.0, 0.0, 0.0};
    int32_t mFormType = 1;
    tsu::Matrix2D mMatrix;
    std::shared_ptr<LPdfResources> mResources;
    TPdfElement<LPdfArray> mXUID;
    TPdfElement<LPdfDict> mPieceInfo;
    TPdfElement<LPdfString> mLastModified;
};
