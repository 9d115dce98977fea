// LPdfPDFStream: the filter chain as callers see and change it: what it
// holds, new encodings (Flate, JPEG, JPEG 2000), filters taken off with
// their encoded bytes kept, and the decryption filter dropped.

#include "IO/LPdfPDFStream.h"
#include "IO/LPdfPDFStreamInternal.h"

#include "Base/UPdfDebugging.h"
#include "Document/Encryption/StandardSecurityCrypter.h"
#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/Storage/FMStorage.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <limits>
#include <string_view>

// ---- filters ---------------------------------------------------------------------------------

bool LPdfPDFStream::InnermostFilterFlag() const {
    // The last filter is the first one used in decoding. A stream without filters answers true.
    LPdfFilter* last = PdfStreamInternal::LastFilter(mChain.Head());
    return last != nullptr ? last->IsCompactEncoding() : true;
}

TPdfElement<LPdfDict> LPdfPDFStream::GetDict() const {
    return TPdfElement<LPdfDict>(mDict);
}

// An empty chain counts as decodable, since its raw bytes are the data.
bool LPdfPDFStream::CanDecode() const {
    for (LPdfFilter* filter = mChain.Head(); filter != nullptr; filter = filter->GetNext())
        if (!filter->IsImplemented())
            return false;
    return true;
}

namespace {

// The first filter of the chain with that (unabbreviated) name, else null.
LPdfFilter* FindFilter(LPdfFilter* inChain, std::string_view inName) {
    for (LPdfFilter* filter = inChain; filter != nullptr; filter = filter->GetNext())
        if (filter->GetFilterName(false) == inName)
            return filter;
    return nullptr;
}

} // namespace

bool LPdfPDFStream::HasDCTFilter() const {
    return FindFilter(mChain.Head(), "DCTDecode") != nullptr;
}

bool LPdfPDFStream::HasJPXFilter() const {
    return FindFilter(mChain.Head(), "JPXDecode") != nullptr;
}

int LPdfPDFStream::GetJPXBitsPerComponent() {
    // Decoding comes first because the codec reports what it found in the image data. The answer
    // is 8 if the filter offers no such report, and 1 if the chain has no JPXDecode filter.
    Decode();
    if (LPdfFilter* filter = FindFilter(mChain.Head(), "JPXDecode")) {
        auto* codec = dynamic_cast<LPdfImageEncoderSetup*>(filter);
        return codec != nullptr ? codec->GetFoundBitsPerComponent() : 8;
    }
    return 1;
}

int LPdfPDFStream::GetJPXColorSpace() {
    // As with the bits per component, the codec has to have seen the data. The result is 0 both
    // without a JPXDecode filter and when the filter cannot tell.
    Decode();
    if (LPdfFilter* filter = FindFilter(mChain.Head(), "JPXDecode")) {
        auto* codec = dynamic_cast<LPdfImageEncoderSetup*>(filter);
        return codec != nullptr ? codec->GetFoundColorFamily() : 0;
    }
    return 0;
}

namespace {

// Changing the filters of data that could not be decoded would store its raw
// bytes under another encoding: the data is kept as it is instead.
bool RefuseUndecodable(LPdfFilter* inChain, const char* inFunction) {
    // A null chain passes, since data without filters can always be given new ones.
    if (inChain == nullptr || !inChain->HasUnimplemented())
        return false;
    TS_LOG_WARN(inFunction) << "stream data cannot be decoded; its filters are kept";
    return true;
}

} // namespace

void LPdfPDFStream::RemoveFiltersAfter(LPdfFilter* inFilter) {
    if (RefuseUndecodable(mChain.Head(), "LPdfPDFStream::RemoveFiltersAfter"))
        return;
    // Decoding needs the whole chain, so it has to happen before any filter is deleted.
    DropEncoded();
    if (inFilter != nullptr && mChain.Holds(inFilter))
        mChain.DeleteAfter(*inFilter);
    // Moves both positions back to the start and makes a pending replacement the content.
    Open(1);
}

void LPdfPDFStream::RemoveFilters() {
    // With no filters there is nothing to take off, and returning here keeps the encoded bytes.
    if (mChain.IsEmpty() || RefuseUndecodable(mChain.Head(), "LPdfPDFStream::RemoveFilters"))
        return;
    DropEncoded();
    mChain.Clear();
    mLossless = true;
}

void LPdfPDFStream::MakeFlate() {
    if (RefuseUndecodable(mChain.Head(), "LPdfPDFStream::MakeFlate"))
        return;
    // Needed although RemoveFilters does the same, because that returns early on an empty chain.
    // The encoded bytes would then remain, and UpdateFilterEntries would take them as finished and
    // never run the Flate filter.
    DropEncoded();
    RemoveFilters();
    std::unique_ptr<LPdfFilter> flate = LPdfFilterManager::NewFlateFilter(mDoc, this);
    if (flate != nullptr)
        mChain.Insert(std::move(flate));
}

