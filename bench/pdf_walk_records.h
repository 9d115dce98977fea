// The records layer of pdf-walk: builds the analysis model's records of the
// whole document as a check run would, page by page: every colour space the
// page's resources reach (colour-space resources, images, shadings, nested
// forms and patterns, Type 3 glyph resources) through the colour-space
// registry, with the tracker holding the nesting resources so that Default
// spaces apply; every font through the font analysis; the output intents
// once; the merge of the pending spot spaces after each page. Counts the
// records by family, spots, ICC identities, fonts and intents, and per kind
// what failed. With a font check it compares the font records with what
// pdffonts lists for the same file.
#pragma once

#include "pdf_walk_tally.h"

#include <string>
#include <vector>

class BDocumentStructure;
class LPdfPDFDoc;

namespace pdfwalk {

// Compare the font records of the file at inPath with pdffonts (empty: no
// comparison), opening it with inPassword when one is given.
void SetRecordsFontCheck(const std::string& inPath, const std::string& inPassword = "");

void WalkRecordsLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

// The records walk into a given structure (the layer's own step).
void RecordDocument(LPdfPDFDoc& ioDoc, BDocumentStructure& ioStructure, Tally& ioTally);

// One row of pdffonts' table.
struct PdfFontsRow {
    std::string name; // "[none]" when the font has none
    std::string type; // "Type 1C", "CID TrueType (OT)"...
    bool embedded = false;
    bool subset = false;
    int objectNumber = 0;
    int generation = 0;
};

// Runs pdffonts on the file; false with the reason when it cannot.
bool ReadPdfFonts(const std::string& inPath, std::vector<PdfFontsRow>& outRows,
                  std::string& outError, const std::string& inPassword = "");
// Each difference between the structure's font records and pdffonts' rows,
// as "object 12 0: type Type1 against TrueType" lines; empty when they agree.
// A record is found by its key (the font dictionary's object); name without
// subset prefix, subset and embedded flags, and type (pdffonts' type column
// mapped to the font type table, "(OT)" to the OpenType flag) are compared.
std::vector<std::string> CompareFontRecords(const BDocumentStructure& inStructure,
                                            const std::vector<PdfFontsRow>& inRows);

} // namespace pdfwalk
