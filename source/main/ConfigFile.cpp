/*
 * Collects key and value pairs from the configuration files into one map and then replaces the
 * application's configuration values with it. The tokenizer yields words and bracketed blocks;
 * readConfigText pairs a word with the token after it. Files are read in the order of
 * configFilePaths, and a later entry for a key overwrites an earlier one.
 */
#include "main/ConfigFile.h"

#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"

#include <cctype>
#include <exception>
#include <fstream>

namespace {

constexpr const char* kConfigFileName = "Tessarin_config.txt";

bool isSpace(char c) {
    // The cast is needed because isspace is undefined for negative values other than EOF.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

ConfigTokenizer::ConfigTokenizer(std::istream& input)
    : UAbstractParser<ConfigToken_t>(input, kConfigFileName) {}

bool ConfigTokenizer::read_token(Token& token) {
    char c = 0;
    for (;;) {
        if (!get_nonspace_char(c))
            return false;
        // A '#' opens a comment only where a token would start; "a#b" is one word.
        if (c != '#')
            break;
        skip_line();
    }
    if (c == '{' || c == '[') {
        readBlock(c, token);
        return true;
    }
    token.text.push_back(c);
    while (get_char(c)) {
        // As signed char, bytes from 0x80 up are negative, so they end a word just as control
        // characters do. The character is put back so that read_rest_of_line or the next token
        // still gets it.
        if (static_cast<signed char>(c) < ' ' || isSpace(c)) {
            unget_char(c);
            break;
        }
        token.text.push_back(c);
    }
    token.kind = ConfigToken_t::word;
    token.valid = true;
    return true;
}

// The depth is a counter, so nesting costs nothing but the text itself.
void ConfigTokenizer::readBlock(char opener, Token& token) {
    const char closer = opener == '{' ? '}' : ']';
    token.text.push_back(opener);
    std::uint64_t depth = 1;
    bool inString = false;
    char c = 0;
    // A block left open ends with the input and is still returned as a valid token.
    while (depth > 0 && get_char(c)) {
        if (inString) {
            token.text.push_back(c);
            // Takes the escaped character along, so \" does not end the string.
            if (c == '\\') {
                if (get_char(c))
                    token.text.push_back(c);
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        // White space is dropped outside strings only: { "a b" : 1 } becomes {"a b":1}.
        if (isSpace(c))
            continue;
        token.text.push_back(c);
        // Counts only the bracket kind that opened the block; the other kind is copied as plain
        // text.
        if (c == opener)
            ++depth;
        else if (c == closer)
            --depth;
        else if (c == '"')
            inString = true;
    }
    token.kind = opener == '{' ? ConfigToken_t::braces : ConfigToken_t::brackets;
    token.valid = true;
}

void readConfigText(std::istream& input, std::map<ustring, ustring>& values) {
    try {
        ConfigTokenizer tokenizer(input);
        ConfigTokenizer::Token token;
        while (tokenizer.next_token(token)) {
            // A block where a key is expected is skipped.
            if (token.kind != ConfigToken_t::word)
                continue;
            const ustring key = token.text;
            if (!tokenizer.next_token(token))
                break;
            ustring value = token.text;
            // A word value runs to the end of its line, spaces included. A block is complete by
            // itself, and what follows it is read as the next key.
            if (token.kind == ConfigToken_t::word)
                value += tokenizer.read_rest_of_line();
            if (!key.empty() && !value.empty())
                values[key] = value;
        }
    } catch (const std::exception&) {
        // An unusable stream: the entries read so far stay.
    }
}

void readConfigFile(const UFileSpecCore& path, std::map<ustring, ustring>& values) {
    if (!path.is_valid() || !path.is_file())
        return;
    std::ifstream in;
    path.open_ifstream(in, std::ios::binary);
    if (!in)
        return;
    readConfigText(in, values);
}

// The order sets the priority: the data folder's file comes last and overrides the other two.
std::vector<UFileSpecCore> configFilePaths() {
    std::vector<UFileSpecCore> paths;
    const UFileSpecCore shipped = find_localised_resource(kConfigFileName);
    if (shipped.is_valid())
        paths.push_back(shipped);
    UFileSpecCore roaming;
    if (roaming.set_special_folder(UFileSpecCore::kAppDataFolder) &&
        roaming.append(kConfigFileName))
        paths.push_back(roaming);
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    // The folder is copied under the read lock; the path work afterwards no longer needs it.
    UFileSpecCore data(preferences.dataFolder());
    preferences.unlockRead();
    if (data.is_valid() && data.append(kConfigFileName))
        paths.push_back(data);
    return paths;
}

void reloadConfiguration() {
    std::map<ustring, ustring> values;
    for (const UFileSpecCore& path : configFilePaths())
        readConfigFile(path, values);
    // Clearing comes after all reading, and it makes keys that have left the files disappear. A
    // key set to 1 in the shipped file and 2 in the data folder is stored once, as 2.
    clearConfigValues();
    for (const auto& [key, value] : values)
        setConfigValue(key, value);
}
