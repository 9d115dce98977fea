// AXMPMetaDataCollector: the XMP packet of one PDF document in memory, mapped
// to and from the engine's records. It reads and writes the program's own
// schema (the "metadata" struct: application version, run date, printer-mark
// size and offset, the ticket with its destinations, the problems found and
// the records of earlier runs), and writes the document title and the page
// thumbnail.
//
// One collector serves one document operation on one thread; the XMP
// toolkit must be initialised on that thread first (EnsureEngineThreadInit).
#pragma once

#include "Metadata/MetadataValues.h"
#include "Metadata/XmpPacket.h"
#include "utils/geom/UUnits.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <memory>
#include <vector>

class GWG_Approval;

class AXMPMetaDataCollector {
  public:
    // The newest history records written into a packet; older ones are
    // dropped, so a file saved many times does not grow without end.
    static constexpr size_t kHistoryLimit = 20;

    explicit AXMPMetaDataCollector(const UUnits& inUnit);
    virtual ~AXMPMetaDataCollector();
    AXMPMetaDataCollector(const AXMPMetaDataCollector&) = delete;
    AXMPMetaDataCollector& operator=(const AXMPMetaDataCollector&) = delete;

    // Parses one complete packet; false (logged) when it does not parse.
    bool SetMetadataFromString(const char* inBytes, size_t inLength);
    bool SetMetadataFromString(const ustring& inPacket);
    // The packet with its wrapper and the toolkit's default padding.
    void GetMetadataAsString(ustring& outPacket) const;

    // The record of the last run (first) and the records of the runs before
    // it; the printer-mark values only when the packet has a size. False
    // when there is no record, or when the record cannot be read (then
    // recordUnreadable() is true and the list is empty).
    bool getCorvalenMetadata(std::vector<std::shared_ptr<umessage>>& outRecords,
                             double& outPrinterMarksSize, double& outPrinterMarksOffset);
    // True after getCorvalenMetadata met a record it could not read: a
    // toolkit failure, or values that do not fit one record (one field name
    // with values of two kinds). The packet then counts as invalid.
    bool recordUnreadable() const { return mRecordUnreadable; }
    // Replaces the program's schema; an empty ticket only deletes it.
    void setCorvalenMetadata(const umessage& inTicket, double inPrinterMarksSize,
                             double inPrinterMarksOffset, const umessage& inProblems,
                             const ustring& inVersion, const ustring& inDate,
                             const std::vector<umessage>& inHistory);
    void setTitle(const ustring& inTitle);
    // From a record with "size" (width, height in pixels) and "data" (the
    // JPEG as base64); an empty record only deletes the thumbnail.
    void setThumbnail(const umessage& inThumbnail);

    // GWG metadata: appends one soft-proof approval to "ProofingApprovals"
    // (toolkit errors become std::runtime_error); writes the ad-ticket
    // properties from a ticket of exactly one destination.
    void setGWGApproval(const GWG_Approval& inApproval);
    void setGWGAdTicket(const umessage& inTicket);
    // One property from the ticket value at a record path ("a/b[1]");
    // nothing when the value is absent.
    void setAdTicketProperty(const char* inNs, const std::string& inName, const umessage& inTicket,
                             const std::string& inPath);

    const UUnits& unit() const { return mUnit; }
    UUnits& unit() { return mUnit; }
    XmpPacket& packet() { return mXmp; }
    const XmpPacket& packet() const { return mXmp; }

  private:
    void writeDestination(const std::string& inItemPath, const std::string& inPrefix,
                          const umessage& inDestination);
    std::shared_ptr<umessage> readDestination(const std::string& inItemPath,
                                              const std::string& inPrefix) const;

    XmpPacket mXmp;
    UUnits mUnit;
    bool mRecordUnreadable = false;
};
