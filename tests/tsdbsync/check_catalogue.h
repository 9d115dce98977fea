// The check catalogue a sample set's generic check columns were written for,
// read from the set's catalogue.tsv (code, key, type per row).
#pragma once

#include "peers/HGPeer.h"
#include "tsdb/source/sync/MechSpecSettings.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsdbsynctest {

// Null, with the reason in error, when the file cannot be read.
inline std::shared_ptr<TableCheckCatalogue> catalogueFromTable(const std::string& file,
                                                               std::string* error) {
    peers::HGTable table;
    if (!table.load(file, error))
        return nullptr;
    std::vector<std::pair<int, ustring>> codes;
    std::map<ustring, ustring> types;
    for (const auto& row : table.rows) {
        codes.emplace_back(std::stoi(row[0]), ustring(row[1]));
        if (!row[2].empty())
            types[ustring(row[1])] = ustring(row[2]);
    }
    return std::make_shared<TableCheckCatalogue>(codes, types);
}

} // namespace tsdbsynctest
