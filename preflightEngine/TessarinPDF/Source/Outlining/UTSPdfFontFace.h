// UTSPdfFontFace: owns one open FreeType face and closes it when destroyed.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

class UTSPdfFontFace {
  public:
    // Takes the face; a null face raises std::runtime_error.
    explicit UTSPdfFontFace(FT_Face inFace);
    ~UTSPdfFontFace();
    UTSPdfFontFace(const UTSPdfFontFace&) = delete;
    UTSPdfFontFace& operator=(const UTSPdfFontFace&) = delete;

    FT_Face Get() const { return mFace; }

  private:
    FT_Face mFace;
};
