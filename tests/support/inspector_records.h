// The analysis records that tests/data/inspector/make_records.py writes,
// and their entries picked by the "label" each carries.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace inspector_records {

inline umessage loadRecords(const char* name) {
    umessage root;
    EXPECT_TRUE(root.read_file(UFileSpecCore(ustring(TS_TEST_DATA_DIR "/inspector/") + name)))
        << name;
    EXPECT_TRUE(root.has_field("colourspaces")) << name << " holds no records";
    return root;
}

// The entry of `list` labelled `label`, wrapped in Handle; a failure and an
// empty handle when there is none.
template <class Handle> Handle labelled(const umessage& root, const char* list, const char* label) {
    uint64_t count = 0;
    root.value_count(list, count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> entry;
        if (root.get_message_ptr(list, i, entry) && entry->string_value("label") == label)
            return Handle(entry);
    }
    ADD_FAILURE() << "no " << list << " record labelled " << label;
    return Handle();
}

} // namespace inspector_records
