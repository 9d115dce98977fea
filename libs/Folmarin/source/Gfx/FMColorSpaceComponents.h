// Component counts of colour spaces named by content, worked out from the
// colour-space resource element itself (a family name, or an array such as
// [/Indexed base hival lookup]) without building colour-space objects. The
// content reader needs them to size an inline image's data, the tracker to
// check SC/sc and to read an Indexed lookup table.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/FMPDFObject.h"

#include <cstdint>
#include <string>
#include <vector>

class LPdfResources;

namespace FM {

// Components of a family or device name, with the inline abbreviations (G,
// RGB, CMYK, I); -1 for a name that is not a family without parameters.
int32_t ComponentsOfFamilyName(const std::string& inName);

// Components of a colour-space element (name, array, ICC stream; references
// resolved); -1 when it cannot be told. Pattern spaces give the components of
// their underlying space, 0 without one.
int32_t ComponentsOfElement(const StPdfElement& inSpace, int inDepth = 0);

// The colour-space element under a name of the ColorSpace resource
// dictionary; false when the resources do not define it.
bool FetchColorSpaceElement(const LPdfResources* inResources, const std::string& inName,
                            StPdfElement& outSpace);

// Components of an inline image's colour space: a name (device, or looked
// up in the resources) or an array held in the value model; -1 when unknown.
int32_t ComponentsOfInlineSpace(const PDFObjectPtr& inSpace, const LPdfResources* inResources);

// The decoded bytes of an Indexed lookup table (string or stream); false
// when the element is neither.
bool FetchLookupBytes(const StPdfElement& inLookup, std::string& outBytes);

} // namespace FM
