/*
 * Answers from a single stat call, so an invalid, empty or missing path yields false.
 */
#include "app/RegularFile.h"

#include <sys/stat.h>

bool namesRegularFile(const UFileSpecCore& path) {
    if (!path.is_valid())
        return false;
    const std::string native = path.native_path();
    struct stat st;
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
