// The page codec of the database file: every page of the main database file
// is XORed with a short repeating pad that restarts at each page, and so are
// the page images in its rollback journal. Temporary and in-memory databases
// stay plain.
//
// The codec is a VFS of ours registered over the default one: reads and
// writes of a main database file (and of its journal's page images) pass
// through the page transform, every other call goes to the default VFS
// unchanged. Opening a connection through the VFS of a pad is "keying" it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsdb {

// The pad of a key: the first length bytes of the text (fewer when the text
// is shorter), in reverse order, each XORed with the constant. A pad holding
// a zero byte ends there (the key text and constant are chosen so that none
// does).
std::string pageCodecPad(std::string_view keyText, std::size_t length, uint8_t constant);

// XORs count bytes that start offsetInPage bytes into a page with the pad
// (pad index = position within the page modulo the pad length).
void pageTransform(unsigned char* bytes, std::size_t count, uint64_t offsetInPage,
                   const std::string& pad) noexcept;

// The name of the VFS that applies the pad, registered (not as the default)
// on first use and kept for the rest of the process. An empty pad gives the
// default VFS (nullptr name).
const char* pageCodecVfs(const std::string& pad);

} // namespace tsdb
