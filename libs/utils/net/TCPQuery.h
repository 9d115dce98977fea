// TCPQuery: a small HTTP/1.0 client over a TCPSocket. It connects to the host
// of an "http://" or "https://" URL, directly or through an HTTP proxy,
// writes request headers, reads and checks the response header, and uploads
// a file as a multipart form. Subclasses build their own requests from
// connectURL, writeRequestHeader and readResponseHeader.
//
// Through a proxy, an "http://" request goes to the proxy, which forwards it
// and receives the proxy credentials; an "https://" request first opens a
// tunnel with CONNECT (the proxy credentials go with that request only) and
// then speaks TLS with the server itself.
#pragma once

#include "utils/net/HTTPProxyInfo.h"
#include "utils/net/TCPSocket.h"
#include "utils/string/ustring.h"

#include <iosfwd>
#include <memory>

class UFileSpecCore;

class TCPQuery {
  public:
    // name: the file name that uploads give the server. timeoutSeconds below
    // 1 means 120 seconds.
    TCPQuery(const char* name, std::shared_ptr<HTTPProxyInfo> proxy, int timeoutSeconds);
    TCPQuery(const TCPQuery&) = delete;
    TCPQuery& operator=(const TCPQuery&) = delete;
    virtual ~TCPQuery();

    // Host and port of an "http://" URL (scheme in any case; port 80 when it
    // is missing or 0). "https://" URLs give their host with port 443 and
    // set secure. Any other URL, and any URL holding CR, LF or NUL, gives an
    // empty host and port 80.
    static void parseURL(const ustring& url, ustring& host, int& port);
    static void parseURL(const ustring& url, ustring& host, int& port, bool& secure);

    // Connects to the URL's server, or to the proxy when one is set, and
    // answers a TCP result code. A host that cannot be resolved, or a URL that
    // names none, raises boost::system::system_error.
    int connectURL(const ustring& url);

    // Writes the request line and the Host, User-Agent and (to a proxy that
    // forwards the request) Proxy-Authorization lines, without the empty line
    // that ends the header. Text holding CR, LF or NUL raises
    // std::invalid_argument and nothing is written.
    void writeRequestHeader(const ustring& method, const ustring& target, std::ostream& out);

    // One line up to LF, without the LF and one CR before it. A line longer
    // than 65536 bytes fails the stream.
    static void readLine(std::istream& in, ustring& line);

    // Reads the status line and the header lines and answers the status when
    // the response is acceptable (100 to 299, 301, 302, 307). Otherwise it
    // throws std::runtime_error: "connection error" for a failed stream, an
    // unrecognisable status line, a broken header block and every 407;
    // "<status>: <reason>" for any other status. Passes the worker pool's
    // interruption point after every line.
    static int readResponseHeader(std::istream& in);

    // Posts the file as the form field "FILE1" named after the query's name
    // and answers true only when the server accepted it with a 2xx status.
    bool uploadFile(const ustring& url, const UFileSpecCore& file);

    // A PEM file of certificates to trust, besides the system's, for
    // "https://" servers.
    void setTrustedCertificates(const ustring& caFile) { m_caFile = caFile; }

  protected:
    TCPSocket m_socket;
    ustring m_name;
    ustring m_host;
    int m_port = 0;
    std::shared_ptr<HTTPProxyInfo> m_proxy;
    int m_timeout;

  private:
    int openTunnel();

    ustring m_caFile;
    bool m_secure = false;
    bool m_tunnel = false; // the connection is a CONNECT tunnel through the proxy
};

// Percent-escapes space, '[', '\', ']', '{' and '}'; everything else stays.
ustring url_escape(const ustring& text);

// Standard base64 with "=" padding and no line breaks.
ustring encodeBase64(const ustring& bytes);
