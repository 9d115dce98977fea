// Helpers of the ticket tests: tickets from JSON text, a scratch data
// folder that the preferences point at, and captured log lines.
#pragma once

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/UserSchema.h"

#include "log_sink_guard.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tickettest {

inline umessage fromJson(const std::string& json) {
    umessage message;
    std::istringstream input(json);
    EXPECT_TRUE(message.read(input)) << json;
    return message;
}

inline std::string toJson(const umessage& message) {
    std::ostringstream out;
    message.write(out);
    return out.str();
}

// A folder of its own for one test, removed afterwards; the preferences'
// data folder points at it and the user schema cache starts empty.
class DataFolder {
  public:
    DataFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tickets-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
        TSPreferences::instance().setApplicationDataFolder(ustring(mPath));
        resetUserSchemaCache("DatabaseSpec");
    }
    ~DataFolder() {
        resetUserSchemaCache("DatabaseSpec");
        TSPreferences::instance().setApplicationDataFolder(ustring());
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& path() const { return mPath; }
    std::string write(const std::string& name, const std::string& text) const {
        std::string file = mPath + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

  private:
    std::string mPath;
};

// Collects the log lines written while it lives.
class LogCapture {
  public:
    LogCapture() : mGuard(&mLines) {}
    std::string text() const { return mLines.str(); }
    bool contains(const std::string& part) const {
        return mLines.str().find(part) != std::string::npos;
    }

  private:
    std::ostringstream mLines;
    testsupport::LogSinkGuard mGuard;
};

} // namespace tickettest
