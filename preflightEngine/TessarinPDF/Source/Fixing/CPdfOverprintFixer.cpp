// White and grey overprint, rich black. Not built yet: nothing changes.
#include "Fixing/CPdfOverprintFixer.h"

bool CPdfOverprintFixer::FixWhiteAndGreyOverprint(FM::PDFCommandStream&, FM::GraphicState&, bool,
                                                  bool, bool, bool) {
    return false;
}

bool CPdfOverprintFixer::FixRichBlack(FM::PDFCommandStream&, FM::GraphicState&, int32_t) {
    return false;
}