std::unique_ptr<LPdfFilter>
LPdfPDFStream::NewImageEncoder(const char* inName, const char* inFunction,
                               const char* inSetupFailure, int32_t inWidth, int32_t inHeight,
                               int32_t inComponents, int32_t inBitsPerComponent,
                               LPdfImageEncoderSetup*& outSetup) {
    // The filter stays outside the chain until the caller inserts it, so a failure in here leaves
    // the chain untouched and frees the filter.
    std::unique_ptr<LPdfFilter> filter =
        LPdfFilterManager::NewFilterFor(mDoc, this, inName, TPdfElement<LPdfDict>());
    if (!PDF_ASSERT_IN(inFunction, filter != nullptr, kPdfErrNull, "( theFilter.get() ) == NULL"))
        return nullptr;
    // Points into the filter and does not own it, so it is usable only while the returned filter
    // lives.
    outSetup = dynamic_cast<LPdfImageEncoderSetup*>(filter.get());
    // SetupEncoder is reached only with positive dimensions and 8 or 16 bits; a 4-bit image, for
    // example, is turned down before it.
    const bool valid = inWidth >= 1 && inHeight >= 1 && inComponents >= 1 &&
                       (inBitsPerComponent == 8 || inBitsPerComponent == 16);
    if (!valid || outSetup == nullptr ||
        !outSetup->SetupEncoder(inWidth, inHeight, inComponents, inBitsPerComponent)) {
        UPdfDebugging::ThrowFmtMsg(inSetupFailure);
        return nullptr;
    }
    return filter;
}

void LPdfPDFStream::MakeDCT(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                            int32_t inBitsPerComponent) {
    if (RefuseUndecodable(mChain.Head(), "LPdfPDFStream::MakeDCT"))
        return;
    LPdfImageEncoderSetup* setup = nullptr;
    std::unique_ptr<LPdfFilter> filter =
        NewImageEncoder("DCT", "LPdfPDFStream::MakeDCT", "Can't setup JPEG filter", inWidth,
                        inHeight, inComponents, inBitsPerComponent, setup);
    if (filter == nullptr)
        return; // only logged: the encoding stays as it was
    // Done only once the encoder is ready, so bad parameters cost nothing. The data is decoded
    // through the old chain before Clear removes it.
    DropEncoded();
    mChain.Clear();
    mChain.Insert(std::move(filter));
    mInnermostFlag = true;
    mLossless = false;
}

void LPdfPDFStream::MakeJPX(int32_t inFamily, int32_t inWidth, int32_t inHeight,
                            int32_t inComponents, int32_t inBitsPerComponent) {
    if (RefuseUndecodable(mChain.Head(), "LPdfPDFStream::MakeJPX"))
        return;
    // Unlike in MakeDCT, the old filters go before the encoder is set up, so a failure further
    // down leaves the data decoded and without filters.
    DropEncoded();
    RemoveFilters();
    LPdfImageEncoderSetup* setup = nullptr;
    std::unique_ptr<LPdfFilter> filter = NewImageEncoder(
        "JPXDecode", "LPdfPDFStream::MakeJPX", "Can't setup JPX filter - bad parameters", inWidth,
        inHeight, inComponents, inBitsPerComponent, setup);
    if (filter == nullptr)
        return; // only logged: the data stays without filter
    const bool knownFamily = inFamily == 5 || inFamily == 6 || inFamily == 9 || inFamily == 10 ||
                             inFamily == 17 || inFamily == 34;
    // setup is not null here, because NewImageEncoder returns a filter only if the cast succeeded.
    // On refusal the filter is freed on return and never joins the chain.
    if (!knownFamily || !setup->SetColorFamily(inFamily)) {
        UPdfDebugging::ThrowFmtMsg("Can't setup JPX filter - bad colourspace");
        return;
    }
    mChain.Insert(std::move(filter));
    mInnermostFlag = true;
    mLossless = false;
}

