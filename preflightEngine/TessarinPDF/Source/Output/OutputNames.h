// Names of the files post-processing writes: the document name of the
// check report with its page placeholder "<PAGE>" replaced by the page
// label, cut to the length the user allows, made into a plain file name of
// the output folder and, when a run would write one name twice, given a
// number.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <map>
#include <set>
#include <string>

inline constexpr size_t kShortFileNameLimit = 19;
inline constexpr size_t kLongFileNameLimit = 238;

// 238 when the context's "AllowLongFilenames" is true, else 19 (bytes).
size_t FileNameLimit(const umessage& inContext);

// Replaces the placeholder by the label; a name longer than the limit is
// cut at a character boundary. With the placeholder too far on for the
// label, the name is cut before it and the label appended (a label wider
// than the limit then leaves the label alone, cut to the limit).
void ApplyPageToFileName(const umessage& inContext, ustring& ioName, const ustring& inLabel,
                         size_t inLabelWidth);

// A name that stays inside the output folder: sanitised, never empty, "."
// or "..".
ustring PlainOutputName(const ustring& inName);

// Names handed out in one run; a repeated name gets " 2", " 3"... before
// its extension.
class OutputNameSet {
  public:
    ustring take(const ustring& inName, const ustring& inExtension);

  private:
    std::set<std::string> mUsed;
    std::map<std::string, int> mNext;
};

// The longest prefix of at most inLimit bytes that ends on a UTF-8
// character boundary.
ustring CutAtCharacter(const ustring& inText, size_t inLimit);
