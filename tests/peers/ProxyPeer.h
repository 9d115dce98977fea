// A forwarding HTTP proxy on 127.0.0.1 for the client tests.
//
// Every request is recorded as the proxy got it (its absolute target and
// its proxy credentials included), then sent on to one upstream server on
// loopback, whatever host the target names: in origin form, without the
// proxy's own header fields, asking the upstream to close after its reply,
// which is relayed to the client as it came. A URL that no direct
// connection reaches thus answers only through the proxy. Requests other
// than an absolute "http://" target (CONNECT among them) get 501.
#pragma once

#include "peers/LoopbackServer.h"

#include <memory>
#include <vector>

namespace peers {

class ProxyPeer {
  public:
    explicit ProxyPeer(int upstreamPort);
    ~ProxyPeer();
    ProxyPeer(const ProxyPeer&) = delete;
    ProxyPeer& operator=(const ProxyPeer&) = delete;

    int port() const { return m_server->port(); }
    std::vector<HttpRequestRecord> requests() const { return m_server->requests(); }

  private:
    void serve(PeerConnection& connection);

    int m_upstreamPort;
    std::unique_ptr<LoopbackServer> m_server; // last: stops first
};

} // namespace peers
