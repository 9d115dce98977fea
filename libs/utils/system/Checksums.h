// CRC-32 of ISO 3309 / ITU-T V.42, the checksum of zlib, gzip and PNG.
#pragma once

#include <cstdint>

// Feeds length bytes through the running checksum and answers the new one.
// A fresh checksum starts from 0; a null buffer answers 0 whatever the
// running value; an empty buffer leaves it unchanged.
std::uint32_t crc32_checksum(const void* bytes, std::uint32_t length, std::uint32_t running);
