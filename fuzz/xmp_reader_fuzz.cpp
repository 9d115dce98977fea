// Fuzzes the XMP packet of a file as the engine meets it: the packet is
// parsed (nesting bounded before the toolkit sees it), the program's record
// and history are read back, and, as post-processing does, the record is
// written again with that history, serialised and parsed once more.
//
// Built from the metadata sources alone (no PDF library), so the toolkit is
// initialised here as the engine's thread start-up does.
#include "Metadata/AXMPMetaDataCollector.h"
#include "utils/log/Logger.h"

#include <exempi/xmp.h>

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool engine = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr); // bad packets log a great deal
        return xmp_init();
    }();
    (void)engine;
    const char* bytes = reinterpret_cast<const char*>(inData);
    if (XmpPacket::NestingDepth(bytes, inSize, XmpPacket::kMaxNesting) > inSize + 1)
        std::abort(); // a depth needs a tag per level
    AXMPMetaDataCollector reader{UUnits(UUnits::kMillimetres)};
    if (!reader.SetMetadataFromString(bytes, inSize))
        return 0;
    std::vector<std::shared_ptr<umessage>> records;
    double size = 0, offset = 0;
    if (!reader.getCorvalenMetadata(records, size, offset) && !records.empty())
        std::abort(); // a record that cannot be read hands out nothing
    std::vector<umessage> history;
    for (const std::shared_ptr<umessage>& record : records)
        if (record)
            history.push_back(*record);
    umessage ticket;
    ticket.add_string("operator", "fuzz");
    try {
        reader.setCorvalenMetadata(ticket, size, offset, umessage(), "1", "2026-01-01T00:00:00",
                                   history);
        reader.setTitle("fuzz");
        ustring packet;
        reader.GetMetadataAsString(packet);
        AXMPMetaDataCollector again{UUnits(UUnits::kMillimetres)};
        if (again.SetMetadataFromString(packet)) {
            std::vector<std::shared_ptr<umessage>> reread;
            double size2 = 0, offset2 = 0;
            again.getCorvalenMetadata(reread, size2, offset2);
        }
    } catch (const XmpError&) {
        // The writers that do not catch the toolkit's failures hand them on,
        // as in a run (the run reports the error).
    }
    return 0;
}
