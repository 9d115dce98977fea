// Durable file replacement for the database files: the shared file lives
// on a network folder and the working copy must survive a crash, so a new
// file's data and its folder entry reach the storage before it takes the
// place of the old one, and the rename itself is made durable after.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <functional>
#include <string>

namespace tsdb {

// Flushes the file's data, or the folder's entries, to the storage. False on
// failure; a folder whose file system cannot flush folders counts as
// flushed.
bool syncFile(const UFileSpecCore& file);
bool syncFolderOf(const UFileSpecCore& file);

// Flushes from and its folder, renames it to to (same folder) and flushes
// the folder again. False, with from left in place, when a flush before the
// rename or the rename fails.
bool renameDurably(const UFileSpecCore& from, const UFileSpecCore& to);

// Called with the native path of every file or folder flushed (tests).
void setSyncObserver(std::function<void(const std::string&)> observer);

} // namespace tsdb
