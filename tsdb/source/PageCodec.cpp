// The page-codec VFS. The main database file learns its page size from the
// database header (bytes 16 and 17 of page 1) as page 1 passes through; until
// then only page 1 is read, so the offset within the page is the file offset.
// A rollback journal learns the page size from its header (bytes 24 to 27);
// its page images are the reads and writes of exactly one page at an offset
// of 4 modulo 8 (each record is a 4-byte page number, the page, a 4-byte
// checksum, after a header of whole sectors), which no header field shares.
#include "tsdb/source/PageCodec.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tsdb {

// The cut to length comes before the reversal, so the pad comes from the front of the text. "abc"
// with length 2 and constant 1 keeps "ab", reverses it to "ba" and gives the bytes 0x63 0x60.
std::string pageCodecPad(std::string_view keyText, std::size_t length, uint8_t constant) {
    std::string key(keyText.substr(0, length));
    const std::size_t zero = key.find('\0');
    if (zero != std::string::npos)
        key.resize(zero);
    std::string pad(key.rbegin(), key.rend());
    for (char& c : pad)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ constant);
    // A key byte equal to the constant has just become zero and ends the pad: "abc" with constant
    // 0x62 gives 01 00 03, which leaves a single byte.
    const std::size_t end = pad.find('\0');
    if (end != std::string::npos)
        pad.resize(end);
    return pad;
}

// XOR undoes itself, so the same call both encodes and decodes, and the length never changes. An
// empty pad leaves the bytes as they are.
void pageTransform(unsigned char* bytes, std::size_t count, uint64_t offsetInPage,
                   const std::string& pad) noexcept {
    const std::size_t n = pad.size();
    if (n == 0)
        return;
    std::size_t k = static_cast<std::size_t>(offsetInPage % n);
    // The pad repeated from its place k over a whole number of pads: every
    // block of that length starts at place k again, and the XOR of a block
    // is a plain loop the compiler widens.
    constexpr std::size_t kBlock = 512;
    // A pad longer than the block would not fit the pattern array, and a run shorter than two pads
    // gains nothing from it. This loop gives the same result byte by byte.
    if (n > kBlock || count < 2 * n) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] ^= static_cast<unsigned char>(pad[k]);
            if (++k == n)
                k = 0;
        }
        return;
    }
    // Rounded down to whole pads, or the next block would start at the wrong pad place: n = 12
    // gives 42 pads, 504 bytes, and the last 8 bytes of the array stay unused.
    const std::size_t length = (kBlock / n) * n;
    unsigned char pattern[kBlock];
    for (std::size_t i = 0; i < length; ++i) {
        pattern[i] = static_cast<unsigned char>(pad[k]);
        if (++k == n)
            k = 0;
    }
    std::size_t done = 0;
    for (; done + length <= count; done += length)
        for (std::size_t i = 0; i < length; ++i)
            bytes[done + i] ^= pattern[i];
    // The tail is shorter than one pattern and starts at its index 0, because done is a multiple
    // of length.
    for (std::size_t i = 0; done + i < count; ++i)
        bytes[done + i] ^= pattern[i];
}

