/*
 * Queries the booking service and the metadata service over HTTP and turns their JSON into ticket
 * messages. queryBookingNumber gathers the configuration into a BookingInfoRequest, runs it on the
 * long-operation worker, and converts the reply's destinations only after that worker has finished
 * without an error. fetchJsonArray is the quieter way in: it runs on the calling thread and turns
 * every handled failure into an empty list. Both build their settings with clientSettings and must
 * pass credentialsMayGo before http_exchange is called.
 */
#include "ticketHandling/BookingQuery.h"
#include "ticketHandling/MessageValues.h"

#include "ticketHandling/FieldList.h"
#include "ticketHandling/LongOperation.h"
#include "ticketHandling/TicketSettings.h"

#include "utils/geom/UUnits.h"
#include "utils/log/Logger.h"
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/TCPQuery.h"
#include "utils/net/UserAgent.h"
#include "utils/string/NumberText.h"
#include "utils/string/StringTable.h"

#include <boost/thread/interruption.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

using namespace ticketvalues;

using umessage_details::type_double;
using umessage_details::type_message;
using umessage_details::type_string;

// Fills in what both kinds of request share; the callers add the time-out, and run() also adds the
// poll hook. The proxy's address and its login are tested separately, so a proxy password without
// a user name is not passed on.
HttpClientSettings clientSettings(const std::shared_ptr<HTTPProxyInfo>& proxy,
                                  const ustring& userName, const ustring& password,
                                  const ustring& caFile) {
    HttpClientSettings settings;
    settings.agent = httpUserAgent().str();
    settings.ca_file = caFile.str();
    if (proxy && !proxy->address.empty()) {
        settings.proxy_address = proxy->address.str();
        settings.proxy_port = proxy->port;
    }
    if (proxy && !proxy->user.empty()) {
        settings.proxy_user = proxy->user.str();
        settings.proxy_password = proxy->password.str();
    }
    settings.user = userName.str();
    settings.password = password.str();
    return settings;
}

// Whether the service's user name and password may go to url by the route
// of the client settings: none are given, or maySendCredentials lets them go
// there through the settings' proxy. The booking query carries them in its
// body too, so a request that may not carry them is not sent at all.
bool credentialsMayGo(const std::string& url, const HttpClientSettings& settings) {
    // A password without a user name still counts as credentials, and so does a user name alone.
    return (settings.user.empty() && settings.password.empty()) ||
           maySendCredentials(url, settings.proxy_address);
}

// A length of a reply destination: a decimal string or a number; -1 when
// absent, of another type or not a finite number.
double replyLength(const umessage& destination, const char* key) {
    ustring text;
    double value = -1;
    if (destination.get_string(key, 0, text))
        value = tsu::read_double(text.c_str());
    else if (!destination.get_double(key, 0, value))
        value = -1;
    // NaN and infinity become -1 here, so callers need to test for one marker only.
    return std::isfinite(value) ? value : -1;
}

// The pointer is fetched under the read lock and returned as a shared pointer, so the lock is not
// held while a request runs.
std::shared_ptr<HTTPProxyInfo> proxyFromPreferences() {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    auto proxy = preferences.httpProxyInfo();
    preferences.unlockRead();
    return proxy;
}

} // namespace

// Reads leading digits only: "90s" gives 90, while "-5", " 30" and an empty text give the default.
// The loop stops once the value reaches 1000000, so "12345678" gives 1234567 and the result, at
// most 9999999, fits an int.
int bookingTimeoutSetting() {
    const ustring text = getConfigValue("TIMEOUT");
    const char* p = text.c_str();
    long value = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9' && value < 1000000; ++p) {
        value = value * 10 + (*p - '0');
        digits = true;
    }
    return digits && value > 0 ? static_cast<int>(value) : kDefaultBookingTimeout;
}

ustring serviceCAFileSetting() {
    return getConfigValue("METADATACAFILE");
}

std::string BookingInfoRequest::body() const {
    umessage request;
    request.append<ustring>("username", type_string, userName);
    request.append<ustring>("password", type_string, password);
    request.append<ustring>("plugincode", type_string, pluginCode);
    request.append<ustring>("pluginmethod", type_string, ustring("GetBookingInfo"));
    request.add_message_copy("parameters", parameters);
    std::ostringstream out;
    request.write(out);
    return out.str();
}

