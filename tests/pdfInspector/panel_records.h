// The records of tests/data/inspector/make_panel_records.py: page messages,
// details messages and analysis records, picked by their "label".
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace panel_records {

inline const umessage& all() {
    static const umessage records = [] {
        umessage root;
        EXPECT_TRUE(
            root.read_file(UFileSpecCore(ustring(TS_TEST_DATA_DIR "/inspector/panels.json"))))
            << "tests/data/inspector/panels.json cannot be read";
        return root;
    }();
    return records;
}

// The labelled record of the list ("pages", "details", "analyses"); a
// failure and an empty record when there is none.
inline std::shared_ptr<umessage> labelled(const char* list, const std::string& label) {
    uint64_t count = 0;
    all().value_count(list, count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (all().get_message_ptr(list, i, entry) && entry->string_value("label").str() == label)
            return entry;
    }
    ADD_FAILURE() << "no " << list << " record labelled " << label;
    return std::make_shared<umessage>();
}

inline std::vector<std::shared_ptr<umessage>> every(const char* list) {
    std::vector<std::shared_ptr<umessage>> out;
    uint64_t count = 0;
    all().value_count(list, count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (all().get_message_ptr(list, i, entry))
            out.push_back(entry);
    }
    EXPECT_FALSE(out.empty()) << "panels.json holds no " << list;
    return out;
}

} // namespace panel_records
