// Documents as the adapter opens and saves them: a holder of one document of
// the in-house library, opened with a password (damaged files are repaired
// by the library's reconstruction) and saved by full rewrite.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <memory>

class LPdfPDFDoc;

namespace apdfl {

class document {
  public:
    document() = default;
    document(const UFileSpecCore& inFile, const ustring& inPassword) { open(inFile, inPassword); }
    ~document();
    document(const document&) = delete;
    document& operator=(const document&) = delete;

    // True when the document opened (and, when it is encrypted, the password
    // unlocked it). Never throws; failures are logged at ERROR.
    bool open(const UFileSpecCore& inFile, const ustring& inPassword);
    // Full rewrite to inFile (written beside and renamed by the library).
    bool save(const UFileSpecCore& inFile);
    bool isOpen() const;
    int32_t pageCount() const;
    // Whether reading mended the page tree in memory: then the file on disk
    // shows another reader other pages than pageCount and the page indexes
    // name (a kid left out, a page listed twice, a Type or Count set).
    bool pageTreeMended() const;
    // Whether reading mended anything in memory (LPdfPDFDoc::GetRepairs):
    // the page tree, or an object another reader may read otherwise or not
    // at all (a hex string with a byte that is no hex digit makes some
    // readers drop the page that holds it).
    bool mendedInMemory() const;
    // Writes what another reader (the renderer) is to read of this document
    // opened on inFile: a save when reading mended it, so that page i of the
    // copy is page i here and holds what was checked; else a byte copy of
    // inFile.
    bool writeForReader(const UFileSpecCore& inFile, const UFileSpecCore& inCopy);
    LPdfPDFDoc* get() const { return mDoc.get(); }

  private:
    std::shared_ptr<LPdfPDFDoc> mDoc;
};

} // namespace apdfl
