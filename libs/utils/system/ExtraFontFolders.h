// The extra font folders handed to the PostScript normaliser after its own
// resources folder. The set starts empty and nothing adds to it yet; it is
// read-only after start-up.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <set>

inline constexpr std::int32_t kExtraFontFoldersGeneration = 1;

// The process-wide set of folders, in order; generation receives its
// generation number, which the normaliser request carries as
// "FontPathsGenerationNum".
const std::set<ustring>& extra_font_folders(std::int32_t& generation);
