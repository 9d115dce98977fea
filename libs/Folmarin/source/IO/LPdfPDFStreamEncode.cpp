// LPdfPDFStream: encoding the decoded data for writing, the Length, Filter
// and DecodeParms entries kept in step, writing the encoded bytes and
// letting them go or finding them in the new file after a save.

#include "IO/LPdfPDFStream.h"
#include "IO/LPdfPDFStreamInternal.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfSimpleElement.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/Storage/FMRangeStorage.h"
#include "IO/Storage/FMStorage.h"
#include "IO/Storage/PdfByteSource.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <ostream>

// ---- re-encoding -----------------------------------------------------------------------------

bool LPdfPDFStream::EncodeThroughChain() {
    // The new storage is in place before the filters start, since their output is collected there.
    // After a failure it may be partly filled, and the caller then has to replace it.
    mEncoded = NewStorage();
    mChain.Head()->ResetFilter(true);
    bool ok = true;
    const uint64_t size = mDecoded->GetSize();
    for (uint64_t offset = 0; offset < size;) {
        const uint64_t count = std::min<uint64_t>(uint64_t(kEncodePiece), size - offset);
        const uint8_t* bytes = mDecoded->ReadPtr(offset, count);
        int64_t length = int64_t(count);
        if (bytes == nullptr || mChain.Head()->WriteBytes(bytes, length) != 0) {
            ok = false;
            break;
        }
        offset += count;
    }
    // Called even after a failed piece, and it can fail by itself when the filters hand out what
    // they still hold, so success is known only here.
    if (!mChain.Head()->FinishOutput())
        ok = false;
    return ok;
}

bool LPdfPDFStream::UpdateFilterEntries() {
    // Encoded bytes that are present are written as they are, so the entries are left alone.
    // Changing the content or the encoding therefore has to drop mEncoded first.
    if (mEncoded != nullptr)
        return true;
    // A pending write buffer becomes the data; no fresh buffer is made, so
    // that the content written stays the content read afterwards.
    Open(mMode & ~kModeReplace);
    if (mEncoded != nullptr)
        return true;

    // Filters that can only decode, such as decryption, cannot take part in encoding. They go
    // before the tests below, because the chain may be empty without them.
    mChain.DeleteDecodeOnly();

    if (!mChain.IsEmpty() && mChain.Head()->HasUnimplemented()) {
        // The data are the raw bytes: they stay encoded as the entries say.
        mEncoded = mDecoded;
        if (mDict != nullptr)
            PdfStreamInternal::ResetLengthEntries(*mDict, mInlineImage, GetEncodedSize());
        return true;
    }

    if (mChain.IsEmpty()) {
        mEncoded = mDecoded;
    } else if (!EncodeThroughChain()) {
        TS_LOG_WARN("LPdfPDFStream::UpdateFilterEntries")
            << "stream data could not be encoded with its filters; it is stored without them";
        // The emptied chain makes RewriteEntries leave out the filter entries, so the dictionary
        // matches the unfiltered bytes.
        mChain.Clear();
        mLossless = true;
        mEncoded = mDecoded;
    } else {
        // Marks this storage as one that can be made again from mDecoded. ReleaseWrittenEncoding
        // frees no other.
        mOwnEncoding = mEncoded;
    }
    RewriteEntries();
    return true;
}

void LPdfPDFStream::ReleaseWrittenEncoding() {
    // Only the storage this stream's own encoder filled, still in place and
    // held by nothing else, and only while the decoded data it came from is
    // there to encode it again.
    const bool own = mEncoded != nullptr && !mOwnEncoding.expired() &&
                     !mOwnEncoding.owner_before(mEncoded) && !mEncoded.owner_before(mOwnEncoding);
    // Two pointers of which neither is ordered before the other share one owner, which is how own
    // recognises the storage. If mDecoded were the same storage, nothing would be left to encode
    // from; a negative mWrittenOffset means there is no known place in a file to find the bytes
    // again.
    if (!own || mWrittenOffset < 0 || mEncoded.use_count() != 1 || mDecoded == nullptr ||
        mDecoded == mEncoded || mWriteBuffer != nullptr)
        return;
    // Together with mWrittenOffset, this size lets RebaseEncoded find the freed bytes in the new
    // file.
    mReleasedSize = int64_t(mEncoded->GetSize());
    mEncoded.reset();
    mOwnEncoding.reset();
}

bool LPdfPDFStream::IsEncodedInFile() const {
    if (auto* range = dynamic_cast<FMRangeStorage*>(mEncoded.get()))
        return !range->IsInMemory();
    return false;
}

