/*
 * Presents a range of another stream buffer as an input counted from 0. Each refill seeks the
 * source anew before copying a piece, so the source may be moved between refills; a seek reads
 * nothing and leaves the next refill to fetch from the new place.
 */
#include "Parsing/PdfWindowBuffer.h"

#include <algorithm>
#include <ios>

PdfWindowBuffer::PdfWindowBuffer(std::streambuf& ioSource, int64_t inFrom, int64_t inTo)
    : mSource(ioSource), mFrom(inFrom), mTo(std::max(inFrom, inTo)), mNext(inFrom) {}

PdfWindowBuffer::int_type PdfWindowBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const int64_t want = std::min<int64_t>(int64_t(sizeof mPiece), mTo - mNext);
    if (want <= 0 ||
        mSource.pubseekpos(std::streampos(mNext), std::ios::in) != std::streampos(mNext))
        return traits_type::eof();
    const std::streamsize got = mSource.sgetn(mPiece, std::streamsize(want));
    if (got <= 0)
        return traits_type::eof();
    setg(mPiece, mPiece, mPiece + got);
    mNext += got;
    return traits_type::to_int_type(*gptr());
}

PdfWindowBuffer::pos_type PdfWindowBuffer::seekoff(off_type inOffset,
                                                   std::ios_base::seekdir inDirection,
                                                   std::ios_base::openmode) {
    // mNext is the source offset just past the piece, so its unread bytes are taken off: from 100,
    // a 50-byte piece with 20 read gives 150 - 30 - 100 = 20.
    const int64_t here = mNext - int64_t(egptr() - gptr()) - mFrom;
    const int64_t target = inDirection == std::ios_base::beg   ? int64_t(inOffset)
                           : inDirection == std::ios_base::cur ? here + int64_t(inOffset)
                                                               : mTo - mFrom + int64_t(inOffset);
    if (target < 0 || target > mTo - mFrom)
        return pos_type(off_type(-1));
    // Asking for the present position, or seeking to it, keeps the bytes already read.
    if (target != here) {
        mNext = mFrom + target;
        // An empty get area makes the next read call underflow.
        setg(mPiece, mPiece, mPiece);
    }
    return pos_type(off_type(target));
}

PdfWindowBuffer::pos_type PdfWindowBuffer::seekpos(pos_type inPosition,
                                                   std::ios_base::openmode inWhich) {
    return seekoff(off_type(inPosition), std::ios_base::beg, inWhich);
}
