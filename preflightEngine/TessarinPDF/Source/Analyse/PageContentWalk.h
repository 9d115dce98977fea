// The walk over one page's content, and over the content of the forms it
// draws, handing every command to PageAnalysisHandlers before the
// graphics-state tracker applies it (handlers see the state just before the
// command takes effect).
//
// Items are numbered per content stream from 0: images (inline or by Do),
// Do of any XObject (also one that is missing), text-showing commands and
// path-painting commands (sh included). Paths name where an item was met:
// "pages[3]" for a page, "pages[3]:12" for its item 12, and
// "pages[3]/Resources/XObject/Fm0" for a form drawn there, whose item 4 is
// "pages[3]/Resources/XObject/Fm0:4".
//
// A form is walked as it paints: the state is saved, the form's Matrix is
// applied to the CTM and the clip narrowed to its BBox, then the form's
// resources are pushed, its content walked and everything undone, so what
// it sets without q stays inside. A form already on the walk's path, or
// nested deeper than LPdfFormChain allows, is skipped and noted as an
// unknown object; every command walked counts against the page's bound.
#pragma once

#include "Element/TPdfElement.h"

#include <string>

class LPdfDict;
class LPdfForm;
class LPdfPage;
class PageAnalysisHandlers;
namespace FM {
class GraphicState;
class PDFCommandStream;
} // namespace FM

// "pages[inIndex]".
std::string PageItemPath(int32_t inPageIndex);

void AnalysePageContent(FM::GraphicState& ioTracker, const std::string& inPagePath,
                        LPdfPage& inPage, PageAnalysisHandlers& ioHandlers);
// A form drawn at the current state, under the form's path: skipped (and
// noted) when it is on the walk's path already or nested too deep;
// otherwise walked with its Matrix and BBox applied and its resources
// pushed, the state restored afterwards.
void AnalyseFormContent(FM::GraphicState& ioTracker, const std::string& inFormPath,
                        LPdfForm& inForm, PageAnalysisHandlers& ioHandlers);

// Walks one content stream whose resources are pushed already: every live
// command counted against the page's bound, handed to its handler and then
// applied to the tracker; items numbered from 0 under inContentPath.
void WalkContentCommands(FM::GraphicState& ioTracker, const std::string& inContentPath,
                         FM::PDFCommandStream& ioCommands, PageAnalysisHandlers& ioHandlers);

// True when the dictionary's Group is a transparency group; outRGBBlending
// tells whether its CS is DeviceRGB or an ICCBased space of 3 components.
bool HasTransparencyGroup(const TPdfElement<LPdfDict>& inDict, bool& outRGBBlending);

// The OPI version of an OPI dictionary (its first key, as a decimal number
// times 10, truncated) when that key holds a dictionary; 0 otherwise.
int32_t OPIVersion(const TPdfElement<LPdfDict>& inOPI, TPdfElement<LPdfDict>& outVersionDict);
