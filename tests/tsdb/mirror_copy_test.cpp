// The shared file's forms: decoding each into the working copy, the encoded
// form written back, and damaged copies.
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/PageCodec.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb_fixture.h"

#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

using tsdb::SharedFileForm;

// Runs the shared-file codec over strings in memory and over real files, with the default keys for
// both directions. The string helpers wrap the stream functions, and small SQLite databases supply
// realistic input. Encoding deflates the bytes and then XORs them with a 32-byte key repeated by
// position; decoding first tells the form from the leading bytes, then undoes only the layers that
// form has. Bad input must surface as a TSDBException with code 5, and the tests also hold the
// output to its size limit.
const DBKeySettings keys = DBKeySettings::defaults();

const uint64_t kNoLimit = UINT64_MAX;

// Returns the output only on success: when decoding throws, the partial text is lost, so a test
// that needs it must call decodeSharedStream() with a stream of its own.
std::string decode(const std::string& bytes, uint64_t limit = kNoLimit) {
    std::istringstream in(bytes);
    std::ostringstream out;
    tsdb::decodeSharedStream(in, out, keys, limit);
    return out.str();
}

std::string encode(const std::string& bytes) {
    std::istringstream in(bytes);
    std::ostringstream out;
    tsdb::encodeStream(in, out, keys);
    return out.str();
}

// The file name depends on whether the pad is empty, so a plain and a keyed database can share one
// scratch folder. The database object is destroyed on return, before the caller reads the file.
std::string keyedDatabase(const tsdbtest::ScratchFolder& scratch, const std::string& pad) {
    const std::string path = scratch.file(pad.empty() ? "plain.db" : "keyed.db");
    SQLiteDB::Options options;
    options.pad = pad;
    SQLiteDB db(UFileSpecCore(path.c_str()), options);
    db.exec("CREATE TABLE user (v); CREATE TABLE t (b);");
    // Random content hardly compresses and makes the file span many pages.
    db.exec("INSERT INTO t VALUES (randomblob(100000));");
    return path;
}

// Needs at least 6 bytes of input, because the copy below does not check the length.
std::string formOf(const std::string& bytes) {
    unsigned char first[6];
    std::memcpy(first, bytes.data(), 6);
    switch (tsdb::sharedFileForm(first, keys)) {
    case SharedFileForm::plain:
        return "plain";
    case SharedFileForm::pageScrambled:
        return "pageScrambled";
    case SharedFileForm::scrambledOnly:
        return "scrambledOnly";
    case SharedFileForm::encoded:
        return "encoded";
    }
    return "";
}

TEST(MirrorCopy, EveryAcceptedFormDecodesToTheDatabase) {
    tsdbtest::ScratchFolder scratch;
    const std::string plain = tsdbtest::readFile(keyedDatabase(scratch, ""));
    const std::string keyed = tsdbtest::readFile(keyedDatabase(scratch, keys.pagePad()));
    // Builds the form that has the position key but no deflate step, which encode() cannot
    // produce.
    std::string scrambled = plain;
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ keys.mirrorKey[i % 32]);
    struct Case {
        std::string input;
        std::string form;
        std::string expected;
    };
    // A keyed database comes back still keyed: decoding removes the shared file's layers and
    // leaves the page pad in place.
    const Case cases[] = {
        {plain, "plain", plain},
        {keyed, "pageScrambled", keyed},
        {scrambled, "scrambledOnly", plain},
        {encode(keyed), "encoded", keyed},
        {encode(plain), "encoded", plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formOf(c.input), c.form);
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary databases.
        EXPECT_TRUE(decode(c.input) == c.expected) << c.form;
    }
}

TEST(MirrorCopy, EncodedFormIsZlibLevel9UnderThePositionKey) {
    EXPECT_EQ(keys.mirrorKey[31], 0);
    // Every third byte is random and the rest are zero, so the data shrinks but still yields a
    // long stream. The fixed seed repeats the same bytes on each run.
    std::string data(300000, '\0');
    std::mt19937 random(7);
    for (std::size_t i = 0; i < data.size(); i += 3)
        data[i] = static_cast<char>(random());
    const std::string encoded = encode(data);
    // XOR with the same key byte restores the original, so this loop exposes the bare zlib stream.
    std::string stream = encoded;
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>(stream[i] ^ keys.mirrorKey[i % 32]);
    // 0x78 announces deflate with a 32 KiB window, and 0xDA marks the highest compression setting
    // and completes the header checksum.
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA);
    // Key byte 31 is 0, so positions 31, 63, 95 and so on pass through the XOR unchanged.
    for (std::size_t i = 31; i < encoded.size(); i += 32)
        ASSERT_EQ(encoded[i], stream[i]) << i;
    EXPECT_TRUE(decode(encoded) == data);
    // Sizes at the edges of the 131072-byte input buffer round-trip too.
    for (std::size_t size : {std::size_t(6), std::size_t(131071), std::size_t(131072),
                             std::size_t(131073), std::size_t(262144)}) {
        const std::string piece = data.substr(0, size);
        EXPECT_TRUE(decode(encode(piece)) == piece) << size;
    }
}

TEST(MirrorCopy, DamagedOrShortCopiesAreErrors) {
    std::string data(200000, 'x');
    for (std::size_t i = 0; i < data.size(); i += 7)
        data[i] = static_cast<char>(i);
    const std::string encoded = encode(data);
    std::string flipped = encoded;
    flipped[encoded.size() / 2] ^= 0x55;
    // Losing just the last byte cuts into the checksum that ends a zlib stream. All the data may
    // already be inflated by then, yet the copy must still be rejected. The later entries are
    // shorter than the 6 bytes needed to tell the form, or match no form.
    const std::string cases[] = {encoded.substr(0, encoded.size() / 2),
                                 encoded.substr(0, encoded.size() - 1),
                                 flipped,
                                 "abc",
                                 std::string(),
                                 std::string("\x01\x02\x03\x04\x05\x06\x07", 7)};
    for (const std::string& bad : cases) {
        try {
            decode(bad);
            ADD_FAILURE() << "size " << bad.size();
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), 5);
        }
    }
}

