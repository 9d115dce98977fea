// The requests of the online page store: every request is one HTTP/1.0 POST
// on a connection of its own whose body starts with a small XML request
// ending in a NUL byte; a segment request continues with the segment's raw
// bytes. The service answers with a decimal number on the first body line:
// 0 and 1 accept, every other number names a failure (vmol_exception).
//
// Requests are made once: a failure is thrown to the caller, never retried
// here. Nothing of a request is logged, since it carries the service
// user's password.
#pragma once

#include "utils/net/TCPQuery.h"
#include "utils/string/ustring.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>

namespace VaultmereOnline {

// The upload job's progress signal: (bytes done, total bytes).
using ProgressTarget = boost::signals2::signal<void(int, int)>;

// A failure number of the page store; what() gives its name ("badCRC",
// "invalidAuthentication", ... and "error" for numbers without a name).
class vmol_exception : public std::exception {
  public:
    explicit vmol_exception(int code) noexcept : m_code(code) {}
    int code() const noexcept { return m_code; }
    const char* what() const noexcept override;

  private:
    int m_code;
};

// A reply whose body holds no result number. The service always answers
// with one, so such a reply is a failure, not an acceptance.
class vmol_no_result : public std::runtime_error {
  public:
    vmol_no_result() : std::runtime_error("The page store's reply holds no result.") {}
};

class ADirectUploadQuery : public TCPQuery {
  public:
    ADirectUploadQuery(const char* name, std::shared_ptr<HTTPProxyInfo> proxy, int timeoutSeconds);
    ~ADirectUploadQuery() override;

    // Connects (std::runtime_error "connection error" when that fails),
    // passes the thread library's interruption point, and runs the query's
    // exchange over the connection.
    static void perform(ADirectUploadQuery& query, ProgressTarget* progress);

    // The XML request with its closing NUL, which is counted in its size.
    void makeXmlRequest(std::string& out);
    // The request line, headers and the XML bytes; extraLength is the count
    // of bytes the caller writes after them.
    void postRequest(std::ostream& stream, const char* xml, std::size_t xmlLength,
                     std::uint64_t extraLength);
    // Reads the HTTP status and headers (TCPQuery's failures), clears retry,
    // and reads the result number at the start of the first body line:
    // 0 and 1 return, any other number throws vmol_exception, a line
    // without a number throws vmol_no_result.
    static void readResult(std::istream& stream, bool& retry);

    ustring url;       // the service address
    ustring operation; // "upload" or "notify"
    ustring filename;  // without folder
    ustring uploadId;
    std::int32_t totalLength = 0;
    bool sendNow = true;

  protected:
    virtual void exchange(std::iostream& stream, bool& retry, ProgressTarget* progress) = 0;
    // Writes the fields every request carries. The database user's
    // credentials among them go only where maySendCredentials lets them by
    // the query's route (its proxy): for another address or route it throws std::runtime_error before anything is
    // written.
    virtual void buildRequest(std::ostream& out);
};

// One segment of the file: [blockStart, blockStart + blockLength).
class AUploadSegmentRequest : public ADirectUploadQuery {
  public:
    AUploadSegmentRequest(std::shared_ptr<HTTPProxyInfo> proxy, int timeoutSeconds);
    ~AUploadSegmentRequest() override;

    std::ifstream* source = nullptr; // borrowed, open in binary mode
    std::uint64_t blockStart = 0;
    std::uint64_t blockLength = 0;
    std::uint32_t crc = 0;

  protected:
    // A CRC pass over the segment, then the request and the segment's bytes
    // in pieces of at most 64 KiB, one progress report before each piece.
    void exchange(std::iostream& stream, bool& retry, ProgressTarget* progress) override;
    void buildRequest(std::ostream& out) override;

  private:
    // Reads count bytes at offset into the buffer; throws when the file
    // gives fewer (it changed under the upload).
    void readPiece(std::uint64_t offset, std::size_t count);

    std::unique_ptr<char[]> m_buffer;
};

// Announces the file complete; carries no data.
class AUploadNotifyRequest : public ADirectUploadQuery {
  public:
    AUploadNotifyRequest(std::shared_ptr<HTTPProxyInfo> proxy, int timeoutSeconds);
    ~AUploadNotifyRequest() override;

  protected:
    void exchange(std::iostream& stream, bool& retry, ProgressTarget* progress) override;
};

// Writes a field value: "\r\n" and then "\r" become "\n"; line feed, tab,
// backslash and double quote are backslash-escaped ("\n" followed by a
// double quote, a line feed and a double quote when more follows), "<", ">"
// and "&" become entities, other control bytes "\xNN"; everything else,
// UTF-8 included, passes unchanged.
void writeEscapedValue(std::ostream& out, const ustring& value);

// The number at the start of a result line: optional blanks, an optional
// sign and decimal digits (a value beyond the int range saturates). False
// when the line does not start with a number.
bool parseResultNumber(const std::string& line, int& number);

} // namespace VaultmereOnline
