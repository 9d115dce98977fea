// Waiting until a written output is stored on the disk: the file's own data
// and the entries of its folder, not the whole file system.
#pragma once

#include "utils/file/UFileSpecCore.h"

// Flushes a file's data, or a folder's entries, to the disk (fsync); false
// when it cannot be opened or the disk reports a failure.
bool SyncToDisk(const UFileSpecCore& inPath, bool inFolder);

// Replaces what SyncToDisk does (tests): the replacement answers for the
// path and whether it is a folder; null restores fsync.
void SetOutputSyncForTesting(bool (*inSync)(const UFileSpecCore& inPath, bool inFolder));
