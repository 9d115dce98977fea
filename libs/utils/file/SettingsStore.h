// The file behind UserSettings: one text file "values" per settings key,
// in the key's folder below the settings root, with a lock file ".lock"
// beside it that serialises writers.
//
// Format: UTF-8 lines "<kind>\t<name>\t<value>". The program writes the kind
// "binary" only (every value is the bytes of its text); a value of any other
// kind, written by hand, is kept on rewrite but read as missing. Bytes below
// 0x20, 0x7F and '%' in names and values are written as %XX. Empty lines and
// lines starting with '#' are comments; lines without two tabs are ignored.
// Names compare without regard to ASCII case, as registry value names do.
#pragma once

#include <string>
#include <vector>

namespace tsu::settings {

struct Entry {
    std::string kind;
    std::string name;
    std::string value;
};

inline constexpr char kBinaryKind[] = "binary";
inline constexpr char kValuesFileName[] = "values";
inline constexpr char kLockFileName[] = ".lock";

std::vector<Entry> parse(const std::string& text);
std::string serialize(const std::vector<Entry>& entries);

// The entry of that name, or nullptr.
const Entry* find(const std::vector<Entry>& entries, const std::string& name);
// Sets (value given) or removes (nullptr) the binary value of that name.
// Answers whether the entries changed.
bool update(std::vector<Entry>& entries, const std::string& name, const std::string* value);

// Whole content of the file; false, with errno saying why, when it cannot
// be read (a missing file reads as empty and true).
bool read_file(const std::string& path, std::string& content);
// Writes a temporary file in the folder and renames it over path; false,
// with errno saying why, when the file stays as it was.
bool write_file_atomically(const std::string& folder, const std::string& path,
                           const std::string& content);

} // namespace tsu::settings
