// Fuzzes the readers of what an HTTP server or proxy sends back: the HTTP/1.0
// response-header reader of TCPQuery (also used for proxy CONNECT replies),
// the HTTP/1.1 response parser with the client's limits, and the two URL
// parsers. Every input must either be accepted or end in a runtime_error.
#include "utils/log/Logger.h"
#include "utils/net/HttpClient.h"
#include "utils/net/TCPQuery.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream* sink = [] {
        auto* s = new std::ostringstream;
        tsu::g_logger.redirect_sink_for_testing(s);
        return s;
    }();
    sink->str(std::string());

    const std::string text(reinterpret_cast<const char*>(data), size);

    // HTTP/1.0 response header.
    {
        std::istringstream in(text);
        try {
            const int status = TCPQuery::readResponseHeader(in);
            const bool accepted =
                (status >= 100 && status <= 299) || status == 301 || status == 302 || status == 307;
            if (!accepted)
                std::abort();
        } catch (const std::runtime_error&) {
        }
    }

    // HTTP/1.1 response as the client reads it.
    {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        parser.header_limit(8192);
        parser.body_limit(65536);
        parser.eager(true);
        boost::beast::error_code ec;
        parser.put(boost::asio::buffer(text.data(), text.size()), ec);
        if (!ec && !parser.is_done())
            parser.put_eof(ec);
        if (!ec && parser.is_done() && parser.get().body().size() > 65536)
            std::abort();
    }

    // URL parsers.
    {
        ustring host;
        int port = 0;
        bool secure = false;
        TCPQuery::parseURL(ustring(std::string_view(text)), host, port, secure);
        if (host.view().find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            std::abort();
        try {
            const HttpUrl url = parse_http_url(text);
            if (url.host.empty() || url.target.empty() || url.target[0] != '/')
                std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
