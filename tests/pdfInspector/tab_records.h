// The analysis records of tests/data/inspector/make_tab_records.py and the
// entries of their structures, picked by the "label" each carries.
#pragma once

#include "app/AnalysisRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tab_records {

inline const umessage& all() {
    static const umessage records = [] {
        umessage root;
        EXPECT_TRUE(root.read_file(UFileSpecCore(ustring(TS_TEST_DATA_DIR "/inspector/tabs.json"))))
            << "tests/data/inspector/tabs.json cannot be read";
        return root;
    }();
    return records;
}

// The analysis record of that label; a failure and an empty record when
// there is none.
inline std::shared_ptr<const umessage> analysis(const std::string& label) {
    uint64_t count = 0;
    all().value_count("analyses", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (all().get_message_ptr("analyses", i, entry) &&
            entry->string_value("label").str() == label)
            return entry;
    }
    ADD_FAILURE() << "no analysis labelled " << label;
    return std::make_shared<umessage>();
}

inline std::vector<std::string> labels() {
    std::vector<std::string> out;
    uint64_t count = 0;
    all().value_count("analyses", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (all().get_message_ptr("analyses", i, entry))
            out.push_back(entry->string_value("label").str());
    }
    EXPECT_FALSE(out.empty()) << "tabs.json holds no analyses";
    return out;
}

inline std::shared_ptr<const umessage> structure(const std::shared_ptr<const umessage>& analysis) {
    std::shared_ptr<umessage> structure;
    EXPECT_TRUE(analysis->get_message_ptr("structure", 0, structure)) << "no structure";
    return structure;
}

inline std::shared_ptr<const umessage> structure(const std::string& label) {
    return structure(analysis(label));
}

// The entry of the structure's list labelled `label` as a Handle, and its
// index; a failure and an empty handle when there is none.
inline int indexOf(const umessage& structure, const char* list, const std::string& label) {
    uint64_t count = 0;
    structure.value_count(list, count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (structure.get_message_ptr(list, i, entry) &&
            entry->string_value("label").str() == label)
            return static_cast<int>(i);
    }
    ADD_FAILURE() << "no " << list << " entry labelled " << label;
    return -1;
}

template <class Handle>
Handle entry(const umessage& structure, const char* list, const std::string& label) {
    std::shared_ptr<umessage> found;
    const int index = indexOf(structure, list, label);
    if (index < 0 || !structure.get_message_ptr(list, static_cast<uint64_t>(index), found))
        return Handle();
    return Handle(found);
}

// The "label" of a record (empty for none).
inline std::string labelOf(const AnalysisRecord& record) {
    return record.empty() ? std::string() : record.record()->string_value("label").str();
}

} // namespace tab_records