namespace {

// vfs.pAppData points back at this object and vfs.zName into name, so it must neither move nor be
// freed while SQLite has it registered.
struct CodecVfs {
    sqlite3_vfs vfs;
    sqlite3_vfs* real;
    std::string pad;
    std::string name;
};

enum class FileKind { mainDb, journal };

// base must stay the first member, since SQLite passes its address and codecFile casts it back.
// The memory comes raw from SQLite, so buffer is constructed and destroyed by hand in codecOpen
// and codecClose.
struct CodecFile {
    sqlite3_file base;
    const CodecVfs* codec;
    FileKind kind;
    // Zero until a header has passed through. Each open file learns its own value; the database
    // and its journal do not share it.
    uint32_t pageSize;
    std::vector<unsigned char> buffer; // encoded copy of a write
    sqlite3_file* real;                // lies right after this structure
};

CodecFile* codecFile(sqlite3_file* f) {
    return reinterpret_cast<CodecFile*>(f);
}

// The AND is zero only for a power of two: 4096 & 4095 is 0, while 4000 & 3999 is not.
bool validPageSize(uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Page size from a plain database header at the start of the buffer.
void learnFromDatabaseHeader(CodecFile* file, const unsigned char* plain, int amount) {
    // The 16 bytes compared include the terminating zero, and 18 are needed to reach the size
    // field. A buffer that fails the test leaves the size learned earlier in place.
    static const char kMagic[] = "SQLite format 3";
    if (amount < 18 || std::memcmp(plain, kMagic, 16) != 0)
        return;
    // Two bytes cannot hold 65536, so the format stores 1 for it. Bytes 0x10 0x00 give 4096.
    uint32_t size = (uint32_t(plain[16]) << 8) | plain[17];
    if (size == 1)
        size = 65536;
    if (validPageSize(size))
        file->pageSize = size;
}

// Transforms a buffer that starts at a file offset of the main database,
// page by page.
void transformMain(const CodecFile* file, unsigned char* bytes, std::size_t count,
                   sqlite3_int64 offset) {
    const uint64_t pageSize = file->pageSize;
    if (pageSize == 0) {
        pageTransform(bytes, count, static_cast<uint64_t>(offset), file->codec->pad);
        return;
    }
    std::size_t done = 0;
    while (done < count) {
        // The pad restarts at each page, so a run that crosses a boundary is split there. With
        // 4096-byte pages, 200 bytes at offset 4000 become 96 bytes from place 4000 and 104 from
        // place 0.
        const uint64_t inPage = static_cast<uint64_t>(offset + done) % pageSize;
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<uint64_t>(pageSize - inPage, count - done));
        pageTransform(bytes + done, chunk, inPage, file->codec->pad);
        done += chunk;
    }
}

// With a 512-byte header and 1024-byte pages the first image lies at 516 and the next at 516 +
// 1032 = 1548, both 4 modulo 8. Before the page size is known nothing counts as a page image.
bool isJournalPage(const CodecFile* file, int amount, sqlite3_int64 offset) {
    return file->pageSize != 0 && static_cast<uint32_t>(amount) == file->pageSize &&
           offset % 8 == 4;
}

// Bytes a read really delivered: a short read fills the rest with zeros,
// which must stay zeros.
std::size_t deliveredBytes(sqlite3_file* real, int rc, int amount, sqlite3_int64 offset) {
    if (rc == SQLITE_OK)
        return static_cast<std::size_t>(amount);
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || size <= offset)
        return 0;
    return static_cast<std::size_t>(std::min<sqlite3_int64>(size - offset, amount));
}

int codecClose(sqlite3_file* f) {
    CodecFile* file = codecFile(f);
    int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    // SQLite releases the file's memory without running destructors, so the vector has to free its
    // storage here.
    file->buffer.~vector();
    return rc;
}

int codecRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    CodecFile* file = codecFile(f);
    int rc = file->real->pMethods->xRead(file->real, data, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    auto* bytes = static_cast<unsigned char*>(data);
    const std::size_t n = deliveredBytes(file->real, rc, amount, offset);
    if (file->kind == FileKind::mainDb) {
        // Decoding comes first, because the header can be recognised only in plain bytes.
        // codecWrite has plain bytes already and learns before it encodes.
        transformMain(file, bytes, n, offset);
        if (offset == 0)
            learnFromDatabaseHeader(file, bytes, static_cast<int>(n));
    } else if (isJournalPage(file, amount, offset)) {
        // A page image starts at the beginning of its page, so its place in the pad is 0 whatever
        // its offset in the journal.
        pageTransform(bytes, n, 0, file->codec->pad);
    } else if (offset == 24 && amount == 4 && n == 4) {
        // The journal header itself is stored plain, so the size can be read from the buffer
        // directly.
        const uint32_t size = readBigEndian32(bytes);
        if (validPageSize(size))
            file->pageSize = size;
    }
    return rc;
}

int codecWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    CodecFile* file = codecFile(f);
    const auto* plain = static_cast<const unsigned char*>(data);
    bool transform = false;
    if (file->kind == FileKind::mainDb) {
        // Learning first lets this very write be split at the right page boundaries when it sets
        // or changes the page size.
        if (offset == 0)
            learnFromDatabaseHeader(file, plain, amount);
        transform = true;
    } else if (isJournalPage(file, amount, offset)) {
        transform = true;
    } else if (offset % 8 == 0 && amount >= 28) {
        // At least 28 bytes are needed for the field at 24 to 27 to lie inside the buffer. The
        // header is then written unchanged, since transform stays false.
        const uint32_t size = readBigEndian32(plain + 24); // a journal header
        if (validPageSize(size))
            file->pageSize = size;
    }
    if (!transform)
        return file->real->pMethods->xWrite(file->real, data, amount, offset);
    // The engine keeps the plain page in its cache: encode a copy.
    file->buffer.assign(plain, plain + amount);
    if (file->kind == FileKind::mainDb)
        transformMain(file, file->buffer.data(), file->buffer.size(), offset);
    else
        pageTransform(file->buffer.data(), file->buffer.size(), 0, file->codec->pad);
    return file->real->pMethods->xWrite(file->real, file->buffer.data(), amount, offset);
}

// This and the calls below pass on the inner file, not the wrapper. Offsets and sizes need no
// conversion, because the transform keeps every byte at its place.
int codecTruncate(sqlite3_file* f, sqlite3_int64 size) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xTruncate(r, size);
}
int codecSync(sqlite3_file* f, int flags) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xSync(r, flags);
}
int codecFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xFileSize(r, size);
}
int codecLock(sqlite3_file* f, int level) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xLock(r, level);
}
int codecUnlock(sqlite3_file* f, int level) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xUnlock(r, level);
}
int codecCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xCheckReservedLock(r, out);
}
int codecFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xFileControl(r, op, arg);
}
int codecSectorSize(sqlite3_file* f) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xSectorSize(r);
}
int codecDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* r = codecFile(f)->real;
    return r->pMethods->xDeviceCharacteristics(r);
}

// Version 1: no shared memory (so no WAL file of plain pages) and no memory
// mapping (every page passes through xRead).
const sqlite3_io_methods kCodecMethods = {
    1,
    codecClose,
    codecRead,
    codecWrite,
    codecTruncate,
    codecSync,
    codecFileSize,
    codecLock,
    codecUnlock,
    codecCheckReservedLock,
    codecFileControl,
    codecSectorSize,
    codecDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The default VFS must get its own structure as the first argument, not the wrapper's, since it
// may look up its own data there.
sqlite3_vfs* realOf(sqlite3_vfs* vfs) {
    return static_cast<CodecVfs*>(vfs->pAppData)->real;
}

int codecOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    const CodecVfs* codec = static_cast<CodecVfs*>(vfs->pAppData);
    sqlite3_vfs* real = codec->real;
    // Files that fail this test are opened by the default VFS straight into f. They then carry its
    // method table, so their reads and writes never reach the codec.
    const bool wrapped = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) != 0 &&
                         name != nullptr && (flags & SQLITE_OPEN_MEMORY) == 0;
    if (!wrapped)
        return real->xOpen(real, name, f, flags, outFlags);
    CodecFile* file = codecFile(f);
    // The clearing must come before the vector is constructed, or it would wipe a live object. It
    // also sets pageSize to 0, meaning not yet learned.
    std::memset(static_cast<void*>(file), 0, sizeof(CodecFile));
    new (&file->buffer) std::vector<unsigned char>();
    file->codec = codec;
    file->kind = (flags & SQLITE_OPEN_MAIN_DB) ? FileKind::mainDb : FileKind::journal;
    // The inner file object takes the bytes behind this structure, which szOsFile reserves in
    // pageCodecVfs.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    int rc = real->xOpen(real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        file->buffer.~vector();
        // With a null method table SQLite does not call xClose after the failed open, which is why
        // the vector is destroyed here.
        f->pMethods = nullptr;
        return rc;
    }
    f->pMethods = &kCodecMethods;
    return SQLITE_OK;
}

