// Helpers of the colour-profile tests: small ICC profiles
// made on the spot, the system's real profiles, and a loopback file server
// that answers each GET from a table of paths.
#pragma once

#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"
#include "tsdb/tsdb_fixture.h"
#include "utils/file/FileTree.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace profiletest {

// A scratch folder removed with its contents, and whole-file reads and
// writes: the database tests' own.
using Scratch = tsdbtest::ScratchFolder;
using tsdbtest::readFile;
using tsdbtest::writeFile;

inline bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

inline void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A profile header with no tags (132 bytes) whose text marks it apart;
// declared is the stored size (the length by default).
inline std::string iccProfile(const std::string& mark, std::uint32_t declared = 0) {
    std::string bytes(132 + mark.size(), '\0');
    putBigEndian(bytes, 0, declared ? declared : static_cast<std::uint32_t>(bytes.size()));
    bytes.replace(36, 4, "acsp");
    bytes.replace(132, mark.size(), mark);
    return bytes;
}

// A profile of the system (libgs-common, icc-profiles-free); empty when
// missing, which the tests report as a failure.
inline std::string systemProfile(const char* path) {
    return readFile(path);
}
constexpr const char* kGhostscriptCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kGhostscriptGray = "/usr/share/color/icc/ghostscript/default_gray.icc";

// A loopback HTTP(S) server answering GET paths from a table (404 for
// others); replies with "RAW:" in front are sent as they are.
class FileServer {
  public:
    explicit FileServer(bool tls = false)
        : m_server([this](peers::PeerConnection& c) { serve(c); },
                   tls ? peers::TestCertificate::instance().serverContext() : nullptr),
          m_scheme(tls ? "https" : "http") {}

    void put(const std::string& path, const std::string& body, int status = 200) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = {status, body};
    }
    // A path whose request is read and then left unanswered until the server
    // stops.
    void putStall(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = {-2, {}};
    }
    void putRaw(const std::string& path, const std::string& reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = {-1, reply};
    }
    std::string url(const std::string& path = "/") const {
        return m_server.url(path, m_scheme.c_str());
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const peers::HttpRequestRecord& r : m_server.requests())
            out.push_back(r.target);
        return out;
    }
    std::vector<peers::HttpRequestRecord> requests() const { return m_server.requests(); }

  private:
    void serve(peers::PeerConnection& c) {
        peers::HttpRequestRecord request;
        if (!c.readRequest(request))
            return;
        c.server().record(request);
        std::pair<int, std::string> answer{404, "not here"};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_files.find(request.target);
            if (found != m_files.end())
                answer = found->second;
        }
        if (answer.first == -2)
            c.stall();
        else if (answer.first < 0)
            c.send(answer.second);
        else
            c.send(peers::httpReply(answer.first, answer.first == 200 ? "OK" : "Not Found",
                                    answer.second, "HTTP/1.1", {"Connection: close"}));
        c.close();
    }

    std::mutex m_mutex;
    std::map<std::string, std::pair<int, std::string>> m_files;
    peers::LoopbackServer m_server;
    std::string m_scheme;
};

} // namespace profiletest
