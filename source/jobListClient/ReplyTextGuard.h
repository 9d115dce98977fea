// The check that a job-list reply's body is UTF-8 text, made on the bytes as
// they arrive from the connection: the HTTP header (which may hold Latin-1
// bytes) and the chunk framing of chunked transfer coding are read past,
// and only the body's own bytes are checked, a character split over two
// reads or two chunks included. The SOAP runtime reads a byte that is not
// UTF-8 as a Latin-1 character, so without this check such a reply would be
// read with other characters instead of being refused. Only well-formed
// UTF-8 passes: no overlong form, surrogate or value past U+10FFFF.
//
// The body ends where its framing says: after Content-Length bytes, at the
// last chunk of chunked transfer coding, or else where the reply ends
// (end(): the connection closed, or the call read all it reads). A
// character begun and not ended there fails the check, whichever the
// framing.
//
// Interim ("100 Continue") headers are read past as well. Framing that is
// not HTTP (a chunk size that is not hexadecimal, a chunk not followed by
// its line end) fails the check too: the runtime would refuse it anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ReplyTextGuard {
  public:
    // Ready for a new reply (a new connection).
    void reset() { *this = ReplyTextGuard(); }
    // Takes the next bytes received; false once the reply is refused.
    bool take(const char* data, std::size_t size);
    // The reply ends here (the connection closed, or the call read all it
    // reads of it). False once the reply is refused, also when the bytes so
    // far end inside a character.
    bool end();
    bool refused() const { return mRefused; }

  private:
    enum class State { Header, ChunkSize, ChunkData, ChunkEnd, Trailer, Body, Done };
    bool headerLine();
    bool chunkSizeLine();
    // The body ends here (state Done): false when a character is left open.
    bool bodyEnds();
    bool text(unsigned char c);

    State mState = State::Header;
    std::string mLine;           // the header or framing line being read
    bool mStatusLine = true;     // the next header line is a status line
    bool mInterim = false;       // the current header is a 1xx one
    bool mChunked = false;       // the header asks for chunked transfer coding
    bool mSized = false;         // the header gives the body's length (Content-Length)
    std::uint64_t mBodyLeft = 0; // bytes of a sized body still to come
    std::uint64_t mChunkLeft = 0;
    int mChunkEndLeft = 0;
    char mSequence[4] = {}; // the bytes of a character begun and not ended
    int mSequenceLength = 0;
    bool mRefused = false;
};
