// The Little CMS side of a UICCUtils profile, shared by the files of the
// colour-engine layer only: the engine handle and the profile's bytes.
#pragma once

#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <lcms2.h>

#include <string>

namespace UICCUtils {

struct Profile {
    cmsHPROFILE handle = nullptr;
    std::string data;
    ~Profile() {
        if (handle != nullptr)
            cmsCloseProfile(handle);
    }
};

// The library's Little CMS context (its error handler prints nothing).
cmsContext EngineContext();

// A profile around an engine handle that the engine made itself (built-in
// or computed profiles); its bytes are saved from the handle. Empty when
// the handle is null or cannot be saved.
ProfilePtr AdoptProfileHandle(cmsHPROFILE inHandle);

} // namespace UICCUtils
