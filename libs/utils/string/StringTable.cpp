#include "utils/string/StringTable.h"

#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- the process-wide store ------------------------------------------------------

// One lock around the store, held while a table is loaded, so that a table is
// read once even when several threads ask for it first at the same time.
std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}

string_table_store& store() {
    static string_table_store s;
    return s;
}

// ---- default file lookup ---------------------------------------------------------

struct LookupSettings {
    std::mutex mutex;
    string_table_file_lookup custom;
    ustring root;
    ustring language; // empty: the user-interface language
};

LookupSettings& lookup_settings() {
    static LookupSettings s;
    return s;
}

// Without a lookup of the caller's, tables are found like every other
// localised resource; the root and language set here win over the
// program's resources folder and user-interface language.
ustring default_lookup(const ustring& file_name, const ustring& root_setting,
                       const ustring& language) {
    const UFileSpecCore root =
        root_setting.empty() ? resources_folder() : UFileSpecCore(root_setting);
    const UFileSpecCore found = find_localised_resource_in(
        root, language.empty() ? ui_language_code() : language, file_name);
    return found.is_valid() && found.is_file() ? found.path() : ustring();
}

ustring find_table_file(const ustring& file_name) {
    string_table_file_lookup custom;
    ustring root, language;
    {
        LookupSettings& s = lookup_settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        custom = s.custom;
        root = s.root;
        language = s.language;
    }
    return custom ? custom(file_name) : default_lookup(file_name, root, language);
}

// Reads one table file; the caller holds the store lock.
string_table read_table_file(const ustring& name) {
    string_table table;
    const ustring path = find_table_file(name + ".strings");
    if (path.empty())
        return table;
    std::ifstream file(path.c_str(), std::ios::in | std::ios::binary);
    if (!file.is_open())
        return table; // a table that cannot be opened stays empty, silently
    try {
        read_string_table(file, table);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("loadStringTable") << name << " : " << e.what();
    }
    return table;
}

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// ---- the tokenizer ------------------------------------------------------------------

namespace string_file {

void Tokenizer::skip_block_comment() {
    // The star that opened the comment may also close it: "/*/" is whole.
    char prev = '*', c;
    while (get_char(c)) {
        if (prev == '*' && c == '/') {
            unget_char(c); // the closing slash is read again
            return;
        }
        prev = c;
    }
}

bool Tokenizer::read_token(Token& token) {
    token.reset();
    char c;
    for (;;) {
        if (!get_nonspace_char(c))
            return false;
        // A comment ends with its last character read again: the second slash
        // of a line comment (now followed by the next non-blank character) or
        // the closing slash of a block comment. A slash followed by anything
        // but '/' or '*' is dropped.
        while (c == '/') {
            if (!get_char(c))
                return false;
            if (c == '/') {
                skip_line();
                c = '/';
            } else if (c == '*') {
                skip_block_comment();
                if (!get_char(c))
                    return false;
            }
        }
        if (!is_c_space(c))
            break;
    }

    if (c == '"') {
        unget_char(c);
        read_quoted(token.text);
        token.kind = string_file_token_type::string;
    } else if (is_word_char(c)) {
        token.text.push_back(c);
        while (get_char(c)) {
            if (!is_word_char(c)) {
                unget_char(c);
                break;
            }
            token.text.push_back(c);
        }
        token.kind = string_file_token_type::string;
    } else if (c == '=') {
        token.text = "=";
        token.kind = string_file_token_type::equals;
    } else if (c == ';') {
        token.text = ";";
        token.kind = string_file_token_type::semicolon;
    } else {
        raise_unexpected();
    }
    token.valid = true;
    return true;
}

} // namespace string_file

// ---- reading a table -------------------------------------------------------------------

void read_string_table(std::istream& input, string_table& table) {
    string_file::Tokenizer tokenizer(input);
    using Kind = string_file_token_type;
    string_file::Tokenizer::Token token;
    auto expect = [&](Kind kind) {
        if (!tokenizer.next_token(token) || token.kind != kind)
            tokenizer.raise_unexpected();
    };
    while (tokenizer.next_token(token)) {
        if (token.kind != Kind::string)
            tokenizer.raise_unexpected();
        ustring key = std::move(token.text);
        expect(Kind::equals);
        expect(Kind::string);
        ustring value = std::move(token.text);
        expect(Kind::semicolon);
        ustring_map_get_or_insert(table, key) = std::move(value);
    }
}

string_table& string_tables_get_or_insert(string_table_store& s, const ustring& name) {
    auto it = std::lower_bound(s.begin(), s.end(), name,
                               [](const auto& entry, const ustring& n) { return entry.first < n; });
    if (it == s.end() || name < it->first)
        it = s.insert(it, {name, string_table()});
    return it->second;
}

string_table::const_iterator string_table_find(const string_table& table, const ustring& key) {
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& entry, const ustring& k) { return entry.first < k; });
    return (it != table.end() && !(key < it->first)) ? it : table.end();
}

namespace {

// The table of that name, loaded first when needed. Call under the store lock.
const string_table& table_locked(const ustring& name) {
    string_table_store& s = store();
    auto it = std::lower_bound(s.begin(), s.end(), name,
                               [](const auto& entry, const ustring& n) { return entry.first < n; });
    if (it != s.end() && !(name < it->first))
        return it->second;
    string_table table = read_table_file(name);
    string_table& slot = string_tables_get_or_insert(s, name);
    slot = std::move(table);
    return slot;
}

} // namespace

void loadStringTable(const ustring& name) {
    std::lock_guard<std::mutex> lock(store_mutex());
    string_table table = read_table_file(name);
    string_tables_get_or_insert(store(), name) = std::move(table);
}

ustring ustring_load(const ustring& key, const ustring& table_name) {
    ustring value;
    {
        std::lock_guard<std::mutex> lock(store_mutex());
        const string_table& table = table_locked(table_name);
        const auto it = string_table_find(table, key);
        if (it == table.end()) {
            value = key;
        } else {
            value = it->second;
            std::size_t n = value.size();
            while (n > 0 && value[n - 1] == '*')
                --n;
            value.resize(n);
            return value;
        }
    }
    TS_LOG_DEBUG("ustring_load") << "Key missing in \"" << table_name << "\" table: \"" << key
                                 << "\"";
    return value;
}

void set_string_table_file_lookup(string_table_file_lookup lookup) {
    LookupSettings& s = lookup_settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.custom = std::move(lookup);
}

void set_string_table_resources_root(const ustring& folder) {
    LookupSettings& s = lookup_settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = folder;
}

void set_string_table_language(const ustring& code) {
    LookupSettings& s = lookup_settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.language = code;
}
