// Input side of LPdfLexer: the content's streams read as one byte sequence.
// The output side is in IO/LPdfLexerOutput.cpp.
#include "Parsing/LPdfLexer.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfStreamData.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentStreamReader.h"
#include "IO/LPdfStream.h"
#include "IO/PdfDecodeCut.h"
#include "IO/PdfSyntaxText.h"
#include "Parsing/PdfLexRules.h"
#include "utils/log/Logger.h"

namespace {

// The stream object of a stream dictionary as the lexer reads and writes it.
std::shared_ptr<LPdfStream> StreamOf(const StPdfElement& inElem) {
    if (!inElem.isStream())
        return {};
    LPdfDict* dict = static_cast<LPdfDict*>(inElem.get());
    return std::dynamic_pointer_cast<LPdfStream>(dict->GetStreamData());
}

} // namespace

struct LPdfLexer::Source {
    LPdfLexer& mLexer;
    int Peek() { return mLexer.PeekByte(); }
    int Get() { return mLexer.GetByte(); }
    void CountLine() { ++mLexer.mLineNumber; }
};

LPdfLexer::LPdfLexer(const StPdfElement& inElem) {
    if (!PDF_ASSERT_IN("LPdfLexer::LPdfLexer", !inElem.IsEmpty(), kPdfErrNull,
                       "( inElem ) == NULL"))
        return;
    StPdfElement resolved;
    if (!inElem.Resolve(resolved) || !(resolved.isArray() || resolved.isStream())) {
        UPdfDebugging::ThrowFmtMsg(
            ustring("LPdfLexer can only read a stream or an array of streams."));
        return;
    }
    // The output replaces the content: a rewrite of the first part of cut
    // data would lose the rest.
    PdfRequireWholeData(FM::ContentStreamsOf(resolved));
    if (resolved.isArray()) {
        mContents = resolved;
        mStreamCount = static_cast<LPdfContainer*>(resolved.get())->GetCount();
        if (mStreamCount <= 0) {
            UPdfDebugging::ThrowFmtMsg(
                ustring("TPdfElement<T>::operator -> - mElement == nullptr"));
            mStreamCount = 0;
        } else {
            // The first stream is entered like every later one; an element
            // that is no stream is passed over when its failure is not thrown.
            mStreamIndex = -1;
            AdvanceStream();
        }
    } else {
        mCurrentStream = StreamOf(resolved);
        mStreamCount = 1;
    }

    // The output: a stream dictionary stays as it is; an array of streams is
    // replaced in its holder by a new, empty stream dictionary.
    StPdfElement output = resolved;
    output.ChangeType(resolved->GetDocServices(), kPdfTypeStreamDict);
    // A stream must be an indirect object: a direct array turned into a
    // stream moves into a new object, and its holder gets the reference.
    if (!output.IsEmpty() && !output->GetObjectRef().IsValid() &&
        output->GetDocServices() != nullptr) {
        StPdfElement reference = output;
        bool changed = false;
        output->GetDocServices()->MakeIndirect(reference, changed);
    }
    mOutputElement = output;
    mOutputStream = StreamOf(output);
    OpenStreams();
    mConsumed = 0;
}

LPdfLexer::LPdfLexer(std::shared_ptr<LPdfStream> inInput, std::shared_ptr<LPdfStream> inOutput)
    : mCurrentStream(std::move(inInput)), mOutputStream(std::move(inOutput)), mStreamCount(1) {
    OpenStreams();
}

LPdfLexer::~LPdfLexer() = default;

void LPdfLexer::OpenStreams() {
    if (mOutputStream && mOutputStream == mCurrentStream) {
        mOutputStream->Open(7);
        return;
    }
    if (mOutputStream)
        mOutputStream->Open(6);
    if (mCurrentStream)
        mCurrentStream->Open(1);
}

