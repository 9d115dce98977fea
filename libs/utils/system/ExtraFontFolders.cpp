/*
 * Hands out one constant, empty set together with its fixed generation number.
 */
#include "utils/system/ExtraFontFolders.h"

namespace {
const std::set<ustring> g_folders;
}

const std::set<ustring>& extra_font_folders(std::int32_t& generation) {
    generation = kExtraFontFoldersGeneration;
    return g_folders;
}
