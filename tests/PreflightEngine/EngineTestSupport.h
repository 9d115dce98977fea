// Helpers the engine tests share: records from JSON text, the committed
// problem descriptions and a table built from them.
#pragma once

#include "ProblemDescriptionTable.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace enginetest {

inline umessage Record(const std::string& json) {
    umessage record;
    std::istringstream in(json);
    EXPECT_TRUE(record.read(in)) << json;
    return record;
}

inline std::string SourcePath(const std::string& relative) {
    return std::string(TS_SOURCE_DIR) + "/" + relative;
}

// The committed description file; a test whose data is missing fails.
inline const umessage& CommittedDescriptions() {
    static const umessage file = [] {
        umessage record;
        std::ifstream in(SourcePath("resources/PDFDetectableProblemDescriptions.json"),
                         std::ios::binary);
        EXPECT_TRUE(in.good()) << "PDFDetectableProblemDescriptions.json is missing";
        EXPECT_TRUE(record.read(in));
        return record;
    }();
    return file;
}

inline const ProblemDescriptionTable& CommittedTable() {
    static const ProblemDescriptionTable table(CommittedDescriptions());
    return table;
}

} // namespace enginetest
