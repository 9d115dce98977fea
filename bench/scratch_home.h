// A scratch home for a program that runs the desktop application object
// outside a real session: HOME, the XDG folders (a private runtime folder
// among them), the application-data and colour folders all point into a
// fresh folder, and the settings that would change its look are cleared.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <stdlib.h>

// The folder made ("<TMPDIR or /tmp>/<prefix>-XXXXXX"); empty when it
// cannot be made.
inline std::string makeScratchHome(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr)
        return {};
    const std::string runtime = root + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TS_APPDATA_DIR", (root + "/appdata").c_str(), 1);
    ::setenv("TS_COLOR_DIR", (root + "/icc").c_str(), 1);
    for (const char* name :
         {"TS_COMMON_DATA_DIR", "TS_DOCUMENTS_DIR", "TS_APPS_USE_LIGHT_THEME", "TS_ALLOW_QSS_DARK"})
        ::unsetenv(name);
    return root;
}
