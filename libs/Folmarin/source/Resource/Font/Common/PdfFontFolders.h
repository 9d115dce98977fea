// The data folders of the fonts, set once at library start: the AFM metrics
// of the standard 14 fonts ("Required/Font/AFM") and the predefined CMaps
// ("CMap"), both looked up in the program's resources. Neither is tested for
// existence here: a missing folder shows later as missing metrics or CMaps.
#pragma once

void InitFontFolders();

// The library's start-up: the font folders, then the content operator table.
// Run once before any document is read.
void InitPdfLibrary();
