// Not built yet: no text changes.
#include "Outlining/TextToOutlines.h"

bool OutlineFonts(FM::PDFCommandStream&, FM::GraphicState&, const std::set<std::string>&) {
    return false;
}
