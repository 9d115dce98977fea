// The ICC profiles found in placed graphics are copied to files of their
// own, in the per-process temporary folder, for the checks to read.
#pragma once

#include <cstdio>
#include <string>

namespace placeditem {

// A new file in the per-process temporary folder, opened for writing; its
// path in path. nullptr when none can be made.
std::FILE* createTemporaryFile(const char* prefix, std::string& path);

} // namespace placeditem
