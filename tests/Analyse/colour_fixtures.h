// The colour fixtures of the analysis tests: tests/data/analyse/
// make_colour_fixtures.py run once per test binary into a temporary folder,
// with the profile IDs it computed. A fixture that cannot be made fails the
// tests that need it.
#pragma once

#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "utils/file/UFileSpecCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace analysetest {

class ColourFixtures {
  public:
    static ColourFixtures& Get() {
        static ColourFixtures fixtures;
        return fixtures;
    }

    bool Ready() const { return mReady; }
    std::string Path(const std::string& inName) const { return mFolder + "/" + inName; }
    // The upper-case hexadecimal profile ID the script computed for inKey.
    std::string ExpectedID(const std::string& inKey) const {
        auto it = mExpected.find(inKey);
        return it == mExpected.end() ? std::string() : it->second;
    }
    std::shared_ptr<LPdfPDFDoc> Open(const std::string& inName) const {
        return UPdfObjectManager::OpenDocumentFile(UFileSpecCore(ustring(Path(inName))));
    }

    ~ColourFixtures() {
        std::error_code ignored;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, ignored);
    }

  private:
    ColourFixtures() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarin-analyse-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        mFolder = pattern;
        const std::string command = std::string("python3 '") + TS_TEST_DATA_DIR +
                                    "/analyse/make_colour_fixtures.py' '" + mFolder + "'";
        if (std::system(command.c_str()) != 0)
            return;
        std::ifstream expected(Path("expected.txt"));
        std::string key, id;
        while (expected >> key >> id)
            mExpected[key] = id;
        mReady = !mExpected.empty();
    }

    std::string mFolder;
    std::map<std::string, std::string> mExpected;
    bool mReady = false;
};

} // namespace analysetest
