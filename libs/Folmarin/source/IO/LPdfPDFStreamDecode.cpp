// LPdfPDFStream: decoding the encoded data through the filter chain, within
// the decoded-size cap, whole or as a prefix.

#include "IO/LPdfPDFStream.h"
#include "IO/LPdfPDFStreamInternal.h"

#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "IO/Storage/FMStorage.h"
#include "utils/log/Logger.h"

#include <algorithm>

// Turns the encoded bytes into the decoded storage that the rest of the stream reads and edits.
// Decode does nothing once mDecoded exists, shares the encoded storage when there is nothing to
// undo, and otherwise lets DecodeInto pull pieces from the head of the filter chain up to the size
// cap. GetDecodedPrefix can run the chain itself for a limited number of bytes and then leaves
// mDecoded unset. Both paths put a source over the encoded storage and restart mRawLimit and
// mRawCount before they read. DropEncoded decodes first, so that the content outlives its encoded
// form.
std::string LPdfPDFStream::GetDecodedBytes() {
    Decode();
    std::string bytes(size_t(mDecoded->GetSize()), '\0');
    mDecoded->CopyOut(0, bytes.data(), mDecoded->GetSize());
    return bytes;
}

std::string LPdfPDFStream::GetDecodedPrefix(int64_t inMaxBytes) {
    const int64_t wanted = std::max<int64_t>(inMaxBytes, 0);
    std::string bytes;
    auto copyFrom = [&](FMStorage& inStorage) {
        const uint64_t count = std::min<uint64_t>(inStorage.GetSize(), uint64_t(wanted));
        bytes.resize(size_t(count));
        inStorage.CopyOut(0, bytes.data(), count);
        return bytes;
    };
    // A replacement being written is what the next reader will see.
    if (mWriteBuffer != nullptr)
        return copyFrom(*mWriteBuffer);
    // Data already decoded, raw data taken as it is, and chains whose input
    // must be read to its end (JPEG) go through Decode.
    if (mDecoded != nullptr || mEncoded == nullptr || mChain.IsEmpty() ||
        mChain.Head()->HasUnimplemented() || HasDCTFilter()) {
        Decode();
        return copyFrom(*mDecoded);
    }
    // This run is thrown away afterwards: a later Decode resets the filters and the raw count and
    // starts again from the first byte.
    FMStorageIStream input(*mEncoded);
    StPdfStreamSource source(*this, &input);
    mRawLimit = int64_t(mEncoded->GetSize());
    mRawCount = 0;
    int64_t limit = std::min(wanted, GetDecodedSizeCap());
    // A negative mDecodedSize sets no limit. With 4096 bytes wanted, a larger cap and a decoded
    // size of 1000, the limit becomes 1000.
    if (mDecodedSize >= 0)
        limit = std::min(limit, mDecodedSize);
    mChain.Head()->ResetFilter(false);
    int64_t total = 0;
    while (total < limit) {
        const int64_t piece = std::min(kDecodePiece, limit - total);
        // The string grows by a whole piece, though the filter may deliver less. If 60 of 100
        // bytes arrive, the next round begins at 60 and overwrites the unused rest; the final
        // resize cuts what is left over.
        bytes.resize(size_t(total + piece));
        int64_t got = piece;
        mChain.Head()->ReadBytes(reinterpret_cast<uint8_t*>(bytes.data() + total), got);
        if (got <= 0)
            break;
        total += got;
    }
    bytes.resize(size_t(total));
    mChain.Head()->FinishInput();
    PdfStreamInternal::ReleaseReadWindow(mEncoded);
    return bytes;
}

// ---- decoding --------------------------------------------------------------------------------

void LPdfPDFStream::Decode() {
    if (mDecoded != nullptr)
        return;
    // Without encoded data the content is an empty storage, so callers can use mDecoded after
    // Decode without a null test.
    if (mEncoded == nullptr) {
        mDecoded = NewStorage();
        return;
    }
    const bool undecodable = !mChain.IsEmpty() && mChain.Head()->HasUnimplemented();
    // An empty chain shares the storage only if the decoded size is unset or equal to the raw
    // size. With 800 raw bytes and a decoded size of 500, DecodeInto copies just the first 500.
    if (undecodable ||
        (mChain.IsEmpty() && (mDecodedSize < 0 || mDecodedSize == int64_t(mEncoded->GetSize())))) {
        // The raw bytes are the data: shared until one side changes.
        mDecoded = mEncoded;
        return;
    }
    FMStorageIStream input(*mEncoded);
    StPdfStreamSource source(*this, &input);
    mRawLimit = int64_t(mEncoded->GetSize());
    mRawCount = 0;
    DecodeInto(mDecodedSize);
    PdfStreamInternal::ReleaseReadWindow(mEncoded);
}

int64_t LPdfPDFStream::DecodeInto(int64_t inWanted) {
    auto storage = NewStorage();
    // Set before any filter runs, so if one throws, the bytes decoded up to then remain as the
    // content and Decode does not try again.
    mDecoded = storage;
    mTruncated = false;
    const int64_t cap = GetDecodedSizeCap();
    const int64_t limit = inWanted >= 0 ? std::min(inWanted, cap) : cap;
    if (!mChain.IsEmpty())
        mChain.Head()->ResetFilter(false);
    int64_t total = 0;
    try {
        while (total < limit) {
            const int64_t piece = std::min(kDecodePiece, limit - total);
            // The storage must already cover the piece when WritePtr hands out a pointer into it.
            // The size is cut back to the real total after the loop.
            storage->SetSize(uint64_t(total + piece));
            uint8_t* dest = storage->WritePtr(uint64_t(total), uint64_t(piece));
            int64_t got = piece;
            if (dest == nullptr)
                break;
            if (!mChain.IsEmpty())
                mChain.Head()->ReadBytes(dest, got);
            else
                ReadRaw(dest, got);
            if (got <= 0)
                break;
            total += got;
        }
        storage->SetSize(uint64_t(total));
        storage->ShrinkToFit();
        // Only a stop at the cap can mean lost data. With a cap of 1000 and 600 bytes wanted, the
        // loop ends at 600 and no further byte is asked for.
        if (total == cap && limit == cap) {
            // Stopped by the cap: is there more?
            const int more = !mChain.IsEmpty() ? mChain.Head()->GetByte() : GetRawByte();
            if (more != -1) {
                mTruncated = true;
                TS_LOG_WARN("LPdfPDFStream::Decode")
                    << "decoded stream data cut at the size limit of " << cap << " bytes";
                if (LPdfStreamServices* services = PdfStreamServicesOf(mDoc))
                    services->NoteDecodeCut(mDict != nullptr ? mDict->GetObjectRef()
                                                             : SPdfObjRef());
            }
        }
    } catch (...) {
        // Removes the part of the last piece that was never filled before the exception goes on to
        // the caller.
        storage->SetSize(uint64_t(total));
        throw;
    }
    if (!mChain.IsEmpty())
        mChain.Head()->FinishInput();
    return total;
}

// Without filters, raw and produced bytes match one to one. Otherwise the last filter of the chain
// is asked, because it is the first in decoding order and so the one that takes the raw data. The
// count is limited to INT64_MAX so that the cast cannot turn it negative.
int64_t LPdfPDFStream::RawBytesConsumed(int64_t inProduced) const {
    if (mChain.IsEmpty())
        return inProduced;
    return int64_t(std::min<uint64_t>(PdfStreamInternal::LastFilter(mChain.Head())->GetRawCount(),
                                      uint64_t(INT64_MAX)));
}

void LPdfPDFStream::DropEncoded() {
    Decode();
    mEncoded.reset();
}
