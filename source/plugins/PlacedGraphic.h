// Opening a placed item's graphic for the header probes.
#pragma once

#include "utils/record/umessage.h"

namespace FillPluginReport {

// The placed item's graphic opened for probing: only an absolute path that
// names a regular file is read; -1 otherwise.
int openPlacedGraphic(const umessage& item);

} // namespace FillPluginReport
