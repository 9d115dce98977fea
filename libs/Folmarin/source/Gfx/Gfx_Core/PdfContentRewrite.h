// Rewriting a content (a page's contents, a form XObject, a tiling pattern,
// a glyph procedure) through a graphics accessor. The content's decoded
// bytes are read into memory, walked with an accessor whose output goes to a
// new buffer, and only when the whole walk has succeeded does the new
// content replace the old: a failure part-way leaves the content as it was.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LPdfDict;
class LPdfGfxAccessor;
class LPdfPage;
class LPdfPDFDoc;
class SPdfContext;

// Called after every step of the walk (GetNextGfxObject returned a code
// other than 0); it may change the accessor's output state or the object
// just handed out.
using PdfGfxStepFunction = std::function<void(LPdfGfxAccessor&)>;
// Called once the whole walk has succeeded, just before the new content
// replaces the old; a failure it raises leaves the content as it was.
using PdfGfxBeforeReplaceFunction = std::function<void()>;

struct SPdfRewriteCounts {
    int64_t mSteps = 0;
    int64_t mBytesIn = 0;
    int64_t mBytesOut = 0;
};

// The decoded bytes of content streams, joined with a line feed between two
// streams (as the content lexer reads them).
std::string PdfReadContentBytes(const std::vector<TPdfElement<LPdfDict>>& inStreams);

// Walks inContent in inContext and answers the rewritten content. Failures
// of the walk propagate (nothing is changed by this function).
std::string PdfRewriteContentBytes(LPdfPDFDoc* inDoc, const std::string& inContent,
                                   const SPdfContext& inContext,
                                   const PdfGfxStepFunction& inStep = {},
                                   SPdfRewriteCounts* ioCounts = nullptr);

// The page's Contents rewritten into a new stream object, which the page
// then names. On a failure the exception propagates and the page is
// unchanged; content whose decoded data was cut at the size limit raises
// PdfDecodeCutError before it is walked.
// With inReplace false the content is walked and rewritten in memory only.
void PdfRewritePageContent(LPdfPage& ioPage, const PdfGfxStepFunction& inStep = {},
                           SPdfRewriteCounts* ioCounts = nullptr, bool inReplace = true,
                           const PdfGfxBeforeReplaceFunction& inBeforeReplace = {});

// A form XObject's, tiling pattern's or glyph procedure's stream data
// replaced by its rewritten content (Flate-encoded). inParent is the context
// that draws it (may be null). Data cut at the size limit raises
// PdfDecodeCutError, as for a page.
void PdfRewriteStreamContent(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& ioStream,
                             const TPdfElement<LPdfDict>& inResourceOwner, SPdfContext* inParent,
                             const PdfGfxStepFunction& inStep = {},
                             SPdfRewriteCounts* ioCounts = nullptr, bool inReplace = true,
                             const PdfGfxBeforeReplaceFunction& inBeforeReplace = {});

// Where a content lives, for failure reports.
enum class PdfContentKind { kPage, kForm, kPattern, kGlyph };

// Every page's content and every form XObject, tiling pattern and Type 3
// glyph procedure reached from the pages' resources (each once; cycles and
// nesting deeper than 32 are not followed) rewritten through an accessor.
// A content that fails is reported to inFailure (may be empty) and left as
// it was; the walk goes on with the next.
using PdfRewriteFailureFunction =
    std::function<void(PdfContentKind inKind, int32_t inPage, const std::string& inMessage)>;
void PdfRewriteDocumentContent(LPdfPDFDoc& ioDoc, const PdfGfxStepFunction& inStep = {},
                               const PdfRewriteFailureFunction& inFailure = {},
                               SPdfRewriteCounts* ioCounts = nullptr, bool inReplace = true);
