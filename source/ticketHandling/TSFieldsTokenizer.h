// The tokenizer of the user fields file ("TSFields.txt"): words (quoted or
// bare), parentheses and commas; '#' starts a comment that runs to the end
// of the line.
#pragma once

#include "utils/parse/UAbstractParser.h"

#include <vector>

enum class TSFieldsToken_t : int32_t { word = 1, open = 2, close = 3, comma = 4 };

class TSFieldsTokenizer : public UAbstractParser<TSFieldsToken_t> {
  public:
    TSFieldsTokenizer(std::istream& input, const ustring& name)
        : UAbstractParser<TSFieldsToken_t>(input, name) {}
    // Throws "unexpected element in <name> at line <n>" for a quoted string
    // that is not closed.
    bool read_token(Token& token) override;

  private:
    void readQuoted(ustring& out);
};

// One entry of the fields file: a code and the values offered for it.
struct UserFieldEntry {
    ustring code;
    std::vector<ustring> values;
    bool operator==(const UserFieldEntry&) const = default;
};

// Reads the entries of a fields file, in file order, each entry's values
// sorted by case-insensitive collation with equal ones reduced to the first.
// Throws the tokenizer error on a syntax error (an unclosed quote, or "("
// inside a value list); the entries read before it are in out.
void readUserFieldEntries(std::istream& input, const ustring& name,
                          std::vector<UserFieldEntry>& out);
