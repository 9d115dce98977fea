// The font data folders and the library's start-up.
#include "Resource/Font/Common/PdfFontFolders.h"

#include "Gfx/FMGraphicState.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"
#include "utils/file/ResourceFolders.h"

// Hands the metrics reader and the CMap reader their resource folders; start-up does this first
// and then registers the content operators with the graphics state.
void InitFontFolders() {
    SetFontMetricsFolder(find_localised_resource("Required/Font/AFM"));
    SetCMapFolder(find_localised_resource("CMap"));
}

void InitPdfLibrary() {
    InitFontFolders();
    FM::GraphicState::RegisterOperators();
}
