// PluginData: one session of a layout-application plug-in: names, folders,
// the exported file, the report of placed graphics, page geometry, page
// counts, the group index, page labels and the pages to export. Copied by
// value: the document and the normalisation job each keep their own.
#pragma once

#include "Output/PageRanges.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstdint>

class PluginData {
  public:
    ustring pluginProtocolVersion;
    ustring pluginSessionID;
    ustring documentName;
    ustring layoutName;
    ustring ticketName;
    bool isSelectionBasedExport = false;
    UFileSpecCore ticketFileSpec;
    UFileSpecCore tempFolder;       // the folder of the layout's export
    UFileSpecCore exportedFileSpec; // the exported file (page 1 of an export)
    umessage pluginReport;
    double bleedH = 0;
    double bleedV = 0;
    double width = 0;
    double height = 0;
    std::int32_t nbOfPage = 1;
    std::int32_t currentPage = 1;
    std::int32_t layoutCurrentPage = 0;
    std::int32_t groupIndex = 1;
    BPageRangeList pageLabelRanges;
    BPageRangeAbsoluteList exportRanges;
};
