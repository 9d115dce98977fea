/*
 * Turns the bytes of a local client's record into a LocalRequest and builds the socket name under
 * which clients find the program. readLocalRequest parses the record, maps "what" to a kind and
 * reads the remaining fields for the plug-in kinds. The name is made in two steps, localServerUser
 * and then localServerName.
 */
#include "desktop/LocalRequest.h"

#include "utils/record/umessage.h"

#include <QByteArray>

#include <limits>
#include <sstream>

const char* const kLocalServerPrefix = "CorvalenTessarin";

namespace {

ustring stringField(const umessage& record, const char* name) {
    ustring value;
    if (!record.get_string(name, 0, value))
        return {};
    return value;
}

LocalRequest::Kind kindOf(const ustring& what) {
    if (what == "about")
        return LocalRequest::Kind::About;
    if (what == "joblist")
        return LocalRequest::Kind::JobList;
    if (what == "details")
        return LocalRequest::Kind::Details;
    if (what == "exported")
        return LocalRequest::Kind::Exported;
    return LocalRequest::Kind::Unknown;
}

} // namespace

std::optional<LocalRequest> readLocalRequest(std::string_view bytes) {
    if (bytes.size() > kLocalRequestMaxBytes)
        return std::nullopt;
    umessage record;
    std::istringstream in{std::string(bytes)};
    ustring error;
    if (!record.read(in, error))
        return std::nullopt;
    LocalRequest request;
    request.kind = kindOf(stringField(record, "what"));
    // The other kinds carry no data, so their fields keep the defaults even when the record holds
    // them.
    if (request.kind != LocalRequest::Kind::Details && request.kind != LocalRequest::Kind::Exported)
        return request;
    const ustring encoded = stringField(record, "v");
    const QByteArray decoded =
        QByteArray::fromBase64(QByteArray(encoded.c_str(), int(encoded.size())));
    // Assigned with its length, because the decoded message may contain zero bytes.
    request.message.assign(decoded.constData(), std::size_t(decoded.size()));
    request.sender = stringField(record, "sender");
    request.window = parseWindowHandle(stringField(record, "hwnd").view());
    if (request.kind == LocalRequest::Kind::Details) {
        bool flag = false;
        request.flag = record.get_bool("x", 0, flag) && flag;
    }
    return request;
}

int64_t parseWindowHandle(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Accumulated as a negative number, whose range holds every int64 value.
    int64_t value = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Division rounds towards zero, so this stops exactly before an overflow. After
        // 922337203685477580 a digit 8 still fits and gives the smallest int64, while a 9 returns
        // 0.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return 0;
        value = value * 10 - digit;
        digits = true;
    }
    if (!digits)
        return 0;
    if (negative)
        return value;
    // The smallest int64 has no positive counterpart, so 9223372036854775808 without a minus is
    // out of range.
    return value == std::numeric_limits<int64_t>::min() ? 0 : -value;
}

// An empty variable counts as unset. Replacement goes byte by byte: "a b" becomes "a_b", and a
// two-byte UTF-8 letter becomes two underscores.
std::string localServerUser(const char* username, const char* user) {
    std::string name = username != nullptr && username[0] != '\0' ? username
                       : user != nullptr && user[0] != '\0'       ? user
                                                                  : "123";
    for (char& c : name) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!kept)
            c = '_';
    }
    return name;
}

std::string localServerName(const std::string& user) {
    return std::string(kLocalServerPrefix) + "." + user;
}
