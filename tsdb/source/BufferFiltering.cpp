/*
 * Carries out the reads of the byte stages: a call on the last stage pulls from those above it.
 * The zlib stages keep their input block and z_stream between calls, so successive reads continue
 * one stream and a stage serves for one pass only. The XOR stage works in place in the caller's
 * buffer. The end of data is -1, while failures leave as exceptions.
 */
#include "tsdb/source/BufferFiltering.h"

#include "tsdb/source/TSDBException.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace BufferFiltering {

namespace {

// Logs the reason, since the exception is built without one. It never returns, so code after a
// check may rely on it.
[[noreturn]] void damaged(const char* what) {
    TS_LOG_ERROR("ZLibDecompressorFilter::read") << "damaged database copy: " << what;
    throw TSDBNotADatabase();
}

// zlib counts in uInt, so a larger request is filled only in part and the caller must read on
// until -1.
uInt chunkOf(int64_t size) {
    return static_cast<uInt>(std::min<int64_t>(size, UINT_MAX));
}

} // namespace

int64_t IStreamSource::read(unsigned char* buffer, int64_t size) {
    if (size == 0)
        return 0;
    m_stream.read(reinterpret_cast<char*>(buffer), size);
    // A short last read sets failbit but still delivers bytes: with 10 left and 16 asked, this
    // returns 10 and the next call -1.
    const int64_t count = m_stream.gcount();
    if (m_stream.bad())
        throw TSDBException(5);
    return count > 0 ? count : -1;
}

ZLibCompressorFilter::~ZLibCompressorFilter() {
    if (m_initialised)
        deflateEnd(&m_zlib);
}

int64_t ZLibCompressorFilter::read(unsigned char* buffer, int64_t size) {
    if (!m_initialised) {
        if (deflateInit(&m_zlib, 9) != Z_OK)
            throw TSDBException(4);
        m_initialised = true;
    }
    // Once finished, even a request for 0 bytes answers -1.
    if (size == 0 || m_finished)
        return m_finished ? -1 : 0;
    m_zlib.next_out = buffer;
    m_zlib.avail_out = chunkOf(size);
    while (m_zlib.avail_out > 0 && !m_finished) {
        // Input is refilled only when used up, as next_in points into m_input.
        if (m_zlib.avail_in == 0 && !m_inputEnded) {
            const int64_t got = m_source ? m_source->read(m_input.data(), m_input.size()) : -1;
            m_zlib.next_in = m_input.data();
            m_zlib.avail_in = got > 0 ? static_cast<uInt>(got) : 0;
            if (got <= 0)
                m_inputEnded = true;
        }
        // After the input ends, Z_FINISH is repeated, across reads if need be, until Z_STREAM_END.
        // Z_BUF_ERROR only means no progress was possible.
        const int rc = deflate(&m_zlib, m_inputEnded ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            m_finished = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw TSDBException(4);
    }
    const int64_t produced = static_cast<int64_t>(chunkOf(size) - m_zlib.avail_out);
    return produced > 0 ? produced : -1;
}

ZLibDecompressorFilter::~ZLibDecompressorFilter() {
    if (m_initialised)
        inflateEnd(&m_zlib);
}

int64_t ZLibDecompressorFilter::read(unsigned char* buffer, int64_t size) {
    if (!m_initialised) {
        if (inflateInit(&m_zlib) != Z_OK)
            throw TSDBException(5);
        m_initialised = true;
    }
    if (size == 0 || m_finished)
        return m_finished ? -1 : 0;
    m_zlib.next_out = buffer;
    m_zlib.avail_out = chunkOf(size);
    while (m_zlib.avail_out > 0 && !m_finished) {
        if (m_zlib.avail_in == 0) {
            const int64_t got = m_source ? m_source->read(m_input.data(), m_input.size()) : -1;
            if (got <= 0)
                damaged("the data end before the compressed stream");
            m_zlib.next_in = m_input.data();
            m_zlib.avail_in = static_cast<uInt>(got);
        }
        const int rc = inflate(&m_zlib, Z_NO_FLUSH);
        // Bytes after the end of the stream are not passed on.
        if (rc == Z_STREAM_END)
            m_finished = true;
        else if (rc == Z_BUF_ERROR && m_zlib.avail_in == 0)
            continue; // needs more input
        else if (rc != Z_OK)
            damaged(m_zlib.msg != nullptr ? m_zlib.msg : "inflate failed");
    }
    const int64_t produced = static_cast<int64_t>(chunkOf(size) - m_zlib.avail_out);
    return produced > 0 ? produced : -1;
}

DecryptEncryptFilter::DecryptEncryptFilter(std::unique_ptr<Source> source,
                                           const unsigned char (&key)[32])
    : Filter(std::move(source)) {
    std::memcpy(m_key, key, 32);
}

int64_t DecryptEncryptFilter::read(unsigned char* buffer, int64_t size) {
    const int64_t count = m_source ? m_source->read(buffer, size) : -1;
    if (count <= 0)
        return count;
    for (int64_t i = 0; i < count; ++i)
        buffer[i] ^= m_key[(m_position + static_cast<uint64_t>(i)) % 32];
    // The position runs across reads, so block sizes do not matter: after 40 bytes the next one
    // uses key byte 40 % 32 = 8.
    m_position += static_cast<uint64_t>(count);
    return count;
}

} // namespace BufferFiltering
