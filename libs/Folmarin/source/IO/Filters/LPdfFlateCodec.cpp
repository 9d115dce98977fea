/*
 * Drives zlib in single steps over buffers that the caller provides. Init starts a pass, Inflate
 * or Deflate is then called repeatedly with the same advancing input pointer and count, and End
 * frees zlib's state. A step before a successful Init answers Z_STREAM_ERROR.
 */
#include "IO/Filters/LPdfFlateCodec.h"

#include <climits>
#include <zlib.h>

const char* PdfCheckZlibHeader(uint8_t inCmf, uint8_t inFlg) {
    if ((inCmf & 0x0F) != 8)
        return "Unknown compression method in flate stream";
    // The two bytes, read as a big-endian number, must be a multiple of 31: 0x78 0x9C gives 120 *
    // 256 + 156 = 30876 = 31 * 996, which passes.
    if ((unsigned(inCmf) * 256u + inFlg) % 31u != 0)
        return "Bad FCHECK in flate stream";
    if ((inFlg & 0x20) != 0)
        return "FDICT bit set in flate stream";
    return nullptr;
}

namespace {

// zlib counts in uInt; larger spans are fed in pieces.
constexpr size_t kMaxZlibSpan = UINT_MAX;

inline uInt ZlibSpan(size_t inCount) {
    return uInt(inCount < kMaxZlibSpan ? inCount : kMaxZlibSpan);
}

} // namespace

struct LPdfInflater::State {
    z_stream mZ{};
};

LPdfInflater::LPdfInflater() : mState(std::make_unique<State>()) {}

LPdfInflater::~LPdfInflater() {
    End();
}

int LPdfInflater::Init() {
    End();
    mState->mZ = z_stream{};
    mAdler = uint32_t(adler32(0L, Z_NULL, 0));
    // Negative window bits select raw deflate data, for which zlib handles neither header nor
    // trailer. That is why mAdler is kept here, starting from adler32's initial value 1.
    const int status = inflateInit2(&mState->mZ, -MAX_WBITS);
    // mActive is set only on success, so End does not call inflateEnd on a state that was never
    // set up.
    mActive = status == Z_OK;
    return status;
}

void LPdfInflater::End() {
    if (mActive)
        inflateEnd(&mState->mZ);
    mActive = false;
}

int LPdfInflater::Inflate(const uint8_t*& ioIn, size_t& ioInCount, uint8_t* outBuffer,
                          size_t inCapacity, size_t& outProduced) {
    outProduced = 0;
    if (!mActive)
        return Z_STREAM_ERROR;
    z_stream& z = mState->mZ;
    z.next_in = const_cast<Bytef*>(ioIn);
    z.avail_in = ZlibSpan(ioInCount);
    z.next_out = outBuffer;
    z.avail_out = ZlibSpan(inCapacity);
    // The counts are taken after clamping, so the differences below are what zlib really used,
    // also when the caller's span is larger than a uInt.
    const uInt inBefore = z.avail_in;
    const uInt outBefore = z.avail_out;
    const int status = inflate(&z, Z_NO_FLUSH);
    const size_t consumed = inBefore - z.avail_in;
    outProduced = outBefore - z.avail_out;
    ioIn += consumed;
    ioInCount -= consumed;
    if (outProduced > 0)
        mAdler = uint32_t(adler32(mAdler, outBuffer, uInt(outProduced)));
    return status;
}

const char* LPdfInflater::GetMessage() const {
    return mState->mZ.msg != nullptr ? mState->mZ.msg : "invalid deflate data";
}

struct LPdfDeflater::State {
    z_stream mZ{};
};

LPdfDeflater::LPdfDeflater() : mState(std::make_unique<State>()) {}

LPdfDeflater::~LPdfDeflater() {
    End();
}

int LPdfDeflater::Init(int inLevel) {
    End();
    mState->mZ = z_stream{};
    const int status =
        deflateInit2(&mState->mZ, inLevel, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    mActive = status == Z_OK;
    return status;
}

void LPdfDeflater::End() {
    if (mActive)
        deflateEnd(&mState->mZ);
    mActive = false;
}

int LPdfDeflater::Deflate(const uint8_t*& ioIn, size_t& ioInCount, uint8_t* outBuffer,
                          size_t inCapacity, size_t& outProduced, bool inFinish) {
    outProduced = 0;
    if (!mActive)
        return Z_STREAM_ERROR;
    z_stream& z = mState->mZ;
    z.next_in = const_cast<Bytef*>(ioIn);
    z.avail_in = ZlibSpan(ioInCount);
    z.next_out = outBuffer;
    z.avail_out = ZlibSpan(inCapacity);
    const uInt inBefore = z.avail_in;
    const uInt outBefore = z.avail_out;
    // Finish only when all the input is handed over in this call.
    const bool finish = inFinish && z.avail_in == ioInCount;
    // zlib takes no new input once Z_FINISH was given, so a clamped span goes in with Z_NO_FLUSH
    // and a later call finishes the stream.
    const int status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    const size_t consumed = inBefore - z.avail_in;
    outProduced = outBefore - z.avail_out;
    ioIn += consumed;
    ioInCount -= consumed;
    return status;
}

const char* LPdfDeflater::GetMessage() const {
    return mState->mZ.msg != nullptr ? mState->mZ.msg : "deflate failed";
}
