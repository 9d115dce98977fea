// Namespace URIs of the XMP properties the engine reads and writes. Our own
// two are fixed for good (docs/xmp-namespaces.md): packets written by one
// release must be found again by every later one.
#pragma once

namespace xmpns {

// The program's own schema: the "metadata" struct of preflight runs.
inline constexpr const char kTessarin[] = "http://www.tessarin.app/xmlns/";
// The program's job-ticket schema.
inline constexpr const char kTessarinJobTicket[] = "http://www.tessarin.app/jt/xmlns/";

inline constexpr const char kPdfX[] = "http://ns.adobe.com/pdfx/1.3/";
inline constexpr const char kDublinCore[] = "http://purl.org/dc/elements/1.1/";
inline constexpr const char kThumbnailImage[] = "http://ns.adobe.com/xap/1.0/g/img/";
inline constexpr const char kAdsML[] = "http://adsml.org/xmlns/";
// The Ghent Workgroup's soft-proof and ad job-ticket schemas.
inline constexpr const char kGWGProofing[] = "http://www.gwg.org/spt/xmlns/";
inline constexpr const char kGWGJobTicket[] = "http://www.gwg.org/jt/xmlns/";

} // namespace xmpns
