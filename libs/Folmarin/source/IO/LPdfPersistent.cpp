#include "IO/LPdfPersistent.h"

#include "Base/LPdfException.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"

// A failed write is rolled back to the position where the object began. The
// rethrow flag is set while the handler runs, so that a failure raised by the
// rollback itself may still be thrown.

bool LPdfPersistent::Commit(LPdfOLexer& outLexer, bool inInline) {
    const int64_t start = outLexer.GetPosition();
    try {
        CommitSelf(outLexer, inInline, start);
        return true;
    } catch (const LPdfException& e) {
        StPdfRethrowAllowed allow;
        outLexer.SetPosition(start);
        if (e.code() == kPdfErrNull)
            throw;
        return false;
    }
}

bool LPdfPersistent::Commit(LPdfLexer& outLexer, bool inInline) {
    const int64_t start = outLexer.GetOutputPosition();
    try {
        CommitSelf(outLexer, inInline);
        return true;
    } catch (const LPdfException& e) {
        StPdfRethrowAllowed allow;
        outLexer.RollBackOutput(start);
        if (e.code() == kPdfErrNull)
            throw;
        return false;
    }
}

bool LPdfPersistent::CommitSelf(LPdfOLexer& /*outLexer*/, bool /*inInline*/,
                                int64_t /*inStartPos*/) {
    return true;
}

bool LPdfPersistent::CommitSelf(LPdfLexer& /*outLexer*/, bool /*inInline*/) {
    return true;
}