int codecDelete(sqlite3_vfs* v, const char* name, int syncDir) {
    return realOf(v)->xDelete(realOf(v), name, syncDir);
}
int codecAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
    return realOf(v)->xAccess(realOf(v), name, flags, out);
}
int codecFullPathname(sqlite3_vfs* v, const char* name, int n, char* out) {
    return realOf(v)->xFullPathname(realOf(v), name, n, out);
}
void* codecDlOpen(sqlite3_vfs* v, const char* name) {
    return realOf(v)->xDlOpen(realOf(v), name);
}
void codecDlError(sqlite3_vfs* v, int n, char* out) {
    realOf(v)->xDlError(realOf(v), n, out);
}
void (*codecDlSym(sqlite3_vfs* v, void* handle, const char* symbol))(void) {
    return realOf(v)->xDlSym(realOf(v), handle, symbol);
}
void codecDlClose(sqlite3_vfs* v, void* handle) {
    realOf(v)->xDlClose(realOf(v), handle);
}
int codecRandomness(sqlite3_vfs* v, int n, char* out) {
    return realOf(v)->xRandomness(realOf(v), n, out);
}
int codecSleep(sqlite3_vfs* v, int micro) {
    return realOf(v)->xSleep(realOf(v), micro);
}
int codecCurrentTime(sqlite3_vfs* v, double* out) {
    return realOf(v)->xCurrentTime(realOf(v), out);
}
int codecGetLastError(sqlite3_vfs* v, int n, char* out) {
    return realOf(v)->xGetLastError ? realOf(v)->xGetLastError(realOf(v), n, out) : 0;
}
int codecCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) {
    return realOf(v)->xCurrentTimeInt64(realOf(v), out);
}

// Guards g_registry, whose entries are never erased, so the VFS objects and names handed out stay
// valid.
std::mutex g_registryMutex;
std::map<std::string, std::unique_ptr<CodecVfs>> g_registry;

} // namespace

const char* pageCodecVfs(const std::string& pad) {
    if (pad.empty())
        return nullptr;
    // Held through lookup and registration, so that two threads asking for the same new pad cannot
    // both register a VFS or take the same number.
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto found = g_registry.find(pad);
    if (found != g_registry.end())
        return found->second->name.c_str();
    sqlite3_initialize();
    // No codec is registered as the default, so a second pad is also laid over the plain VFS and
    // not over the first codec.
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (real == nullptr)
        return nullptr;
    auto codec = std::make_unique<CodecVfs>();
    codec->real = real;
    codec->pad = pad;
    codec->name = "tessarin-codec-" + std::to_string(g_registry.size() + 1);
    sqlite3_vfs& v = codec->vfs;
    std::memset(&v, 0, sizeof v);
    v.iVersion = 2;
    // SQLite allocates this many bytes per open file: the wrapper followed by the inner file
    // object.
    v.szOsFile = static_cast<int>(sizeof(CodecFile)) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    v.zName = codec->name.c_str();
    v.pAppData = codec.get();
    v.xOpen = codecOpen;
    v.xDelete = codecDelete;
    v.xAccess = codecAccess;
    v.xFullPathname = codecFullPathname;
    v.xDlOpen = codecDlOpen;
    v.xDlError = codecDlError;
    v.xDlSym = codecDlSym;
    v.xDlClose = codecDlClose;
    v.xRandomness = codecRandomness;
    v.xSleep = codecSleep;
    v.xCurrentTime = codecCurrentTime;
    v.xGetLastError = codecGetLastError;
    v.xCurrentTimeInt64 = codecCurrentTimeInt64;
    // On failure codec is still owned here and is freed on return.
    if (sqlite3_vfs_register(&v, 0) != SQLITE_OK)
        return nullptr;
    // Moving the pointer into the map does not move the object, so the name stays where it is.
    const char* name = codec->name.c_str();
    g_registry.emplace(pad, std::move(codec));
    return name;
}

} // namespace tsdb
