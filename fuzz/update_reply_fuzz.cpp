// The update service's reply reader over arbitrary bytes.
#include "updater/UpdateReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const auto table = update::parseReply(reply);
    for (const auto& [key, value] : table)
        if (key.empty() || value.empty() || key.size() + value.size() >= size + 1)
            __builtin_trap(); // every pair comes from the reply's own bytes
    const update::Outcome outcome = update::evaluate("", reply, update::runningVersionKey());
    if (outcome.complete &&
        (!outcome.error.empty() || !update::isVersionKey(outcome.table.at("latest_version"))))
        __builtin_trap();
    update::versionText(ustring(std::string_view(reply)));
    return 0;
}
