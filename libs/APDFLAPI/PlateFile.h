// Reads the separation renderer's output: one PSD file per page (version 1,
// 8 bits, CMYK mode, uncompressed planar data) whose channels are Cyan,
// Magenta, Yellow, Black and then one per spot colourant, named in channel
// order by the file's alpha-channel names resource (0x03EE: Pascal strings,
// bytes as they are in the document, so no name is escaped or cut to fit a
// file name). Channel data show ink as darkness (255 = no ink); the plates
// come back as 0 = no ink, 255 = full ink, and plates without ink anywhere
// are left out, as are spot channels without a name (kept for a colourant
// the page names but never paints with, they carry only registration ink).
// The file is outside input: every length is checked against the data
// present before anything is allocated.
#pragma once

#include "APDFLAPI/APDFLAPI.h"

#include <string>
#include <string_view>

namespace APDFLAPI {

// Spot channels the renderer can keep apart (its own maximum); beyond them
// it folds spot colours into the process plates. It keeps kFewSpotChannels
// apart unless asked for more: a device ready for 60 draws pages with
// transparency at about half the speed, so separations start with 10 and
// take 60 for a document once one of its pages has more.
inline constexpr int kMaxSpotChannels = 60;
inline constexpr int kFewSpotChannels = 10;

// False, with a reason, when the data are no plate file of the renderer or
// are damaged; outPlates then holds nothing of this call.
bool ReadPlates(std::string_view inBytes, Separations& outPlates, std::string& outError);
// The same for a file, mapped rather than read.
bool ReadPlateFile(const UFileSpecCore& inFile, Separations& outPlates, std::string& outError);

} // namespace APDFLAPI
