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

// ---- filters ---------------------------------------------------------------------------------

bool LPdfPDFStream::InnermostFilterFlag() const {
    LPdfFilter* last = PdfStreamInternal::LastFilter(mChain);
    return last != nullptr ? last->IsCompactEncoding() : true;
}

TPdfElement<LPdfDict> LPdfPDFStream::GetDict() const {
    return TPdfElement<LPdfDict>(mDict);
}

bool LPdfPDFStream::CanDecode() const {
    for (LPdfFilter* filter = mChain; filter != nullptr; filter = filter->GetNext())
        if (!filter->IsImplemented())
            return false;
    return true;
}

bool LPdfPDFStream::HasDCTFilter() const {
    for (LPdfFilter* filter = mChain; filter != nullptr; filter = filter->GetNext())
        if (filter->GetFilterName(false) == "DCTDecode")
            return true;
    return false;
}

bool LPdfPDFStream::HasJPXFilter() const {
    for (LPdfFilter* filter = mChain; filter != nullptr; filter = filter->GetNext())
        if (filter->GetFilterName(false) == "JPXDecode")
            return true;
    return false;
}

int LPdfPDFStream::GetJPXBitsPerComponent() {
    Decode();
    for (LPdfFilter* filter = mChain; filter != nullptr; filter = filter->GetNext())
        if (filter->GetFilterName(false) == "JPXDecode") {
            auto* codec = dynamic_cast<LPdfImageEncoderSetup*>(filter);
            return codec != nullptr ? codec->GetFoundBitsPerComponent() : 8;
        }
    return 1;
}

int LPdfPDFStream::GetJPXColorSpace() {
    Decode();
    for (LPdfFilter* filter = mChain; filter != nullptr; filter = filter->GetNext())
        if (filter->GetFilterName(false) == "JPXDecode") {
            auto* codec = dynamic_cast<LPdfImageEncoderSetup*>(filter);
            return codec != nullptr ? codec->GetFoundColorFamily() : 0;
        }
    return 0;
}

namespace {

// Changing the filters of data that could not be decoded would store its raw
// bytes under another encoding: the data is kept as it is instead.
bool RefuseUndecodable(LPdfFilter* inChain, const char* inFunction) {
    if (inChain == nullptr || !inChain->HasUnimplemented())
        return false;
    TS_LOG_WARN(inFunction) << "stream data cannot be decoded; its filters are kept";
    return true;
}

} // namespace

void LPdfPDFStream::RemoveFiltersAfter(LPdfFilter* inFilter) {
    if (RefuseUndecodable(mChain, "LPdfPDFStream::RemoveFiltersAfter"))
        return;
    DropEncoded();
    bool found = false;
    for (LPdfFilter* filter = mChain; filter != nullptr; filter = filter->GetNext())
        if (filter == inFilter)
            found = true;
    if (found && inFilter != nullptr) {
        while (LPdfFilter* next = inFilter->GetNext()) {
            next->UnlinkFromChain(mChain);
            delete next;
        }
    }
    Open(1);
}

void LPdfPDFStream::RemoveFilters() {
    if (mChain == nullptr || RefuseUndecodable(mChain, "LPdfPDFStream::RemoveFilters"))
        return;
    DropEncoded();
    DeleteChain();
    mLossless = true;
}

void LPdfPDFStream::MakeFlate() {
    if (RefuseUndecodable(mChain, "LPdfPDFStream::MakeFlate"))
        return;
    DropEncoded();
    RemoveFilters();
    std::unique_ptr<LPdfFilter> flate = LPdfFilterManager::NewFlateFilter(mDoc, this);
    if (flate != nullptr)
        flate.release()->InsertIntoChain(nullptr, mChain);
}

std::unique_ptr<LPdfFilter>
LPdfPDFStream::NewImageEncoder(const char* inName, const char* inFunction,
                               const char* inSetupFailure, int32_t inWidth, int32_t inHeight,
                               int32_t inComponents, int32_t inBitsPerComponent,
                               LPdfImageEncoderSetup*& outSetup) {
    std::unique_ptr<LPdfFilter> filter =
        LPdfFilterManager::NewFilterFor(mDoc, this, inName, TPdfElement<LPdfDict>());
    if (!PDF_ASSERT_IN(inFunction, filter != nullptr, kPdfErrNull, "( theFilter.get() ) == NULL"))
        return nullptr;
    outSetup = dynamic_cast<LPdfImageEncoderSetup*>(filter.get());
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
    if (RefuseUndecodable(mChain, "LPdfPDFStream::MakeDCT"))
        return;
    LPdfImageEncoderSetup* setup = nullptr;
    std::unique_ptr<LPdfFilter> filter =
        NewImageEncoder("DCT", "LPdfPDFStream::MakeDCT", "Can't setup JPEG filter", inWidth,
                        inHeight, inComponents, inBitsPerComponent, setup);
    if (filter == nullptr)
        return; // only logged: the encoding stays as it was
    DropEncoded();
    DeleteChain();
    filter.release()->InsertIntoChain(nullptr, mChain);
    mInnermostFlag = true;
    mLossless = false;
}

