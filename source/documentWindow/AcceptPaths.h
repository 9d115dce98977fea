// The accept-paths file: named folders offered by the accept-as dialog's
// folder popup, one pair of words (name, folder) after the other.
//
// The file is 8-bit text or UTF-16 with a byte-order mark. Words are
// separated by white space; '#' at the start of a word begins a comment to
// the end of the line; a word starting with '"' is quoted (backslash
// escapes, an adjacent quoted word continues it, an open quote runs to the
// end); any other word runs up to the next tab, CR or LF, so spaces belong
// to it. The name "-" stands for a separator line.
//
// The file comes from outside: it is read only up to kMaxAcceptPathsFileBytes
// and at most kMaxAcceptPaths entries are kept; the cost is linear in its
// size.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/parse/UAbstractParser.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

struct AcceptPathEntry {
    ustring name;
    UFileSpecCore folder;
};
using AcceptPathList = std::vector<AcceptPathEntry>;

// Larger files are refused whole: a list of folders is a few kilobytes.
inline constexpr std::int64_t kMaxAcceptPathsFileBytes = std::int64_t(1) << 20;
// Entries kept from one file; later pairs are read and skipped.
inline constexpr std::size_t kMaxAcceptPaths = 10000;

enum class AltPathToken_t : std::int32_t { word = 1 };

class AltPathTokenizer : public UAbstractParser<AltPathToken_t> {
  public:
    explicit AltPathTokenizer(std::istream& input);
    bool read_token(Token& token) override;
};

// Whether a path names an existing folder (the reader's test of each pair).
using FolderTest = std::function<bool(const UFileSpecCore& folder)>;

// Appends the pairs of the stream to the list: the first pair of each name
// (byte-wise) whose folder passes the test. Throws std::runtime_error
// ("unexpected element in stream at line N") when a name has no folder word;
// the pairs before it stay in the list.
void readAcceptPathStream(std::istream& input, AcceptPathList& list, const FolderTest& isFolder);

// Reads the file (see readAcceptPathStream, folders tested on disk). A file
// that cannot be opened leaves the list unchanged; a file above
// kMaxAcceptPathsFileBytes throws std::runtime_error naming its size.
void readAcceptPaths(const UFileSpecCore& file, AcceptPathList& list);

// Removes the entries whose folder is no longer an existing folder.
void dropMissingAcceptPaths(AcceptPathList& list);
