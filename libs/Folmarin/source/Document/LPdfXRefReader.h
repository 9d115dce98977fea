// LPdfXRefReader: a document over PDF bytes held in memory, for tools, tests
// and fuzz targets that have the file's bytes rather than a path. Opening
// fails with an LPdfException when the file cannot be read even by the
// rebuild; the empty password is tried at once.
#pragma once

#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRefTable.h"

#include <istream>
#include <string>

class LPdfXRefReader : public LPdfPDFDoc {
  public:
    explicit LPdfXRefReader(std::string inBytes) { OpenBytes(std::move(inBytes)); }

    LPdfXRefTable& GetTable() { return *GetXRefTable(); }
    std::istream& GetInput() { return *GetInputStream(); }
};
