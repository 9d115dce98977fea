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
    LPdfPDFDoc* get() const { return mDoc.get(); }

  private:
    std::shared_ptr<LPdfPDFDoc> mDoc;
};

} // namespace apdfl
