// The descriptor font kinds: LPdfType1Font and LPdfTrueTypeFont (standard
// fonts, which may lack Widths and a descriptor) and LPdfMMType1Font (a
// multiple-master instance, which needs both).
#pragma once

#include "Resource/Font/Simple/LPdfStandardFont.h"

class LPdfType1Font : public LPdfStandardFont {
  public:
    // Fails with "Invalid Type1 Font Dictionary (error: %1)".
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);
    LPdfType1Font(const TPdfElement<LPdfDict>& inFontDict)
        : LPdfStandardFont(inFontDict, eFont_Type1) {}

    // FontFile or FontFile3 held by reference, and FreeType opens it.
    bool CanOpenFontProgram() override;
};

class LPdfTrueTypeFont : public LPdfStandardFont {
  public:
    // Fails with "Invalid TrueType Font Dictionary (error: %1)".
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);
    LPdfTrueTypeFont(const TPdfElement<LPdfDict>& inFontDict)
        : LPdfStandardFont(inFontDict, eFont_TrueType) {}

    // FontFile2 held by reference (the program is not opened).
    bool CanOpenFontProgram() override;
};

class LPdfMMType1Font : public LPdfDescFont {
  public:
    // Fails with "Invalid Multiple-Master Font Dictionary (error: %1)".
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);
    LPdfMMType1Font(const TPdfElement<LPdfDict>& inFontDict)
        : LPdfDescFont(inFontDict, eFont_MMType1) {}

    // FontFile or FontFile3 held by reference (the program is not opened).
    bool CanOpenFontProgram() override;
};