void LPdfPDFStream::RebaseEncoded(const std::shared_ptr<PdfByteSource>& inSource) {
    // A range storage is moved to the place where its bytes were written. Released bytes get a new
    // range instead: written at offset 5000 with a size of 1200, they are read from 5000 up to
    // 6199.
    if (auto* range = dynamic_cast<FMRangeStorage*>(mEncoded.get());
        range != nullptr && mWrittenOffset >= 0)
        range->Rebase(inSource, mWrittenOffset);
    else if (mEncoded == nullptr && mReleasedSize >= 0 && mWrittenOffset >= 0 && inSource)
        mEncoded =
            std::make_shared<FMRangeStorage>(inSource, mWrittenOffset, uint64_t(mReleasedSize));
    // Both values belong to one save only. Once cleared, a second call changes nothing until
    // WriteData has run again.
    mReleasedSize = -1;
    mWrittenOffset = -1;
}

void LPdfPDFStream::RewriteEntries() {
    if (mDict == nullptr)
        return;
    PdfStreamInternal::ResetLengthEntries(*mDict, mInlineImage, GetEncodedSize());
    // The long and the short keys are removed whichever form the stream uses, so no old entry can
    // survive beside the new one.
    mDict->RemoveKey("Filter");
    mDict->RemoveKey("F");
    mDict->RemoveKey("DecodeParms");
    mDict->RemoveKey("DP");
    if (mChain.IsEmpty())
        return;

    const char* filterKey = mInlineImage ? "F" : "Filter";
    const char* parmsKey = mInlineImage ? "DP" : "DecodeParms";
    LPdfObject* holder = mDict->GetHolder() != nullptr ? mDict->GetHolder() : mDict;
    bool anyParms = false;
    int count = 0;
    for (LPdfFilter* filter = mChain.Head(); filter != nullptr; filter = filter->GetNext()) {
        ++count;
        anyParms = anyParms || filter->HasDecodeParms();
    }

    // A single filter is stored as a plain name with its parameters directly beside it; only
    // longer chains need arrays.
    if (count == 1) {
        mDict->SetNameWithKey(filterKey, mChain.Head()->GetFilterName(mInlineImage));
        if (mChain.Head()->HasDecodeParms()) {
            StPdfElement parms;
            bool changed = false;
            mChain.Head()->GetDecodeParms(mDict, parms, changed);
            if (parms)
                mDict->AssignElementWithKey(parmsKey, parms.get());
        }
        return;
    }

    // Decoding order: from the chain's last filter to its first.
    TPdfElement<LPdfArray> names(new LPdfArray(mDoc, holder, mDict));
    for (LPdfFilter* filter = PdfStreamInternal::LastFilter(mChain.Head()); filter != nullptr;
         filter = filter->GetPrev())
        names->Append(LPdfSimpleElement::NewName(mDoc, filter->GetFilterName(mInlineImage), holder,
                                                 names.get()));
    mDict->AssignElementWithKey(filterKey, names.get());
    if (!anyParms)
        return;
    TPdfElement<LPdfArray> parmsArray(new LPdfArray(mDoc, holder, mDict));
    for (LPdfFilter* filter = PdfStreamInternal::LastFilter(mChain.Head()); filter != nullptr;
         filter = filter->GetPrev()) {
        StPdfElement parms;
        bool changed = false;
        filter->GetDecodeParms(parmsArray.get(), parms, changed);
        // A null holds the place of a filter without parameters, because names and parameters are
        // matched by index. If only the second of two filters has some, the array is null followed
        // by those parameters.
        if (!parms)
            parms = StPdfElement(
                LPdfSimpleElement::NewDefault(mDoc, kPdfTypeNull, holder, parmsArray.get()));
        parmsArray->Append(parms.get());
    }
    mDict->AssignElementWithKey(parmsKey, parmsArray.get());
}

int LPdfPDFStream::WriteData(std::ostream& outStream) {
    if (mEncoded == nullptr)
        UpdateFilterEntries();
    if (mEncoded == nullptr)
        return -1;
    const uint64_t size = mEncoded->GetSize();
    mReleasedSize = -1;
    // Taken before the first byte goes out, as the start of the data in the new file. If tellp
    // fails it gives -1, which the tests for a negative offset turn away.
    mWrittenOffset = int64_t(outStream.tellp());
    for (uint64_t offset = 0; offset < size;) {
        const uint64_t count = std::min<uint64_t>(uint64_t(kEncodePiece), size - offset);
        const uint8_t* bytes = mEncoded->ReadPtr(offset, count);
        if (bytes == nullptr)
            return -1;
        outStream.write(reinterpret_cast<const char*>(bytes), std::streamsize(count));
        if (!outStream)
            return -1;
        offset += count;
    }
    // Undoes what the piecewise ReadPtr calls may have kept loaded, so that saving many streams
    // does not pile up their data.
    PdfStreamInternal::ReleaseReadWindow(mEncoded);
    return 0;
}
