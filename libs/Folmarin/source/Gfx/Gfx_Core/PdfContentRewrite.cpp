// Content rewriting through a graphics accessor, with the swap at the end.
#include "Gfx/Gfx_Core/PdfContentRewrite.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/PdfBytesStream.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStream.h"
#include "IO/PdfDecodeCut.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Turns content into plain bytes, walks them through a graphics accessor that calls a step
// function for each drawing step, and stores the accessor's output back into the document. Pages
// get a new stream, while forms, tiling patterns and glyph procedures are overwritten in place. In
// both cases the rewrite is complete in memory before the document is touched, so an exception
// during the walk leaves the old content standing. The document walk applies this to each page and
// then to what its resources reach, reporting failures one content at a time.
void WriteBytesIntoStream(const std::string& inBytes, LPdfPDFStream& ioStream) {
    ioStream.MakeFlate();
    ioStream.Open(LPdfPDFStream::kModeWrite);
    ioStream.SetSize(0);
    int64_t length = int64_t(inBytes.size());
    if (length > 0)
        PDF_CHECK_STATUS(ioStream.Write(inBytes.data(), length), "PdfRewriteContent");
    ioStream.Open(LPdfPDFStream::kModeRead);
}

} // namespace

std::string PdfReadContentBytes(const std::vector<TPdfElement<LPdfDict>>& inStreams) {
    std::string bytes;
    bool first = true;
    for (const TPdfElement<LPdfDict>& dict : inStreams) {
        std::shared_ptr<LPdfPDFStream> stream;
        if (dict.IsEmpty() || !dict->HasStream() || !dict->GetStreamPtr(stream))
            continue;
        // Separates streams so that tokens do not run together: "q" followed by "Q" must not
        // become "qQ". Entries skipped above add no newline.
        if (!first)
            bytes.push_back('\n');
        first = false;
        stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeDecoded);
        char buffer[0x4000];
        for (;;) {
            // Read changes length to the number of bytes delivered, so it has to be set to the
            // full buffer size again on each round.
            int64_t length = sizeof(buffer);
            if (stream->Read(buffer, length) != 0 || length <= 0)
                break;
            bytes.append(buffer, size_t(length));
        }
    }
    return bytes;
}

std::string PdfRewriteContentBytes(LPdfPDFDoc* inDoc, const std::string& inContent,
                                   const SPdfContext& inContext, const PdfGfxStepFunction& inStep,
                                   SPdfRewriteCounts* ioCounts) {
    auto input = std::make_shared<PdfBytesStream>(inContent);
    // The pointer is kept here as well as given to the lexer, because the result is taken from it
    // after the walk.
    auto output = std::make_shared<PdfBytesStream>();
    auto parser = std::make_unique<LPdfParser>(inDoc, std::make_unique<LPdfLexer>(input, output));
    LPdfGfxAccessor accessor(inDoc, inContext, LPdfGfxAccessor::WrapParser(std::move(parser)));
    int64_t steps = 0;
    // An object handed to inStep is written only by the following GetNextGfxObject call, so the
    // loop has to run until 0 for the last step's changes to reach the output.
    while (accessor.GetNextGfxObject() != 0) {
        ++steps;
        if (inStep)
            inStep(accessor);
    }
    // Counts are added to what the caller already has, and only after a full walk; content that
    // throws midway adds nothing.
    if (ioCounts != nullptr) {
        ioCounts->mSteps += steps;
        ioCounts->mBytesIn += int64_t(inContent.size());
        ioCounts->mBytesOut += int64_t(output->mData.size());
    }
    return std::move(output->mData);
}

