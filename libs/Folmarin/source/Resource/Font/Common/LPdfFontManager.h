// LPdfFontManager: the per-document cache of font objects, one shared font
// per indirect font dictionary, keyed by "<number> <generation>", and the
// answers of the Type 3 glyph analysis per font dictionary (direct ones
// too). Owned by the document; clearing or deleting it releases the cache's
// hold on the fonts (holders elsewhere keep theirs).
#pragma once

#include "Element/PdfElementTypes.h"
#include "Resource/Font/Simple/LPdfType3FlagCache.h"

#include <memory>
#include <string>
#include <unordered_map>

class LPdfFont;
class LPdfPDFDoc;

class LPdfFontManager {
  public:
    explicit LPdfFontManager(LPdfPDFDoc* inDoc);
    virtual ~LPdfFontManager();
    LPdfFontManager(const LPdfFontManager&) = delete;
    LPdfFontManager& operator=(const LPdfFontManager&) = delete;

    // Removes every cached font and Type 3 answer.
    virtual void Clear();

    // The one font object of the document for the indirect font dictionary
    // inRef, made on first use; empty (and not kept) when none can be made,
    // also when the document has no such object.
    std::shared_ptr<LPdfFont> FetchCreateFont(const SPdfObjRef& inRef);

    LPdfPDFDoc* GetDoc() const { return mDoc; }
    LPdfType3FlagCache& GetType3Flags() { return mType3Flags; }

  private:
    LPdfPDFDoc* mDoc;
    std::unordered_map<std::string, std::shared_ptr<LPdfFont>> mFonts;
    LPdfType3FlagCache mType3Flags;
};
