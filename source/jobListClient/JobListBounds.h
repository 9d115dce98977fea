// The bounds every job-list exchange runs under: a reply of at most 64 MiB,
// read uncompressed (none is asked for, a compressed one is refused), nested
// at most kJobListMaxNesting elements deep, with at most 100001 jobs, and
// time-outs for connecting, sending and each wait for data.
#pragma once

#include <cstdint>

struct soap;

inline constexpr std::uint64_t kJobListMaxReplyBytes = 64ull << 20;
inline constexpr unsigned kJobListMaxNesting = 32;

void boundJobListContext(struct soap* soap, int timeoutSeconds);
