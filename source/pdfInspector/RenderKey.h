// One render request of the preview, and the key under which a renderer
// caches its result: page, resolution, the working profiles, the display
// profile, the mode and the kind (0 an RGB render; a separation render 1
// for a monochrome job, 4 otherwise).
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <cstring>
#include <tuple>

struct RenderKey {
    int page = 0;
    int resolution = 144;
    UFileSpecCore profile1;
    UFileSpecCore profile2;
    UFileSpecCore profile3;
    UFileSpecCore displayProfile;
    int mode = 1;
    int kind = 0;
};

namespace renderkey_detail {
// Paths by the bytes of their text, then by length.
inline int comparePaths(const UFileSpecCore& a, const UFileSpecCore& b) {
    const ustring& x = a.path_ref();
    const ustring& y = b.path_ref();
    const std::size_t common = x.size() < y.size() ? x.size() : y.size();
    const int bytes = common ? std::memcmp(x.c_str(), y.c_str(), common) : 0;
    if (bytes != 0)
        return bytes;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}
} // namespace renderkey_detail

inline bool operator<(const RenderKey& a, const RenderKey& b) {
    using renderkey_detail::comparePaths;
    if (a.page != b.page)
        return a.page < b.page;
    if (a.resolution != b.resolution)
        return a.resolution < b.resolution;
    for (auto [x, y] :
         {std::tie(a.profile1, b.profile1), std::tie(a.profile2, b.profile2),
          std::tie(a.profile3, b.profile3), std::tie(a.displayProfile, b.displayProfile)}) {
        if (const int c = comparePaths(x, y))
            return c < 0;
    }
    if (a.mode != b.mode)
        return a.mode < b.mode;
    return a.kind < b.kind;
}

inline bool operator==(const RenderKey& a, const RenderKey& b) {
    return !(a < b) && !(b < a);
}
