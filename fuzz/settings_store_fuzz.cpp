// Feeds arbitrary bytes to the reader of the per-user settings file and
// checks that what it keeps survives a rewrite unchanged.
#include "utils/file/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tsu::settings::Entry> entries = tsu::settings::parse(text);
    if (!entries.empty()) {
        const std::string value = "v";
        tsu::settings::update(entries, entries.front().name, &value);
        tsu::settings::find(entries, entries.back().name);
    }
    const std::string written = tsu::settings::serialize(entries);
    std::vector<tsu::settings::Entry> again = tsu::settings::parse(written);
    if (tsu::settings::serialize(again) != written)
        std::abort();
    return 0;
}
