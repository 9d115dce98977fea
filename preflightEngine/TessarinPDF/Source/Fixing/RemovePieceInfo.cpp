// Not built yet: it changes nothing.
#include "Fixing/RemovePieceInfo.h"

void RemovePieceInfo(std::string_view, LPdfPDFDoc&) {}
void RemovePieceInfoEntry(std::string_view, LPdfDict&) {}
