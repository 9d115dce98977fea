/*
 * Completes a placed item from its graphic, running the real probe once per key and replaying the
 * outcome afterwards. The fields tied to the item's own place are removed before the probe and put
 * back from the item at the end, so one result serves many items. A failure is stored too and
 * thrown again on later use. The item is assigned last, after the point where a failed probe
 * throws.
 */
#include "plugins/GraphicProbes.h"

#include "plugins/FillPluginReport.h"
#include "plugins/PlacedGraphic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

using umessage_details::type_int;
using umessage_details::type_string;

void GraphicProbes::complete(umessage& item) {
    const int fd = FillPluginReport::openPlacedGraphic(item);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return;
    }
    // What the probe reads of the item: everything but the item's own
    // place on the page.
    umessage start = item;
    for (const char* own : kOwnFields)
        start.erase(own);
    std::ostringstream key;
    key << info.st_dev << ':' << info.st_ino << ':' << info.st_size << ':' << info.st_mtim.tv_sec
        << '.' << info.st_mtim.tv_nsec << ':';
    start.write_binary(key);
    const auto [at, added] = probes_.try_emplace(key.str());
    Probe& probe = at->second;
    if (!added) {
        ::close(fd);
    } else {
        try {
            // The probe takes over the descriptor and closes it; the other paths must close it
            // themselves.
            FillPluginReport::probeOpenGraphic(fd, start);
            probe.result = std::move(start);
        } catch (const std::exception& e) {
            probe.failure = e.what();
        }
    }
    if (!probe.failure.empty())
        throw std::runtime_error(probe.failure);
    umessage completed = probe.result;
    for (const char* own : kOwnFields) {
        // Erased first, so a field this item lacks is not left over from the shared result.
        completed.erase(own);
        const auto field = item.find(own);
        if (field != item.end())
            copyField(item, own, completed);
    }
    item = std::move(completed);
}

void GraphicProbes::copyField(const umessage& from, const char* name, umessage& to) {
    const ustring field(name);
    if (field == "m") {
        to.add_message_copy(field, from.get_message(field));
    } else if (field == "page") {
        to.append<int>(field, type_int, from.int_value(field));
    } else {
        std::uint64_t count = 0;
        from.value_count(field, count);
        for (std::uint64_t i = 0; i < count; ++i) {
            ustring text;
            from.get_string(field, i, text);
            to.append<ustring>(field, type_string, text);
        }
    }
}
