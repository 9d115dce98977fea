// The metadata definition: which booking plug-in of the maker's service
// serves which publisher and publications (entries with "pcode", "ncode",
// "plugin"). Downloaded at start-up and after a database update on a
// thread that the process-wide cache owns and joins at exit; the first
// reader waits for a pending download, but never past one overall
// deadline, after which the download counts as failed (no entries).
#pragma once

#include "utils/record/umessage.h"

#include <chrono>
#include <functional>
#include <vector>

// Starts the download from METADATADEFINITIONURL and returns at once.
void fetchMetadataDefinition(const ustring& userName, const ustring& password);
// A copy of the cached entries, after waiting for a pending download.
std::vector<umessage> metadataDefinitionEntries();
// The overall deadline of one download (default 120 s); the HTTP time-out
// of the download is the same.
void setMetadataDefinitionDeadline(std::chrono::milliseconds deadline);
// For tests: starts a download that runs fetch instead of the HTTP query.
void startMetadataDefinitionFetch(std::function<std::vector<umessage>()> fetch);
