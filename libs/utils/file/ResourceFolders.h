// The resources folder ("Resources" beside the program file) and the lookup
// of localised resources in its language folders ("<code>.lproj", or the
// language name such as "German.lproj"), with the user-interface language.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

// Takes the code when it is one of the supported user-interface languages
// ("en", "en_US", "ja", "de", "fr", "zh_CN", "zh_TW", "es"); ignores others.
void set_ui_language_code(const ustring& code);

// The user-interface language; computed once from the system's locale
// (LC_ALL, LC_MESSAGES, LANG) when it was not set.
ustring ui_language_code();

// The language code for a POSIX locale name such as "en_US.UTF-8": the
// language, "en_US" for English (United States), "zh_CN" for any Chinese,
// "en" for unsupported languages and for an empty name.
ustring ui_language_code_from_locale(const ustring& locale_name);

// The folder of the program file with "Resources" appended; empty when the
// program's folder is unknown.
UFileSpecCore resources_folder();

// The language folder of the code inside resources, or the empty path.
// Results are cached per code for the rest of the run (also empty ones).
UFileSpecCore find_localised_folder(const UFileSpecCore& resources, const ustring& code);

// The existing file or folder at the relative path, looked for in the
// language folder, then in the English folder, then in the resources folder
// itself; the empty path when none has it. Paths that leave the resources
// folder (absolute, or with ".." parts) give the empty path.
UFileSpecCore find_localised_resource(const ustring& relative);

// The same lookup inside a given resources folder and language.
UFileSpecCore find_localised_resource_in(const UFileSpecCore& resources, const ustring& code,
                                         const ustring& relative);

// Forgets the cached language folders (for tests).
void clear_localised_folder_cache();
