// UICCUtils, profiles written into a document: ICC profile streams,
// ICCBased and Lab colour-space arrays, and the GTS_PDFX output intent of
// the catalog. The first 84 bytes of every stored profile pass through
// SPdfICCHeader, so a broken creation date is stored repaired (an unset one,
// all zero, is kept, so that the stored profile keeps its identifier).
#pragma once

#include "Element/TPdfElement.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

class LPdfDict;
class LPdfPDFDoc;

namespace UICCUtils {

// Makes the stream dictionary when the handle is empty, sets N and
// Alternate by the profile's family, and stores the profile unless the
// stream holds it already (flags and rendering intent apart). A Lab or
// unknown profile fails with "Unknown ICC color space".
void CreateICCProfileStreamDict(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                                TPdfElement<LPdfDict>& ioStreamDict);
// [/ICCBased stream]: an existing element is turned into that array in
// place (items after 1 kept, an existing stream at item 1 reused); an empty
// handle gets a new indirect array.
void CreateICCBasedColorSpace(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                              StPdfElement& ioColorSpace);
// [/Lab << /WhitePoint … /BlackPoint [0 0 0] >>] with the profile's media
// white point. The attribute dictionary is built before anything of an
// existing element is changed.
void CreateLabColorSpace(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                         StPdfElement& ioColorSpace);
// Lab for a Lab profile, ICCBased for any other.
void CreateColorSpaceFromProfile(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile,
                                 StPdfElement& ioColorSpace);
// Writes the profile as the catalog's GTS_PDFX output intent; 0.
int32_t SaveOutputIntent(LPdfPDFDoc* inDoc, const ProfilePtr& inProfile);

} // namespace UICCUtils
