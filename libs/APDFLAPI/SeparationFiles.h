// Reads the plates the separation renderer writes as "<base>(<colourant>).tif"
// into the folder: one 8-bit image per colourant, 0 = no ink, 255 = full ink;
// plates without ink anywhere are left out.
#pragma once

#include "APDFLAPI/APDFLAPI.h"

#include <string>

namespace APDFLAPI {

// False, with a reason, when a plate is damaged or the plates differ in size
// (outSeparations then holds nothing of this call).
bool ReadSeparationFiles(const UFileSpecCore& inFolder, const std::string& inBase,
                         Separations& outSeparations, std::string& outError);

// The colourant of a plate file name, or false when the name is no plate of
// the base.
bool PlateName(const std::string& inFileName, const std::string& inBase, std::string& outName);

} // namespace APDFLAPI