void PdfRewritePageContent(LPdfPage& ioPage, const PdfGfxStepFunction& inStep,
                           SPdfRewriteCounts* ioCounts, bool inReplace,
                           const PdfGfxBeforeReplaceFunction& inBeforeReplace) {
    TPdfElement<LPdfDict> page = ioPage.GetPageDict();
    if (page.IsEmpty())
        return;
    StPdfElement contents;
    page->FetchElementWithKey("Contents", contents, true);
    const std::vector<TPdfElement<LPdfDict>> streams = FM::ContentStreamsOf(contents);
    // Content cut at the size limit is not replaced by a rewrite of its
    // first part.
    if (inReplace)
        PdfRequireWholeData(streams);
    // The streams are read as one run of bytes, since an operator and its operands may be split
    // between two of them.
    const std::string before = PdfReadContentBytes(streams);
    const SPdfPageContext context(&ioPage, nullptr);
    const std::string after =
        PdfRewriteContentBytes(ioPage.GetDoc(), before, context, inStep, ioCounts);
    // Without inReplace the steps have run and the counts are filled, but the page keeps its
    // contents.
    if (!inReplace)
        return;
    if (inBeforeReplace)
        inBeforeReplace();
    // Only now, with the whole content rewritten, is the page changed.
    SPdfObjRef ref;
    TPdfElement<LPdfDict> streamDict;
    if (!PDF_ASSERT(
            UPdfObjectUtils::CreateNewStreamDict(ioPage.GetDoc(), streamDict, &ref) &&
                !streamDict.IsEmpty(),
            "!( UPdfObjectUtils::CreateNewStreamDict( i_docID, streamDict, &o_streamRef ) )"))
        return;
    std::shared_ptr<LPdfPDFStream> stream;
    if (streamDict->GetStreamPtr(stream))
        WriteBytesIntoStream(after, *stream);
    // One reference takes the place of whatever Contents held, even an array of several streams.
    // The old streams are not written to here.
    page->SetRefWithKey("Contents", ref);
}

// Overwrites the stream itself, so everything that refers to it draws the new content.
// inResourceOwner is separate because a glyph procedure takes its resources from its font; forms
// and patterns pass themselves.
void PdfRewriteStreamContent(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& ioStream,
                             const TPdfElement<LPdfDict>& inResourceOwner, SPdfContext* inParent,
                             const PdfGfxStepFunction& inStep, SPdfRewriteCounts* ioCounts,
                             bool inReplace, const PdfGfxBeforeReplaceFunction& inBeforeReplace) {
    std::shared_ptr<LPdfPDFStream> stream;
    if (ioStream.IsEmpty() || !ioStream->HasStream() || !ioStream->GetStreamPtr(stream))
        return;
    if (inReplace)
        PdfRequireWholeData({ioStream});
    const std::string before = PdfReadContentBytes({ioStream});
    const SPdfResourceContext context(FM::ResourcesOfContent(inResourceOwner), inParent);
    const std::string after = PdfRewriteContentBytes(inDoc, before, context, inStep, ioCounts);
    if (!inReplace)
        return;
    if (inBeforeReplace)
        inBeforeReplace();
    WriteBytesIntoStream(after, *stream);
}

namespace {

constexpr int kMaxContentDepth = 32;

// Holds references to the caller's functions and document, so it must not outlive the call that
// builds it. The order of the first five members matters, as they are filled by position.
struct SPdfContentWalk {
    LPdfPDFDoc& mDoc;
    const PdfGfxStepFunction& mStep;
    const PdfRewriteFailureFunction& mFailure;
    SPdfRewriteCounts* mCounts;
    bool mReplace = true;
    int32_t mPage = 0;
    // Covers resource dictionaries and their entries alike. It stops cycles, such as a form that
    // lists itself, and keeps a form shared by two pages from having inStep applied twice.
    std::set<const LPdfElement*> mSeen;

    // Confines a failure to one piece of content so that the walk goes on. Only std::exception is
    // caught, and without a failure function the error is dropped. For shared content, mPage is
    // the page that reached it first.
    template <class F> void Guard(PdfContentKind inKind, F&& inWork) {
        try {
            inWork();
        } catch (const std::exception& e) {
            if (mFailure)
                mFailure(inKind, mPage, e.what());
        }
    }

