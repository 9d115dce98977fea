// The document pass. Not built yet: it changes nothing.
#include "Fixing/PDFFixer.h"

void PDFFixer::FixDocument() {}
void PDFFixer::WritePDFXVersion(LPdfDict&) {}
