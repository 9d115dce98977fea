// One zlib stream (zlib wrapper, deflate at compression level 9) of a whole
// input, deflated on several threads at once.
//
// The input is cut into blocks of kBlockBytes. Each block is deflated on a
// thread of its own, primed with the 32 KiB of input before it (so that it
// finds the same matches as one deflate over the whole would), and every
// block but the last ends on a byte boundary with an empty stored block (a
// sync flush), so that the blocks join into one deflate stream. The zlib
// header, the joined blocks and the Adler-32 of the whole input form one
// stream that any inflate reads as it reads a single-threaded one.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>

namespace tsdb {

constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

// Reads in to its end and hands the stream to sink in order, piece by
// piece. Blocks go out in batches of up to threads at once (at least one),
// with an interruption point of the calling thread between batches.
// TSDBException 4 when the input cannot be read or zlib fails; what sink
// throws passes through.
void deflateLevel9Parallel(std::istream& in,
                           const std::function<void(const unsigned char*, std::size_t)>& sink,
                           unsigned threads);

} // namespace tsdb
