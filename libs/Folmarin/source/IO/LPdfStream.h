// LPdfStream: the data interface of a stream object as the content lexer and
// the syntax writer use it: a decoded byte sequence with a read position,
// opened in a mode, read and written in blocks or byte by byte.
//
// Open modes: 1 reads from the start; with the value 4 included, writes go to a
// fresh buffer that replaces the data at the next Open (the lexer's output uses
// 7 when it reads and writes the same stream, 6 when it only writes).
//
// Status results: 0 done, -1 nothing left (or another non-zero error code).
#pragma once

#include <cstdint>

class LPdfStream {
  public:
    virtual ~LPdfStream() = default;

    // Read position in the decoded data.
    virtual int64_t GetMarker() = 0;
    // Positions the read position: whence 0 from the start, 1 from the current
    // position, 2 from the end. Outside the data raises 'pRng'.
    virtual int SetMarker(int64_t inOffset, int inWhence) = 0;
    virtual void Open(uint32_t inMode) = 0;
    // Size of the pending write buffer when there is one, else of the data.
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t inSize) = 0;
    // Copies up to ioLength bytes from the read position; ioLength returns the
    // count. -1 when bytes were asked and none were left.
    virtual int Read(void* outBuffer, int64_t& ioLength) = 0;
    virtual int Write(const void* inBytes, int64_t& ioLength) = 0;
    // The byte at the read position (0 to 255), or -1 at the end.
    virtual int PeekByte() = 0;
    virtual int GetByte() = 0;

    // Block wrappers: a non-zero status raises an LPdfException whose code is
    // that status and whose texts are empty, through the throw gate. The
    // status is returned when the failure is only logged.
    int ReadBlock(void* outBuffer, int64_t inLength);
    int WriteBlock(const void* inBytes, int64_t inLength);
};
