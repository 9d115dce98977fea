// Reply bodies of the live-sync JSON service: any bytes give a list of
// objects or an empty list, never a crash; a body over the size limit gives
// nothing; a body that is accepted stays accepted, with as many objects,
// with white space around it, and an accepted array stays accepted with one
// more object in front.
#include "liveSync/SyncMissingPublications.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::vector<umessage> objects = readLiveSyncBody(body);
    if (body.size() > kLiveSyncBodyLimit && !objects.empty())
        std::abort();
    if (!objects.empty() && body.size() + 2 <= kLiveSyncBodyLimit &&
        readLiveSyncBody(" " + body + "\n").size() != objects.size())
        std::abort();
    std::size_t start = body.find_first_not_of(" \t\r\n");
    if (!objects.empty() && body[start] == '[' && body.size() + 8 <= kLiveSyncBodyLimit &&
        readLiveSyncBody("[{\"x\":1}," + body.substr(start + 1)).size() != objects.size() + 1)
        std::abort();
    return 0;
}
