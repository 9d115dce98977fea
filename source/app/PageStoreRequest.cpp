/*
 * Carries out one request to the page store on a connection of its own.
 * ADirectUploadQuery::perform connects, wraps the socket in a buffered stream and hands it to the
 * virtual exchange, which builds the XML in memory, posts it and reads the result number. The base
 * class writes the shared fields and a segment request adds its range and CRC by extending
 * buildRequest. Building the XML first means its size is known before the header goes out, and an
 * exception while building it sends nothing. Failures leave as exceptions, so a normal return from
 * perform means the service accepted the request.
 */
#include "app/PageStoreRequest.h"

#include "app/TSApplication.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/net/ServiceTrust.h"

#include <boost/iostreams/stream.hpp>
#include <boost/thread/thread.hpp>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace VaultmereOnline {

namespace {

// Largest piece read from the file and written to the connection at once;
// one buffer of this size serves a whole segment.
constexpr std::size_t kPieceSize = 65536;
// Buffer of the connection's stream.
constexpr std::streamsize kStreamBuffer = 65536;

// Unformatted output, so the NUL that closes the XML is sent like any other byte.
void writeBytes(std::ostream& out, std::string_view bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Only the value is escaped; the name is written as it stands and must already be a valid element
// name.
void writeField(std::ostream& out, const char* name, const ustring& value) {
    out << '<' << name << '>';
    writeEscapedValue(out, value);
    out << "</" << name << ">\r\n";
}

// The decimal text of a number, without the process locale.
template <class T> ustring decimal(T value) {
    return ustring(std::string_view(std::to_string(value)));
}

} // namespace

// The texts are string literals, so the pointer stays valid after the exception is gone.
// readResult accepts 1 without throwing, so "onHold" never comes from there.
const char* vmol_exception::what() const noexcept {
    switch (m_code) {
    case 1:
        return "onHold";
    case 10:
        return "invalidAuthentication";
    case 11:
        return "invalidHeader";
    case 12:
        return "badCRC";
    case 13:
        return "invalidFilename";
    case 14:
        return "moreSecurityRequired";
    case 15:
        return "VMOLUpdateError";
    case 16:
        return "cannotFindParentJob";
    case 17:
        return "badXML";
    case 50:
        return "tryAgain";
    default:
        return "error";
    }
}

void writeEscapedValue(std::ostream& out, const ustring& value) {
    // Line ends become single line feeds first.
    std::string text;
    // Replacing line ends can only shorten the text, so this one allocation is enough.
    text.reserve(value.size());
    const std::string_view in = value.view();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            text.push_back('\n');
            // The line feed of a pair is consumed with its carriage return: "\r\n\r" yields two
            // line feeds, not three.
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(in[i]);
        }
    }
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Taken as unsigned so that UTF-8 bytes from 0x80 up pass the test against 0x20. As
        // negative chars they would land in the hex branch and index kHex out of range.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n':
            out << "\\n";
            if (i + 1 < text.size())
                out << "\"\n\"";
            break;
        case '\t':
            out << "\\t";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '"':
            out << "\\\"";
            break;
        case '<':
            out << "&lt;";
            break;
        case '>':
            out << "&gt;";
            break;
        case '&':
            out << "&amp;";
            break;
        default:
            // For example, byte 0x1B has the halves 1 and 11 and is written as \x1b.
            if (c >= 0x20)
                out.put(static_cast<char>(c));
            else
                out << "\\x" << kHex[c >> 4] << kHex[c & 0x0F];
        }
    }
}

// The number is left untouched when parsing fails. Text after the digits is ignored, so "17 abc"
// gives 17.
bool parseResultNumber(const std::string& line, int& number) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    // A sign needs a digit directly after it: "-" and "- 5" are both rejected.
    if (i >= line.size() || line[i] < '0' || line[i] > '9')
        return false;
    long long value = 0;
    // Capping at INT_MAX + 1 after each digit keeps the product far inside long long however many
    // digits follow. The extra one leaves room for INT_MIN: "-2147483648" reaches 2147483648
    // before the sign is applied, while the same digits without a sign are clamped to 2147483647
    // below.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (line[i] - '0'), 1LL + INT_MAX);
    if (negative)
        value = -value;
    number = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    return true;
}

