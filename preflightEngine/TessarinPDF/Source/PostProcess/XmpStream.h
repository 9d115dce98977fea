// The catalog's XMP stream of an output and the ticket copy written into it.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <string>

class LPdfPDFDoc;

// Points the catalog's Metadata to a new stream of /Type /Metadata
// /Subtype /XML holding the packet unencoded. When the stream cannot be
// made the old one stays. A reference that is not valid fails the
// assertion under the function name.
void ReplaceXmpStream(LPdfPDFDoc& ioDoc, const ustring& inPacket, const char* inFunction);

// The decoded packet of the catalog's Metadata stream (as the document
// facts read it, within their cap); false when there is none or it cannot
// be read.
bool ReadCatalogXmp(LPdfPDFDoc& inDoc, std::string& outPacket);

// A deep copy of the record without the field at any level of nesting.
umessage CopyWithoutField(const umessage& inRecord, const ustring& inName);