bool LPdfLexer::AdvanceStream() {
    if (mContents.IsEmpty())
        return false;
    auto* array = static_cast<LPdfContainer*>(mContents.get());
    while (mStreamIndex + 1 < mStreamCount) {
        if (mCurrentStream) {
            int64_t size = mCurrentStream->GetSize();
            mConsumed += size > 0 ? uint64_t(size) : 0u;
        }
        ++mStreamIndex;
        StPdfElement item;
        array->FetchElementAt(mStreamIndex, item, true);
        mCurrentStream = StreamOf(item);
        if (mCurrentStream) {
            mCurrentStream->Open(1);
            return true;
        }
        // Missing, not a stream, or a stream without data: nothing to read.
        UPdfDebugging::ThrowFmtMsg(ustring("TPdfElement<T>::operator -> - mElement == nullptr"));
    }
    return false;
}

int LPdfLexer::GetByte() {
    if (mCurrentStream) {
        int c = mCurrentStream->GetByte();
        if (c >= 0)
            return c;
    }
    if (!AdvanceStream())
        return -1;
    // The streams of a content array are joined by a line break, so that a
    // token never runs from one stream into the next.
    return '\n';
}

int LPdfLexer::PeekByte() {
    if (mCurrentStream) {
        int c = mCurrentStream->PeekByte();
        if (c >= 0)
            return c;
    }
    if (mContents.IsEmpty() || mStreamIndex + 1 >= mStreamCount)
        return -1;

    // Look into the following streams, then put everything back. The current
    // stream's position is restored too: the array may name it again.
    struct Restore {
        LPdfLexer& lexer;
        std::shared_ptr<LPdfStream> stream;
        int64_t index;
        uint64_t consumed;
        int64_t marker;
        ~Restore() {
            lexer.mCurrentStream = stream;
            lexer.mStreamIndex = index;
            lexer.mConsumed = consumed;
            if (stream && stream->GetMarker() != marker)
                stream->SetMarker(marker, 0);
        }
    } restore{*this, mCurrentStream, mStreamIndex, mConsumed,
              mCurrentStream ? mCurrentStream->GetMarker() : 0};

    // The line break between two streams (GetByte).
    return AdvanceStream() ? '\n' : -1;
}

void LPdfLexer::GetNextToken(LPdfToken& outToken, int64_t* outPos) {
    if (outPos)
        *outPos = mCurrentStream ? mCurrentStream->GetMarker() : 0;
    Source src{*this};
    PdfLex::ReadToken(src, outToken);
    if (outToken.IsNameAsWritten())
        FM::LogContentNameAsWritten("LPdfLexer::GetNextToken", outToken.getTextView(),
                                    mNamesAsWritten++);
    else if (const uint8_t repairs = outToken.HexRepairs())
        FM::LogContentHexStringRepairs("LPdfLexer::GetNextToken", repairs, mHexStringRepairs++);
}

void LPdfLexer::SkipToEndOfLine() {
    Source src{*this};
    PdfLex::SkipToEndOfLine(src);
}

void LPdfLexer::SkipToEI(LPdfToken& outToken, int64_t* outPos) {
    outToken.SetKind(LPdfToken::kNull);
    for (;;) {
        int c = GetByte();
        if (c < 0) {
            outToken.Clear();
            outToken.SetKind(LPdfToken::kEOF);
            return;
        }
        if (c != 'E')
            continue;
        if (outPos)
            *outPos = mCurrentStream ? mCurrentStream->GetMarker() - 1 : 0;
        if (PeekByte() == 'I') {
            GetByte();
            outToken.SetText(LPdfToken::kCommand, "EI", 2);
            return;
        }
    }
}

std::shared_ptr<LPdfStream> LPdfLexer::GetInputStreamPtr() const {
    if (!mCurrentStream) {
        TS_LOG_FAULT("LPdfLexer::GetInputStreamPtr") << "!( mCurrentStream )";
    }
    return mCurrentStream;
}
