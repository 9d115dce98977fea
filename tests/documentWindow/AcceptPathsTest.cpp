// The accept-paths file read from the cases of
// data/accept-paths/make_accept_paths.sh, and its size bound.
#include "documentWindow/AcceptPaths.h"

#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TS_ACCEPT_PATHS_DIR
#error TS_ACCEPT_PATHS_DIR names the folder of the accept-paths cases
#endif

namespace accept_paths_test {

// Tests how accept-paths files become a list of named folders and how entries without a usable
// folder are dropped. The table and bulk tests go through one helper that reads a case file and
// flattens the list into plain name and folder strings, with any parse error returned beside them.
// The other tests call the reader directly on a list that already holds an entry, so that both a
// lost entry and an added one show in its size.
const std::string kCases = TS_ACCEPT_PATHS_DIR;
// Built from the string above, so the two must stay in this order: namespace-scope objects are
// initialised from top to bottom within a file.
const std::string kFolders = kCases + "/folders/";

// Entries read from a file carry the full folder path; only the expected ones in the table are
// relative.
struct Kept {
    std::string name;
    std::string folder; // below kFolders
};

struct FileCase {
    const char* file;
    std::vector<Kept> kept;
    const char* error; // the parse error's text, or null
};

// Entries read before a parse error are still returned, because the list is declared outside the
// try block. On success `error` is left untouched, so callers pass it in empty.
std::vector<Kept> readCase(const std::string& file, std::string& error) {
    AcceptPathList list;
    std::ifstream probe(file);
    // The reader takes a missing file quietly, so without this probe a lost empty.cfg would still
    // pass its case.
    if (!probe)
        ADD_FAILURE() << "missing case " << file;
    try {
        readAcceptPaths(UFileSpecCore(ustring(file.c_str())), list);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    std::vector<Kept> kept;
    for (const AcceptPathEntry& entry : list)
        kept.push_back({entry.name.str(), entry.folder.path_text().str()});
    return kept;
}

// Not symmetric: the read entry goes on the left, the expected one on the right. A read folder of
// kFolders + "alpha" equals an expected "alpha", but not the other way round.
bool operator==(const Kept& a, const Kept& b) {
    return a.name == b.name && a.folder == kFolders + b.folder;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Kept.
void PrintTo(const Kept& k, std::ostream* out) {
    *out << "{" << k.name << ", " << k.folder << "}";
}

TEST(AcceptPathsFile, EveryCaseKeepsTheFirstPairOfEachNameWithAnExistingFolder) {
    const std::vector<FileCase> cases = {
        {"tabs.cfg", {{"Alpha", "alpha"}, {"Beta", "beta"}}, nullptr},
        {"spaced.cfg",
         {{"Press Room  ", "press room"}, {"Alpha " + kFolders + "alpha", "beta"}},
         nullptr},
        {"quoted.cfg",
         {{"Quo\"ted\tName\\", "beta"}, {"Two Lines", "press room"}, {"Quoted folder", "alpha"}},
         nullptr},
        {"comments.cfg", {{"Alpha#1", "alpha"}}, nullptr},
        {"repeated.cfg", {{"Alpha", "alpha"}, {"-", "alpha"}, {"Beta", "beta"}}, nullptr},
        {"missing.cfg", {{"Alpha", "alpha"}}, nullptr},
        {"utf16le.cfg", {{"Café", "café"}, {"Alpha", "alpha"}}, nullptr},
        {"utf16be.cfg", {{"Café", "café"}, {"Alpha", "alpha"}}, nullptr},
        {"open-quote.cfg", {{"Alpha", "alpha"}}, "unexpected element in stream at line 3"},
        {"odd.cfg",
         {{"Alpha", "alpha"}, {"Beta", "beta"}},
         "unexpected element in stream at line 4"},
        {"empty.cfg", {}, nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const std::vector<Kept> kept = readCase(kCases + "/" + c.file, error);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(error, c.error != nullptr ? c.error : "");
    }
}

TEST(AcceptPathsFile, AThousandPairsAreAllKeptInOrder) {
    std::string error;
    const std::vector<Kept> kept = readCase(kCases + "/many.cfg", error);
    // Stops the test here on a wrong count, since front() and back() are undefined on an empty
    // vector.
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front().name, "Folder 0001");
    EXPECT_EQ(kept.back().name, "Folder 1000");
    EXPECT_EQ(error, "");
}

TEST(AcceptPathsFile, AMissingFileLeavesTheListAndAnOversizedOneIsRefusedWhole) {
    AcceptPathList list{{ustring("Kept"), UFileSpecCore(ustring(kFolders.c_str()))}};
    readAcceptPaths(UFileSpecCore(ustring((kCases + "/no-such.cfg").c_str())), list);
    EXPECT_EQ(list.size(), 1u);

    const std::string big = ::testing::TempDir() + "accept-paths-big.cfg";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string pair = "Alpha\t" + kFolders + "alpha\n";
        // With `<=`, a file of exactly the limit still gets one more pair, so the result is always
        // over it, by at most one pair.
        for (std::int64_t written = 0; written <= kMaxAcceptPathsFileBytes;
             written += static_cast<std::int64_t>(pair.size()))
            out << pair;
    }
    EXPECT_THROW(readAcceptPaths(UFileSpecCore(ustring(big.c_str())), list), std::runtime_error);
    // The oversized file holds valid pairs, so a partly read one would have added "Alpha" and made
    // the size 2.
    EXPECT_EQ(list.size(), 1u);
    std::remove(big.c_str());
}

// A named pipe or a device in the file's place is read like a missing file:
// at once, the list as it was.
TEST(AcceptPathsFile, ANamedPipeOrADeviceLeavesTheListAtOnce) {
    const std::string pipe = ::testing::TempDir() + "accept-paths-pipe.cfg";
    std::remove(pipe.c_str());
    ASSERT_TRUE(testsupport::makePipe(pipe));
    // Opening a pipe for reading can block until a writer comes, and /dev/zero never reaches an
    // end.
    for (const std::string& file : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        AcceptPathList list{{ustring("Kept"), UFileSpecCore(ustring(kFolders.c_str()))}};
        std::string error;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            try {
                readAcceptPaths(UFileSpecCore(ustring(file.c_str())), list);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }));
        EXPECT_EQ(error, "");
        EXPECT_EQ(list.size(), 1u);
    }
    std::remove(pipe.c_str());
}

TEST(AcceptPathsFile, DroppingMissingFoldersKeepsTheOrderOfTheRest) {
    AcceptPathList list{{ustring("A"), UFileSpecCore(ustring((kFolders + "alpha").c_str()))},
                        {ustring("G"), UFileSpecCore(ustring((kFolders + "gone").c_str()))},
                        {ustring("F"), UFileSpecCore(ustring((kFolders + "a-file").c_str()))},
                        {ustring("B"), UFileSpecCore(ustring((kFolders + "beta").c_str()))}};
    // "B" moves from index 3 to index 1 once the two entries between are gone.
    dropMissingAcceptPaths(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "B");
}

} // namespace accept_paths_test
