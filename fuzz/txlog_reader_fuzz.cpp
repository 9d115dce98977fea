// The transaction log's reader over arbitrary bytes: it never reads past
// what the log holds, never allocates more than the log's size, and the
// packet is always the head, whole records and the tail.
#include "app/JobTransactionLog.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream log(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream packet;
    const JobTransactionLog::PacketResult result = JobTransactionLog::writeXmlPacket(log, packet);
    const std::string text = packet.str();
    static const std::string head = "<?xml version=\"1.0\"?><data>";
    static const std::string tail = "</data>";
    if (!result.written || result.fileSize != size || result.goodEnd > size)
        __builtin_trap();
    // Every byte between head and tail comes from a record, four length
    // bytes each besides the header.
    const std::uint64_t body = text.size() - head.size() - tail.size();
    if (text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        __builtin_trap();
    const std::uint64_t framed = result.goodEnd < 4 ? 0 : result.goodEnd - 4;
    if (body + 4 * std::uint64_t(result.records) != framed)
        __builtin_trap();
    return 0;
}
