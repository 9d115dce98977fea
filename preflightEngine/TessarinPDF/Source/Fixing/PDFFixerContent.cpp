// The content pass and the graphics-state walk. Not built yet: they change
// nothing.
#include "Fixing/PDFFixer.h"

void PDFFixer::FixPageContent(LPdfPage&, FM::GraphicState&) {}
void PDFFixer::FixContentStream(LPdfForm&, FM::GraphicState&) {}
bool PDFFixer::CleanContent(FM::PDFCommandStream&, FM::GraphicState&) {
    return false;
}
void PDFFixer::NoteDevicePainting(FM::PDFCommandStream&, FM::GraphicState&) {}
void PDFFixer::FixPageExtGStates(LPdfPage&) {}
void PDFFixer::FixFormExtGStates(LPdfForm&, FM::GraphicState&) {}
void PDFFixer::FixExtGState(LPdfDict&) {}
