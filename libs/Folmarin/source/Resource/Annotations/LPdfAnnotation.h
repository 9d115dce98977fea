// LPdfAnnotation: the library's small view of one annotation dictionary of a
// page: its Subtype, Rect and flags, whether it carries actions, and whether
// it is the widget of a signed signature field. Always held by a shared
// pointer made by NewAnnotation.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfDict;

class LPdfAnnotation {
  public:
    // Fails when the dictionary has no Subtype name or no readable Rect
    // ("Invalid Annotation Dictionary (error: %1)"); empty when the failure
    // was only logged.
    static std::shared_ptr<LPdfAnnotation>
    NewAnnotation(const TPdfElement<LPdfDict>& inAnnotationDict);

    LPdfAnnotation(const TPdfElement<LPdfDict>& inAnnotationDict, const std::string& inSubtype);
    ~LPdfAnnotation();
    LPdfAnnotation(const LPdfAnnotation&) = delete;
    LPdfAnnotation& operator=(const LPdfAnnotation&) = delete;

    bool InitAnnotation();

    const TPdfElement<LPdfDict>& GetAnnotationDict() const { return mAnnotationDict; }
    const std::string& GetSubtype() const { return mSubtype; }
    const Rect2D& GetRect() const { return mRect; }
    int32_t GetFlags() const { return mFlags; }

    bool HasAction() const;
    bool HasAdditionalActions() const;
    // V is a dictionary whose Type is the name Sig.
    bool IsSignedSignatureField() const;

  private:
    TPdfElement<LPdfDict> mAnnotationDict;
    std::string mSubtype;
    Rect2D mRect;
    int32_t mFlags = 0;
};
