/*
 * Builds the version's numbers and texts from the four TS_VERSION_ macros; the texts are adjacent
 * literals joined at compile time, so no number is formatted at run time.
 */
#include "utils/system/BuildInfo.h"

#if !defined(TS_VERSION_MAJOR) || !defined(TS_VERSION_MINOR) || !defined(TS_VERSION_REVISION) ||   \
    !defined(TS_VERSION_BUILD)
#error "the build passes the four numbers of the project version"
#endif

// # does not expand its operand, so TS_TEXT expands the macro first; TS_TEXT_OF(TS_VERSION_MAJOR)
// alone would give that name as text.
#define TS_TEXT_OF(x) #x
#define TS_TEXT(x) TS_TEXT_OF(x)

namespace tsu {

VersionNumbers buildVersionNumbers() {
    return {TS_VERSION_MAJOR, TS_VERSION_MINOR, TS_VERSION_REVISION, TS_VERSION_BUILD};
}

const char* buildVersion() {
    return TS_TEXT(TS_VERSION_MAJOR) "." TS_TEXT(TS_VERSION_MINOR) "." TS_TEXT(
        TS_VERSION_REVISION) "." TS_TEXT(TS_VERSION_BUILD);
}

std::string buildVersionWithBuild() {
    return TS_TEXT(TS_VERSION_MAJOR) "." TS_TEXT(TS_VERSION_MINOR) "." TS_TEXT(
        TS_VERSION_REVISION) "(" TS_TEXT(TS_VERSION_BUILD) ")";
}

unsigned buildNumber() {
    return TS_VERSION_BUILD;
}

} // namespace tsu
