// Localised string tables.
//
// Every text shown to the user is written in English in the code and looked
// up when shown: ustring_load(key, table) answers the translation of key from
// the named table of the user-interface language, or key itself when the
// table has no entry for it. A table is the file "<table>.strings" in the
// localised resource folders; it is read on first use and kept for the run.
//
// File grammar: entries  key = value ;  where key and value are quoted
// strings (with backslash escapes; adjacent ones join) or bare words of
// letters, digits and '_'. // and /* */ comments may stand between tokens.
#pragma once

#include "utils/parse/UAbstractParser.h"
#include "utils/string/TextHelpers.h"
#include "utils/string/ustring.h"

#include <functional>
#include <istream>
#include <utility>
#include <vector>

// The translation of key in the named table, with trailing '*' removed; the
// key itself when missing (logged at DEBUG). Never throws for content.
// Safe to call from any thread.
ustring ustring_load(const ustring& key, const ustring& table);
// The same as a QString: utils/string/StringTableQt.h (built with Qt).

// ---- the table store ---------------------------------------------------------

// A table: (key, value) pairs sorted by key in ustring byte order.
using string_table = ustring_map;
// All tables read so far, sorted by table name.
using string_table_store = std::vector<std::pair<ustring, string_table>>;

// The table of that name, inserted empty at its sorted place when missing.
string_table& string_tables_get_or_insert(string_table_store& store, const ustring& name);
// The pair of the key, or the end of the table.
string_table::const_iterator string_table_find(const string_table& table, const ustring& key);

// Reads "<name>.strings" into the process-wide store (empty when the file is
// missing or cannot be opened). Errors are logged; entries read before an
// error are kept. Called by ustring_load on a table's first use.
void loadStringTable(const ustring& name);

// Reads the entries of a table file from the stream into table (a key that
// occurs again takes the later value). Throws std::runtime_error at the first
// entry that does not follow the grammar, with "unexpected element in stream
// at line N"; the entries before it stay in table.
void read_string_table(std::istream& input, string_table& table);

// ---- where table files are found ----------------------------------------------

// Answers the path of an existing file for a file name such as
// "Problem.strings", or the empty text when there is none.
using string_table_file_lookup = std::function<ustring(const ustring& file_name)>;

// Replaces the lookup (null restores the default). The default looks in the
// resources folder: "<code>.lproj" of the language (or its language-name
// folder such as "German.lproj"), then the English folder, then the
// resources folder itself. Tables already read are not read again.
void set_string_table_file_lookup(string_table_file_lookup lookup);
// The resources folder of the default lookup; empty means "Resources"
// beside the program file.
void set_string_table_resources_root(const ustring& folder);
// The language code of the default lookup; empty (the start) means the
// user-interface language.
void set_string_table_language(const ustring& code);

// ---- the tokenizer of table files ------------------------------------------------

enum class string_file_token_type : int32_t { string = 1, equals = 2, semicolon = 3 };

namespace string_file {

class Tokenizer : public UAbstractParser<string_file_token_type> {
  public:
    explicit Tokenizer(std::istream& input) : UAbstractParser(input, ustring()) {}
    bool read_token(Token& token) override;

  private:
    void skip_block_comment();
};

} // namespace string_file
