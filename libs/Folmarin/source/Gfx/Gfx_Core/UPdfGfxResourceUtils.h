// Resource census, split and filter of a document's colour conversion.
//
// CollectDocumentResources records, from the resource dictionaries of the
// pages and of the forms and tiling patterns they reach (each dictionary
// entered once; cycles end), every form, image, shading, tiling pattern and
// shading pattern with the colour environment it is used under: the Default
// colour spaces of the resources in force ("ImageMask" for stencil masks).
// A resource that cannot be recorded (an unsupported pattern or shading
// type, a damaged entry) is noted in the census's mSkipped and passed over.
// A shading reached through a shading pattern is recorded as reached
// through that pattern, and the pattern carries its shading's environment.
//
// CloneAllWithDefaultColorSpaces copies every resource used under more than
// one environment once per extra environment and points the dictionaries of
// that environment at the copy, so that each record has one environment.
//
// FilterDocumentColorSpaces removes, after the conversion, the Default
// colour spaces and (on request) the Separation and DeviceN spaces that are
// not made of process colorants from the resources of the pages and the
// forms they reach (forms nested deeper than the census follows keep
// theirs); a space that content still names (cs, CS, an inline image's
// ColorSpace) is kept. The names of each page, form and tiling pattern are
// read once per run; images are never read.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/Gfx_Core/LPdfResourceInfo.h"

#include <set>

class LPdfDict;
class LPdfPDFDoc;

namespace UPdfGfxResourceUtils {

void CollectDocumentResources(LPdfPDFDoc& inDoc, LPdfResourceInfo& ioCensus);
// The environment key of a resource dictionary: the descriptions of its
// DefaultGray, DefaultCMYK and DefaultRGB spaces, in that order, joined by ",".
std::string GetDefaultCSDesc(const TPdfElement<LPdfDict>& inResources);
// The readable location of an element (LPdfElement::GetDescription).
std::string Describe(const LPdfElement* inElement);

void CloneAllWithDefaultColorSpaces(LPdfResourceInfo& ioCensus, LPdfPDFDoc& ioDoc);
void CloneResourcesWithDefaultColorSpaces(LPdfPDFDoc& ioDoc, LPdfResourceInfo::RefMap& ioMap,
                                          LPdfResourceInfo* ioCensus = nullptr);
// Points every entry of the inType sub-dictionary of the listed dictionaries
// that refers to inOld at inNew; a listed shading pattern's own Shading
// entry likewise.
void ReplaceResourceRefs(LPdfPDFDoc& ioDoc, const std::map<std::string, uint64_t>& inDictionaries,
                         uint32_t inType, const SPdfObjRef& inOld, const SPdfObjRef& inNew);

// Maps every reference held directly in inElement (in its direct
// dictionaries and arrays, not through other objects) to itself, so that a
// clone made with the map shares those objects instead of copying them. An
// entry of a top-level dictionary under inSkipKey (may be null) is left out.
void MapDirectRefsToThemselves(const StPdfElement& inElement, LPdfCloneMap& ioMap,
                               const char* inSkipKey = nullptr);

void FilterDocumentColorSpaces(LPdfPDFDoc& ioDoc, bool inRemoveDefault, bool inRemoveSeparation,
                               bool inRemoveDeviceN);
// inOwner holds the Resources entry and the content that uses them (a page
// or a form); ioVisited holds the resource dictionaries being filtered;
// inDepth is the nesting of inOwner's forms so far.
void FilterResourceColorSpaces(LPdfPDFDoc& ioDoc, const TPdfElement<LPdfDict>& inOwner,
                               bool inRemoveDefault, bool inRemoveSeparation, bool inRemoveDeviceN,
                               std::set<const LPdfElement*>& ioVisited, int inDepth = 0);

} // namespace UPdfGfxResourceUtils