    // The contents drawn through the resources of inOwner.
    void WalkResources(const TPdfElement<LPdfDict>& inOwner, int inDepth) {
        TPdfElement<LPdfDict> resources;
        // Owners are accepted at depths 0 to 32. The insert comes last, so a dictionary is marked
        // as seen only when it is really walked.
        if (inDepth > kMaxContentDepth || inOwner.IsEmpty() ||
            !inOwner->FetchDictWithKey("Resources", resources) ||
            !mSeen.insert(resources.get()).second)
            return;
        for (const char* category : {"XObject", "Pattern", "Font"}) {
            TPdfElement<LPdfDict> entries;
            if (!resources->FetchDictWithKey(category, entries))
                continue;
            for (int64_t i = 0; i < entries->GetCount(); ++i) {
                StPdfElement item;
                // Dictionaries are let through as well as streams, since a Type 3 font is a plain
                // dictionary whose glyph procedures are the streams.
                if (!entries->FetchElementAt(i, item, true) ||
                    !(item.isStream() || item.isDict()) || !mSeen.insert(item.get()).second)
                    continue;
                TPdfElement<LPdfDict> entry = item.getDict();
                std::string subtype;
                entry->FetchNameWithKey("Subtype", subtype);
                // Stays 0 when the key is absent, so an image or font is not taken for a tiling
                // pattern.
                int32_t patternType = 0;
                entry->FetchIntWithKey("PatternType", patternType);
                if (item.isStream() && subtype == "Form")
                    Guard(PdfContentKind::kForm, [&] {
                        PdfRewriteStreamContent(&mDoc, entry, entry, nullptr, mStep, mCounts,
                                                mReplace);
                    });
                else if (item.isStream() && patternType == 1)
                    Guard(PdfContentKind::kPattern, [&] {
                        PdfRewriteStreamContent(&mDoc, entry, entry, nullptr, mStep, mCounts,
                                                mReplace);
                    });
                TPdfElement<LPdfDict> procs;
                if (subtype == "Type3" && entry->FetchDictWithKey("CharProcs", procs)) {
                    for (int64_t k = 0; k < procs->GetCount(); ++k) {
                        StPdfElement proc;
                        if (!procs->FetchElementAt(k, proc, true) || !proc.isStream() ||
                            !mSeen.insert(proc.get()).second)
                            continue;
                        Guard(PdfContentKind::kGlyph, [&] {
                            // The font entry is passed as the resource owner, so names in the
                            // glyph procedure are looked up in the font's resources.
                            PdfRewriteStreamContent(&mDoc, proc.getStream(), entry, nullptr, mStep,
                                                    mCounts, mReplace);
                        });
                    }
                }
                // Runs even when rewriting the entry failed, so content nested in a damaged form
                // is still reached.
                WalkResources(entry, inDepth + 1);
            }
        }
    }
};

} // namespace

// Visits pages in order, each followed by its resources, and does nothing without a catalog. A
// page that cannot be fetched is reported and skipped.
void PdfRewriteDocumentContent(LPdfPDFDoc& ioDoc, const PdfGfxStepFunction& inStep,
                               const PdfRewriteFailureFunction& inFailure,
                               SPdfRewriteCounts* ioCounts, bool inReplace) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    if (catalog == nullptr)
        return;
    SPdfContentWalk walk{ioDoc, inStep, inFailure, ioCounts, inReplace};
    for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
        walk.mPage = i;
        LPdfPage* page = nullptr;
        // Fetching has its own guard: if it throws, page stays null and the check below moves on
        // to the next index.
        walk.Guard(PdfContentKind::kPage, [&] { page = catalog->GetPageAt(i); });
        if (page == nullptr)
            continue;
        walk.Guard(PdfContentKind::kPage,
                   [&] { PdfRewritePageContent(*page, inStep, ioCounts, inReplace); });
        walk.Guard(PdfContentKind::kPage, [&] {
            walk.WalkResources(page->GetPageDict(), 0);
            StPdfElement holder;
            StPdfElement resources;
            // Resources may be inherited from a parent node, which the walk from the page's own
            // dictionary does not see. When the holder is the page itself, mSeen ends this second
            // walk at once.
            if (page->FetchInheritedElement("Resources", resources, &holder) && holder.isDict())
                walk.WalkResources(holder.getDict(), 0);
        });
    }
}