bool LPdfPDFStream::PeelFilters(LPdfFilter* inOutermost) {
    // Takes off inOutermost and the filters after it, which are the first ones in decoding order.
    // For data stored as ASCII85 around Flate, the head is Flate; peeling ASCII85 leaves Flate
    // bytes and a Filter entry that names Flate alone.
    if (!mChain.Holds(inOutermost))
        return false;
    // Only the filters to be taken off must be able to decode. One that stays may be
    // unimplemented, as its bytes are passed on unread.
    if (RefuseUndecodable(inOutermost, "LPdfPDFStream::PeelFilters"))
        return false;
    // Asked before filters are deleted, while the chain still describes how mDecoded came about.
    const bool undecodable = mChain.Head()->HasUnimplemented();
    auto dropFrom = [this](LPdfFilter* inFirst) {
        // The filters behind inFirst go first, while it still exists to mark the place.
        mChain.DeleteAfter(*inFirst);
        mChain.Delete(inFirst);
    };
    if (mEncoded == nullptr || mWriteBuffer != nullptr) {
        // Changed data is encoded through the filters that stay on writing.
        dropFrom(inOutermost);
        ComputeFlags();
        return true;
    }

    // The output of inOutermost: the encoded bytes of the filters that stay.
    const int64_t cap = GetDecodedSizeCap();
    bool overCap = false;
    // Has to run while the filters are still in the chain, and changes neither chain nor mEncoded,
    // so going over the cap can simply return.
    std::shared_ptr<FMStorage> storage = ReadEncodedThrough(*inOutermost, cap, overCap);
    if (overCap) {
        TS_LOG_WARN("LPdfPDFStream::PeelFilters")
            << "stream data passes the size limit of " << cap << " bytes; its filters are kept";
        return false;
    }
    dropFrom(inOutermost);
    // The entries name the filters that encode.
    mChain.DeleteDecodeOnly();
    // Decodable content stays valid in mDecoded, since peeling changes only how it is stored.
    mEncoded = storage;
    // Undecodable data stood for itself: it is now the new encoded bytes.
    if (undecodable)
        mDecoded.reset();
    ComputeFlags();
    RewriteEntries();
    return true;
}

LPdfFilter* LPdfPDFStream::DecryptionFilter() const {
    LPdfFilter* last = PdfStreamInternal::LastFilter(mChain.Head());
    // Decryption works on the raw bytes, so only the last filter can qualify, and it must both be
    // decode-only and be a Crypter.
    if (last == nullptr || !last->IsDecodeOnly() || dynamic_cast<fm::Crypter*>(last) == nullptr)
        return nullptr;
    return last;
}

std::shared_ptr<FMStorage> LPdfPDFStream::ReadEncodedThrough(LPdfFilter& ioOutermost, int64_t inCap,
                                                             bool& outOverCap) {
    auto storage = NewStorage();
    FMStorageIStream input(*mEncoded);
    StPdfStreamSource source(*this, &input);
    // The raw count restarts with each run, because the source begins again at the first encoded
    // byte.
    mRawLimit = int64_t(mEncoded->GetSize());
    mRawCount = 0;
    ioOutermost.ResetFilter(false);
    int64_t total = 0;
    outOverCap = false;
    for (;;) {
        // At the cap one more byte is asked for. Data of exactly inCap bytes therefore passes,
        // while a single byte beyond it sets outOverCap.
        if (total >= inCap) {
            outOverCap = ioOutermost.GetByte() != -1;
            break;
        }
        const int64_t piece = std::min(kDecodePiece, inCap - total);
        storage->SetSize(uint64_t(total + piece));
        uint8_t* dest = storage->WritePtr(uint64_t(total), uint64_t(piece));
        int64_t got = piece;
        if (dest == nullptr)
            break;
        ioOutermost.ReadBytes(dest, got);
        if (got <= 0)
            break;
        total += got;
    }
    // Cuts the unfilled part of the last piece, so that the storage size is the exact length of
    // the new encoded data.
    storage->SetSize(uint64_t(total));
    storage->ShrinkToFit();
    ioOutermost.FinishInput();
    PdfStreamInternal::ReleaseReadWindow(mEncoded);
    return storage;
}

std::shared_ptr<FMStorage> LPdfPDFStream::ReadDecryptedEncoded(LPdfFilter& ioDecryption) {
    bool overCap = false;
    // With the largest possible limit the cap does not come into play, so overCap is not looked
    // at.
    return ReadEncodedThrough(ioDecryption, std::numeric_limits<int64_t>::max(), overCap);
}

bool LPdfPDFStream::DropDecryption() {
    LPdfFilter* last = DecryptionFilter();
    if (last == nullptr)
        return false;
    if (mEncoded != nullptr) {
        // The bytes are read through the decryption filter while it is still in the chain; it is
        // deleted only afterwards. The other way round, the remaining filters would be fed
        // encrypted data.
        mEncoded = ReadDecryptedEncoded(*last);
        // Decrypted data can differ in length from the encrypted form, so the Length entry has to
        // follow. The filter entries are not touched here.
        if (mDict != nullptr && !mInlineImage)
            PdfStreamInternal::SetLengthEntry(*mDict, int64_t(mEncoded->GetSize()));
    }
    mChain.Delete(last);
    return true;
}
