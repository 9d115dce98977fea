#include "utils/system/MachineIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <string_view>
#include <vector>

namespace {

// The names used to go through a buffer of 260 UTF-16 units with its
// terminator; longer names were reported as unknown, and still are.
constexpr std::size_t kMaxNameUnits = 259;

std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1; // four-byte forms need a surrogate pair
        }
    }
    return units;
}

ustring checked_name(std::string_view name) {
    if (utf16_units(name) > kMaxNameUnits) {
        return ustring();
    }
    return ustring(name);
}

} // namespace

ustring user_name() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr) {
            return ustring();
        }
        return checked_name(found->pw_name);
    }
}

ustring computer_name() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        return ustring();
    }
    std::string_view name(buffer);
    name = name.substr(0, name.find('.'));
    return checked_name(name);
}
