// What the application tests share: running a tool under the C locale,
// splitting its output into lines and document-run's lines into fields, check settings that name
// colour profiles, a scratch folder that goes away with the test, files written into it, and
// environment variables set for the length of a test.
#pragma once

#include "datastruct/TicketRecord.h"
#include "run_program.h"
#include "tsdb/tsdb_fixture.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace apptest {

// Runs a tool under the C locale (so numbers print with a full stop).
inline pdfroundtrip::ProgramResult tool(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "LC_ALL=C"});
    return pdfroundtrip::RunProgram(argv);
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The fields of one of document-run's tab-separated output lines by name
// ("name=value"); the first field, the file, under "file".
inline std::map<std::string, std::string> runLineFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = line.find('\t', start);
        const std::string field = line.substr(start, end - start);
        const std::size_t equals = field.find('=');
        if (first)
            fields["file"] = field;
        else if (equals != std::string::npos)
            fields[field.substr(0, equals)] = field.substr(equals + 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// A parameter setting whose "P" values are the names.
inline umessage settingWithNames(std::initializer_list<std::string> names) {
    umessage setting;
    setting.append<ustring>("sev", umessage_details::type_string, "parameter");
    for (const std::string& name : names)
        setting.append<ustring>("P", umessage_details::type_string,
                                ustring(name.data(), name.size()), true);
    return setting;
}

// A check-settings record ("checks") holding the settings by key.
inline umessage mvsWith(std::initializer_list<std::pair<const char*, umessage>> settings) {
    umessage checks;
    for (const auto& [key, setting] : settings)
        checks.append_message_copy(key, setting);
    umessage mvs;
    mvs.append_message_copy("checks", checks);
    return mvs;
}

inline WEffectiveProfileT profileOf(const umessage& mvs) {
    auto message = std::make_shared<umessage>();
    message->append_message_copy("mvs", mvs);
    return WEffectiveProfileT(message);
}

class Scratch : public tsdbtest::ScratchFolder {
  public:
    using tsdbtest::ScratchFolder::ScratchFolder;
    std::string folder(const std::string& name) const {
        const std::string path = file(name);
        ::mkdir(path.c_str(), 0700);
        return path;
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = file(name);
        tsdbtest::writeFile(path, bytes);
        return path;
    }
};

using tsdbtest::readFile;

inline bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Sets variables for the guard's life and restores the previous values.
class EnvGuard {
  public:
    void set(const char* name, const std::string& value) {
        remember(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        remember(name);
        ::unsetenv(name);
    }
    ~EnvGuard() {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    void remember(const char* name) {
        const char* old = std::getenv(name);
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// Collects the process logger's lines for its life (the logger writes
// synchronously while no writer thread runs, as in the tests).
class LogCapture {
  public:
    LogCapture() : mPrevious(tsu::g_logger.redirect_sink_for_testing(&mLines)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(mPrevious); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The lines so far, which are then forgotten.
    std::vector<std::string> take() {
        std::vector<std::string> out = lines(mLines.str());
        mLines.str("");
        return out;
    }
    std::string text() const { return mLines.str(); }

  private:
    std::ostringstream mLines;
    std::ostream* mPrevious;
};

} // namespace apptest