// ---- ADirectUploadQuery -------------------------------------------------------------

ADirectUploadQuery::ADirectUploadQuery(const char* name, std::shared_ptr<HTTPProxyInfo> proxy,
                                       int timeoutSeconds)
    : TCPQuery(name, std::move(proxy), timeoutSeconds) {}

ADirectUploadQuery::~ADirectUploadQuery() = default;

void ADirectUploadQuery::perform(ADirectUploadQuery& query, ProgressTarget* progress) {
    // Set before connecting, so that the certificates are in place when the connection is made.
    query.setTrustedCertificates(ustring(std::string_view(extraTrustedCertificates())));
    int connected = kTCPFailure;
    try {
        connected = query.connectURL(query.url);
    } catch (const boost::system::system_error&) {
        connected = kTCPFailure; // no server in the URL, or a name that does not resolve
    }
    // A thrown system_error and a returned failure status both end here, so callers see one kind
    // of connection failure.
    if (connected != kTCPSuccess)
        throw std::runtime_error("connection error");
    // A cancel that arrived during the connect takes effect before any of the request is written.
    // The exception it raises does not derive from std::exception, so handlers for that type let
    // it through.
    boost::this_thread::interruption_point();

    // Written bytes collect in this buffer, so an exchange must flush before it reads the result;
    // otherwise the server could wait for the rest of the request while this side waits for the
    // answer.
    boost::iostreams::stream<TCPSocket_bidirectional> stream(
        TCPSocket_bidirectional(query.m_socket), kStreamBuffer);
    bool retry = false;
    do {
        query.exchange(stream, retry, progress);
    } while (retry);
}

// The virtual call lets a subclass place its fields inside the same request element. If it throws,
// out keeps its old content.
void ADirectUploadQuery::makeXmlRequest(std::string& out) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<request>\r\n";
    buildRequest(xml);
    xml << "</request>\r\n";
    xml.put('\0');
    out = std::move(xml).str();
}

void ADirectUploadQuery::buildRequest(std::ostream& out) {
    writeField(out, "securityLevel", "1");
    // The service user's credentials come from the database the application
    // has open at the time of the request.
    if (theApplication) {
        // Without an open database the two credential fields are left out and the remaining fields
        // are still written.
        if (const std::shared_ptr<TSDBReader> reader = theApplication->openDatabaseReader()) {
            const DBUser user = reader->getUser();
            // They go only over https, or to this machine by a route that
            // stays on it: otherwise nothing at all is sent.
            if (!maySendCredentials(url.str(), m_proxy ? m_proxy->address.str() : std::string()))
                throw std::runtime_error("the page store's address is not https: the password "
                                         "is not sent over plain http to another machine or "
                                         "proxy");
            writeField(out, "vmolname", serviceUserName(user.part1, user.part2));
            writeField(out, "vmolpassword", user.password);
        }
    }
    writeField(out, "operation", operation);
    // The field runs opposite to sendNow: 0 releases the job and 1 holds it.
    writeField(out, "sendoption", sendNow ? "0" : "1");
    writeField(out, "ID", uploadId);
    writeField(out, "filename", filename);
    writeField(out, "totallength", decimal(totalLength));
}

void ADirectUploadQuery::postRequest(std::ostream& stream, const char* xml, std::size_t xmlLength,
                                     std::uint64_t extraLength) {
    writeRequestHeader("POST", url_escape(url), stream);
    std::string header = "Content-Type: application/octet-stream\r\nContent-Length: ";
    // The length must cover the XML with its NUL and the bytes the caller writes afterwards: 400
    // bytes of XML before a 100-byte segment give 500.
    header += std::to_string(static_cast<std::uint64_t>(xmlLength) + extraLength);
    header += "\r\n\r\n";
    writeBytes(stream, header);
    writeBytes(stream, std::string_view(xml, xmlLength));
}

