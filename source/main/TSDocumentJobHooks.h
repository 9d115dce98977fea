// The document's job operations (check, normalisation, re-run of a test
// case) hand their request to the launcher installed here until the
// document jobs are launched by the document itself. Without a launcher a
// request is logged as not started and changes nothing: no state, no
// report.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <functional>

class TSDocument;

enum class DocumentJobRequest { check, distil, recheck };

// The document, what it asks for and the file concerned (the input for a
// check, the PostScript/EPS file for a normalisation, the test file for a
// re-run).
using DocumentJobLauncher = std::function<void(TSDocument& document, DocumentJobRequest request,
                                               const UFileSpecCore& file)>;

// Installs the launcher and answers the previous one.
DocumentJobLauncher setDocumentJobLauncher(DocumentJobLauncher launcher);
