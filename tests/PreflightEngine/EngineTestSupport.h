// Helpers the engine tests share: records from JSON text, the committed
// problem descriptions and a table built from them.
#pragma once

#include "Settings/ProblemDescriptionTable.h"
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

#include "Settings/BCheckSettingList.h"
#include "Settings/StandardsHandler.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace enginetest {

// A folder of its own under the system's temporary folder, removed with its
// content when the object goes.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsengine-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        char* made = ::mkdtemp(buffer.data());
        EXPECT_NE(made, nullptr);
        mPath = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& path() const { return mPath; }
    std::string file(const std::string& relative, const std::string& content) const {
        std::filesystem::path full = std::filesystem::path(mPath) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::path full = std::filesystem::path(mPath) / relative;
        std::filesystem::create_directories(full);
        return full.string();
    }
    // Finds resources in this folder, as the program finds them in its own.
    std::function<UFileSpecCore(const ustring&)> locator() const {
        std::string root = mPath;
        return [root](const ustring& relative) {
            std::filesystem::path full = std::filesystem::path(root) / relative.str();
            return std::filesystem::exists(full) ? UFileSpecCore(ustring(full.string()))
                                                 : UFileSpecCore();
        };
    }

  private:
    std::string mPath;
};

// A settings list over small tables of the test's own.
struct ListFixture {
    ProblemDescriptionTable descriptions;
    StandardsHandler standards;
    ACheckSettingList list;
    WTicketT ticket;

    explicit ListFixture(const std::string& descriptionJson)
        : descriptions(Record(descriptionJson)) {
        list.setTables(&descriptions, &standards);
    }
    void bind(const std::string& ticketJson) {
        ticket = WTicketT(std::make_shared<umessage>(Record(ticketJson)));
        list.attachForQuery(ticket);
    }
};

} // namespace enginetest
