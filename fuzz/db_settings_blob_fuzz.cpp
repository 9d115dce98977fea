// Fuzzes the reader of a mechanical spec's settings blob: the binary record
// with the merging of paired entries and the rewriting of the TAC sample
// size and PDF/X version entries.
#include "tsdb/source/DBSettingsBlob.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream* sink = [] {
        auto* s = new std::ostringstream;
        tsu::g_logger.redirect_sink_for_testing(s);
        return s;
    }();
    sink->str(std::string());
    DB_BLOB_t blob;
    blob.assign(data, size);
    std::shared_ptr<umessage> settings = tsdb::readSettingsBlob(blob);
    // Every field holds at most one nested entry after merging.
    for (const ustring& name : settings->names())
        if (settings->contains(name, umessage_details::type_message, 1))
            __builtin_trap();
    return 0;
}