void LPdfPDFStream::MakeJPX(int32_t inFamily, int32_t inWidth, int32_t inHeight,
                            int32_t inComponents, int32_t inBitsPerComponent) {
    if (RefuseUndecodable(mChain, "LPdfPDFStream::MakeJPX"))
        return;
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
    if (!knownFamily || !setup->SetColorFamily(inFamily)) {
        UPdfDebugging::ThrowFmtMsg("Can't setup JPX filter - bad colourspace");
        return;
    }
    filter.release()->InsertIntoChain(nullptr, mChain);
    mInnermostFlag = true;
    mLossless = false;
}

bool LPdfPDFStream::PeelFilters(LPdfFilter* inOutermost) {
    bool found = false;
    for (LPdfFilter* filter = mChain; filter != nullptr && !found; filter = filter->GetNext())
        found = filter == inOutermost;
    if (!found)
        return false;
    if (inOutermost->HasUnimplemented()) {
        TS_LOG_WARN("LPdfPDFStream::PeelFilters")
            << "stream data cannot be decoded; its filters are kept";
        return false;
    }
    const bool undecodable = mChain->HasUnimplemented();
    auto dropFrom = [this](LPdfFilter* inFirst) {
        while (LPdfFilter* next = inFirst->GetNext()) {
            next->UnlinkFromChain(mChain);
            delete next;
        }
        inFirst->UnlinkFromChain(mChain);
        delete inFirst;
    };
    if (mEncoded == nullptr || mWriteBuffer != nullptr) {
        // Changed data is encoded through the filters that stay on writing.
        dropFrom(inOutermost);
        ComputeFlags();
        return true;
    }

    // The output of inOutermost: the encoded bytes of the filters that stay.
    auto storage = NewStorage();
    {
        FMStorageIStream input(*mEncoded);
        StPdfStreamSource source(*this, &input);
        mRawLimit = int64_t(mEncoded->GetSize());
        mRawCount = 0;
        inOutermost->ResetFilter(false);
        const int64_t cap = GetDecodedSizeCap();
        int64_t total = 0;
        bool overCap = false;
        for (;;) {
            if (total >= cap) {
                overCap = inOutermost->GetByte() != -1;
                break;
            }
            const int64_t piece = std::min(kDecodePiece, cap - total);
            storage->SetSize(uint64_t(total + piece));
            uint8_t* dest = storage->WritePtr(uint64_t(total), uint64_t(piece));
            int64_t got = piece;
            if (dest == nullptr)
                break;
            inOutermost->ReadBytes(dest, got);
            if (got <= 0)
                break;
            total += got;
        }
        storage->SetSize(uint64_t(total));
        storage->ShrinkToFit();
        inOutermost->FinishInput();
        PdfStreamInternal::ReleaseReadWindow(mEncoded);
        if (overCap) {
            TS_LOG_WARN("LPdfPDFStream::PeelFilters")
                << "stream data passes the size limit of " << cap << " bytes; its filters are kept";
            return false;
        }
    }
    dropFrom(inOutermost);
    // The entries name the filters that encode.
    PdfStreamInternal::DeleteDecodeOnlyFilters(mChain);
    mEncoded = storage;
    // Undecodable data stood for itself: it is now the new encoded bytes.
    if (undecodable)
        mDecoded.reset();
    ComputeFlags();
    RewriteEntries();
    return true;
}

LPdfFilter* LPdfPDFStream::DecryptionFilter() const {
    LPdfFilter* last = PdfStreamInternal::LastFilter(mChain);
    if (last == nullptr || !last->IsDecodeOnly() || dynamic_cast<fm::Crypter*>(last) == nullptr)
        return nullptr;
    return last;
}

std::shared_ptr<FMStorage> LPdfPDFStream::ReadDecryptedEncoded(LPdfFilter& ioDecryption) {
    auto storage = NewStorage();
    FMStorageIStream input(*mEncoded);
    StPdfStreamSource source(*this, &input);
    mRawLimit = int64_t(mEncoded->GetSize());
    mRawCount = 0;
    ioDecryption.ResetFilter(false);
    int64_t total = 0;
    for (;;) {
        storage->SetSize(uint64_t(total + kDecodePiece));
        uint8_t* dest = storage->WritePtr(uint64_t(total), uint64_t(kDecodePiece));
        int64_t got = kDecodePiece;
        if (dest == nullptr)
            break;
        ioDecryption.ReadBytes(dest, got);
        if (got <= 0)
            break;
        total += got;
    }
    storage->SetSize(uint64_t(total));
    storage->ShrinkToFit();
    ioDecryption.FinishInput();
    return storage;
}

bool LPdfPDFStream::DropDecryption() {
    LPdfFilter* last = DecryptionFilter();
    if (last == nullptr)
        return false;
    if (mEncoded != nullptr) {
        mEncoded = ReadDecryptedEncoded(*last);
        if (mDict != nullptr && !mInlineImage) {
            mDict->RemoveKey("Length");
            mDict->SetIntWithKey("Length",
                                 PdfStreamInternal::ClampToInt32(int64_t(mEncoded->GetSize())));
        }
    }
    last->UnlinkFromChain(mChain);
    delete last;
    return true;
}
