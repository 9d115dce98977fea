// Free file names beside an existing file, for output that must not touch
// the file until it is complete (the document's save writes its new file
// under such a name and renames it afterwards).
#pragma once

#include "utils/file/UFileSpecCore.h"

// While something exists at ioFile's path, the path becomes, in the same
// folder, the name formed with "%s%d.%s" from the file's name without its
// extension, a counter from 1 and the extension: "ad.pdf" gives "ad1.pdf",
// then "ad2.pdf"; a name without extension ends in a dot ("README" gives
// "README1."). A path of nothing existing is left alone.
void MakeNumberedFileName(UFileSpecCore& ioFile);
