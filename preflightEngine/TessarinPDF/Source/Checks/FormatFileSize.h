// The size of a file as the problem texts show it: whole bytes below one
// kilobyte, then kilobytes, megabytes or gigabytes (binary multiples) with
// one decimal at most. The unit word stays in the template so that it can be
// translated; the number is the argument.
#pragma once

#include "utils/string/ucomposed_string.h"

#include <cstdint>

// "%0 bytes", "%0 KB", "%0 MB" or "%0 GB" with the number as argument
// (1536 bytes give "1.5" with "%0 KB"; trailing zeros are dropped).
ucomposed_string FormatFileSize(uint64_t inBytes);
