// The start of a fuzz target over a record in the JSON form: the logger is
// kept quiet (the reader logs every rejected input) and the input is read as
// one record.
#pragma once

#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

// False when the input is no record in the JSON form.
inline bool ReadFuzzJsonRecord(const std::uint8_t* data, std::size_t size, umessage& record) {
    static std::ostringstream discard;
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(&discard), true);
    (void)quiet;
    discard.str(std::string());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    return record.read(in);
}
