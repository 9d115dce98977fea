// Loads the desktop program's module (DesktopModule.h) when the program
// starts without a mode.
#include "program/DesktopModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>

namespace {

// The folder of the running program file, with its closing slash.
std::string programFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    const std::string file(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int runDesktopModule(int argc, char** argv) {
    // Beside the program, as its resources are: a program file copied
    // elsewhere finds neither.
    const std::string folder = programFolder();
    const std::string path = folder + TS_DESKTOP_MODULE_FILE;
    if (folder.empty() || !isRegularFile(path)) {
        std::cerr << "Tessarin: the desktop program's module is missing: "
                  << (folder.empty() ? std::string(TS_DESKTOP_MODULE_FILE) : path)
                  << " (the command-line modes -process, -sync and -help run without it)"
                  << std::endl;
        return 1;
    }
    // Bound lazily, as the program's own libraries are: the module was linked
    // with every library it needs, so nothing stays unresolved.
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        std::cerr << "Tessarin: the desktop program's module " << path
                  << " cannot be loaded: " << (error != nullptr ? error : "unknown error")
                  << std::endl;
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(module, TS_DESKTOP_MODULE_ENTRY));
    if (entry == nullptr) {
        std::cerr << "Tessarin: " << path << " is no desktop program's module (it has no "
                  << TS_DESKTOP_MODULE_ENTRY << ")" << std::endl;
        return 1;
    }
    // The module stays loaded to the end of the process: its objects'
    // destructors run at exit.
    return entry(argc, argv);
}
