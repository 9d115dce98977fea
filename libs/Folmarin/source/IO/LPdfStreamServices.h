// LPdfStreamServices: what stream objects ask of their document beyond the
// element services: the filter manager, the decrypting filter of an encrypted
// document and the bound on decoded data. A document implements it beside
// LPdfDocServices; streams find it with a dynamic cast of their document.
// Streams without a document (or of a document without these services) use
// the library's filter factory, no decryption and kPdfDefaultDecodedSizeCap.
#pragma once

#include "Element/PdfElementTypes.h"
#include "IO/Filters/LPdfFilter.h"

#include <cstdint>
#include <memory>

class LPdfDocServices;
class LPdfFilterManager;
class LPdfPDFStream;

// Floor of the bound on the decoded size of one stream: 256 MB.
inline constexpr int64_t kPdfDefaultDecodedSizeCap = int64_t(256) << 20;
// The document-wide bound is this multiple of the file size, and never below
// the floor.
inline constexpr int64_t kPdfDecodedSizeFileFactor = 64;

// The bound for a document whose file has inFileSize bytes.
int64_t PdfDecodedSizeCapFor(int64_t inFileSize);

class LPdfStreamServices {
  public:
    virtual ~LPdfStreamServices() = default;

    // The document's filter manager (owned by the document).
    virtual LPdfFilterManager* GetFilterManager() = 0;

    // The decrypting filter for the stream of the object inRef when the
    // document is encrypted (inIsMetadata: the stream's Type is Metadata);
    // null when no decryption applies.
    virtual std::unique_ptr<LPdfFilter> NewDecryptFilter(LPdfPDFStream* /*inStream*/,
                                                         const SPdfObjRef& /*inRef*/,
                                                         bool /*inIsMetadata*/) {
        return nullptr;
    }

    // Largest decoded size of one stream of this document (see
    // PdfDecodedSizeCapFor). Decoding stops there, so that data that
    // expands without end (a "zip bomb") cannot exhaust memory or disk.
    virtual int64_t GetDecodedSizeCap() const { return kPdfDefaultDecodedSizeCap; }

    // Told by a stream of the document whose decoding stopped at that bound
    // (LPdfPDFStream::IsDecodeTruncated): what is read of it is only its
    // first part. inRef is the stream's object; an invalid reference for a
    // stream without one (an inline image).
    virtual void NoteDecodeCut(const SPdfObjRef& /*inRef*/) {}

    // Told by a stream of the document whose Length could not be used, once
    // the structure of the file told where its data ends (a repair of the
    // file): inRef is the object holding it (invalid for one read from a
    // content stream), inDataStart where its data begins in the input read;
    // inEndMissing: the file holds no end of the data, which was cut where
    // its object ends, so that part of it may be lost.
    virtual void NoteStreamEndFound(const SPdfObjRef& /*inRef*/, int64_t /*inDataStart*/,
                                    bool /*inEndMissing*/) {}
};

// The services of a document, or null.
LPdfStreamServices* PdfStreamServicesOf(LPdfDocServices* inDoc);
