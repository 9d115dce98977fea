/*
 * Converts a database between its shared form and a working copy. On the way in, mirrorFromSource
 * opens the shared file, decodeSharedStream recognises its form from the first six bytes and
 * stacks the filters it needs, and pump pulls the data through them. On the way out,
 * writeEncodedCopy has encodeStream deflate the copy and then XOR it with the 32-byte key, so
 * decoding has to undo the XOR before it inflates. TSDBException 5 stands for failures on the way
 * in, 4 for those on the way out.
 */
#include "tsdb/source/MirrorCopy.h"

#include "tsdb/source/BufferFiltering.h"
#include "tsdb/source/PageCodec.h"
#include "tsdb/source/ParallelDeflate.h"
#include "tsdb/source/TSDBException.h"
#include "utils/file/FileTree.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

namespace tsdb {

namespace {

using namespace BufferFiltering;

void keyBytes(const DBKeySettings& keys, unsigned char (&out)[32]) {
    std::memcpy(out, keys.mirrorKey.data(), 32);
}

void pump(Source& top, std::ostream& out, int32_t failureCode,
          uint64_t limit = std::numeric_limits<uint64_t>::max()) {
    unsigned char block[4096];
    uint64_t written = 0;
    for (;;) {
        const int64_t n = top.read(block, sizeof block);
        if (n <= 0)
            break;
        // Since written never passes limit, the subtraction cannot wrap, while written + n could
        // near the 64-bit default. With limit 10000 and 8192 written, a block of 4096 exceeds the
        // remaining 1808 and is refused before any of it is written. A copy of exactly limit bytes
        // passes.
        if (static_cast<uint64_t>(n) > limit - written) {
            TS_LOG_ERROR("mirrorFromSource")
                << "the database copy would exceed " << static_cast<int64_t>(limit) << " bytes";
            throw TSDBException(failureCode);
        }
        written += static_cast<uint64_t>(n);
        out.write(reinterpret_cast<const char*>(block), n);
        if (!out)
            throw TSDBException(failureCode);
        // Lets another thread stop a long copy between blocks: Boost throws thread_interrupted
        // here, and the output stays partly written.
        boost::this_thread::interruption_point();
    }
    // The stream buffers its output, so a full disk may show only at this flush.
    out.flush();
    if (!out)
        throw TSDBException(failureCode);
}

} // namespace

// The forms are tried in turn, and encoded is what remains when no test matches. It is not a
// positive finding: a foreign file ends up there too and is left to the filters.
SharedFileForm sharedFileForm(const unsigned char (&first)[6], const DBKeySettings& keys) {
    static const unsigned char kMagic[6] = {'S', 'Q', 'L', 'i', 't', 'e'};
    if (std::memcmp(first, kMagic, 6) == 0)
        return SharedFileForm::plain;
    unsigned char scrambled[6];
    std::memcpy(scrambled, kMagic, 6);
    pageTransform(scrambled, 6, 0, keys.pagePad());
    if (std::memcmp(first, scrambled, 6) == 0)
        return SharedFileForm::pageScrambled;
    bool xorOnly = true;
    for (int i = 0; i < 6; ++i)
        xorOnly = xorOnly && (first[i] ^ keys.mirrorKey[i]) == kMagic[i];
    return xorOnly ? SharedFileForm::scrambledOnly : SharedFileForm::encoded;
}

uint64_t copyLimitSetting() {
    int64_t megabytes = static_cast<int64_t>(kDefaultCopyLimitMB);
    try {
        UserSettings settings;
        const int stored = settings.get_int(kCopyLimitSettingName, int(kDefaultCopyLimitMB));
        // Zero and negative settings are ignored, and the default stays.
        if (stored >= 1)
            megabytes = stored;
    } catch (const std::exception&) {
        // no settings store: the default
    }
    // The shift turns megabytes into bytes in 64 bits: 4096 gives 4294967296, which a 32-bit int
    // could not hold.
    return static_cast<uint64_t>(megabytes) << 20;
}

void decodeSharedStream(std::istream& in, std::ostream& out, const DBKeySettings& keys,
                        uint64_t limit) {
    unsigned char first[6];
    in.read(reinterpret_cast<char*>(first), 6);
    if (in.gcount() != 6) {
        TS_LOG_ERROR("mirrorFromSource") << "damaged database copy: shorter than six bytes";
        throw TSDBNotADatabase();
    }
    // The six bytes belong to the data, so the stream is rewound for the chain to read them again.
    // The input therefore has to be seekable.
    in.clear();
    in.seekg(0);
    if (!in)
        throw TSDBException(5);
    unsigned char key[32];
    keyBytes(keys, key);
    std::unique_ptr<Source> chain = std::make_unique<IStreamSource>(in);
    switch (sharedFileForm(first, keys)) {
    // No filter is added for either form, so page scrambling stays in the copy.
    case SharedFileForm::plain:
    case SharedFileForm::pageScrambled:
        break;
    case SharedFileForm::scrambledOnly:
        chain = std::make_unique<DecryptEncryptFilter>(std::move(chain), key);
        break;
    case SharedFileForm::encoded:
        // Each filter takes over the chain built so far, and pump reads from the last one: file,
        // then XOR, then inflation.
        chain = std::make_unique<DecryptEncryptFilter>(std::move(chain), key);
        chain = std::make_unique<ZLibDecompressorFilter>(std::move(chain));
        break;
    }
    // The limit counts decoded bytes, so a small file that inflates beyond it is stopped as well.
    pump(*chain, out, 5, limit);
}

// hardware_concurrency may report 0 when the number is unknown; the clamp makes that one thread.
void encodeStream(std::istream& in, std::ostream& out, const DBKeySettings& keys) {
    unsigned char key[32];
    keyBytes(keys, key);
    // The level 9 stream is the longest step of a synchronisation's
    // commit: its blocks are deflated on up to four threads.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Counts over the whole stream, not per block, because the key runs on across block borders:
    // after a first block of 50 bytes the next starts with key[18].
    uint64_t position = 0;
    std::vector<unsigned char> scrambled;
    deflateLevel9Parallel(
        in,
        [&](const unsigned char* data, std::size_t size) {
            scrambled.assign(data, data + size);
            for (unsigned char& byte : scrambled)
                byte ^= key[position++ % 32];
            out.write(reinterpret_cast<const char*>(scrambled.data()),
                      static_cast<std::streamsize>(scrambled.size()));
            if (!out)
                throw TSDBException(4);
        },
        threads);
    out.flush();
    if (!out)
        throw TSDBException(4);
}

void mirrorFromSource(const UFileSpecCore& source, const UFileSpecCore& copy,
                      const DBKeySettings& keys, uint64_t limit) {
    // Only a regular file is read: a named pipe or a device in its place
    // would hold the copy for ever or never end.
    const int fd = tsu::file::open_regular_file(source.native_path().c_str());
    if (fd < 0) {
        TS_LOG_ERROR("mirrorFromSource") << "cannot read " << source.path();
        throw TSDBException(5);
    }
    // The buffer takes over the descriptor and closes it when destroyed, also when an exception
    // leaves the function.
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
    std::istream in(&buffer);
    std::ofstream out;
    copy.open_ofstream(out, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        throw TSDBException(5);
    decodeSharedStream(in, out, keys, limit);
    // Closing by hand brings out an error in the last write, which the destructor would swallow.
    out.close();
    if (!out)
        throw TSDBException(5);
}

// The two paths must name different files, since the target is emptied on opening, before the copy
// is read. A failure after that leaves the target incomplete.
void writeEncodedCopy(const UFileSpecCore& copy, const UFileSpecCore& target,
                      const DBKeySettings& keys) {
    std::ifstream in;
    copy.open_ifstream(in, std::ios::binary);
    if (!in.is_open())
        throw TSDBException(4);
    std::ofstream out;
    target.open_ofstream(out, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        throw TSDBException(4);
    encodeStream(in, out, keys);
    out.close();
    if (!out)
        throw TSDBException(4);
}

} // namespace tsdb