// reply must point to a message before the call. It is cleared first and filled by the last step
// only, which is what leaves it empty after any exception.
void BookingInfoRequest::run() {
    reply->clear();
    HttpClientSettings settings = clientSettings(proxy, userName, password, caFile);
    settings.timeout = timeout > 0 ? timeout : kDefaultBookingTimeout;
    // Cancel in the long-operation window interrupts the worker: the
    // exchange ends then, not at the service's time-out.
    settings.poll = [] { boost::this_thread::interruption_point(); };
    // The escaped address is what gets checked and what gets requested, so the check cannot judge
    // a different string than the exchange uses.
    const std::string address = url_escape(url).str();
    if (!credentialsMayGo(address, settings))
        throw std::runtime_error("the booking service's address is not https: the password is "
                                 "not sent over plain http to another machine or proxy");
    const HttpResponse response = http_exchange(true, address, {}, body(), settings);
    // The error text holds the status alone, for example "HTTP status 404"; the response body is
    // not quoted.
    if (response.status < 200 || response.status > 299)
        throw std::runtime_error("HTTP status " + std::to_string(response.status));
    std::istringstream input(response.body);
    // Parsing into a local message keeps a partly read answer out of *reply.
    umessage parsed;
    if (!parsed.read(input))
        throw std::runtime_error("the booking service's answer is not JSON");
    reply->swap(parsed);
}

// Works in place in two steps: first the lengths, then the user fields that the reply holds at its
// top level.
void convertBookingReplyDestination(umessage& destination) {
    ustring unitName;
    // Without a "uom" the lengths count as points already.
    const bool hasUnit = destination.get_string("uom", 0, unitName);
    const UUnits unit = hasUnit ? UUnits(unitName) : UUnits(ustring("pt"));
    destination.erase("uom");
    double lengths[4];
    const char* keys[4] = {"width", "depth", "bleed-width", "bleed-depth"};
    for (int i = 0; i < 4; ++i) {
        lengths[i] = replyLength(destination, keys[i]);
        // The marker -1 is left unconverted so that it still means absent below.
        if (lengths[i] != -1)
            lengths[i] = unit.to_points(lengths[i]);
        // Each source key goes, whatever it held. Width and depth come back below only when
        // positive, so a zero width disappears.
        destination.erase(keys[i]);
    }
    const double w = lengths[0], d = lengths[1], bw = lengths[2], bd = lengths[3];
    if (w > 0)
        replaceDouble(destination, "width", w);
    if (d > 0)
        replaceDouble(destination, "depth", d);
    // Bleed is half of what the bleed size exceeds the trimmed size by. With width 200,
    // bleed-width 206, depth 300 and no bleed-depth, h is 3 and v is 0, so the bleed becomes 3, 0,
    // 3, 0: left, top, right, bottom. If neither side exceeds, an existing "bleed" stays.
    if (w > 0 && d > 0 && (bw > 0 || bd > 0)) {
        const double h = std::max(0.0, (bw - w) * 0.5);
        const double v = std::max(0.0, (bd - d) * 0.5);
        if (h > 0 || v > 0) {
            destination.erase("bleed");
            for (double margin : {h, v, h, v})
                destination.append<double>("bleed", type_double, margin, true);
        }
    }

    std::shared_ptr<umessage> fields;
    // fields is filled after it has been appended, so the loop below relies on the destination
    // holding this same object.
    if (!destination.get_message_ptr("userFields", 0, fields) || !fields) {
        destination.erase("userFields");
        fields = std::make_shared<umessage>();
        destination.append<umessage>("userFields", type_message, fields);
    }
    std::shared_ptr<const MetadataSchema> schema;
    for (const ustring& code : destination.names()) {
        std::shared_ptr<umessage> field;
        ustring value;
        // Only an object with a string "value" counts as a user field; plain values such as the
        // section code stay where they are.
        if (code == "userFields" || !destination.get_message_ptr(code, 0, field) || !field ||
            !field->get_string("value", 0, value))
            continue;
        // Copied before the erase, because an element unknown to the schema is stored from this
        // copy.
        const umessage copy = *field;
        destination.erase(code);
        // An empty value is removed from the top level but does not replace an entry already in
        // "userFields".
        if (value.empty())
            continue;
        // The schema is fetched at the first user field that needs it and reused for the others.
        if (!schema)
            schema = currentMetadataSchema();
        umessage element;
        umessage entry;
        // For a known element the format and title come from the schema, and only the value comes
        // from the reply.
        if (schema->findElement(code, element)) {
            for (const char* key : {"format", "psformat", "title"}) {
                ustring text;
                element.get_string(key, 0, text);
                entry.append<ustring>(key, type_string, text);
            }
            entry.append<ustring>("value", type_string, value);
        } else {
            entry = copy;
        }
        fields->erase(code);
        fields->add_message_copy(code, entry);
    }
}

