/*
 * Passes the document's job operations to one process-wide launcher. Each operation names its
 * request and the file concerned, and a shared helper either calls the launcher or logs a warning.
 */
#include "main/TSDocumentJobHooks.h"

#include "main/TSDocument.h"
#include "utils/log/Logger.h"

#include <utility>

namespace {

// A function-local static is constructed at its first use, so a launcher can be installed even
// during the start-up of other static objects.
DocumentJobLauncher& jobLauncher() {
    static DocumentJobLauncher launcher;
    return launcher;
}

void request(TSDocument& document, DocumentJobRequest what, const UFileSpecCore& file,
             const char* function) {
    // An empty std::function tests false, which is the state before the first installation and
    // after an empty launcher is installed.
    if (const DocumentJobLauncher& launcher = jobLauncher()) {
        launcher(document, what, file);
        return;
    }
    TS_LOG_WARN(function) << "no document job launcher: nothing started for " << file.path_text();
}

} // namespace

DocumentJobLauncher setDocumentJobLauncher(DocumentJobLauncher launcher) {
    // The previous launcher is returned so that a caller can put it back later.
    return std::exchange(jobLauncher(), std::move(launcher));
}

void TSDocument::check() {
    request(*this, DocumentJobRequest::check, inputFile, "TSDocument::check");
}

void TSDocument::distil(const UFileSpecCore& file) {
    request(*this, DocumentJobRequest::distil, file, "TSDocument::distil");
}

void TSDocument::recheck(const WEffectiveProfileT&, const umessage&, const UFileSpecCore& input) {
    request(*this, DocumentJobRequest::recheck, input, "TSDocument::recheck");
}