void ADirectUploadQuery::readResult(std::istream& stream, bool& retry) {
    // The status and headers must be consumed first, so that the next line read is the first one
    // of the body.
    readResponseHeader(stream);
    retry = false;
    ustring line;
    readLine(stream, line);
    int number = 0;
    // Only bad() is tested, so a reply that ends right after its number, without a line break, can
    // still count. An empty line fails in the parser.
    if (stream.bad() || !parseResultNumber(line.str(), number))
        throw vmol_no_result();
    if (number != 0 && number != 1)
        throw vmol_exception(number);
}

// ---- AUploadSegmentRequest ---------------------------------------------------------

AUploadSegmentRequest::AUploadSegmentRequest(std::shared_ptr<HTTPProxyInfo> proxy,
                                             int timeoutSeconds)
    : ADirectUploadQuery("upload", std::move(proxy), timeoutSeconds),
      m_buffer(new char[kPieceSize]) {}

AUploadSegmentRequest::~AUploadSegmentRequest() = default;

// Requires source to be set and count to be at most kPieceSize, the size of the buffer. Each call
// seeks for itself, so neither pass depends on where the other left the file.
void AUploadSegmentRequest::readPiece(std::uint64_t offset, std::size_t count) {
    // Flags left by an earlier failed read would make the following seek and read fail as well.
    source->clear();
    source->seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    source->read(m_buffer.get(), static_cast<std::streamsize>(count));
    if (!*source || static_cast<std::size_t>(source->gcount()) != count)
        throw std::runtime_error("The file changed while it was sent.");
}

void AUploadSegmentRequest::exchange(std::iostream& stream, bool& retry, ProgressTarget* progress) {
    // First pass: the CRC, which goes into the request ahead of the data.
    uLong sum = crc32(0L, Z_NULL, 0);
    // A segment of 150000 bytes is read as 65536, 65536 and 18928 bytes; an empty one skips the
    // loop and has CRC 0.
    for (std::uint64_t done = 0; done < blockLength;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(blockLength - done, kPieceSize));
        readPiece(blockStart + done, count);
        sum = crc32(sum, reinterpret_cast<const Bytef*>(m_buffer.get()), static_cast<uInt>(count));
        done += count;
    }
    // Must be stored before makeXmlRequest, because buildRequest takes the CRC from this field.
    crc = static_cast<std::uint32_t>(sum);

    std::string xml;
    makeXmlRequest(xml);
    postRequest(stream, xml.data(), xml.size(), blockLength);

    // Second pass: the data.
    for (std::uint64_t sent = 0; sent < blockLength && stream;) {
        // Counts from the start of the file, not of the segment, so progress continues across
        // separate requests.
        if (progress)
            (*progress)(static_cast<int>(blockStart + sent), totalLength);
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(blockLength - sent, kPieceSize));
        // The header has already promised blockLength bytes. If the file has shrunk since the
        // first pass, the exception abandons the request with its body incomplete.
        readPiece(blockStart + sent, count);
        stream.write(m_buffer.get(), static_cast<std::streamsize>(count));
        sent += count;
    }
    stream.flush();
    readResult(stream, retry);
}

void AUploadSegmentRequest::buildRequest(std::ostream& out) {
    ADirectUploadQuery::buildRequest(out);
    writeField(out, "blockstart", decimal(blockStart));
    // The limit is exclusive: a segment of 920576 bytes starting at 100 gives 920676, which is the
    // next segment's blockstart.
    writeField(out, "blocklimit", decimal(blockStart + blockLength));
    writeField(out, "CRC", decimal(crc));
}

// ---- AUploadNotifyRequest ----------------------------------------------------------

AUploadNotifyRequest::AUploadNotifyRequest(std::shared_ptr<HTTPProxyInfo> proxy, int timeoutSeconds)
    : ADirectUploadQuery("notify", std::move(proxy), timeoutSeconds) {}

AUploadNotifyRequest::~AUploadNotifyRequest() = default;

void AUploadNotifyRequest::exchange(std::iostream& stream, bool& retry, ProgressTarget*) {
    std::string xml;
    makeXmlRequest(xml);
    // No data follows, so the content length is that of the XML alone.
    postRequest(stream, xml.data(), xml.size(), 0);
    stream.flush();
    readResult(stream, retry);
}

} // namespace VaultmereOnline
