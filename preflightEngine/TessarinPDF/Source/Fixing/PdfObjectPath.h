// Object paths: how a check report names an object of the document, as a
// walk from a root through keys and array indexes, such as
// "pages[2]/Resources/XObject/Im0" or "/AcroForm/Fields[0]".
//
// The root is the catalog for a path that begins with "/", the document
// information dictionary for a first component "info", and the page
// dictionary of that zero-based index for "pages[N]". Every further
// component is a key, optionally followed by "[N]" for the element at that
// index of the array the key holds. References are resolved on the way.
//
// Paths come from reports, which are outside input: a component that names
// nothing, an index out of range or a number that does not parse ends the
// walk with nothing; the walk is as long as the path, never longer.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <string_view>

class LPdfPDFDoc;

// The element the path names; false when it names nothing.
bool ResolveObjectPath(LPdfPDFDoc& inDoc, std::string_view inPath, StPdfElement& outElement);

// The object number of the indirect object the path names; -1 when the
// path names nothing, a direct element, or an object whose number or
// generation is negative.
int32_t ResolveObjectPathNumber(LPdfPDFDoc& inDoc, std::string_view inPath);
