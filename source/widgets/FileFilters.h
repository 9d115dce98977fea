#pragma once

#include "utils/string/ustring.h"

// Whether a Qt name filter accepts a file with that extension (the text after
// the name's last '.', without it). The filter is split at ';' (so ";;" lists
// work); each piece contributes the patterns between its first '(' and the
// last ')' on the same line, separated by spaces, and every pattern "*.EXT"
// adds EXT. No pattern at all, or "*.*", accepts everything; otherwise the
// extension must equal one of them, ignoring ASCII case ("AD.PDF" passes
// "(*.pdf)"). Linear in the filter's length; any bytes are safe.
bool filterAcceptsExtension(const ustring& extension, const ustring& filter);
