// PdfWindowBuffer: the bytes [from, to) of another stream buffer as an input
// of their own (positions 0 to to - from), read in pieces of a few KiB as a
// reader asks for them, so that a reader that stops early reads little of
// the window. A token running past the window's end is cut there.
//
// The source buffer is borrowed and must outlive the window; its position is
// moved by every read (callers that need it keep it, see StKeepPosition).
// A read the source refuses ends the window's input there.
#pragma once

#include <cstdint>
#include <streambuf>

class PdfWindowBuffer : public std::streambuf {
  public:
    PdfWindowBuffer(std::streambuf& ioSource, int64_t inFrom, int64_t inTo);

  protected:
    int_type underflow() override;
    pos_type seekoff(off_type inOffset, std::ios_base::seekdir inDirection,
                     std::ios_base::openmode inWhich) override;
    pos_type seekpos(pos_type inPosition, std::ios_base::openmode inWhich) override;

  private:
    std::streambuf& mSource;
    int64_t mFrom;
    int64_t mTo;
    int64_t mNext;
    char mPiece[4096];
};
