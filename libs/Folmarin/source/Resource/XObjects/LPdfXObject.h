// LPdfXObject: the library's object for an external object of a page or
// form (an XObject named in a resource dictionary, or an inline image). The
// factory NewXObject picks the class from the dictionary: LPdfImage for
// images and inline images ('xImg'), LPdfForm for forms ('xFrm'), and a
// plain LPdfXObject for PostScript XObjects ('xPS ') and any other subtype
// ('x???', not an error). Always held by a shared pointer.
#pragma once

#include "Base/PdfFourCC.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LPdfColorConverter;
class LPdfDict;
class LPdfPDFDoc;
class LPdfResources;
class SPdfContext;

// The resource dictionaries in force where an XObject is used, innermost
// last.
using PdfResourceStack = std::vector<std::shared_ptr<LPdfResources>>;

class LPdfXObject : public std::enable_shared_from_this<LPdfXObject> {
  public:
    static constexpr uint32_t kKindImage = uint32_t(PdfFourCC("xImg"));
    static constexpr uint32_t kKindForm = uint32_t(PdfFourCC("xFrm"));
    static constexpr uint32_t kKindPostScript = uint32_t(PdfFourCC("xPS "));
    static constexpr uint32_t kKindOther = uint32_t(PdfFourCC("x???"));

    // The object for an XObject stream (or inline-image dictionary). A
    // dictionary without a Subtype name fails.
    static std::shared_ptr<LPdfXObject> NewXObject(const TPdfElement<LPdfDict>& inElement,
                                                   const PdfResourceStack& inResources);

    // Reads the subtype and the OPI entry; a dictionary error fails with
    // "Invalid XObject Dictionary (error: %1)", code 'parm'.
    LPdfXObject(const TPdfElement<LPdfDict>& inElement, uint32_t inKind);
    virtual ~LPdfXObject();
    LPdfXObject(const LPdfXObject&) = delete;
    LPdfXObject& operator=(const LPdfXObject&) = delete;

    // Converts the colours of this XObject in place (calls
    // ColorConvertXObject). inObjectNumber is handed unchanged to the
    // converter's policy questions (-1 where none applies).
    virtual void ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext,
                              int32_t inObjectNumber);
    // Nothing to convert in a PostScript or unknown XObject.
    virtual void ColorConvertXObject(LPdfColorConverter* inConverter, SPdfContext* inContext,
                                     int32_t inObjectNumber);

    TPdfElement<LPdfDict> GetElement() const { return mXObjectDict; }
    TPdfElement<LPdfDict> GetOPI() const { return mOPI; }
    // The dictionary's StructParents; fails as LPdfDict::GetIntWithKey does
    // when it is missing.
    int32_t GetStructParents() const;
    LPdfPDFDoc* GetDocument() const;
    uint32_t GetKind() const { return mKind; }
    // "Inline Image" for an inline image, else the Subtype name.
    const std::string& GetSubtype() const { return mSubtype; }
    // True when the element is a stream dictionary whose stream is flagged
    // as an inline image.
    static bool IsInlineImageElement(const TPdfElement<LPdfDict>& inElement);

  protected:
    TPdfElement<LPdfDict> mXObjectDict;

  private:
    uint32_t mKind;
    std::string mSubtype;
    TPdfElement<LPdfDict> mOPI;
};
