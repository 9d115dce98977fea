// Rewrites of colour spaces in the document opened for a render, made before
// it is handed to the renderer:
// - preparation (every draw): a DeviceN space over DeviceCMYK whose last four
//   colourants are "None" gets the process names Cyan, Magenta, Yellow, Black;
// - spot suppression (CMYK draws): Separation spaces of spot colourants get a
//   tint transform Range of zeros and DeviceN spot colourants become "None",
//   so spot colours leave no ink. "All" (registration) is kept: it marks
//   every plate, as crop and registration marks must.
// Both walks follow resources through forms, images and patterns with a
// visited set and a depth bound, so shared or self-referring resources are
// visited once and never loop.
#pragma once

#include "Element/TPdfElement.h"

#include <string_view>

class LPdfPDFDoc;

namespace APDFLAPI {

inline constexpr int kMaxRewriteDepth = 32;
// The most components a PDF colour space may have.
inline constexpr int kMaxColourComponents = 32;

// True for "Cyan", "Magenta", "Yellow", "Black" and "None".
bool IsProcessColorantName(std::string_view inName);
// Components of a colour space given by name or array: 4 when the family is
// unknown, 0 for an ICCBased space whose /N is missing or not 1, 3 or 4.
int ColorSpaceComponentCount(const StPdfElement& inSpace);

// The walks over one page's resources; true when something was changed.
bool PrepareColorSpacesForRender(LPdfPDFDoc* inDoc, int32_t inPage);
bool SuppressSpotColours(LPdfPDFDoc* inDoc);

} // namespace APDFLAPI
