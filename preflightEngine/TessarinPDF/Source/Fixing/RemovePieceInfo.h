// Removal of one application's private data from the PieceInfo
// dictionaries of the catalog, the pages and the pages' own XObjects.
#pragma once

#include <string_view>

class LPdfDict;
class LPdfPDFDoc;

// RemovePieceInfoEntry for the catalog, every page dictionary and every
// entry of the XObject dictionary of each page's own resources.
void RemovePieceInfo(std::string_view name, LPdfPDFDoc& document);
// Removes the entry of that name from the dictionary's PieceInfo
// dictionary, when it has one.
void RemovePieceInfoEntry(std::string_view name, LPdfDict& dictionary);
