#include "utils/system/BuildInfo.h"

#ifndef TS_VERSION
#define TS_VERSION "1.0.0.0"
#endif

namespace tsu {
const char* buildVersion() {
    return TS_VERSION;
}
} // namespace tsu
