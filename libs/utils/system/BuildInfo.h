// Version of this build, as the four-part text the program reports and
// puts into its HTTP user agent.
#pragma once

namespace tsu {
const char* buildVersion();
}