TEST(MirrorCopy, DecodingStopsAtTheSizeLimit) {
    const std::string zeros(8u << 20, '\0');
    const std::string encoded = encode(zeros);
    // 8 MiB of zeros shrink to under 20000 bytes, so the size of the input says little about the
    // size of the output.
    EXPECT_LT(encoded.size(), 20000u);
    std::istringstream in(encoded);
    std::ostringstream out;
    try {
        tsdb::decodeSharedStream(in, out, keys, 1u << 20);
        ADD_FAILURE();
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 5);
    }
    // The limit must hold for what was already written when the exception came, not just for the
    // final total.
    EXPECT_LE(out.str().size(), 1u << 20);
    EXPECT_TRUE(decode(encoded, zeros.size()) == zeros); // a copy of exactly the limit passes
}

// The stream is deflated in 1 MiB blocks on several threads: inputs at
// the blocks' edges and over several batches of blocks give one zlib
// stream that plain zlib inflates back, about as small as one deflate over
// the whole (each block sees the 32 KiB before it).
TEST(MirrorCopy, BlocksDeflatedApartFormOneStreamAsSmallAsOne) {
    const std::size_t block = std::size_t(1) << 20;
    std::string text;
    std::mt19937 random(11);
    // Records that repeat with small changes, as a database's pages do, so
    // that matches reach back across block edges.
    while (text.size() < 9 * block + 17)
        text += "record " + std::to_string(random() % 5000) + " name " +
                std::to_string(random() % 97) + " colour CMYK profile ISO Coated v2\n";
    // Size 0 must still give a complete zlib stream, and one byte past a block edge leaves a last
    // block of a single byte.
    for (std::size_t size :
         {std::size_t(0), block - 1, block, block + 1, 4 * block, 4 * block + 1, 9 * block + 17}) {
        SCOPED_TRACE(size);
        const std::string piece = text.substr(0, size);
        const std::string encoded = encode(piece);
        std::string stream = encoded;
        for (std::size_t i = 0; i < stream.size(); ++i)
            stream[i] = static_cast<char>(stream[i] ^ keys.mirrorKey[i % 32]);
        // Goes in as the room available and comes out as the count inflated. A stream holding more
        // than the piece therefore fails with Z_BUF_ERROR, and one holding less fails the
        // comparison after the resize.
        uLongf length = static_cast<uLongf>(piece.size());
        std::string inflated(piece.size() + 1, '\0');
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                             reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size())),
                  Z_OK);
        inflated.resize(length);
        EXPECT_TRUE(inflated == piece);
        EXPECT_TRUE(decode(encoded) == piece);
        std::string single(compressBound(uLong(piece.size())), '\0');
        uLongf singleSize = static_cast<uLongf>(single.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(single.data()), &singleSize,
                            reinterpret_cast<const Bytef*>(piece.data()), uLong(piece.size()), 9),
                  Z_OK);
        // The fixed 64 bytes matter for tiny inputs: an empty piece deflates to 8 bytes, where 1%
        // would allow no extra byte at all.
        EXPECT_LE(double(stream.size()), double(singleSize) * 1.01 + 64);
    }
}

TEST(MirrorCopy, FilesRoundTripByteForByte) {
    tsdbtest::ScratchFolder scratch;
    const std::string working = keyedDatabase(scratch, keys.pagePad());
    const std::string shared = scratch.file("shared");
    const std::string back = scratch.file("back");
    tsdb::writeEncodedCopy(UFileSpecCore(working.c_str()), UFileSpecCore(shared.c_str()), keys);
    // The working file is keyed, so this round trip also shows that the page pad survives both
    // directions.
    tsdb::mirrorFromSource(UFileSpecCore(shared.c_str()), UFileSpecCore(back.c_str()), keys,
                           kNoLimit);
    EXPECT_TRUE(tsdbtest::readFile(back) == tsdbtest::readFile(working));
    EXPECT_THROW(tsdb::mirrorFromSource(UFileSpecCore(scratch.file("missing").c_str()),
                                        UFileSpecCore(back.c_str()), keys, kNoLimit),
                 TSDBException);
}

// A shared file that is no regular file is refused before anything is read
// or a copy is begun: a named pipe would hold the copy until someone writes
// to it, a device would feed it without end.
TEST(MirrorCopy, OnlyARegularFileIsCopied) {
    tsdbtest::ScratchFolder scratch;
    const std::string pipe = scratch.file("pipe.db");
    ASSERT_TRUE(testsupport::makePipe(pipe));
    for (const std::string& source : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        // Both sources use the same target name, so a copy begun for the pipe would also show up
        // in the second pass.
        const std::string copy = scratch.file("copy");
        bool notADatabase = false;
        bool refused = false;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            try {
                tsdb::mirrorFromSource(UFileSpecCore(source.c_str()), UFileSpecCore(copy.c_str()),
                                       keys, 64u << 20);
            } catch (const TSDBNotADatabase&) {
                // Caught ahead of TSDBException to tell a verdict on the content from the code 5
                // refusal expected here.
                notADatabase = true;
            } catch (const TSDBException& e) {
                refused = e.code() == 5;
            }
        }));
        EXPECT_TRUE(refused);
        EXPECT_FALSE(notADatabase) << "the bytes were read";
        EXPECT_NE(::access(copy.c_str(), F_OK), 0) << "a copy was begun";
    }
}

} // namespace
