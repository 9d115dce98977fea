/*
 * Opens the file through UPdfObjectManager, turns a null result into an exception naming the file,
 * and tries the context's password before the document is handed over.
 */
#include "EngineDocument.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"

#include <stdexcept>

std::shared_ptr<LPdfPDFDoc> OpenEngineDocument(const UFileSpecCore& inFile,
                                               const umessage& inContext) {
    std::shared_ptr<LPdfPDFDoc> document = UPdfObjectManager::OpenDocumentFile(inFile);
    if (!document)
        throw std::runtime_error("cannot open " + inFile.display_name().str());
    ustring password;
    // An unencrypted document leaves the context unread.
    if (document->IsSecure() && inContext.get_string("password", 0, password) && !password.empty())
        document->Unlock(password.str());
    return document;
}
