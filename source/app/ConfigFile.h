// The configuration file "Tessarin_config.txt": a key and a value per
// entry, '#' comments, values in braces or brackets that may span lines.
//
// Tokens: a word runs from a non-blank character to the next white space
// or control character (bytes 0x80 and above end a word too and start one
// of their own); a block starts with '{' or '[' and runs to its matching
// closer, with white space outside double-quoted strings dropped ('\' in a
// string keeps the next character). An entry is a word (the key) followed
// by a word, which takes the rest of its line with it, or by a block. A
// '#' where a token starts comments out the rest of the line; elsewhere it
// belongs to the text. Tokens that are not words where a key is expected
// are skipped.
//
// The program reads three copies, later ones winning key by key: the
// shipped one among the resources, the one in the roaming application-data
// folder and the one in the data folder. Missing files are skipped
// silently, unreadable ones with a log line.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/parse/UAbstractParser.h"
#include "utils/string/ustring.h"

#include <istream>
#include <map>
#include <vector>

enum class ConfigToken_t : int32_t { word = 1, braces, brackets };

class ConfigTokenizer : public UAbstractParser<ConfigToken_t> {
  public:
    explicit ConfigTokenizer(std::istream& input);
    bool read_token(Token& token) override;

  private:
    void readBlock(char opener, Token& token);
};

// Adds the entries of the text to the map, replacing keys already there.
// Never throws; what was read before a failure stays. True when the text
// was read to its end.
bool readConfigText(std::istream& input, std::map<ustring, ustring>& values);
// The same for a file of at most 1 MiB. True when the file was read whole or
// is not there; false, after a log line, when it is there but was not read
// whole (unreadable, larger, no regular file, a read error).
bool readConfigFile(const UFileSpecCore& path, std::map<ustring, ustring>& values);

// The three copies in reading order (paths that cannot be made are left out).
std::vector<UFileSpecCore> configFilePaths();

// The copy in the roaming application-data folder; empty when there is none.
UFileSpecCore roamingConfigPath();
// The entries of the three copies, later ones winning.
std::map<ustring, ustring> loadConfigFiles();

// Makes the configuration cache fill itself from the three copies and
// empties it, so that the next read loads them again.
void reloadConfiguration();

// Writes the key into the roaming copy: the entries already there in key
// order, one "key TAB value LF" line each (comments and blank lines go),
// the key last; an empty value removes the key. Nothing is written when
// the value is the one in force. The new file is written beside the old one,
// flushed to the disk with its folder and renamed over it (the rename made
// durable too). False when it cannot be written, and when the old
// file could not be read whole (it is then left as it is). The value takes
// effect for readers after the next reload.
bool writeConfigValue(const ustring& key, const ustring& value);
bool setDefaultRegion(const ustring& region);
bool setUILanguage(const ustring& code);
