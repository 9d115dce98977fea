#include "tsdb/source/ParallelDeflate.h"

#include "tsdb/source/TSDBException.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <future>
#include <vector>

#include <zlib.h>

namespace tsdb {

namespace {

constexpr std::size_t kWindowBytes = 32768;

using Bytes = std::vector<unsigned char>;

// Raw deflate at level 9 of one block, primed with dictionary; a sync flush
// ends every block but the last, a final block the last.
Bytes deflateBlock(const Bytes& dictionary, const Bytes& data, bool last) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw TSDBException(4);
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    if (!dictionary.empty() &&
        deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK)
        throw TSDBException(4);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size())
            out.resize(out.size() * 2);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(out.size() - produced);
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = out.size() - z.avail_out;
        if (last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw TSDBException(4);
    }
    out.resize(produced);
    return out;
}

// The next block of the input (short only at its end).
Bytes readBlock(std::istream& in) {
    Bytes block(kBlockBytes);
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    if (in.bad())
        throw TSDBException(4);
    block.resize(static_cast<std::size_t>(in.gcount()));
    return block;
}

} // namespace

void deflateLevel9Parallel(std::istream& in,
                           const std::function<void(const unsigned char*, std::size_t)>& sink,
                           unsigned threads) {
    threads = std::max(threads, 1u);
    // The zlib header of a level 9 stream with the full window.
    const unsigned char header[2] = {0x78, 0xDA};
    sink(header, sizeof header);
    uLong adler = adler32(0L, Z_NULL, 0);
    Bytes dictionary;
    bool ended = false;
    while (!ended) {
        struct Job {
            Bytes dictionary;
            Bytes data;
            bool last = false;
        };
        std::vector<Job> batch;
        while (batch.size() < threads && !ended) {
            Job job;
            job.data = readBlock(in);
            job.last = in.peek() == std::char_traits<char>::eof();
            if (in.bad())
                throw TSDBException(4);
            ended = job.last;
            adler = adler32(adler, job.data.data(), static_cast<uInt>(job.data.size()));
            job.dictionary = dictionary;
            // Only the last block is short: the window is this block's end.
            const std::size_t keep = std::min(job.data.size(), kWindowBytes);
            dictionary.assign(job.data.end() - std::ptrdiff_t(keep), job.data.end());
            batch.push_back(std::move(job));
        }
        std::vector<std::future<Bytes>> done;
        for (std::size_t i = 1; i < batch.size(); ++i)
            done.push_back(std::async(std::launch::async, [&job = batch[i]] {
                return deflateBlock(job.dictionary, job.data, job.last);
            }));
        // The first block on this thread; the futures are waited for on
        // every way out (their destructors wait).
        const Bytes first = deflateBlock(batch[0].dictionary, batch[0].data, batch[0].last);
        sink(first.data(), first.size());
        for (std::future<Bytes>& f : done) {
            const Bytes out = f.get();
            sink(out.data(), out.size());
        }
        boost::this_thread::interruption_point();
    }
    const unsigned char trailer[4] = {
        static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
        static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
    sink(trailer, sizeof trailer);
}

} // namespace tsdb
