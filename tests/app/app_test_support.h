// Helpers of the application tests: a scratch folder that goes away with
// the test, files written into it, and environment variables set for the
// length of a test.
#pragma once

#include "tsdb/tsdb_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace apptest {

class Scratch : public tsdbtest::ScratchFolder {
  public:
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

} // namespace apptest
