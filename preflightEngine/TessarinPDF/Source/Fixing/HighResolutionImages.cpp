// Resampling of images placed above a resolution. Not built yet: nothing
// changes.
#include "Fixing/CPdfOverprintFixer.h"

bool CPdfOverprintFixer::FixHighDPIImages(FM::PDFCommandStream&, FM::GraphicState&, int32_t, bool) {
    return false;
}