BookingQueryResult queryBookingNumber(const ustring& pluginCode, const ustring& userName,
                                      const ustring& password, const umessage& parameters,
                                      umessage& reply) {
    BookingQueryResult result;
    reply.clear();
    BookingInfoRequest request;
    request.url = getConfigValue("METADATAQUERYURL");
    request.pluginCode = pluginCode;
    request.parameters = parameters;
    request.userName = userName;
    request.password = password;
    request.proxy = proxyFromPreferences();
    request.timeout = bookingTimeoutSetting();
    request.caFile = serviceCAFileSetting();
    request.reply = &reply;
    ustring failure;
    // The lambda refers to locals of this function, so it relies on run() returning only when the
    // worker no longer uses them.
    const bool finished = LOOMTDialog::run(
        [&request, &failure] {
            // boost::thread_interrupted does not derive from std::exception, so this handler does
            // not record a cancel as a failure.
            try {
                request.run();
            } catch (const std::exception& error) {
                request.reply->clear();
                failure = error.what();
            }
        },
        [] {}, ustring_load("Querying Booking Number...", "lookup"), 2);
    if (!finished) {
        result.cancelled = true;
        return result;
    }
    if (!failure.empty()) {
        reply.clear();
        result.error = failure;
        return result;
    }
    // Dumped before the conversion, so the lengths appear in the service's own units.
    if (getConfigValue("QA_MODE") == "1")
        reply.debug_dump();
    uint64_t count = 0;
    reply.value_count("destinations", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        if (reply.get_message_ptr("destinations", i, destination) && destination)
            convertBookingReplyDestination(*destination);
    }
    return result;
}

// The caller cannot tell a failed request from an empty array; of the failures, only refused
// credentials are logged here.
std::vector<umessage> fetchJsonArray(const std::shared_ptr<HTTPProxyInfo>& proxy,
                                     const ustring& url, const ustring& userName,
                                     const ustring& password, int timeoutSeconds,
                                     const ustring& caFile) {
    std::vector<umessage> entries;
    if (url.empty())
        return entries;
    const std::string address = url_escape(url).str();
    HttpClientSettings settings = clientSettings(proxy, userName, password, caFile);
    if (!credentialsMayGo(address, settings)) {
        TS_LOG_WARN("fetchJsonArray") << "the metadata service is not an https address, or a "
                                         "plain-http one reached through a proxy elsewhere; no "
                                         "request is sent with the service credentials";
        return entries;
    }
    settings.timeout = timeoutSeconds > 0 ? timeoutSeconds : 120;
    std::string body;
    try {
        const HttpResponse response = http_exchange(false, address, {}, {}, settings);
        if (response.status < 200 || response.status > 299)
            return entries;
        body = response.body;
    } catch (const std::exception&) {
        return entries;
    }
    // The array is wrapped in an object so that umessage can read it: [{"x":1},{"x":2}] becomes
    // {"a":[{"x":1},{"x":2}]} and the count is 2.
    std::istringstream input("{\"a\":" + body + "}");
    umessage wrapped;
    if (!wrapped.read(input))
        return entries;
    uint64_t count = 0;
    wrapped.value_count("a", count);
    for (uint64_t i = 0; i < count; ++i) {
        umessage entry;
        // Elements that cannot be read as messages are left out, so the result can be shorter than
        // the array.
        if (wrapped.get_message_at("a", i, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}
