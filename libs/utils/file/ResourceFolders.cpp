/*
 * Finds resources by user-interface language, from the locale variables down to an existing path.
 * A lookup turns the language code into a language folder through a cache, then tries the relative
 * path there, in the English folder and in the base folder. The language and the cache each have
 * their own mutex, and no function here holds both at once. A failed lookup gives an empty path.
 */
#include "utils/file/ResourceFolders.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSupportedCodes[] = {"en", "en_US", "ja", "de", "fr", "zh_CN", "zh_TW", "es"};

// Language names used as alternative folder names.
constexpr std::pair<const char*, const char*> kLanguageNames[] = {
    {"en", "English"}, {"de", "German"}, {"fr", "French"}, {"ja", "Japanese"}, {"es", "Spanish"}};

std::mutex g_language_mutex;
ustring g_language_code; // guarded by g_language_mutex

std::mutex g_cache_mutex;
// Sorted by code (ustring byte order); guarded by g_cache_mutex.
std::vector<std::pair<ustring, UFileSpecCore>> g_localised_folder_cache; // key: folder + NUL + code

bool is_supported(const ustring& code) {
    for (const char* supported : kSupportedCodes)
        if (code == supported)
            return true;
    return false;
}

// Works both ways: "de" gives "German" and "German" gives "de". Codes with a territory such as
// "en_US" are not in the table, so they give an empty string and get no second folder name.
ustring alternative_name(const ustring& code) {
    for (const auto& [short_code, name] : kLanguageNames) {
        if (code == short_code)
            return ustring(name);
        if (code == name)
            return ustring(short_code);
    }
    return ustring();
}

ustring system_locale_name() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != 0)
            return ustring(value);
    }
    return ustring();
}

// The folder with the relative path appended, when something exists there.
bool existing_child(const UFileSpecCore& folder, const ustring& relative, UFileSpecCore& out) {
    out = folder;
    return out.append(relative) && out.exists();
}

bool leaves_folder(const ustring& relative) {
    if (UFileSpecCore::is_absolute_path(relative))
        return true;
    // Whole parts are compared, so "a/../b" is refused while "a..b/c" passes.
    for (const ustring& part : ustring::split(relative, '/'))
        if (part == "..")
            return true;
    return false;
}

} // namespace

void set_ui_language_code(const ustring& code) {
    if (!is_supported(code))
        return;
    std::lock_guard<std::mutex> lock(g_language_mutex);
    g_language_code = code;
}

ustring ui_language_code_from_locale(const ustring& locale_name) {
    std::size_t end = locale_name.find_first_of("_.@");
    // Without a separator end is npos, and the min makes it the whole length: "de" stays "de". For
    // "en_US.UTF-8" end is 2 and stop is 5, so the territory is the 5 - 2 - 1 = 2 characters "US".
    ustring code = locale_name.substr(0, std::min(end, locale_name.size()));
    ustring territory;
    if (end != ustring::npos && locale_name[end] == '_') {
        std::size_t stop = locale_name.find_first_of(".@", end + 1);
        territory =
            locale_name.substr(end + 1, stop == ustring::npos ? ustring::npos : stop - end - 1);
    }
    // Plain "zh" is not a supported code, so it must get its suffix before the check below. Other
    // territories are dropped: "de_AT" gives "de".
    if (code == "en" && territory == "US")
        code.append("_US", 3);
    else if (code == "zh")
        code.append("_CN", 3);
    if (!is_supported(code))
        code.clear();
    if (code.empty())
        code = "en";
    return code;
}

ustring ui_language_code() {
    std::lock_guard<std::mutex> lock(g_language_mutex);
    // Worked out under the lock when still empty and then kept, so later changes to the
    // environment have no effect.
    if (g_language_code.empty())
        g_language_code = ui_language_code_from_locale(system_locale_name());
    return g_language_code;
}

UFileSpecCore resources_folder() {
    UFileSpecCore folder;
    if (!folder.set_special_folder(UFileSpecCore::kProgramFolder) || !folder.is_valid() ||
        !folder.append(ustring("Resources")))
        return UFileSpecCore();
    return folder;
}

UFileSpecCore find_localised_folder(const UFileSpecCore& resources, const ustring& code) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    ustring key = resources.path();
    key.push_back('\0');
    key += code;
    auto it =
        std::lower_bound(g_localised_folder_cache.begin(), g_localised_folder_cache.end(), key,
                         [](const auto& entry, const ustring& k) { return entry.first < k; });
    if (it != g_localised_folder_cache.end() && it->first.equals(key))
        return it->second;
    UFileSpecCore candidate = resources;
    bool found = candidate.append(code + ".lproj") && candidate.is_directory();
    if (!found) {
        ustring alternative = alternative_name(code);
        if (!alternative.empty()) {
            candidate = resources;
            found = candidate.append(alternative + ".lproj") && candidate.is_directory();
        }
    }
    if (!found)
        candidate.clear();
    // The lock has been held since the search, so the iterator still marks the sorted place for
    // key. A miss is stored as an empty path, so a folder created later is not seen until the
    // cache is cleared.
    g_localised_folder_cache.insert(it, {key, candidate});
    return candidate;
}

UFileSpecCore find_localised_resource(const ustring& relative) {
    return find_localised_resource_in(resources_folder(), ui_language_code(), relative);
}

UFileSpecCore find_localised_resource_in(const UFileSpecCore& base, const ustring& code,
                                         const ustring& relative) {
    if (leaves_folder(relative) || !base.is_valid())
        return UFileSpecCore();
    UFileSpecCore result;
    UFileSpecCore folder = find_localised_folder(base, code);
    if (folder.is_valid() && existing_child(folder, relative, result))
        return result;
    // A language folder that exists but lacks this resource also ends up here, so a partial
    // translation falls back file by file.
    folder = find_localised_folder(base, ustring("en"));
    if (folder.is_valid() && existing_child(folder, relative, result))
        return result;
    if (existing_child(base, relative, result))
        return result;
    return UFileSpecCore();
}

void clear_localised_folder_cache() {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    g_localised_folder_cache.clear();
}
