// Removal of one application's private data (an entry of the PieceInfo
// dictionaries) from a document.
#pragma once

#include <cstdint>
#include <string>

class LPdfDict;
class LPdfPDFDoc;

// Removes the entry inName from the dictionary's PieceInfo dictionary;
// true when there was one.
bool RemovePieceInfoEntry(const std::string& inName, LPdfDict& ioDictionary);

// From the catalog, every page and every XObject listed in the XObject
// dictionary of a page's own resources (nested forms are not visited); the
// number of entries removed.
int64_t RemovePieceInfo(const std::string& inName, LPdfPDFDoc& ioDocument);
