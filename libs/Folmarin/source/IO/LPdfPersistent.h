// LPdfPersistent: root of everything that writes itself as PDF syntax (the
// elements and the graphics edit states). Callers write through Commit, which
// guards CommitSelf: when writing fails half way the output is put back to
// where it was, so no partial syntax is left behind.
#pragma once

#include <cstdint>

class LPdfOLexer;
class LPdfLexer;

class LPdfPersistent {
  public:
    virtual ~LPdfPersistent() = default;

    // Guarded writes. True when the object was written; false when writing
    // failed with an LPdfException and the output was rolled back. An
    // exception of code 'pNul' is passed on after the rollback.
    virtual bool Commit(LPdfOLexer& outLexer, bool inInline);
    virtual bool Commit(LPdfLexer& outLexer, bool inInline);

    // Overridden by subclasses to write themselves; the base writes nothing.
    virtual bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos);
    virtual bool CommitSelf(LPdfLexer& outLexer, bool inInline);

    virtual bool Compact(bool inFlag) { return CompactSelf(inFlag); }
    virtual bool CompactSelf(bool /*inFlag*/) { return true; }
};
