// The program's version. Its four numbers come from the project version of
// the top CMakeLists.txt and nowhere else; every text of the version (the
// version line, the HTTP user agent, the engines' "AppVersion", the proof
// label, the job log's version) is made from them here, so they always agree.
#pragma once

#include <string>

namespace tsu {

struct VersionNumbers {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned revision = 0;
    unsigned build = 0;
};

VersionNumbers buildVersionNumbers();
// The four numbers joined by '.', such as "5.7.0.770".
const char* buildVersion();
// Major, minor and revision joined by '.', then the build number in
// parentheses, such as "5.7.0(770)".
std::string buildVersionWithBuild();
// The build number alone (770): what the first-time setup remembers.
unsigned buildNumber();

} // namespace tsu
