// How the engine's operations open a PDF: the document of the file,
// unlocked with the context's "password" when it is encrypted and that is
// not empty. A document that stays locked raises "IsSecure()" at its first
// catalog access.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <memory>

class LPdfPDFDoc;

// Never null: a file that does not open raises.
std::shared_ptr<LPdfPDFDoc> OpenEngineDocument(const UFileSpecCore& inFile,
                                               const umessage& inContext);
