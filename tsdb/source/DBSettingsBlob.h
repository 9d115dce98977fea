// The check settings of a mechanical spec, read from its settings blob: a
// record keyed by check key, each entry a nested record with "sev",
// "fault", "warn", "note" and "P". The server sends some keys as pairs of
// entries; they are merged into one.
#pragma once

#include "tsdb/source/DBTypes.h"

#include <memory>

class umessage;

namespace tsdb {

// The settings of a blob (binary form of a record). A damaged blob keeps
// the keys read whole before the damage. Paired entries are merged,
// "Setting_TACSampleSize" turns its two parameters into limits and
// "Setting_PDFXVersion" makes "PDFXVersionKeyDoesNotMatch" a fault.
std::shared_ptr<umessage> readSettingsBlob(const DB_BLOB_t& blob);

// One entry made of two: the more severe "sev", the first of each limit
// present, and each of the first four parameters from the first entry
// unless empty there.
umessage mergeSettingEntries(const umessage& first, const umessage& second);

// Severity order: "ignore" 1, "note" 2, "warn" 3, "fault" 4, others 0.
int32_t severityRank(const ustring& word);
int32_t compareSeverities(const ustring& a, const ustring& b);

} // namespace tsdb
